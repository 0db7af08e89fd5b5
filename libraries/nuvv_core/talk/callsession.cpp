/*
 * Follows one engine session on behalf of a call. The engine's sigslot signals land in a private
 * QObject, which stores the state and flags and passes them on as Qt signals to the owning call
 * instance. The handle's constructor wires both sides, starts the ring timer and only then feeds
 * in the engine's current state. The accessors read the shared private part and fall back to
 * empty, false or -1 when the handle has none.
 */
#include "talk/callsession.h"

#include "talk/callinstance.h"
#include "talk/callsessionprivate.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "util/logging.h"
#include "util/timing.h"

#include "nuvv/icallsession.h"
#include "nuvv/ivideoframe.h"

#include <QTimer>

namespace talk {

namespace {

const int ringTimeoutMs = 60000;

// The private part goes on a later turn, so that a handle dropped inside one of its
// own deliveries (a hang-up from the ring timer) never pulls it away mid-call.
void deletePrivate(CallSessionPrivate* d)
{
    d->deleteLater();
}

} // namespace

CallSessionPrivate::CallSessionPrivate(nuvv::ICallSession* engineSession, const QPointer<CallInstance>& callInstance)
    : ringTimer(new QTimer(this))
    , call(callInstance)
{
    // Identity and flags are copied here, so the accessors need no engine session later. Without
    // one, the id stays empty and the state stays -1, which isValid() rejects.
    if (engineSession) {
        id = fromEngineText(engineSession->id());
        jid = fullJid(engineSession->jid());
        phone = engineSession->isPhone();
        mixer = engineSession->isMixer();
        remoteVideoMuted = engineSession->remoteVideoMuted();
    }
    if (call)
        callJid = call->jid();
    ringTimer->setSingleShot(true);
}

CallSessionPrivate::~CallSessionPrivate()
{
    state = -1;
    qCDebug(lcCore) << "Session destroyed:" << jid << id;
}

bool CallSessionPrivate::isUnanswered(int state)
{
    // State 3, states from 5 up and the -1 of a detached party all count as no longer waiting for
    // an answer.
    return state == 0 || state == 1 || state == 2 || state == 4;
}

void CallSessionPrivate::handleSessionStateChanged(nuvv::ICallSession* session, nuvv::CALL_SESSION_STATE newState)
{
    qCDebug(lcCore) << "Session" << jid << "state" << state << "->" << int(newState);
    // The state starts at -1, so the first report from the constructor gets through, while a
    // repeated state emits nothing.
    if (newState == state)
        return;
    state = newState;
    // Nothing starts the timer again: a party that goes from 2 to 3 and back to 2 has no ring
    // limit any more.
    if (ringTimer->isActive() && !isUnanswered(state))
        ringTimer->stop();
    emit sessionStateChanged(session ? fromEngineText(session->id()) : QString());
}

void CallSessionPrivate::handleRemoteVideoMutedChanged(nuvv::ICallSession*, bool muted)
{
    remoteVideoMuted = muted;
    emit videoMutedChanged(muted);
    qCDebug(lcCore) << "Session" << jid << "remote video muted:" << muted << remoteVideoMuted;
}

void CallSessionPrivate::onFrameSizeChanged(int width, int height)
{
    emit frameSizeChanged(width, height);
}

void CallSessionPrivate::onFrameReceived(const nuvv::IVideoFrame* frame)
{
    emit frameReceived(frame);
}

void CallSessionPrivate::onRingTimeout()
{
    // The call is a QPointer and turns null when the instance is deleted, hence the second test.
    // The stored JID is the full form, while the hang-up takes the user form.
    if (isUnanswered(state) && call)
        call->hangupSessionByJid(userJid(jid), nuvv::HANGUP_NO_ANSWER);
}

void CallSessionPrivate::detach()
{
    // With -1, each copy of the handle turns invalid at once. The timeout is cut as well, so a
    // finished call gets no late hang-up.
    state = -1;
    disconnect(ringTimer, nullptr, this, nullptr);
    disconnect(this, nullptr, call, nullptr);
}

CallSession::CallSession(nuvv::ICallSession* engineSession, const QPointer<CallInstance>& call)
    : d(new CallSessionPrivate(engineSession, call), &deletePrivate)
{
    if (!engineSession)
        return;
    // The has_slots base drops these connections when the private part is destroyed. As that
    // happens on a later turn, signals can still arrive after the last handle is gone.
    engineSession->stateChanged.connect(d.data(), &CallSessionPrivate::handleSessionStateChanged);
    engineSession->videoMutedChanged.connect(d.data(), &CallSessionPrivate::handleRemoteVideoMutedChanged);
    engineSession->frameSizeChanged.connect(d.data(), &CallSessionPrivate::onFrameSizeChanged);
    engineSession->frameReceived.connect(d.data(), &CallSessionPrivate::onFrameReceived);
    if (call) {
        CallSessionPrivate* shared = d.data();
        QObject::connect(shared, &CallSessionPrivate::sessionStateChanged, call, &CallInstance::handleSessionStateChanged);
        QObject::connect(shared, &CallSessionPrivate::videoMutedChanged, call,
                         &CallInstance::handleRemoteVideoMutedChanged);
        QObject::connect(shared, &CallSessionPrivate::frameSizeChanged, call,
                         &CallInstance::handleRemoteFrameSizeChanged);
        QObject::connect(shared, &CallSessionPrivate::frameReceived, call, &CallInstance::handleRemoteFrameReceived);
        shared->ringTimer->start(Timing::scaled(ringTimeoutMs));
        QObject::connect(shared->ringTimer, &QTimer::timeout, shared, &CallSessionPrivate::onRingTimeout);
        QObject::connect(call, &CallInstance::callDestroyed, shared, &CallSessionPrivate::detach);
    }
    // This has to come last. For a session already in state 3, the state goes from -1 to 3, the
    // running ring timer stops and the call hears of it through the connections made above.
    d->handleSessionStateChanged(engineSession, engineSession->state());
}

QString CallSession::id() const
{
    return d ? d->id : QString();
}

QString CallSession::jid() const
{
    return d ? d->jid : QString();
}

QString CallSession::callJid() const
{
    return d ? d->callJid : QString();
}

int CallSession::state() const
{
    return d ? d->state : -1;
}

bool CallSession::isValid() const
{
    // The cast checks both ends at once: -1 becomes a huge unsigned number and fails, 8 passes and
    // 9 fails.
    return d && !d->id.isEmpty() && unsigned(d->state) <= 8u;
}

bool CallSession::isPhone() const
{
    return d && d->phone;
}

bool CallSession::isMixer() const
{
    return d && d->mixer;
}

bool CallSession::hasNoVideo() const
{
    // An empty handle also gives false, so false alone does not prove that there is video.
    return d && (d->remoteVideoMuted || d->phone);
}

bool CallSession::isActiveSpeaker() const
{
    return d && d->activeSpeaker;
}

void CallSession::setActiveSpeaker(bool on)
{
    // The flag sits in the shared part, so all copies of the handle see it. No signal is emitted.
    if (d)
        d->activeSpeaker = on;
}

bool CallSession::isRinging() const
{
    return state() == nuvv::CALL_SESSION_RINGING || state() == nuvv::CALL_SESSION_RINGING_REMOTE;
}

bool CallSession::isConnecting() const
{
    return state() == nuvv::CALL_SESSION_CONNECTING;
}

bool CallSession::isActive() const
{
    return state() == nuvv::CALL_SESSION_ACTIVE;
}

bool CallSession::isHeld() const
{
    return state() == nuvv::CALL_SESSION_REMOTE_HOLD;
}

} // namespace talk
