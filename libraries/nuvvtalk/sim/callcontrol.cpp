// The control API's calls: tests script every step of a simulated call.

#include "nuvv/sim.h"

#include "sim/callinstance.h"
#include "sim/callsession.h"
#include "sim/jid.h"
#include "sim/mediaengine.h"
#include "sim/session.h"
#include "sim/world.h"

namespace nuvv::sim {

namespace {

// Null for a null session and for one whose engine is not the simulated one; the functions below
// then do nothing or return null.
MediaEngine* mediaEngineOf(ITalk* talk)
{
    return talk ? dynamic_cast<MediaEngine*>(talk->mediaEngine()) : nullptr;
}

// The engine that made the call, or null for a call that is gone or not simulated.
MediaEngine* ownerOf(const ICallInstance* call)
{
    for (Session* session : World::instance()->sessions()) {
        MediaEngine* media = mediaEngineOf(session);
        if (media && media->ownsCall(call))
            return media;
    }
    return nullptr;
}

// The static_cast relies on ownerOf: an engine has to claim the pointer before it is treated as a
// CallInstance. Control functions that take a call go through this check or through ownerOf
// directly.
CallInstance* liveCall(ICallInstance* call)
{
    return ownerOf(call) ? static_cast<CallInstance*>(call) : nullptr;
}

// Returns the party only if it belongs to this very call. A party that has hung up still passes,
// since hasSession looks through all parties the call ever had and not just the live ones.
CallSession* sessionOf(ICallInstance* call, ICallSession* session)
{
    CallInstance* simCall = liveCall(call);
    auto* simSession = dynamic_cast<CallSession*>(session);
    return simCall && simSession && simCall->hasSession(simSession) ? simSession : nullptr;
}

} // namespace

void setActiveGroupChatCalls(ITalk* session, const QList<GroupChatCallSpec>& calls)
{
    if (MediaEngine* media = mediaEngineOf(session))
        media->setActiveGroupChatCalls(calls);
}

// The call is only made here. The client hears of it through initiateCall, which lets a script add
// parties or set sizes first.
ICallInstance* createCall(ITalk* session, const CallSpec& callScript)
{
    MediaEngine* media = mediaEngineOf(session);
    return media ? media->createCall(callScript) : nullptr;
}

void initiateCall(ICallInstance* call)
{
    if (CallInstance* simCall = liveCall(call))
        simCall->callInitiated(simCall, simCall->isIncoming());
}

ICallSession* addCallSession(ICallInstance* call, const CallSessionSpec& callScript)
{
    CallInstance* simCall = liveCall(call);
    return simCall ? simCall->addSession(callScript) : nullptr;
}

// Needs no call: the party itself reports the change. A null or foreign session fails the
// dynamic_cast and is ignored.
void setCallSessionState(ICallSession* session, CALL_SESSION_STATE state)
{
    if (auto* simSession = dynamic_cast<CallSession*>(session))
        simSession->changeState(state);
}

void setRemoteVideoMuted(ICallSession* session, bool muted)
{
    if (auto* simSession = dynamic_cast<CallSession*>(session))
        simSession->changeRemoteVideoMuted(muted);
}

// A non-null result of sessionOf means that liveCall accepted the call too, so the cast below
// needs no second check.
void hangupCallSession(ICallInstance* call, ICallSession* session, HANGUP_REASON reason)
{
    if (CallSession* simSession = sessionOf(call, session))
        static_cast<CallInstance*>(call)->hangupLiveSession(simSession, reason);
}

void setCallFocused(ICallInstance* call, bool focused)
{
    if (CallInstance* simCall = liveCall(call))
        simCall->setFocused(focused);
}

// A null session reports that nobody is speaking. A party of another call is reported as null as
// well.
void setActiveSpeaker(ICallInstance* call, ICallSession* session)
{
    if (CallInstance* simCall = liveCall(call))
        simCall->activeSpeakerChanged(simCall, session ? sessionOf(call, session) : nullptr);
}

void setLocalVideoMuted(ICallInstance* call, bool muted)
{
    if (CallInstance* simCall = liveCall(call))
        simCall->changeLocalVideoMuted(muted);
}

// Stands for the service's answer to a changed conference: the call takes the new JID and tells
// its listeners.
void changeConferenceJid(ICallInstance* call, const QString& jid)
{
    if (CallInstance* simCall = liveCall(call))
        simCall->changeRemoteJid(jid);
}

void forwardCallSession(ICallInstance* call, ICallSession* session, const QString& target, const QString& text)
{
    CallSession* simSession = sessionOf(call, session);
    if (!simSession)
        return;
    // The JID and the text live only until this function returns, so a listener of
    // sessionForwarded has to copy what it wants to keep.
    const Jid targetJid(target.toUtf8().constData());
    const QByteArray utf8 = text.toUtf8();
    auto* simCall = static_cast<CallInstance*>(call);
    simCall->sessionForwarded(simCall, simSession, &targetJid, utf8.constData());
}

// Without a session the size is that of the local camera, otherwise that of the given party.
// Nothing is sent here: the next rendered frame notices the new size and reports it first.
void setCallFrameSize(ICallInstance* call, ICallSession* session, int width, int height)
{
    CallInstance* simCall = liveCall(call);
    if (!simCall)
        return;
    if (!session)
        simCall->setLocalFrameSize(QSize(width, height));
    else if (CallSession* simSession = sessionOf(call, session))
        simSession->setFrameSize(QSize(width, height));
}

// The owning engine destroys the call, since it is the one that keeps it; a call that no engine
// claims is left alone.
void destroyCall(ICallInstance* call)
{
    if (MediaEngine* media = ownerOf(call))
        media->destroyCall(static_cast<CallInstance*>(call));
}

} // namespace nuvv::sim
