/*
 * Reads and writes a group chat's JSON form, each direction extending what SharedDataPrivate
 * handles.
 */
#include "talk/groupchatprivate.h"

#include "talk/jsonvalue.h"

#include <QJsonObject>

namespace talk {

namespace {

using talk::json::jidKey;
using talk::json::nameKey;
using talk::json::participantsKey;

} // namespace

void GroupChatPrivate::fromJson(const QJsonObject& json)
{
    SharedDataPrivate::fromJson(json);
    jid = json::toString(json.value(jidKey));
    name = json::toString(json.value(nameKey));
    // Reset first, so that an owner from an earlier read does not stay when the list sets none.
    owner = Participant();
    participants = participantsFromJson(json::toArray(json.value(participantsKey)), &owner);
}

QJsonObject GroupChatPrivate::toJson() const
{
    QJsonObject json = SharedDataPrivate::toJson();
    json.insert(jidKey, jid);
    json.insert(nameKey, name);
    // The owner gets no key of its own.
    json.insert(participantsKey, participantsToJson(participants));
    return json;
}

} // namespace talk
