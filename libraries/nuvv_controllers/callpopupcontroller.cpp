/*
 * Exposes one call to QML, leaving the JID, the video sources and the frame size to a
 * CallMediaBinding. setJid() binds the new call and then ties its mute and session signals to the
 * notify signals of this object. Those signals carry no values: they make the QML read the
 * properties again, and the getters then ask the call or the media engine for the present state.
 */
#include "callpopupcontroller.h"

#include "accountscontroller.h"
#include "callmediabinding.h"
#include "clientservices.h"
#include "talk/callinstance.h"
#include "talk/device.h"
#include "talk/mediaengine.h"

CallPopupController::CallPopupController(QObject* parent)
    : QObject(parent)
    , m_binding(new CallMediaBinding(this))
{
    connect(m_binding, &CallMediaBinding::localFrameSizeChanged, this, &CallPopupController::localFrameSizeChanged);
    if (talk::MediaEngine* media = CallMediaBinding::mediaEngine())
        connect(media, &talk::MediaEngine::videoDeviceListChanged, this, &CallPopupController::camAvailableChanged);
}

CallPopupController::~CallPopupController() = default;

QString CallPopupController::jid() const
{
    return m_binding->jid();
}

void CallPopupController::setJid(const QString& jid)
{
    if (jid == m_binding->jid())
        return;
    // Passing this object as the receiver lets bind() cut the old call's connections to it, so a
    // later change of the old call is not announced for the new one.
    talk::CallInstance* call = m_binding->bind(jid, this);
    if (!call)
        return;
    connect(call, &talk::CallInstance::remoteVideoMutedChanged, this, &CallPopupController::remoteVideoStateChanged);
    // The other party's video comes with its session: a call bound while it was still
    // initiating had none yet, and no mute signal follows the party's joining.
    connect(call, &talk::CallInstance::sessionStateChanged, this, &CallPopupController::remoteVideoStateChanged);
    connect(call, &talk::CallInstance::localVideoMutedChanged, this, &CallPopupController::localVideoStateChanged);
    // The sender is not the call, so this connection outlives a change of JID; the unique flag
    // keeps it from being made twice.
    if (AccountsController* accounts = ClientServices::accounts())
        connect(accounts, &AccountsController::avatarsChanged, this, &CallPopupController::avatarsChanged,
                Qt::UniqueConnection);
    // The call's own signals tell of later changes only, so the state it already has is announced
    // here.
    emit remoteVideoStateChanged();
    emit localVideoStateChanged();
    emit participantAvatarPixmapChanged();
}

VideoSource* CallPopupController::localVideoSource() const
{
    return m_binding->localVideoSource();
}

void CallPopupController::setLocalVideoSource(VideoSource* source)
{
    if (m_binding->setLocalVideoSource(source))
        emit localVideoSourceChanged();
}

VideoSource* CallPopupController::remoteVideoSource() const
{
    return m_binding->remoteVideoSource();
}

void CallPopupController::setRemoteVideoSource(VideoSource* source)
{
    if (m_binding->setRemoteVideoSource(source))
        emit remoteVideoSourceChanged();
}

bool CallPopupController::isVideoMuted() const
{
    const talk::CallInstance* call = m_binding->call();
    return call && call->isVideoMuted();
}

bool CallPopupController::isRemoteVideoMuted() const
{
    const talk::CallInstance* call = m_binding->call();
    // Muted means here that the call has no remote video at the moment, whatever the reason.
    return call && !call->hasRemoteVideo();
}

bool CallPopupController::isCamAvailable() const
{
    const talk::MediaEngine* media = CallMediaBinding::mediaEngine();
    return media && media->videoCaptureDevice().isUsable();
}

QSize CallPopupController::localFrameSize() const
{
    return m_binding->localFrameSize();
}

QString CallPopupController::participantAvatarPixmap() const
{
    return m_binding->avatarUrl(32, true);
}

void CallPopupController::updateLocalFrameSize(const QSize& size)
{
    m_binding->updateLocalFrameSize(size);
}

void CallPopupController::avatarsChanged(const QStringList& jids)
{
    // The image is loaded again only when the list names the bound JID; the first test keeps an
    // empty JID from matching an empty entry.
    if (!m_binding->jid().isEmpty() && jids.contains(m_binding->jid()))
        emit participantAvatarPixmapChanged();
}
