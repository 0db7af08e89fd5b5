/*
 * Routes the media signals of one call into two video sources. bind() stores the JID, resolves it
 * through the media engine and connects to the call it finds; from then on a frame signal passes
 * through its handler into the source set at that moment, and the local side also feeds the frame
 * size. The connected call is kept apart from the JID, because call() looks the JID up again and
 * may find another one.
 */
#include "callmediabinding.h"

#include "clientservices.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "util/clock.h"

// The sources belong to the controller that owns the binding: the scene sees them as its.
CallMediaBinding::CallMediaBinding(QObject* parent)
    : QObject(parent)
    , m_remoteVideoSource(new VideoSource(parent ? parent : this))
    , m_localVideoSource(new VideoSource(parent ? parent : this))
{
}

talk::MediaEngine* CallMediaBinding::mediaEngine()
{
    return ClientServices::mediaEngine();
}

talk::CallInstance* CallMediaBinding::call() const
{
    talk::MediaEngine* media = mediaEngine();
    return media && !m_jid.isEmpty() ? media->callInstance(m_jid) : nullptr;
}

talk::CallInstance* CallMediaBinding::bind(const QString& jid, QObject* receiver)
{
    // Works on the stored pointer, not on call(): the old JID may find another call by now, and
    // the old connections would stay.
    if (m_call) {
        disconnect(m_call, nullptr, this, nullptr);
        if (receiver)
            disconnect(m_call, nullptr, receiver, nullptr);
    }
    // Must be set before call(), which looks up by it. The JID stays stored when no call is found.
    m_jid = jid;
    m_call = call();
    if (!m_call)
        return nullptr;
    connect(m_call, &talk::CallInstance::remoteFrameReceived, this, &CallMediaBinding::handleRemoteFrame);
    connect(m_call, &talk::CallInstance::localFrameReceived, this, &CallMediaBinding::handleLocalFrame);
    connect(m_call, &talk::CallInstance::localFrameSizeChanged, this, &CallMediaBinding::updateLocalFrameSize);
    return m_call;
}

bool CallMediaBinding::setLocalVideoSource(VideoSource* source)
{
    if (source == m_localVideoSource)
        return false;
    // The previous source is not deleted here. With a null source the frame handler drops the
    // frames.
    m_localVideoSource = source;
    return true;
}

bool CallMediaBinding::setRemoteVideoSource(VideoSource* source)
{
    if (source == m_remoteVideoSource)
        return false;
    m_remoteVideoSource = source;
    return true;
}

void CallMediaBinding::updateLocalFrameSize(const QSize& size)
{
    if (size == m_localFrameSize)
        return;
    m_localFrameSize = size;
    emit localFrameSizeChanged();
}

QString CallMediaBinding::avatarUrl(int size, bool presenceHidden) const
{
    // Two reads within one millisecond still differ.
    m_lastAvatarStamp = qMax(Clock::nowUtc().toMSecsSinceEpoch(), m_lastAvatarStamp + 1);
    return QStringLiteral("image://avatar/size=%1&jid=%2%3&ts=%4")
        .arg(QString::number(size), m_jid,
             presenceHidden ? QStringLiteral("&isPreseceHidden=true") : QString(),
             QString::number(m_lastAvatarStamp));
}

void CallMediaBinding::handleLocalFrame(const talk::VideoFrame& frame)
{
    // An invalid frame leaves the last size standing but still goes to the source.
    if (frame.isValid())
        updateLocalFrameSize(frame.size());
    if (m_localVideoSource)
        m_localVideoSource->setFrame(frame);
}

void CallMediaBinding::handleRemoteFrame(const talk::VideoFrame& frame)
{
    if (m_remoteVideoSource)
        m_remoteVideoSource->setFrame(frame);
}
