/*
 * Models one remote party: it stores what the script says, reports state and video changes, and
 * paints test frames on request. Setters store the value before they send the signal, so listeners
 * can query the party. The size set on it takes effect only when the next frame is rendered.
 */
#include "sim/callsession.h"

#include "sim/videoframe.h"

namespace nuvv::sim {

CallSession::CallSession(const CallSessionSpec& callScript)
    : m_jid(callScript.jid.toUtf8().constData())
    , m_phone(callScript.phone)
    , m_mixer(callScript.mixer)
    , m_remoteVideoMuted(callScript.remoteVideoMuted)
    , m_state(callScript.state)
    , m_frameSize(callScript.frameSize)
{
    m_id.set(callScript.id.toUtf8().toStdString());
}

CallSession::~CallSession() = default;

const char* CallSession::id() const
{
    return m_id.get();
}

bool CallSession::remoteVideoMuted() const
{
    return m_remoteVideoMuted;
}

const IJid* CallSession::jid() const
{
    return &m_jid;
}

bool CallSession::isPhone() const
{
    return m_phone;
}

bool CallSession::isMixer() const
{
    return m_mixer;
}

CALL_SESSION_STATE CallSession::state() const
{
    return m_state;
}

void CallSession::changeState(CALL_SESSION_STATE state)
{
    m_state = state;
    stateChanged(this, state);
}

void CallSession::changeRemoteVideoMuted(bool muted)
{
    m_remoteVideoMuted = muted;
    videoMutedChanged(this, muted);
}

void CallSession::renderFrame(int phase)
{
    // Phones, inactive parties, muted video and empty sizes give no frame, and a new size stays
    // unreported until frames flow.
    if (m_state != CALL_SESSION_ACTIVE || m_remoteVideoMuted || m_phone || m_frameSize.isEmpty())
        return;
    // A new frame is made only for a changed size or the first time, and its size is announced
    // before the picture.
    if (m_sentSize != m_frameSize || !m_frame) {
        m_sentSize = m_frameSize;
        m_frame = std::make_unique<VideoFrame>(m_frameSize.width(), m_frameSize.height());
        frameSizeChanged(m_frameSize.width(), m_frameSize.height());
    }
    m_frame->paintPattern(phase);
    frameReceived(m_frame.get());
}

QVariantMap CallSession::describe() const
{
    return {{QStringLiteral("id"), m_id.toVariant()},
            {QStringLiteral("jid"), m_jid.fullText()},
            {QStringLiteral("state"), int(m_state)}};
}

} // namespace nuvv::sim
