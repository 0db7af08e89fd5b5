// Presence between accounts: a resource's presence reaches every account whose roster
// sees the user, unless one of the two blocked the other, and a session that signs in
// gets the presences of its contacts.
#include "sim/service.h"

#include "nuvv/types.h"
#include "sim/framebudget.h"
#include "sim/protocol.h"
#include "sim/serviceconnection.h"

#include <QDateTime>
#include <QJsonArray>

namespace nuvv::sim {

namespace {

// Invisible resources show as offline to others.
QJsonObject presenceForContacts(QJsonObject presence, bool gone)
{
    if (gone || presence.value(protocol::show).toInt() == STATUS_INVISIBLE)
        presence.insert(protocol::show, int(STATUS_OFFLINE));
    if (gone)
        presence.insert(protocol::timestamp, double(QDateTime::currentMSecsSinceEpoch()));
    return presence;
}

} // namespace

void Service::publishPresence(const QString& user, const QJsonObject& presence, bool gone)
{
    const QJsonObject shown = presenceForContacts(presence, gone);
    for (const QString& account : m_contactLists.watchers(user))
        deliver(account, shown);
}

QList<QJsonObject> Service::presenceList(const QString& account) const
{
    QJsonArray items;
    for (const ServiceConnection* connection : m_connections) {
        const QJsonObject presence = connection->presence();
        if (presence.isEmpty() || connection->user() == account
            || !m_contactLists.showsPresence(connection->user(), account))
            continue;
        const QJsonObject shown = presenceForContacts(presence, false);
        if (shown.value(protocol::show).toInt() != STATUS_OFFLINE)
            items.append(shown);
    }
    // In parts when long presences would not fit one frame; the last says no more follow.
    QList<QJsonObject> parts = framebudget::framedMessages(
        {{protocol::op, protocol::presenceList}, {protocol::more, true}}, protocol::items, items);
    parts.last().remove(protocol::more);
    return parts;
}

void Service::renewPresence(const QString& account, const QString& contact)
{
    if (account.isEmpty() || contact.isEmpty() || account == contact)
        return;
    for (const auto& [user, watcher] : {qMakePair(account, contact), qMakePair(contact, account)}) {
        const bool shown = m_contactLists.showsPresence(user, watcher);
        for (const ServiceConnection* connection : connectionsOf(user)) {
            if (!connection->presence().isEmpty())
                deliver(watcher, presenceForContacts(connection->presence(), !shown));
        }
    }
}

} // namespace nuvv::sim
