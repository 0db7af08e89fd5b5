#include "callpopupcontroller.h"

#include "accountscontroller.h"
#include "factory.h"
#include "talk/callinstance.h"
#include "talk/device.h"
#include "talk/mediaengine.h"
#include "util/clock.h"

#include <QVideoFrame>

namespace {

talk::MediaEngine* popupMediaEngine()
{
    Factory* factory = Factory::instance();
    return factory ? factory->mediaEngine() : nullptr;
}

} // namespace

CallPopupController::CallPopupController(QObject* parent)
    : QObject(parent)
    , m_remoteVideoSource(new VideoSource(this))
    , m_localVideoSource(new VideoSource(this))
{
    if (talk::MediaEngine* media = popupMediaEngine())
        connect(media, &talk::MediaEngine::videoDeviceListChanged, this, &CallPopupController::camAvailableChanged);
}

CallPopupController::~CallPopupController() = default;

talk::CallInstance* CallPopupController::currentCall() const
{
    talk::MediaEngine* media = popupMediaEngine();
    return media ? media->callInstance(m_jid) : nullptr;
}

void CallPopupController::setJid(const QString& jid)
{
    if (jid == m_jid)
        return;
    // The call connected last, which need not be the one its JID finds now.
    if (m_call)
        disconnect(m_call, nullptr, this, nullptr);
    m_jid = jid;
    m_call = currentCall();
    if (!m_call)
        return;
    connect(m_call, &talk::CallInstance::remoteFrameReceived, this, &CallPopupController::handleRemoteFrame);
    connect(m_call, &talk::CallInstance::remoteVideoMutedChanged, this, &CallPopupController::remoteVideoStateChanged);
    connect(m_call, &talk::CallInstance::localFrameReceived, this, &CallPopupController::handleLocalFrame);
    connect(m_call, &talk::CallInstance::localVideoMutedChanged, this, &CallPopupController::localVideoStateChanged);
    connect(m_call, &talk::CallInstance::localFrameSizeChanged, this, &CallPopupController::updateLocalFrameSize);
    Factory* factory = Factory::instance();
    if (AccountsController* accounts = factory ? factory->accountsController() : nullptr)
        connect(accounts, &AccountsController::avatarsChanged, this, &CallPopupController::avatarsChanged,
                Qt::UniqueConnection);
    emit remoteVideoStateChanged();
    emit localVideoStateChanged();
    emit participantAvatarPixmapChanged();
}

void CallPopupController::setLocalVideoSource(VideoSource* source)
{
    if (source == m_localVideoSource)
        return;
    m_localVideoSource = source;
    emit localVideoSourceChanged();
}

void CallPopupController::setRemoteVideoSource(VideoSource* source)
{
    if (source == m_remoteVideoSource)
        return;
    m_remoteVideoSource = source;
    emit remoteVideoSourceChanged();
}

bool CallPopupController::isVideoMuted() const
{
    const talk::CallInstance* call = currentCall();
    return call && call->isVideoMuted();
}

bool CallPopupController::isRemoteVideoMuted() const
{
    const talk::CallInstance* call = currentCall();
    return call && !call->hasRemoteVideo();
}

bool CallPopupController::isCamAvailable() const
{
    const talk::MediaEngine* media = popupMediaEngine();
    return media && media->videoCaptureDevice().isUsable();
}

QString CallPopupController::participantAvatarPixmap() const
{
    // Two reads within one millisecond still differ.
    m_lastAvatarStamp = qMax(Clock::nowUtc().toMSecsSinceEpoch(), m_lastAvatarStamp + 1);
    return QStringLiteral("image://avatar/size=32&jid=%1&isPreseceHidden=true&ts=%2")
        .arg(m_jid, QString::number(m_lastAvatarStamp));
}

void CallPopupController::updateLocalFrameSize(const QSize& size)
{
    if (size == m_localFrameSize)
        return;
    m_localFrameSize = size;
    emit localFrameSizeChanged();
}

void CallPopupController::avatarsChanged(const QStringList& jids)
{
    if (!m_jid.isEmpty() && jids.contains(m_jid))
        emit participantAvatarPixmapChanged();
}

void CallPopupController::handleLocalFrame(const QVideoFrame& frame)
{
    if (frame.isValid())
        updateLocalFrameSize(frame.size());
    if (m_localVideoSource)
        m_localVideoSource->setFrame(frame);
}

void CallPopupController::handleRemoteFrame(const QVideoFrame& frame)
{
    if (m_remoteVideoSource)
        m_remoteVideoSource->setFrame(frame);
}
