/*
 * Stacks the menu bar, a gallery of tray pictures and two dialogs from top to bottom. The menu bar
 * spans the full width in the outer layout, while the rest sits in an inner layout with side
 * margins. Tray pictures come from a static function, so no tray icon is created, and the dialogs
 * are turned into plain child widgets before they are laid out.
 */
#include "shellpage.h"

#include "shell/aboutdialog.h"
#include "shell/menubar.h"
#include "shell/proxycredentialsdialog.h"
#include "shell/systemtrayicon.h"
#include "util/fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkProxy>
#include <QVBoxLayout>

namespace {

// A dialog shown inside the page rather than as a window of its own.
QWidget* embedded(QDialog* dialog)
{
    // A QDialog is a window even when it has a parent, so the layout could not hold it in place
    // until its window flags are replaced.
    dialog->setWindowFlags(Qt::Widget);
    dialog->setSizeGripEnabled(false);
    return dialog;
}

} // namespace

ShellPage::ShellPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(8);
    layout->addWidget(new MenuBar(this));

    auto* content = new QVBoxLayout;
    content->setContentsMargins(40, 0, 40, 0);
    layout->addLayout(content);
    const auto addCaption = [this, content](const QString& caption) {
        auto* label = new QLabel(caption, this);
        label->setFont(Fonts::bold11());
        content->addSpacing(12);
        content->addWidget(label);
    };

    addCaption(tr("Tray pictures, as the tray shows them and four times larger"));
    auto* pictures = new QGridLayout;
    pictures->setHorizontalSpacing(24);
    const QList<QPair<QString, nuvv::STATUS_SHOW_TYPE>> presences{{tr("Available"), nuvv::STATUS_AVAILABLE},
                                                                 {tr("Away"), nuvv::STATUS_AWAY},
                                                                 {tr("Busy"), nuvv::STATUS_BUSY},
                                                                 {tr("Invisible"), nuvv::STATUS_INVISIBLE}};
    int column = 0;
    for (const auto& [name, presence] : presences) {
        // Covers no unread conversations, a single digit and a number of three digits.
        for (const qulonglong unread : {qulonglong(0), qulonglong(7), qulonglong(120)}) {
            const QPixmap picture = SystemTrayIcon::presencePicture(presence, unread);
            auto* actual = new QLabel(this);
            actual->setPixmap(picture);
            auto* large = new QLabel(this);
            // Fast scaling repeats pixels instead of smoothing them, so the enlarged copy shows
            // exactly what the small picture contains.
            large->setPixmap(picture.scaled(picture.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation));
            auto* caption = new QLabel(unread ? tr("%1, %2 unread").arg(name).arg(unread) : name, this);
            pictures->addWidget(actual, 0, column, Qt::AlignCenter);
            pictures->addWidget(large, 1, column, Qt::AlignCenter);
            pictures->addWidget(caption, 2, column, Qt::AlignCenter);
            ++column;
            // Four presences with three counts make twelve pictures, so each grid takes six:
            // Available and Away in the first, Busy and Invisible in the second.
            if (column == 6) {
                content->addLayout(pictures);
                pictures = new QGridLayout;
                pictures->setHorizontalSpacing(24);
                column = 0;
            }
        }
    }
    // Hands over the grid still in progress. After twelve pictures it is an empty one, and adding
    // it gives it an owner; with another number of pictures it would hold the remainder.
    content->addLayout(pictures);

    addCaption(tr("About and proxy credentials"));
    auto* dialogs = new QHBoxLayout;
    dialogs->setSpacing(24);
    dialogs->addWidget(embedded(new AboutDialog(this)), 0, Qt::AlignTop);
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example.org"), 3128);
    dialogs->addWidget(embedded(new ProxyCredentialsDialog(proxy, this)), 0, Qt::AlignTop);
    dialogs->addStretch(1);
    content->addLayout(dialogs);
    content->addStretch(1);
}
