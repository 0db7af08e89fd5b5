/*
 * Models a change of group membership as a chat event and words the notice shown for it. The
 * private part adds a participant list to the shared event fields; it is filled from the engine's
 * item, from JSON or by the setter, and merged when another version of the same event arrives.
 * Whether a participant has an affiliation decides how it is described, so the notice is worked
 * out from the list and the author each time it is asked for rather than stored.
 */
#include "storage/conversationchangeevent.h"
#include "talk/jsonvalue.h"

#include "storage/eventprivate.h"
#include "talk/recordtype.h"

#include "nuvv/iconversationchange.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace EventStorage {

namespace {

using talk::json::participantsKey;

} // namespace

// Each override that extends a base body runs that body too, so the shared id, author, time and
// status are read, written and merged along with the list.
class ConversationChangeEventPrivate : public EventPrivate
{
    // This class is no QObject, so the macro supplies tr(). The class name is the translation
    // context: renaming the class detaches the existing translations.
    Q_DECLARE_TR_FUNCTIONS(ConversationChangeEventPrivate)

public:
    // The null default lets privateAs make an empty part with new P(). The base then fills in a
    // fresh id, the signed-in user and the current time.
    explicit ConversationChangeEventPrivate(const nuvv::IConversationChange* change = nullptr)
        : EventPrivate(talk::ConversationChangeEventRecord, engineFields(change))
    {
        if (change)
            participants = talk::participantsFromEngine(change->participants());
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        participants = talk::participantsFromJson(json.value(participantsKey).toArray());
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(participantsKey, talk::participantsToJson(participants));
        return json;
    }

    void updateFrom(const talk::SharedData& other) override
    {
        // Another event type is turned away as a whole: its time and status are not taken either,
        // although the base body would accept them.
        const auto* change = sameTypeAs<ConversationChangeEventPrivate>(other);
        if (!change || change == this)
            return;
        // An empty list counts as not known and keeps the participants already held.
        if (!change->participants.isEmpty())
            participants = change->participants;
        EventPrivate::updateFrom(other);
    }

    // Copies as the most derived class. The inherited clone would make a plain EventPrivate and
    // lose the participants and the notice.
    talk::SharedDataPrivate* clone() const override { return new ConversationChangeEventPrivate(*this); }

    // Removals get a line each in list order, while additions are gathered into one line at the
    // end. With author Ann and the list Bob (affiliation), Cy (affiliation), Dan (none), seen by
    // somebody else, the lines are "Dan has been removed from the group" and "Ann added Bob,Cy to
    // the group". An empty list gives an empty text.
    QString displayText() const override
    {
        const QString own = ownJid();
        QStringList lines;
        QStringList added;
        for (const talk::Participant& participant : participants) {
            const QString id = participant.id();
            // An author listed without affiliation has left by their own act. That notice ends the
            // walk, so participants after it are not described.
            if (id == authorId && !participant.hasAffiliation()) {
                lines.append(authorId == own
                                 ? tr("You have left the group. You need to be invited back in order to continue")
                                 : fillIn(tr("%0 has left the group"), {isolatedDisplayName(authorId)}));
                break;
            }
            if (participant.hasAffiliation()) {
                // An author with an affiliation is not reported as having added themselves.
                if (id != authorId)
                    added.append(isolatedDisplayName(id));
            } else if (authorId == own) {
                lines.append(fillIn(tr("%0 removed %1 from the group"), {isolatedDisplayName(own), isolatedDisplayName(id)}));
            } else if (id == own) {
                // Reached only when somebody else is the author, since the user's own leaving and
                // own removals are handled above.
                lines.append(tr("You have been removed from the group. You need to be invited back in order to continue"));
            } else {
                lines.append(fillIn(tr("%0 has been removed from the group"), {isolatedDisplayName(id)}));
            }
        }
        if (!added.isEmpty())
            lines.append(fillIn(tr("%0 added %1 to the group"), {isolatedDisplayName(authorId), added.join(QLatin1Char(','))}));
        return lines.join(QLatin1Char('\r'));
    }

    QStringList namedJids() const override
    {
        // The author comes first and is repeated if also listed as a participant.
        QStringList named{authorId};
        for (const talk::Participant& participant : participants)
            named.append(participant.id());
        return named;
    }

    QList<talk::Participant> participants;
};

ConversationChangeEvent::ConversationChangeEvent(const nuvv::IConversationChange* change)
    : Event(new ConversationChangeEventPrivate(change))
{
}

// For an event of this class the view works on that event's own private part; otherwise it gets a
// new one with an id of its own.
ConversationChangeEvent::ConversationChangeEvent(const Event& event)
    : Event(privateAs<ConversationChangeEventPrivate>(event))
{
}

QList<talk::Participant> ConversationChangeEvent::participants() const
{
    // Relies on both constructors having installed a ConversationChangeEventPrivate.
    return d_func<ConversationChangeEventPrivate>()->participants;
}

void ConversationChangeEvent::setParticipants(const QList<talk::Participant>& participants)
{
    setField(&ConversationChangeEventPrivate::participants, participants);
}

} // namespace EventStorage
