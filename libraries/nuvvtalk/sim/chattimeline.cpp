#include "sim/chatservice.h"

#include "nuvv/types.h"
#include "sim/chatprotocol.h"
#include "sim/framebudget.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/serviceconnection.h"

#include <QUuid>

#include <algorithm>

// What the service posts into timelines besides what the sessions send: notices of
// group changes, read receipts, and the items that wait for a signed-out account.
namespace nuvv::sim {

namespace cp = chatprotocol;

namespace {

const QLatin1String timelineTypeKey("type");
const QLatin1String timelineTimeKey("time");

QString newItemId(const char* kind)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(kind), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

void ChatService::signedIn(const QString& account, ServiceConnection* origin)
{
    // A new session starts from the unread count that later changes update.
    origin->send(unreadCountMessage(account));
    QList<QJsonObject> waiting = m_waiting.take(account);
    if (waiting.isEmpty())
        return;
    m_service->noteChange();
    m_changedWaiting.remove(account);
    m_waitingTaken.insert(account);
    // What does not fit one batch waits for the next sign-in; the history holds it meanwhile.
    const int sent = framebudget::batchLength(waiting);
    if (sent < waiting.size()) {
        const QList<QJsonObject> rest = waiting.mid(sent);
        waiting.erase(waiting.begin() + sent, waiting.end());
        m_waiting.insert(account, rest);
        for (int place = 0; place < rest.size(); ++place)
            m_changedWaiting[account].insert(place);
    }
    QJsonArray items;
    for (const QJsonObject& item : waiting)
        items.append(item);
    for (const QJsonObject& part : framebudget::framedMessages({{protocol::op, cp::pending}}, cp::items, items))
        origin->send(part);
}

void ChatService::deliverItem(const QString& account, const QJsonObject& item)
{
    if (m_service->hasSession(account)) {
        deliver(account, {{protocol::op, cp::online}, {cp::item, item}});
        return;
    }
    QList<QJsonObject>& waiting = m_waiting[account];
    m_service->noteChange();
    // A later version of an item that still waits goes out in its place, alone.
    if (item.contains(cp::modifiedTime)) {
        const QJsonValue id = item.value(cp::id);
        const auto earlier = std::find_if(waiting.begin(), waiting.end(),
                                          [&id](const QJsonObject& queued) { return queued.value(cp::id) == id; });
        if (earlier != waiting.end()) {
            *earlier = item;
            m_changedWaiting[account].insert(int(earlier - waiting.begin()));
            return;
        }
    }
    m_changedWaiting[account].insert(waiting.size());
    waiting.append(item);
}

void ChatService::postNotice(const QString& author, const QString& group, QJsonObject item,
                             const QStringList& recipients)
{
    item.insert(cp::id, newItemId("notice"));
    item.insert(cp::conversation, group);
    // The bare JID: the changing session has no copy of its own yet, so it is told too.
    item.insert(cp::author, author);
    item.insert(timelineTimeKey, double(nextTime()));
    // The notice is in every timeline, and waits for every member signed out, before the
    // first member is told: whatever is stored then holds it for all or for none.
    for (const QString& account : recipients)
        addItem(account, group, item, false);
    for (int i : deliveryOrder(recipients))
        deliverItem(recipients.at(i), item);
}

void ChatService::sendSeen(const QString& reader, const QString& conversation)
{
    // A receipt goes where a message would: not to a stranger, nor to someone who removed
    // the reader.
    if (isUnknownAccount(reader, conversation) || isFromStranger(reader, conversation))
        return;
    const qint64 time = nextTime();
    // Appended, not braced: a braced array of one array is a copy of that array.
    QJsonArray seenBy;
    seenBy.append(QJsonArray{reader, double(time)});
    for (const auto& [account, seenAs] : audience(reader, conversation)) {
        if (account == reader)
            continue;
        deliverItem(account, {{timelineTypeKey, ITEM_SEEN},
                              {cp::id, newItemId("seen")},
                              {cp::conversation, seenAs},
                              {cp::author, reader},
                              {timelineTimeKey, double(time)},
                              {cp::seenBy, seenBy}});
    }
}

} // namespace nuvv::sim
