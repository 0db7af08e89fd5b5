#include "sim/chatservice.h"

#include "nuvv/types.h"
#include "sim/adjustablelimit.h"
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

AdjustableLimit maxWaitingFromOne(ChatService::defaultMaxWaitingFromOne);

// The account whose action made the item: its author, without the device.
QString senderOf(const QJsonObject& item)
{
    return item.value(cp::author).toString().section(QLatin1Char('/'), 0, 0);
}

QString newItemId(const char* kind)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(kind), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

void ChatService::setMaxWaitingFromOne(qint64 count)
{
    maxWaitingFromOne.set(count);
}

void ChatService::countWaiting()
{
    m_waitingFrom.clear();
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        for (const QJsonObject& item : *it)
            ++m_waitingFrom[it.key()][senderOf(item)];
    }
}

bool ChatService::signedIn(const QString& account, ServiceConnection* origin)
{
    // A new session starts from the unread count that later changes update.
    origin->send(unreadCountMessage(account));
    return sendWaiting(account, origin);
}

bool ChatService::sendWaiting(const QString& account, ServiceConnection* origin)
{
    QList<QJsonObject> waiting = m_waiting.take(account);
    m_waitingFrom.remove(account);
    if (waiting.isEmpty())
        return false;
    m_service->noteChange();
    m_changedWaiting.remove(account);
    m_waitingTaken.insert(account);
    // What does not fit one batch waits for the next, once the session read this one; the
    // history holds it meanwhile.
    const int sent = framebudget::batchLength(waiting);
    const bool more = sent < waiting.size();
    if (more) {
        const QList<QJsonObject> rest = waiting.mid(sent);
        waiting.erase(waiting.begin() + sent, waiting.end());
        m_waiting.insert(account, rest);
        for (int place = 0; place < rest.size(); ++place) {
            m_changedWaiting[account].insert(place);
            ++m_waitingFrom[account][senderOf(rest.at(place))];
        }
    }
    QJsonArray items;
    for (const QJsonObject& item : waiting)
        items.append(item);
    for (const QJsonObject& part : framebudget::framedMessages({{protocol::op, cp::pending}}, cp::items, items))
        origin->send(part);
    return more;
}

void ChatService::deliverItem(const QString& account, const QJsonObject& item)
{
    if (m_service->hasSession(account)) {
        deliver(account, {{protocol::op, cp::online}, {cp::item, item}});
        return;
    }
    const int place = addWaitingItem(m_waiting[account], m_waitingFrom[account], item);
    if (place < 0)
        return;
    m_service->noteChange();
    m_changedWaiting[account].insert(place);
}

int addWaitingItem(QList<QJsonObject>& waiting, QHash<QString, int>& fromSender, const QJsonObject& item)
{
    // A later version of an item that still waits goes out in its place, alone; so does a
    // later receipt of the same reader where nothing of the chat came since.
    const bool version = item.contains(cp::modifiedTime);
    const bool receipt = item.value(timelineTypeKey).toInt() == ITEM_SEEN;
    const auto earlier = !version && !receipt
        ? waiting.rend()
        : std::find_if(waiting.rbegin(), waiting.rend(), [&](const QJsonObject& queued) {
              return version ? queued.value(cp::id) == item.value(cp::id)
                             : queued.value(cp::conversation) == item.value(cp::conversation);
          });
    const bool replaces = earlier != waiting.rend()
        && (version
            || (earlier->value(timelineTypeKey) == item.value(timelineTypeKey)
                && earlier->value(cp::author) == item.value(cp::author)));
    if (replaces) {
        *earlier = item;
        return int(waiting.rend() - earlier) - 1;
    }
    // Each sender's items wait up to a bound; past it they are in the history alone, and
    // others' items still wait.
    int& sent = fromSender[senderOf(item)];
    if (sent >= maxWaitingFromOne.get())
        return -1;
    ++sent;
    waiting.append(item);
    return int(waiting.size()) - 1;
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
