/*
 * Holds the state of one simulated call and reports its changes to listeners. The client's
 * operations are recorded first, then checked, then passed to the peer through toPeer if that is
 * set; most outcomes of them come back later through the control functions. Parties are owned in
 * m_allSessions for the life of the call, while m_liveSessions points to those that have not hung
 * up. State is changed before its signal is sent, so a listener that asks the call sees the new
 * value.
 */
#include "sim/callinstance.h"

#include "sim/callrecord.h"
#include "sim/callsession.h"
#include "sim/list.h"
#include "sim/mediaprotocol.h"
#include "sim/videoframe.h"

#include <algorithm>

namespace nuvv::sim {

// The record is used without a null check and is not owned, so it has to outlive the call. A call
// made without video starts with its camera muted.
CallInstance::CallInstance(const CallSpec& callScript, CallRecord* calls)
    : m_calls(calls)
    , m_remoteJid(std::make_unique<Jid>(callScript.remoteJid.toUtf8().constData()))
    , m_incoming(callScript.incoming)
    , m_autoAnswer(callScript.autoAnswer)
    , m_autoAnswerWithVideo(callScript.autoAnswerWithVideo)
    , m_videoMuted(!callScript.video)
    , m_localFrameSize(callScript.localFrameSize)
{
    m_id.set(callScript.id.toUtf8().toStdString());
    m_replacedCallId.set(callScript.replacedCallId.toUtf8().toStdString());
}

CallInstance::~CallInstance() = default;

void CallInstance::record(const char* operation, const QVariantList& arguments) const
{
    m_calls->add(operation, arguments);
}

// Only an incoming call can be answered. The call sets no focus of its own here; takeFocus leaves
// that to the engine.
bool CallInstance::accept(bool video)
{
    record("accept", {video});
    if (!m_incoming)
        return false;
    // Answered without the camera, a video call's own picture is muted: reported as any
    // other change of it.
    if (m_videoMuted == video)
        changeLocalVideoMuted(!video);
    // The accept message carries the video choice itself, which is why the mute above does not go
    // through setVideoMuted and its own message.
    if (toPeer)
        toPeer(mediaprotocol::callAccept, {{mediaprotocol::video, video}});
    if (takeFocus)
        takeFocus(this);
    return true;
}

// Returns false for an outgoing call and sends nothing. The parties stay as they are in either
// case.
bool CallInstance::reject(int busy)
{
    record("reject", {busy});
    if (m_incoming && toPeer)
        toPeer(mediaprotocol::callReject, {{mediaprotocol::busy, busy}});
    return m_incoming;
}

// Only asks the peer side to end the call; the live list is untouched until hangupLiveSession
// takes a party out.
void CallInstance::hangup(int reserved)
{
    record("hangup", {reserved});
    if (toPeer)
        toPeer(mediaprotocol::callHangup, {});
}

// Finds a live party by its id and returns whether there was one. The reason goes into the record
// but not into the message, and the party stays live until hangupLiveSession is called for it.
bool CallInstance::hangupSession(const char* sessionId, HANGUP_REASON reason)
{
    record("hangupSession", {describeText(sessionId), int(reason)});
    const std::string id = sessionId ? sessionId : "";
    const auto live = std::find_if(m_liveSessions.begin(), m_liveSessions.end(),
                                   [&id](const CallSession* session) { return session->id() == id; });
    // A routed one-to-one call ends with its one party; a group call drops the member.
    if (live != m_liveSessions.end() && toPeer)
        toPeer(mediaprotocol::callHangup, {{mediaprotocol::member, QString::fromUtf8((*live)->jid()->bare())}});
    return live != m_liveSessions.end();
}

// The microphone state is kept locally; unlike the camera's, it is not sent to the peer.
void CallInstance::setMuted(bool muted)
{
    record("setMuted", {muted});
    m_muted = muted;
}

bool CallInstance::isFocused() const
{
    return m_focused;
}

bool CallInstance::isVideoMuted() const
{
    return m_videoMuted;
}

// A camera turned off sends nothing from then on; the client and the peer hear of it.
bool CallInstance::setVideoMuted(bool muted)
{
    record("setVideoMuted", {muted});
    // Setting the same state again succeeds but sends no signal and no message.
    if (muted == m_videoMuted)
        return true;
    changeLocalVideoMuted(muted);
    if (toPeer)
        toPeer(mediaprotocol::callVideo, {{mediaprotocol::video, !muted}});
    return true;
}

bool CallInstance::isMuted() const
{
    return m_muted;
}

const char* CallInstance::id() const
{
    return m_id.get();
}

void CallInstance::sendDtmf(int digit)
{
    record("sendDtmf", {digit});
}

// Passes the wish on and adds no party itself; that happens in addSession. True means the JID was
// valid, even if no peer is connected.
bool CallInstance::addParticipant(const IJid* jid, const char* displayText)
{
    record("addParticipant", {describeObject(jid), describeText(displayText)});
    if (!jid || !jid->isValid())
        return false;
    if (toPeer)
        toPeer(mediaprotocol::callAdd, {{mediaprotocol::member, QString::fromUtf8(jid->bare())}});
    return true;
}

bool CallInstance::isIncoming() const
{
    return m_incoming;
}

bool CallInstance::sessions(IList** out) const
{
    if (!out)
        return false;
    // The list borrows its items because m_allSessions owns the parties; an owning list would
    // delete them with itself. It is a snapshot that later hangups do not change.
    auto* list = new List(List::BorrowsItems);
    for (CallSession* session : m_liveSessions)
        list->append(session);
    *out = list;
    return true;
}

const IJid* CallInstance::remoteJid() const
{
    return m_remoteJid.get();
}

// A routed call asks the service; the new JID comes back as conferenceJidChanged.
bool CallInstance::setConferenceJid(const IJid* jid)
{
    record("setConferenceJid", {describeObject(jid)});
    if (!jid || !jid->isValid())
        return false;
    // The call's own JID stays the old one until changeRemoteJid runs.
    if (toPeer)
        toPeer(mediaprotocol::callConference, {{mediaprotocol::group, QString::fromUtf8(jid->bare())}});
    return true;
}

bool CallInstance::isAutoAnswer() const
{
    return m_autoAnswer;
}

bool CallInstance::autoAnswerWithVideo() const
{
    return m_autoAnswerWithVideo;
}

const char* CallInstance::replacedCallId() const
{
    return m_replacedCallId.get();
}

// The party enters both lists before the signal, so a listener that calls sessions already finds
// it. Holding it by pointer keeps its address valid when the vector grows.
CallSession* CallInstance::addSession(const CallSessionSpec& callScript)
{
    m_allSessions.push_back(std::make_unique<CallSession>(callScript));
    CallSession* session = m_allSessions.back().get();
    m_liveSessions.push_back(session);
    sessionAdded(this, session);
    return session;
}

// The party leaves the live list before the signal but stays in m_allSessions, so listeners may
// still use the pointer they are given.
void CallInstance::hangupLiveSession(CallSession* session, HANGUP_REASON reason)
{
    m_liveSessions.erase(std::remove(m_liveSessions.begin(), m_liveSessions.end(), session), m_liveSessions.end());
    sessionHangup(this, session, reason);
}

CallSession* CallInstance::liveSession(const QString& bareJid) const
{
    const auto live = std::find_if(m_liveSessions.begin(), m_liveSessions.end(), [&bareJid](const CallSession* session) {
        return QString::fromUtf8(session->jid()->bare()) == bareJid;
    });
    return live == m_liveSessions.end() ? nullptr : *live;
}

bool CallInstance::hasSession(const CallSession* session) const
{
    return std::any_of(m_allSessions.begin(), m_allSessions.end(),
                       [session](const std::unique_ptr<CallSession>& own) { return own.get() == session; });
}

void CallInstance::changeLocalVideoMuted(bool muted)
{
    m_videoMuted = muted;
    localVideoMutedChanged(this);
}

// The old Jid is destroyed here, so a pointer obtained earlier from remoteJid must not be used
// afterwards.
void CallInstance::changeRemoteJid(const QString& jid)
{
    m_remoteJid = std::make_unique<Jid>(jid.toUtf8().constData());
    conferenceJidChanged(this, m_remoteJid.get());
}

// Expected to be called again and again with a new phase. A muted camera or an empty size sends no
// local frame.
void CallInstance::renderFrames(int phase)
{
    if (!m_videoMuted && !m_localFrameSize.isEmpty()) {
        // The size is reported before the first frame and again after each change; otherwise the
        // same frame object is repainted. Going from 640x480 to 320x240 makes a new frame and one
        // size report.
        if (m_sentLocalSize != m_localFrameSize || !m_localFrame) {
            m_sentLocalSize = m_localFrameSize;
            m_localFrame = std::make_unique<VideoFrame>(m_localFrameSize.width(), m_localFrameSize.height());
            localFrameSizeChanged(m_localFrameSize.width(), m_localFrameSize.height());
        }
        m_localFrame->paintPattern(phase);
        localFrameReceived(m_localFrame.get());
    }
    // A party hung up meanwhile leaves the live list; walk a copy.
    const std::vector<CallSession*> live = m_liveSessions;
    for (CallSession* session : live) {
        if (hasSession(session))
            session->renderFrame(phase);
    }
}

QVariantMap CallInstance::describe() const
{
    return {{QStringLiteral("id"), m_id.toVariant()}, {QStringLiteral("remoteJid"), m_remoteJid->fullText()}};
}

} // namespace nuvv::sim
