/*
 * Keeps the notification rows in a one-column QStandardItemModel whose items carry a
 * notification's fields under the view's roles, and asks for enough height to show the rows
 * without scrolling. Lookups go through rowOf by conversation JID, so adding takes an existing row
 * out and puts it back rewritten instead of making a second one. Arrivals and updates are both
 * written by writeNotification, but only an arrival sorts and trims the list.
 */
#include "activity_v2/notificationsview.h"

#include "activity_v2/notificationitemdelegate.h"
#include "util/formatting.h"
#include "util/textsanitizing.h"

#include <QStandardItemModel>

namespace {

void writeNotification(QStandardItem* item, const NotificationsWidget::Notification& notification)
{
    item->setData(notification.id, NotificationsView::IdRole);
    item->setData(notification.conversationJid, NotificationsView::ConversationJidRole);
    // The title and subtitle name people and groups: isolated, they stay one line each.
    item->setData(Util::isolatedName(notification.title), NotificationsView::TitleRole);
    item->setData(Util::isolatedName(notification.subtitle), NotificationsView::SubtitleRole);
    // Three lines show: a peer's whole text would only cost its layout.
    item->setData(Util::boundedText(notification.text, Util::maxPeerPreviewLength), NotificationsView::TextRole);
    item->setData(notification.pixmap, NotificationsView::PixmapRole);
    item->setData(notification.notificationType, NotificationsView::NotificationTypeRole);
    item->setData(notification.time, NotificationsView::TimeRole);
}

} // namespace

NotificationsView::NotificationsView(QWidget* parent)
    : QListView(parent)
    , m_model(new QStandardItemModel(0, 1, this))
{
    // The default sort role is the display role, which writeNotification leaves unset; sorting on
    // it would not order the rows by time.
    m_model->setSortRole(TimeRole);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setMouseTracking(true);
    setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setResizeMode(QListView::Adjust);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Window, Qt::transparent);
        widget->setPalette(palette);
    }
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setModel(m_model);
    setItemDelegate(new NotificationItemDelegate(this));
}

QModelIndex NotificationsView::rowOf(const QString& conversationJid) const
{
    // The search begins at row 0, stops at the first hit and, on an empty model, starts from an
    // invalid index and finds nothing.
    const QModelIndexList found = m_model->match(m_model->index(0, 0), ConversationJidRole, conversationJid, 1,
                                                 Qt::MatchFixedString);
    return found.isEmpty() ? QModelIndex() : found.first();
}

bool NotificationsView::updateNotification(const NotificationsWidget::Notification& notification)
{
    const QModelIndex shown = rowOf(notification.conversationJid);
    // The row may already show a later notification of the conversation; the id keeps an update of
    // an earlier one from overwriting it. A changed time does not move the row until the next sort
    // in addNotification.
    if (!shown.isValid() || shown.data(IdRole).toString() != notification.id)
        return false;
    writeNotification(m_model->itemFromIndex(shown), notification);
    return true;
}

void NotificationsView::addNotification(const NotificationsWidget::Notification& notification)
{
    const QModelIndex existing = rowOf(notification.conversationJid);
    QList<QStandardItem*> row =
        existing.isValid() ? m_model->takeRow(existing.row()) : QList<QStandardItem*>{new QStandardItem};
    writeNotification(row.first(), notification);
    // The arrival goes on top before the sort, which keeps equal times in place: one that came
    // in the same millisecond as another is still the newest.
    m_model->insertRow(0, row);
    m_model->sort(0, Qt::DescendingOrder);
    // A sixth conversation makes six rows and the last, the oldest, goes, which may be the arrival
    // itself if its time is earliest. A known conversation goes from five rows to four and back to
    // five.
    if (m_model->rowCount() > maximumRows)
        m_model->removeRow(m_model->rowCount() - 1);
    doItemsLayout();
}

void NotificationsView::removeNotifications(QString conversationJid)
{
    if (conversationJid.isEmpty()) {
        m_model->removeRows(0, m_model->rowCount());
    } else {
        const QModelIndex row = rowOf(conversationJid);
        if (row.isValid())
            m_model->removeRow(row.row());
    }
    doItemsLayout();
}

int NotificationsView::rowCount() const
{
    return m_model->rowCount();
}

// The height of all rows together, 0 when there are none. As sizeHint gives the same, a layout
// finds no smaller size to squeeze the list to, which matters with both scroll bars off.
QSize NotificationsView::minimumSizeHint() const
{
    int height = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        height += sizeHintForRow(row);
    return QSize(240, height);
}

QSize NotificationsView::sizeHint() const
{
    return minimumSizeHint();
}
