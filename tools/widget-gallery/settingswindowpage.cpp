/*
 * Builds a SettingsDialog on the Factory's settings, talk and audio player and lays it out as an
 * ordinary child at the page's top left.
 */
#include "settingswindowpage.h"

#include "factory.h"
#include "settings/settingsdialog.h"

#include <QVBoxLayout>

SettingsWindowPage::SettingsWindowPage(QWidget* parent)
    : QWidget(parent)
{
    const Factory* factory = Factory::instance();
    auto* dialog = new SettingsDialog(factory->settings(), factory->talk(), factory->audioPlayer(), this);
    // Shown inside the page rather than as a window of its own.
    dialog->setWindowFlags(Qt::Widget);
    // Loaded before a page is chosen, so General comes up with its values in place.
    dialog->loadSettings();
    dialog->setCurrentPage(SettingsDialog::General);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(dialog, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
}
