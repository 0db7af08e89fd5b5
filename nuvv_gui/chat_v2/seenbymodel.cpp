/*
 * Turns a seen event into a one-section list of readers. Each call of setSeenEvent rebuilds the
 * whole list, and readerCount counts the rows under the section's header.
 */
#include "chat_v2/seenbymodel.h"

#include "storage/seenevent.h"

#include <QBrush>
#include <QMarginsF>

SeenByModel::SeenByModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : AbstractConversationModel(talk, accounts, parent)
{
}

void SeenByModel::setSeenEvent(const EventStorage::SeenEvent& event)
{
    QStandardItemModel::clear();
    AbstractConversationModel::clear();
    QList<QStandardItem*> items;
    const QList<EventStorage::SeenInfo> readers = event.seenBy();
    for (const EventStorage::SeenInfo& reader : readers) {
        QStandardItem* item = newItem(reader.jid);
        item->setData(reader.jid, IdRole);
        item->setData(activityTimeText(reader.timestamp), TimeRole);
        // The raw timestamp is the sort key; TimeRole holds only the text made for display.
        item->setData(reader.timestamp, SortKeyRole);
        item->setData(true, HidePresenceRole);
        item->setData(QVariant::fromValue(QMarginsF(0, 0, 10, 0)), AvatarMarginsRole);
        item->setForeground(QBrush(Qt::white));
        refreshItem(item, reader.jid);
        items.append(item);
    }
    // Without readers no section is added, so the model has no header either and readerCount
    // returns 0.
    if (items.isEmpty())
        return;
    appendItems(0, items);
    sortSections(0, 0);
}

int SeenByModel::readerCount() const
{
    // The top-level row is the header; the readers are its children.
    const QModelIndex header = index(0, 0);
    return header.isValid() ? rowCount(header) : 0;
}

QString SeenByModel::sectionTitle(int /*section*/) const
{
    return tr("Seen by:");
}
