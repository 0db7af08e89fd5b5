#pragma once

#include "nuvv/icallsession.h"
#include "nuvv/sim.h"
#include "sim/jid.h"
#include "sim/object.h"

#include <QSize>

#include <memory>

namespace nuvv::sim {

class VideoFrame;

// One remote party of a simulated call, driven by the control API.
class CallSession : public ICallSession, public Object
{
public:
    explicit CallSession(const CallSessionSpec& callScript);
    ~CallSession() override;

    const char* id() const override;
    bool remoteVideoMuted() const override;
    const IJid* jid() const override;
    bool isPhone() const override;
    bool isMixer() const override;
    CALL_SESSION_STATE state() const override;

    void changeState(CALL_SESSION_STATE state);
    void changeRemoteVideoMuted(bool muted);
    void setFrameSize(const QSize& size) { m_frameSize = size; }
    // Sends one remote frame while the party is active with its video on.
    void renderFrame(int phase);

    QVariantMap describe() const override;

private:
    TextField m_id;
    Jid m_jid;
    bool m_phone;
    bool m_mixer;
    bool m_remoteVideoMuted;
    CALL_SESSION_STATE m_state;
    QSize m_frameSize;
    QSize m_sentSize;
    std::unique_ptr<VideoFrame> m_frame;
};

} // namespace nuvv::sim
