/*
 * Follows one call of the engine, turning its events into a single call state and Qt signals and,
 * at the end, into a record of the call. Call and session events are first checked with
 * isOwnCall(); the sessions are kept by id in m_sessions, and handleSessionStateChanged() derives
 * the call's state from a session's state and the engine's focus. setState() carries out the
 * changes, starts the clock and announces them. finish() closes the call: it stops the clock and
 * produces the feedback data and the CallEvent. The engine call may be null, and queries and
 * commands allow for that.
 */
#include "talk/callinstance.h"

#include "clientservices.h"
#include "talk/engineconversions.h"
#include "talk/enginetext.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/status.h"
#include "talk/talk.h"
#include "talk/videoframe.h"
#include "util/clock.h"
#include "util/logging.h"
#include "util/timing.h"

#include "nuvv/icallinstance.h"
#include "nuvv/icallsession.h"
#include "nuvv/ijid.h"
#include "nuvv/ilist.h"
#include "nuvv/ivideoframe.h"


namespace talk {

namespace {

const int durationIntervalMs = 1000;

// Qt can carry these types through queued signals just when they are registered. Doing it again
// for the next call changes nothing.
void registerCallMetaTypes()
{
    qRegisterMetaType<nuvv::CALL_SESSION_STATE>("nuvv::CALL_SESSION_STATE");
    qRegisterMetaType<nuvv::HANGUP_REASON>("nuvv::HANGUP_REASON");
    qRegisterMetaType<CallData>("CallData");
    qRegisterMetaType<talk::VideoFrame>();
}

} // namespace

CallInstance::CallInstance(nuvv::ICallInstance* engineCall, QObject* parent)
    : QObject(parent)
    , m_engineCall(engineCall)
    , m_ownJid(Talk::signedInJid())
{
    registerCallMetaTypes();
    if (m_engineCall) {
        m_engineCall->activeSpeakerChanged.connect(this, &CallInstance::onActiveSpeakerChanged);
        m_engineCall->callInitiated.connect(this, &CallInstance::onCallInitiated);
        m_engineCall->sessionAdded.connect(this, &CallInstance::onSessionAdded);
        m_engineCall->sessionHangup.connect(this, &CallInstance::onSessionHangup);
        m_engineCall->localFrameSizeChanged.connect(this, &CallInstance::onLocalFrameSizeChanged);
        m_engineCall->localFrameReceived.connect(this, &CallInstance::onLocalFrameReceived);
        m_engineCall->localVideoMutedChanged.connect(this, &CallInstance::onLocalVideoMutedChanged);
        m_engineCall->conferenceJidChanged.connect(this, &CallInstance::onConferenceJidChanged);
        m_engineCall->sessionForwarded.connect(this, &CallInstance::onSessionForwarded);
    }
    // This sets the interval alone; the timer runs from startTiming() until finish().
    m_durationTimer.setInterval(Timing::scaled(durationIntervalMs));
    connect(&m_durationTimer, &QTimer::timeout, this,
            [this] { emit callDurationChanged(m_startTime.msecsTo(Clock::nowUtc())); });
}

CallInstance::~CallInstance()
{
    // The sessions were given a pointer to this call, so they are dropped while its members still
    // exist.
    qCDebug(lcCore) << "Clear sessions:" << m_sessions.size() << ", pointers:" << this << m_engineCall;
    m_sessions.clear();
    m_engineCall = nullptr;
    qCDebug(lcCore) << "Clear internal pointer";
}

QString CallInstance::jid() const
{
    return m_engineCall ? fullJid(m_engineCall->remoteJid()) : QString();
}

QString CallInstance::id() const
{
    return m_engineCall ? fromEngineText(m_engineCall->id()) : QString();
}

QString CallInstance::callerJid() const
{
    // m_hostJid is filled in by addSession() from the mixer's session, so for an incoming call the
    // answer depends on that session having been added.
    return isIncoming() ? m_hostJid : m_ownJid;
}

bool CallInstance::isIncoming() const
{
    return m_engineCall && m_engineCall->isIncoming();
}

bool CallInstance::isFocused() const
{
    return m_engineCall && m_engineCall->isFocused();
}

bool CallInstance::isUnfocused() const
{
    // This is not the plain opposite of isFocused(): without an engine call both are false, and
    // updateFocusState() then changes nothing.
    return m_engineCall && !m_engineCall->isFocused();
}

bool CallInstance::isMuted() const
{
    return m_engineCall && m_engineCall->isMuted();
}

bool CallInstance::isVideoMuted() const
{
    // A conference counts as muted whatever the engine reports, and so does a call without an
    // engine call.
    return isConference() || !m_engineCall || m_engineCall->isVideoMuted();
}

bool CallInstance::isConference() const
{
    return isConferenceJid(jid());
}

qint64 CallInstance::callDuration() const
{
    // In None and Ended the stored end counts, otherwise the present moment: a start at 10:00:00
    // and an end at 10:01:30 give 90000 ms. If either time is invalid the result is 0.
    const QDateTime end = m_state == None || m_state == Ended ? m_endTime : Clock::nowUtc();
    return m_startTime.isValid() && end.isValid() ? m_startTime.msecsTo(end) : 0;
}

bool CallInstance::hasRemoteVideo() const
{
    for (const CallSession& session : m_sessions) {
        if (session.isValid() && !session.hasNoVideo())
            return true;
    }
    return false;
}

bool CallInstance::hasVideo() const
{
    return !isVideoMuted() || hasRemoteVideo();
}

// One valid party that is not on hold makes this false; with no valid session at all it is true.
bool CallInstance::allSessionsRemoteOnHold() const
{
    for (const CallSession& session : m_sessions) {
        if (session.isValid() && !session.isHeld())
            return false;
    }
    return true;
}

bool CallInstance::isMixerOnHold() const
{
    // The first mixer found decides; without a mixer the answer is false.
    for (const CallSession& session : m_sessions) {
        if (session.isMixer())
            return session.isHeld();
    }
    return false;
}

bool CallInstance::isPaidCall() const
{
    // A second party or a conference rules a paid call out, and so does a sole telephone party
    // reached through a call-forward address.
    if (isConference() || m_sessions.size() != 1)
        return false;
    const CallSession& session = *m_sessions.cbegin();
    return session.isValid() && session.isPhone() && !isCallForwardJid(session.jid());
}

CallSession CallInstance::session(const QString& jid) const
{
    // m_sessions is keyed by session id, so a person has to be searched for. The jid must have the
    // form userJid() returns; with two sessions of one user the first in the container's order is
    // returned.
    for (const CallSession& session : m_sessions) {
        if (session.isValid() && userJid(session.jid()) == jid)
            return session;
    }
    return CallSession();
}

bool CallInstance::addParticipant(const QString& jid)
{
    return addParticipant(jid, QString());
}

bool CallInstance::addParticipant(const QString& jid, const QString& displayText)
{
    // Someone who already has a valid session is not invited twice.
    if (!m_engineCall || isConferenceJid(jid) || session(jid).isValid())
        return false;
    const EnginePtr<nuvv::IJid> engineJid(toEngineJid(Talk::locatorEngineFactory(), jid));
    const bool withText = isPhoneNumberJid(jid) && !displayText.isEmpty();
    // The bytes are kept in a variable because the pointer from constData() must stay valid during
    // the engine's call. The text is passed on just for telephone numbers; otherwise the engine
    // gets null.
    const QByteArray text = plainUtf8(displayText);
    return m_engineCall->addParticipant(engineJid.get(), withText ? text.constData() : nullptr);
}

bool CallInstance::hangupSessionByJid(const QString& jid, nuvv::HANGUP_REASON reason)
{
    const CallSession party = session(jid);
    return m_engineCall && party.isValid()
        && m_engineCall->hangupSession(plainUtf8(party.id()).constData(), reason);
}

void CallInstance::sendDtmf(int digit)
{
    if (m_engineCall)
        m_engineCall->sendDtmf(digit);
}

bool CallInstance::setConferenceJid(const QString& jid)
{
    if (!m_engineCall)
        return false;
    const EnginePtr<nuvv::IJid> engineJid(toEngineJid(Talk::locatorEngineFactory(), jid));
    return m_engineCall->setConferenceJid(engineJid.get());
}

bool CallInstance::accept(bool withVideo)
{
    if (!m_engineCall)
        return false;
    const MediaEngine* media = ClientServices::mediaEngine();
    // Without a media engine or a valid capture device the call is still accepted, but without
    // video.
    const bool video = withVideo && media && media->videoCaptureDevice().isValid();
    // If the engine fails to accept, m_accepted is false and canRefuse() still allows the call to
    // be rejected.
    m_accepted = m_engineCall->accept(video);
    if (!m_accepted)
        qCWarning(lcCore) << "[WRN] Error accepting incoming call";
    return m_accepted;
}

bool CallInstance::canRefuse() const
{
    return m_engineCall && isIncoming() && !m_accepted && m_state != Ended;
}

bool CallInstance::reject()
{
    if (!canRefuse())
        return false;
    qCDebug(lcCore) << "Rejecting incoming call...";
    return m_engineCall->reject(0);
}

bool CallInstance::busy()
{
    if (!canRefuse())
        return false;
    qCDebug(lcCore) << "Rejecting incoming call as busy...";
    // The argument 1 tells busy from the plain refusal, for which reject() passes 0.
    return m_engineCall->reject(1);
}

bool CallInstance::hangup()
{
    if (!m_engineCall || m_state == Ended)
        return false;
    // Before the call has been in progress, this lets through just an outgoing call that was not
    // accepted here; an incoming one is refused with reject().
    if (!m_established && (isIncoming() || m_accepted))
        return false;
    qCDebug(lcCore) << "Hanging up outgoing call...";
    // Stored before the engine is called, so that a session hangup reported during that call can
    // still replace it.
    m_lastHangupReason = nuvv::HANGUP_NORMAL;
    m_engineCall->hangup(0);
    // From here on updateFocusState() no longer takes a loss of focus for a hold.
    m_hungUpLocally = true;
    return true;
}

bool CallInstance::endCall()
{
    if (m_state == Ended)
        return false;
    // An incoming call that was never in progress is refused, any other is hung up. Both methods
    // have conditions of their own and may still return false.
    if (isIncoming() && !m_established)
        return reject();
    return hangup();
}

bool CallInstance::resumeCall()
{
    if (m_state != OnHold)
        return false;
    MediaEngine* media = ClientServices::mediaEngine();
    // This asks for the focus and leaves m_state alone: the call returns to InProgress once
    // updateFocusState() or an active session finds the engine call focused.
    return media && media->setFocus(jid());
}

void CallInstance::setMuted(bool on)
{
    if (m_engineCall)
        m_engineCall->setMuted(on);
    emit mutedChanged(on);
}

bool CallInstance::setMuteVideo(bool on)
{
    return m_engineCall && m_engineCall->setVideoMuted(on);
}

void CallInstance::startTiming()
{
    m_startTime = Clock::nowUtc();
    // An end equal to the start makes the stored duration 0 until finish() sets the real end.
    m_endTime = m_startTime;
    m_durationTimer.start();
}

void CallInstance::emitStateOfEverySession()
{
    for (const CallSession& session : qAsConst(m_sessions))
        emit sessionStateChanged(session.jid(), nuvv::CALL_SESSION_STATE(session.state()));
}

void CallInstance::setState(State state)
{
    // A repeated state sends no signals and does not restart the clock.
    if (state == m_state)
        return;
    if (state == InProgress) {
        // Coming back from hold keeps the start time, so the hold counts towards the duration: 60
        // s of talk, 30 s on hold and 10 s of talk make 100 s.
        if (m_state != OnHold)
            startTiming();
        m_established = true;
    } else if (state == OnHold && !m_durationTimer.isActive()) {
        // A call answered without the focus goes on hold at once, so its time begins here; the
        // later step to InProgress does not start it again.
        startTiming();
    }
    // The state is stored before the signals go out, so that a slot asking for it gets the new
    // one.
    m_state = state;
    emit stateChanged();
    emitStateOfEverySession();
}

void CallInstance::updateFocusState()
{
    // The focus moves a call between InProgress and OnHold and leaves other states alone: a
    // ringing call does not go on hold.
    if (isUnfocused() && m_state == InProgress && !m_hungUpLocally)
        setState(OnHold);
    else if (isFocused() && m_state == OnHold)
        setState(InProgress);
}

void CallInstance::handleSessionStateChanged(const QString& sessionId)
{
    if (sessionId.isEmpty())
        return;
    const CallSession party = m_sessions.value(sessionId);
    switch (party.state()) {
    case nuvv::CALL_SESSION_CONNECTING:
        // Just a call that is still initiating moves on, so a further party that connects later
        // does not set a ringing or running call back.
        if (m_state == Initiating)
            setState(Connecting);
        break;
    case nuvv::CALL_SESSION_RINGING:
    case nuvv::CALL_SESSION_RINGING_REMOTE:
        // A party invited into a running call may ring without changing the state of the call.
        if (m_state != InProgress)
            setState(Ringing);
        break;
    case nuvv::CALL_SESSION_ACTIVE:
        // For an answered party the focus decides: with it the call is in progress, also when it
        // was on hold, and without it the call is on hold.
        if (m_state != InProgress) {
            if (isFocused())
                setState(InProgress);
            else if (m_state != OnHold)
                setState(OnHold);
        }
        break;
    case nuvv::CALL_SESSION_REMOTE_HOLD:
        // A party that is already holding has answered, so the call goes from Initiating straight
        // to InProgress, which starts the clock.
        if (m_state == Initiating)
            setState(InProgress);
        break;
    default:
        break;
    }
    // Sent for every report, even if the call's state stayed the same. After a change above,
    // setState() has already sent it once, so receivers must cope with repeats.
    emit sessionStateChanged(party.jid(), nuvv::CALL_SESSION_STATE(party.state()));
}

void CallInstance::addSession(nuvv::ICallSession* engineSession)
{
    if (!engineSession)
        return;
    const CallSession party(engineSession, this);
    // A session announced again under the same id replaces its entry and is not stored twice.
    m_sessions.insert(party.id(), party);
    const QString user = userJid(party.jid());
    if (party.isMixer())
        m_hostJid = user;
    // Not cleared when the telephone party leaves, since finish() reports on the call as a whole.
    if (party.isPhone())
        m_hasPhoneSession = true;
    // A person who rejoins, or joins from another device, is still one participant.
    if (!m_participants.contains(user))
        m_participants.append(user);
    // A party may join already ringing or answered; its state reached the call before the
    // party was stored, so it counts now.
    handleSessionStateChanged(party.id());
}

void CallInstance::onCallInitiated(nuvv::ICallInstance* call, bool)
{
    if (!isOwnCall(call))
        return;
    // The state and m_established are reset before the sessions are added, because each added
    // session may move them on: a connecting one leads to Connecting, an active one with focus to
    // InProgress.
    setState(Initiating);
    m_established = false;
    // The engine's list is the call's parties from here on: a party it announced before
    // (a telephone on the line from the start) is in that list again and counts once.
    m_sessions.clear();
    m_participants.clear();
    nuvv::IList* sessions = nullptr;
    // The list has to be released here after use, so its sessions are taken over first.
    if (m_engineCall->sessions(&sessions) && sessions) {
        for (int i = 0; i < sessions->count(); ++i)
            addSession(nuvv::listItem<nuvv::ICallSession>(sessions, i));
        sessions->release();
    }
    // A provisional start for a call not yet answered; startTiming() replaces it at the answer.
    m_startTime = Clock::nowUtc();
    emit callInitiated(jid(), id());
}

void CallInstance::onSessionAdded(nuvv::ICallInstance* call, nuvv::ICallSession* session)
{
    if (isOwnCall(call))
        addSession(session);
}

void CallInstance::onSessionHangup(nuvv::ICallInstance* call, nuvv::ICallSession* session, nuvv::HANGUP_REASON reason)
{
    if (!isOwnCall(call) || !session)
        return;
    const QString sessionId = fromEngineText(session->id());
    const auto party = m_sessions.find(sessionId);
    // A hangup reported twice finds its session gone. Dropping it keeps the reason of the first
    // report and avoids a second pair of signals.
    if (sessionId.isEmpty() || party == m_sessions.end()) {
        qCDebug(lcCore) << "Dropping duplicate session hangup for session: " << sessionId << fullJid(session->jid());
        return;
    }
    m_lastHangupReason = reason;
    // Stays set until finish(), even if another session ends later for a different reason.
    if (reason == nuvv::HANGUP_ANSWERED_ELSEWHERE)
        m_answeredElsewhere = true;
    const QString sessionJid = fullJid(session->jid());
    // This goes out while the session is still in m_sessions; the ended state below follows after
    // its removal.
    emit sessionHangup(sessionJid, reason);
    m_sessions.remove(sessionId);
    // The party is out of the call whatever state the engine reported last: what every view
    // shows of who is in the call follows the states.
    emit sessionStateChanged(sessionJid, nuvv::CALL_SESSION_ENDED);
}

void CallInstance::onActiveSpeakerChanged(nuvv::ICallInstance* call, nuvv::ICallSession* session)
{
    if (!isOwnCall(call))
        return;
    QString oldJid;
    // The old mark is cleared before a new one is set, which leaves at most one speaker. A null
    // session just clears it.
    for (CallSession& party : m_sessions) {
        if (party.isValid() && party.isActiveSpeaker()) {
            party.setActiveSpeaker(false);
            oldJid = party.jid();
            break;
        }
    }
    QString newJid;
    if (session) {
        const auto party = m_sessions.find(fromEngineText(session->id()));
        if (party != m_sessions.end() && party->isValid()) {
            party->setActiveSpeaker(true);
            newJid = party->jid();
        }
    }
    // The same speaker again gives equal jids and no signal. When a speaker falls silent and no
    // other follows, newJid is empty.
    if (newJid != oldJid)
        emit activeSpeakerSessionChanged(newJid, oldJid);
}

void CallInstance::onConferenceJidChanged(nuvv::ICallInstance* call, const nuvv::IJid*)
{
    if (!isOwnCall(call))
        return;
    // Switching the own video off keeps the engine in line with isVideoMuted(), which reports a
    // conference as muted.
    if (isConference())
        m_engineCall->setVideoMuted(true);
    emit conferenceJidUpdated();
}

void CallInstance::onSessionForwarded(nuvv::ICallInstance* call, nuvv::ICallSession*, const nuvv::IJid* target,
                                      const char* text)
{
    // On an outgoing call the target of the forwarding is invited as a further party;
    // addParticipant() turns it down if that person is already in the call.
    if (isOwnCall(call) && !isIncoming())
        addParticipant(userJid(fullJid(target)), fromEngineText(text));
}

void CallInstance::onLocalVideoMutedChanged(nuvv::ICallInstance* call)
{
    if (isOwnCall(call))
        emit localVideoMutedChanged(isVideoMuted());
}

void CallInstance::onLocalFrameSizeChanged(int width, int height)
{
    emit localFrameSizeChanged(QSize(width, height));
}

void CallInstance::onLocalFrameReceived(const nuvv::IVideoFrame* frame)
{
    // Frames that give no valid picture are dropped before the signal.
    if (const VideoFrame picture(frame); picture.isValid())
        emit localFrameReceived(picture);
}

void CallInstance::handleRemoteVideoMutedChanged(bool muted)
{
    emit remoteVideoMutedChanged(muted);
}

void CallInstance::handleRemoteFrameSizeChanged(int width, int height)
{
    emit remoteFrameSizeChanged(QSize(width, height));
}

void CallInstance::handleRemoteFrameReceived(const nuvv::IVideoFrame* iVideoFrame)
{
    if (const VideoFrame picture(iVideoFrame); picture.isValid())
        emit remoteFrameReceived(picture);
}

// Closes the call and returns its history event. It has to run while the engine call still exists,
// because jid(), id() and isIncoming() ask it.
EventStorage::CallEvent CallInstance::finish()
{
    // Ended comes first, so that slots of the signals below find the call over.
    setState(Ended);
    m_endTime = Clock::nowUtc();
    m_durationTimer.stop();

    CallData data;
    data.participants = m_participants;
    // A call that has no start time is reported with 0.
    data.startTime = m_startTime.isValid() ? m_startTime.toMSecsSinceEpoch() : 0;
    data.endTime = m_endTime.toMSecsSinceEpoch();
    data.wasEstablished = m_established;
    data.isOutgoing = !isIncoming();
    data.hasVideo = hasVideo();
    data.hasPhoneSession = m_hasPhoneSession;
    emit callQualityFeedbackRequested(data);
    emit callDestroyed(jid(), id());

    EventStorage::CallEvent event;
    event.setConversationId(userJid(jid()));
    event.setHangupReason(m_lastHangupReason);
    const qint64 duration = m_startTime.isValid() ? m_startTime.msecsTo(m_endTime) : 0;
    event.setDuration(duration);
    event.setWasCallInProgress(m_established);
    event.setWasCallRemotelyAnswered(m_answeredElsewhere);
    event.setIsMissed(duration == 0 && !m_established);
    // The versions are compared for this reason alone; for others the event keeps its own default.
    if (m_lastHangupReason == nuvv::HANGUP_INCOMPATIBLE_VERSION)
        event.setCapabilityVersion(audioCallVersionComparison(userJid(jid())));
    return event;
}

// +1 when the contact's audio calls are newer than ours, -1 when older, 0 when they fit.
int CallInstance::audioCallVersionComparison(const QString& contactJid)
{
    const Talk* talk = ClientServices::talk();
    const PresenceStore* statuses = talk ? talk->presenceStore() : nullptr;
    int comparison = 0;
    int mask = 0;
    // The order matters: hasVersionMismatch() fills `mask` before its bit is tested. A mismatch
    // that does not concern audio calls counts as 0.
    if (!statuses || !statuses->hasVersionMismatch(contactJid, &comparison, &mask) || !(mask & Status::audioCallCapability))
        return 0;
    return comparison;
}

void CallInstance::dump()
{
    qCDebug(lcCore) << "call:" << jid() << id() << callerJid();
    qCDebug(lcCore) << "call: incoming" << isIncoming();
    qCDebug(lcCore) << "call: focused" << isFocused();
    qCDebug(lcCore) << "call: on hold" << isOnHold();
    qCDebug(lcCore) << "call: state" << m_state;
    for (const CallSession& session : qAsConst(m_sessions)) {
        qCDebug(lcCore) << "session:" << session.jid();
        qCDebug(lcCore) << "session: mixer" << session.isMixer();
        qCDebug(lcCore) << "session: state" << session.state();
        qCDebug(lcCore) << "session: on hold" << session.isHeld();
    }
}

} // namespace talk
