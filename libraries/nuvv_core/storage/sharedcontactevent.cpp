/*
 * Keeps the data of a contact card event and makes its sentence for the conversation. The
 * contact's JID comes from the engine's item, from stored JSON, from the setter or from another
 * card merged by updateFrom(); the state is read from JSON alone. displayText() and namedJids()
 * combine the contact with the author and conversation held by the base class.
 */
#include "storage/sharedcontactevent.h"

#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/isharedcontact.h"

#include <QCoreApplication>

namespace EventStorage {

namespace {

const QLatin1String stateKey("state");
const QLatin1String contactIdKey("contactId");

} // namespace

class SharedContactEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(SharedContactEventPrivate)

public:
    explicit SharedContactEventPrivate(const nuvv::ISharedContact* item = nullptr)
        : EventPrivate(talk::SharedContactEventRecord, engineFields(item))
    {
        if (item)
            contactId = talk::bareJid(item->contact());
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        state = talk::json::toInt(json.value(stateKey));
        contactId = talk::json::toString(json.value(contactIdKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(stateKey, state);
        json.insert(contactIdKey, contactId);
        return json;
    }

    void updateFrom(const talk::SharedData& other) override
    {
        // An event of another type, or this very object, changes nothing, the base fields
        // included.
        const auto* card = sameTypeAs<SharedContactEventPrivate>(other);
        if (!card || card == this)
            return;
        // An empty id in the other card does not wipe a known one. The state is not taken over.
        if (!card->contactId.isEmpty())
            contactId = card->contactId;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new SharedContactEventPrivate(*this); }

    QString displayText() const override
    {
        // An outgoing card names the contact and the conversation; any other names its author and
        // the contact.
        if (isOutgoing()) {
            return fillIn(tr("You sent a contact info of %0 to a user %1."),
                          {isolatedDisplayName(contactId), isolatedDisplayName(conversationId)});
        }
        return fillIn(tr("%0 sent a contact info of %1."),
                      {isolatedDisplayName(authorId), isolatedDisplayName(contactId)});
    }

    // The union of the JIDs that both forms of displayText() name, so a JID added to the text
    // belongs here too.
    QStringList namedJids() const override { return {authorId, contactId, conversationId}; }

    QString contactId;
    int state = 0;
};

SharedContactEvent::SharedContactEvent(const nuvv::ISharedContact* item)
    : Event(new SharedContactEventPrivate(item))
{
}

SharedContactEvent::SharedContactEvent(const Event& event)
    : Event(privateAs<SharedContactEventPrivate>(event))
{
}

QString SharedContactEvent::contactId() const { return d_func<SharedContactEventPrivate>()->contactId; }
void SharedContactEvent::setContactId(const QString& contactId)
{
    setField(&SharedContactEventPrivate::contactId, contactId);
}
int SharedContactEvent::state() const { return d_func<SharedContactEventPrivate>()->state; }

} // namespace EventStorage
