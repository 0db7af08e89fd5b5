// The session's list requests and the lists and server messages the service sends it.

#include "sim/list.h"
#include "sim/protocol.h"
#include "sim/session.h"

#include <QJsonArray>

#include <utility>

namespace nuvv::sim {

// The version goes out as decimal text because a JSON number is read as a double, which is exact
// only up to 2^53, while the version has 64 bits. handleList() parses it back with toULongLong().
void Session::requestList(EngineList list, uint64_t version)
{
    if (m_state != LoggedIn)
        return;
    send({{protocol::op, protocol::requestList},
          {protocol::listKind, int(list)},
          {protocol::version, QString::number(version)}});
}

void Session::handleList(const QJsonObject& message)
{
    if (m_state != LoggedIn)
        return;
    // A list too long for one frame comes in parts: it is handed on whole.
    for (const QJsonValue& item : message.value(protocol::items).toArray())
        m_listItems.append(item);
    // Subscription requests gather beside the items, since any part of a split list may carry some
    // of both.
    for (const QJsonValue& request : message.value(protocol::subscriptions).toArray())
        m_listRequests.append(request);
    if (message.value(protocol::more).toBool())
        return;
    // Version and kind are read from the last part alone; those of earlier parts are not looked
    // at.
    const uint64_t version = message.value(protocol::version).toString().toULongLong();
    // A missing kind becomes -1 instead of toInt()'s usual 0, so it isn't taken for whichever list
    // has the value 0.
    const auto kind = EngineList(message.value(protocol::listKind).toInt(-1));
    List items;
    fillList(items, kind, std::exchange(m_listItems, QJsonArray()));
    // Emptied for every kind of list, though just the roster uses them: requests left here would
    // otherwise turn up in a later roster.
    const QJsonArray requests = std::exchange(m_listRequests, QJsonArray());
    switch (kind) {
    case EngineList::PrivacyLists:
        privacyListReceived(&items, version);
        break;
    case EngineList::ContactInfo:
        contactInfoListReceived(&items, version);
        break;
    case EngineList::Roster: {
        // The roster callback also takes groups; it is handed an empty list.
        const List groups;
        List subscriptions;
        fillRequests(subscriptions, requests);
        rosterReceived(&items, &groups, &subscriptions, version);
        break;
    }
    case EngineList::AddressBook:
        addressBookReceived(&items, version);
        break;
    case EngineList::Followups:
        followupsReceived(&items, version);
        break;
    case EngineList::Rooms:
        roomsReceived(&items, version);
        break;
    }
}

// The text is UTF-8 in a temporary, so the pointer is good only until notificationReceived()
// returns. The two handlers below pass their texts the same way.
void Session::handleNotification(const QJsonObject& message)
{
    if (m_state == LoggedIn)
        notificationReceived(message.value(protocol::text).toString().toUtf8().constData());
}

void Session::handleXmlNotification(const QJsonObject& message)
{
    if (m_state == LoggedIn)
        xmlNotificationReceived(message.value(protocol::text).toString().toUtf8().constData());
}

void Session::handleSystemMessage(const QJsonObject& message)
{
    if (m_state == LoggedIn)
        systemMessageArrived(message.value(protocol::subject).toString().toUtf8().constData(),
                             message.value(protocol::message).toString().toUtf8().constData());
}

} // namespace nuvv::sim
