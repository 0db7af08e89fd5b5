/*
 * Seven fixed rows in a one-column model stand for the settings pages. A click and setCurrentRow
 * both go through the selection model, which calls currentChanged, and that emits the row number.
 * The width is fixed once, from the list's font and the translated names.
 */
#include "settings/preferenceslistwidget.h"

#include "settings/preferenceslistwidgetdelegate.h"
#include "settings/settingsresources.h"
#include "util/fonts.h"

#include <QStandardItemModel>

namespace {

const QSize pageIconSize(16, 16);
// The delegate starts the text 40 pixels in, so 76 leaves 36 pixels after the widest name.
const int textPadding = 76;
const int leastWidth = 136;

} // namespace

PreferencesListWidget::PreferencesListWidget(QWidget* parent)
    : QListView(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
    setObjectName(QStringLiteral("PreferencesListWidget"));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(Fonts::normal10());
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Window, Qt::transparent);
        widget->setPalette(palette);
        widget->setAutoFillBackground(false);
    }

    // The order must match SettingsDialog::SettingsPage, since the dialog casts the row number to
    // that enum; Video, for instance, is 4 in both.
    const QList<QPair<QString, QString>> pages{
        {tr("General"), QStringLiteral("gear_wheel_inactive_16px.svg")},
        {tr("Chat"), QStringLiteral("two_contacts_inactive_16px.svg")},
        {tr("Notifications"), QStringLiteral("exclamation_mark_inactive_16px.svg")},
        {tr("Audio"), QStringLiteral("mic_inactive_16px.svg")},
        {tr("Video"), QStringLiteral("camera_inactive_16px.svg")},
        {tr("Sounds"), QStringLiteral("bell_inactive_16px.svg")},
        {tr("Blocked Contacts"), QStringLiteral("lock_inactive_16px.svg")},
    };
    QStringList texts;
    for (const auto& page : pages) {
        auto* item = new QStandardItem(page.first);
        item->setEditable(false);
        // The delegate reads this role as a QPixmap, so a pixmap is stored and not the icon.
        item->setData(SettingsResources::icon(page.second, pageIconSize).pixmap(pageIconSize), Qt::DecorationRole);
        m_model->appendRow(item);
        texts << page.first;
    }
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new PreferencesListWidgetDelegate(this));
    // Needs the selection model that setModel creates. Nothing can be connected to
    // currentRowChanged yet, so this first choice reaches no receiver.
    setCurrentIndex(m_model->index(0, 0));
    setFixedWidth(fittingWidth(fontMetrics(), texts));
}

int PreferencesListWidget::fittingWidth(const QFontMetrics& metrics, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    // A widest name of 100 pixels gives 176; one of 60 or less gives 136.
    return qMax(leastWidth, widest + textPadding);
}

void PreferencesListWidget::setCurrentRow(int row)
{
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::SelectCurrent);
}

void PreferencesListWidget::currentChanged(const QModelIndex& current, const QModelIndex&)
{
    emit currentRowChanged(current.row());
}
