/*
 * Holds the data of a call, reads and writes it as JSON, merges two versions of the same call and
 * words it for display. CallEvent is a thin front: its getters read the CallEventPrivate behind it
 * and its setters go through setField(). The hang-up reason leads the wording: below 0 the call
 * counts as not ended, and the other fields only matter after that.
 */
#include "storage/callevent.h"

#include "storage/eventprivate.h"
#include "talk/jid.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/formatting.h"

#include "nuvv/ihistoryitem.h"

#include <QCoreApplication>

namespace EventStorage {

namespace {

// Reading and writing share these names. Renaming one changes the format: JSON written before
// would no longer deliver that field.
const QLatin1String capabilityVersionKey("capabilityVersion");
const QLatin1String hangupReasonKey("hangupReason");
using talk::json::durationKey;
const QLatin1String wasCallInProgressKey("wasCallInProgress");
const QLatin1String wasCallRemotelyAnsweredKey("wasCallRemotelyAnswered");
const QLatin1String isMissedKey("isMissed");

} // namespace

// A new field is copied by clone() without further work, but must be added by hand to fromJson(),
// toJson() and updateFrom().
class CallEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(CallEventPrivate)

public:
    // The item only feeds the common event fields. The call fields keep their defaults, so a new
    // event counts as not ended.
    explicit CallEventPrivate(const nuvv::IHistoryItem* item = nullptr)
        : EventPrivate(talk::CallEventRecord, engineFields(item))
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        capabilityVersion = talk::json::toInt(json.value(capabilityVersionKey));
        hangupReason = talk::json::toInt(json.value(hangupReasonKey));
        duration = talk::json::toInt(json.value(durationKey));
        wasCallInProgress = talk::json::toBool(json.value(wasCallInProgressKey));
        wasCallRemotelyAnswered = talk::json::toBool(json.value(wasCallRemotelyAnsweredKey));
        isMissed = talk::json::toBool(json.value(isMissedKey));
    }

    QJsonObject toJson() const override
    {
        // The common fields come first and the call's are added to the same object. runsNow is
        // left out on purpose of its meaning: it tells about the moment of delivery.
        QJsonObject json = EventPrivate::toJson();
        json.insert(capabilityVersionKey, capabilityVersion);
        json.insert(hangupReasonKey, hangupReason);
        json.insert(durationKey, duration);
        json.insert(wasCallInProgressKey, wasCallInProgress);
        json.insert(wasCallRemotelyAnsweredKey, wasCallRemotelyAnswered);
        json.insert(isMissedKey, isMissed);
        return json;
    }

    // A merge only adds what the other version knows: no value is reset and no flag cleared.
    void updateFrom(const talk::SharedData& other) override
    {
        const auto* call = sameTypeAs<CallEventPrivate>(other);
        // An event of another type changes nothing, not even the common fields. The test for
        // itself matters as well: a running call merged into itself would wipe its values below
        // before reading them.
        if (!call || call == this)
            return;
        // The one case where values are reset. If this version says Declined and missed and the
        // other one runs now with reason -1, the result is not ended and not missed. The reset
        // comes first so that whatever the running version itself carries is merged on top;
        // capabilityVersion is kept.
        if (call->runsNow) {
            hangupReason = CallEvent::NotEnded;
            duration = 0;
            wasCallInProgress = false;
            wasCallRemotelyAnswered = false;
            isMissed = false;
        }
        if (call->duration != 0)
            duration = call->duration;
        // The unknown value is -1 here and not 0, so a reason of 0 is taken over like any other.
        if (call->hangupReason != CallEvent::NotEnded)
            hangupReason = call->hangupReason;
        // Flags only go from false to true, so the result is the same whichever version comes
        // first.
        wasCallInProgress = wasCallInProgress || call->wasCallInProgress;
        isMissed = isMissed || call->isMissed;
        wasCallRemotelyAnswered = wasCallRemotelyAnswered || call->wasCallRemotelyAnswered;
        if (call->capabilityVersion != 0)
            capabilityVersion = call->capabilityVersion;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new CallEventPrivate(*this); }

    QString displayText() const override
    {
        const bool conference = talk::isConferenceJid(conversationId);
        const bool outgoing = isOutgoing();
        // Tested before everything else: while no reason is set, duration and flags have no effect
        // on the text.
        if (hangupReason < 0) {
            if (outgoing)
                return conference ? tr("You created a conference call") : tr("You created a call");
            return fillIn(conference ? tr("%0 has created a conference call") : tr("%0 has created a call"),
                          {isolatedDisplayName(authorId)});
        }
        // Ahead of the reason and of the answer elsewhere: a call that was connected reads as
        // ended with its duration, even with reason Busy.
        if (wasCallInProgress) {
            // Past a day the hours keep counting.
            return fillIn(tr("%0 ended. Call duration: %1."),
                          {conference ? tr("Conference call") : tr("Call"), Util::formatDuration(duration)});
        }
        if (outgoing || wasCallRemotelyAnswered)
            return hangupText(conference);
        // Declined here, it reads as declined, not as missed.
        if (hangupReason == CallEvent::Declined)
            return conference ? tr("Conference call Declined") : tr("Call Declined");
        // What remains is incoming, never connected and not declined. The text does not ask
        // isMissed: an incoming call with reason Busy reads as missed even if that flag is false.
        return fillIn(tr("Missed %0 from %1"),
                      {conference ? tr("conference call") : tr("call"), isolatedDisplayName(authorId)});
    }

    QString hangupText(bool conference) const
    {
        // An incoming call comes here only with this flag set and so returns at once. Everything
        // below serves outgoing calls.
        if (wasCallRemotelyAnswered)
            return tr("Call answered from another device");
        // Conferences do not tell reasons apart: an outgoing one with reason Busy or Declined also
        // reads as no answer.
        if (conference)
            return tr("Conference call - No Answer");
        switch (hangupReason) {
        case CallEvent::Declined:
            return tr("Call Declined");
        case CallEvent::Busy:
            return tr("Call - user busy");
        case CallEvent::InvalidNumber:
            return tr("Call has been finished, because the number is not valid.");
        case CallEvent::UnknownReason:
            return tr("Call has been finished for unknown reasons.");
        case CallEvent::Forwarded:
            return tr("Call forwarded");
        case CallEvent::IncompatibleVersion:
            return incompatibleText();
        default:
            return tr("Call - No Answer");
        }
    }

    // Incoming calls get here only when answered elsewhere or declined, so the texts
    // speak to the caller.
    QString incompatibleText() const
    {
        // The sign picks the side: -1 blames the other person's client, 3 the user's own, and 0
        // names neither.
        if (capabilityVersion == 0)
            return tr("Incompatible client used for call.");
        const QString text = capabilityVersion < 0
            ? tr("The person you're trying to call has an outdated %1 version. Please ask them to update and try "
                 "again.")
            : tr("Sorry, your %1 version is outdated. In order to make this call, please update to the latest "
                 "version.");
        // The texts use only %1, and the list is counted from %0, so an empty entry fills the
        // first place.
        return fillIn(text, {QString(), QCoreApplication::organizationName()});
    }

    qint64 duration = 0;
    int capabilityVersion = 0;
    // Starts at NotEnded, not at 0, because 0 would already read as a call that is over.
    int hangupReason = CallEvent::NotEnded;
    bool wasCallInProgress = false;
    bool wasCallRemotelyAnswered = false;
    bool isMissed = false;
    bool runsNow = false;
};

// Each constructor puts a CallEventPrivate behind the event, which the d_func<CallEventPrivate>()
// calls below count on.
CallEvent::CallEvent()
    : Event(new CallEventPrivate)
{
}

CallEvent::CallEvent(const nuvv::IHistoryItem* item)
    : Event(new CallEventPrivate(item))
{
}

CallEvent::CallEvent(const Event& event)
    : Event(privateAs<CallEventPrivate>(event))
{
}

qint64 CallEvent::duration() const { return d_func<CallEventPrivate>()->duration; }
void CallEvent::setDuration(qint64 duration) { setField(&CallEventPrivate::duration, duration); }
int CallEvent::capabilityVersion() const { return d_func<CallEventPrivate>()->capabilityVersion; }
void CallEvent::setCapabilityVersion(int capabilityVersion)
{
    setField(&CallEventPrivate::capabilityVersion, capabilityVersion);
}
int CallEvent::hangupReason() const { return d_func<CallEventPrivate>()->hangupReason; }
// Takes any number, not just those of HangupReason. One without a text of its own reads as no
// answer or missed, one below 0 as a call not ended.
void CallEvent::setHangupReason(int hangupReason) { setField(&CallEventPrivate::hangupReason, hangupReason); }
bool CallEvent::wasCallInProgress() const { return d_func<CallEventPrivate>()->wasCallInProgress; }
void CallEvent::setWasCallInProgress(bool wasCallInProgress)
{
    setField(&CallEventPrivate::wasCallInProgress, wasCallInProgress);
}
bool CallEvent::wasCallRemotelyAnswered() const { return d_func<CallEventPrivate>()->wasCallRemotelyAnswered; }
void CallEvent::setWasCallRemotelyAnswered(bool wasCallRemotelyAnswered)
{
    setField(&CallEventPrivate::wasCallRemotelyAnswered, wasCallRemotelyAnswered);
}
bool CallEvent::isMissed() const { return d_func<CallEventPrivate>()->isMissed; }
void CallEvent::setIsMissed(bool isMissed) { setField(&CallEventPrivate::isMissed, isMissed); }
bool CallEvent::runsNow() const { return d_func<CallEventPrivate>()->runsNow; }
// Has its effect when this event is merged into another: updateFrom() there reads it from this one
// and does not copy it.
void CallEvent::setRunsNow(bool runsNow) { setField(&CallEventPrivate::runsNow, runsNow); }

} // namespace EventStorage
