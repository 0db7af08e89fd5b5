#pragma once

#include "nuvv/icallinstance.h"
#include "nuvv/sim.h"
#include "sim/jid.h"
#include "sim/object.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace nuvv::sim {

class CallRecord;
class CallSession;
class VideoFrame;

// One simulated call. It does nothing on its own: the control API adds its parties,
// moves their states and hangs them up; the client's operations are recorded and
// answered.
class CallInstance : public ICallInstance, public Object
{
public:
    // Records the client's operations into `calls` (the session's).
    CallInstance(const CallSpec& callScript, CallRecord* calls);
    ~CallInstance() override;

    bool accept(bool video) override;
    bool reject(int busy) override;
    void hangup(int reserved) override;
    bool hangupSession(const char* sessionId, HANGUP_REASON reason) override;
    void setMuted(bool muted) override;
    bool isFocused() const override;
    bool isVideoMuted() const override;
    bool setVideoMuted(bool muted) override;
    bool isMuted() const override;
    const char* id() const override;
    void sendDtmf(int digit) override;
    bool addParticipant(const IJid* jid, const char* displayText) override;
    bool isIncoming() const override;
    bool sessions(IList** out) const override;
    const IJid* remoteJid() const override;
    bool setConferenceJid(const IJid* jid) override;
    bool isAutoAnswer() const override;
    bool autoAnswerWithVideo() const override;
    const char* replacedCallId() const override;

    CallSession* addSession(const CallSessionSpec& callScript);
    // Tells the client that the party left; its object stays until the call goes.
    void hangupLiveSession(CallSession* session, HANGUP_REASON reason);
    bool hasSession(const CallSession* session) const;
    // The live party of that bare JID; null when none.
    CallSession* liveSession(const QString& bareJid) const;
    void setFocused(bool focused) { m_focused = focused; }
    void changeLocalVideoMuted(bool muted);
    void changeRemoteJid(const QString& jid);
    void setLocalFrameSize(const QSize& size) { m_localFrameSize = size; }
    // One frame of the camera (unless muted) and of every party that shows video.
    void renderFrames(int phase);

    QVariantMap describe() const override;

    // Set while the call may be routed to a peer: the client's answer or hangup goes to
    // the service as a message (a mediaprotocol op with its fields).
    std::function<void(QLatin1String op, const QJsonObject& fields)> toPeer;
    // Set by the engine: an answered call takes the focus from the others.
    std::function<void(CallInstance*)> takeFocus;

private:
    void record(const char* operation, const QVariantList& arguments) const;

    CallRecord* m_calls;
    TextField m_id;
    std::unique_ptr<Jid> m_remoteJid;
    TextField m_replacedCallId;
    bool m_incoming;
    bool m_autoAnswer;
    bool m_autoAnswerWithVideo;
    bool m_focused = true;
    bool m_muted = false;
    bool m_videoMuted;
    QSize m_localFrameSize;
    QSize m_sentLocalSize;
    std::unique_ptr<VideoFrame> m_localFrame;
    std::vector<std::unique_ptr<CallSession>> m_allSessions;
    std::vector<CallSession*> m_liveSessions;
};

} // namespace nuvv::sim
