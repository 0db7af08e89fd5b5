#include "singlecallareacontroller.h"

#include "accountscontroller.h"
#include "callmediabinding.h"
#include "clientservices.h"
#include "storage/privatesessionevent.h"
#include "talk/callinstance.h"
#include "talk/device.h"
#include "talk/mediaengine.h"
#include "talk/presencestore.h"
#include "talk/talk.h"
#include "util/fonts.h"
#include "util/formatting.h"
#include "util/textsanitizing.h"

SingleCallAreaController::SingleCallAreaController(QObject* parent)
    : QObject(parent)
    , m_binding(new CallMediaBinding(this))
{
    connect(m_binding, &CallMediaBinding::localFrameSizeChanged, this,
            &SingleCallAreaController::localFrameSizeChanged);
    if (AccountsController* accounts = ClientServices::accounts()) {
        connect(accounts, &AccountsController::accountsChanged, this, &SingleCallAreaController::accountsChanged);
        connect(accounts, &AccountsController::avatarsChanged, this, &SingleCallAreaController::avatarsChanged);
    }
    if (talk::Talk* talk = ClientServices::talk()) {
        if (talk::PresenceStore* statuses = talk->presenceStore())
            connect(statuses, &talk::PresenceStore::statusesChanged, this, &SingleCallAreaController::statusesChanged);
        connect(talk, &talk::Talk::contactInfoReceived, this, [this, talk] {
            if (!jid().isEmpty() && talk->hasContactInfo(jid()))
                emit participantNicknameChanged();
        });
        connect(talk, &talk::Talk::contactInfoAdded, this, &SingleCallAreaController::contactInfoChanged);
        connect(talk, &talk::Talk::contactInfoUpdated, this, &SingleCallAreaController::contactInfoChanged);
        connect(talk, &talk::Talk::contactInfoRemoved, this, &SingleCallAreaController::contactInfoChanged);
    }
    if (talk::MediaEngine* media = CallMediaBinding::mediaEngine()) {
        connect(media, &talk::MediaEngine::audioInputDeviceListChanged, this,
                &SingleCallAreaController::micAvailableChanged);
        connect(media, &talk::MediaEngine::videoDeviceListChanged, this,
                &SingleCallAreaController::camAvailableChanged);
    }
}

SingleCallAreaController::~SingleCallAreaController() = default;

QString SingleCallAreaController::jid() const
{
    return m_binding->jid();
}

talk::CallInstance* SingleCallAreaController::call() const
{
    return m_binding->call();
}

bool SingleCallAreaController::followsCurrentCall() const
{
    return m_binding->followsCurrentCall();
}

void SingleCallAreaController::setCall(const QString& jid)
{
    if (jid == m_binding->jid() && m_binding->followsCurrentCall())
        return;
    talk::Talk* talk = ClientServices::talk();
    const EventStorage::PrivateSessionEvent session =
        talk ? talk->privateSession(jid) : EventStorage::PrivateSessionEvent();
    setAddPeopleButtonVisible(!session.isActive() && !session.isStarting());

    talk::MediaEngine* media = CallMediaBinding::mediaEngine();
    talk::CallInstance* call = m_binding->bind(media && media->callInstance(jid) ? jid : QString(), this);
    if (!call)
        return;
    connect(call, &talk::CallInstance::stateChanged, this, &SingleCallAreaController::stateChanged);
    connect(call, &talk::CallInstance::sessionStateChanged, this, &SingleCallAreaController::stateChanged);
    connect(call, &talk::CallInstance::mutedChanged, this, &SingleCallAreaController::mutedChanged);
    connect(call, &talk::CallInstance::remoteVideoMutedChanged, this,
            &SingleCallAreaController::remoteVideoStateChanged);
    // The other party's video comes with its session; no mute signal follows its joining.
    connect(call, &talk::CallInstance::sessionStateChanged, this, &SingleCallAreaController::remoteVideoStateChanged);
    connect(call, &talk::CallInstance::localVideoMutedChanged, this, &SingleCallAreaController::videoMutedChanged);
    connect(call, &talk::CallInstance::callDurationChanged, this, &SingleCallAreaController::updateCallDuration);
    connect(call, &talk::CallInstance::callDestroyed, this, &SingleCallAreaController::clear);
}

void SingleCallAreaController::clear()
{
    m_binding->bind(QString(), this);
    m_callDuration = Util::formatDuration(0);
}

VideoSource* SingleCallAreaController::remoteVideoSource() const
{
    return m_binding->remoteVideoSource();
}

void SingleCallAreaController::setRemoteVideoSource(VideoSource* source)
{
    if (m_binding->setRemoteVideoSource(source))
        emit remoteVideoSourceChanged();
}

VideoSource* SingleCallAreaController::localVideoSource() const
{
    return m_binding->localVideoSource();
}

void SingleCallAreaController::setLocalVideoSource(VideoSource* source)
{
    if (m_binding->setLocalVideoSource(source))
        emit localVideoSourceChanged();
}

QString SingleCallAreaController::participantAvatarPixmapBig() const
{
    return m_binding->avatarUrl(64, true);
}

QString SingleCallAreaController::participantAvatarPixmap() const
{
    return m_binding->avatarUrl(32, false);
}

QString SingleCallAreaController::participantNickname() const
{
    return jid().isEmpty() ? QString() : Util::isolatedName(ClientServices::displayName(jid(), QString()));
}

bool SingleCallAreaController::isIncoming() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isIncoming();
}

bool SingleCallAreaController::isMuted() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isMuted();
}

bool SingleCallAreaController::isVideoMuted() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isVideoMuted();
}

bool SingleCallAreaController::isRinging() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isRinging();
}

bool SingleCallAreaController::isConnecting() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isConnecting();
}

bool SingleCallAreaController::isInProgress() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isInProgress();
}

bool SingleCallAreaController::isOnHold() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isOnHold();
}

bool SingleCallAreaController::isFocused() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isFocused();
}

bool SingleCallAreaController::isRemoteOnHold() const
{
    const talk::CallInstance* call = this->call();
    return call && (call->isMixerOnHold() || call->allSessionsRemoteOnHold());
}

bool SingleCallAreaController::isIncomingAndRinging() const
{
    return isIncoming() && isRinging();
}

bool SingleCallAreaController::isInitiating() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isInitiating();
}

bool SingleCallAreaController::canResume() const
{
    const talk::CallInstance* call = this->call();
    return call && call->isUnfocused();
}

bool SingleCallAreaController::isRemoteVideoMuted() const
{
    const talk::CallInstance* call = this->call();
    return call && !call->hasRemoteVideo();
}

QSize SingleCallAreaController::localFrameSize() const
{
    return m_binding->localFrameSize();
}

QFont SingleCallAreaController::textFont() const
{
    return Fonts::bold10();
}

QFont SingleCallAreaController::userNicknameFont() const
{
    return Fonts::normal10();
}

QColor SingleCallAreaController::bottomBarColor() const
{
    return QColor(QStringLiteral("#2C2F38"));
}

QColor SingleCallAreaController::backgroundColor() const
{
    return QColor(QStringLiteral("#31353f"));
}

void SingleCallAreaController::setCallPopupVisible(bool visible)
{
    if (visible == m_callPopupVisible)
        return;
    m_callPopupVisible = visible;
    emit callPopupVisibilityChanged();
}

bool SingleCallAreaController::isCamAvailable() const
{
    const talk::MediaEngine* media = CallMediaBinding::mediaEngine();
    return media && media->videoCaptureDevice().isUsable();
}

bool SingleCallAreaController::isMicAvailable() const
{
    const talk::MediaEngine* media = CallMediaBinding::mediaEngine();
    return media && media->microphoneDevice().isUsable();
}

void SingleCallAreaController::accept(bool withVideo)
{
    if (talk::CallInstance* call = this->call())
        call->accept(withVideo);
}

void SingleCallAreaController::resume()
{
    if (talk::CallInstance* call = this->call())
        call->resumeCall();
}

void SingleCallAreaController::endCall()
{
    if (talk::CallInstance* call = this->call())
        call->endCall();
}

void SingleCallAreaController::toggleVideo(bool muted)
{
    if (talk::CallInstance* call = this->call())
        call->setMuteVideo(muted);
}

void SingleCallAreaController::toggleMic(bool muted)
{
    if (talk::CallInstance* call = this->call())
        call->setMuted(muted);
}

void SingleCallAreaController::setCallAreaExpanded(bool expanded)
{
    if (expanded == m_callAreaExpanded)
        return;
    m_callAreaExpanded = expanded;
    emit callAreaExpanded();
}

void SingleCallAreaController::setFullScreenState(bool fullscreen)
{
    if (fullscreen == m_fullScreenState)
        return;
    m_fullScreenState = fullscreen;
    emit fullScreenStateChanged();
}

void SingleCallAreaController::setAddPeopleButtonVisible(bool visible)
{
    if (visible == m_addPeopleButtonVisible)
        return;
    m_addPeopleButtonVisible = visible;
    emit addPeopleButtonVisibleChanged();
}

void SingleCallAreaController::updateCallDuration(qlonglong msec)
{
    m_callDuration = Util::formatDuration(msec);
    emit callDurationChanged();
}

void SingleCallAreaController::updateLocalFrameSize(const QSize& size)
{
    m_binding->updateLocalFrameSize(size);
}

void SingleCallAreaController::accountsChanged(const QStringList& jids)
{
    if (!jid().isEmpty() && jids.contains(jid()))
        emit participantNicknameChanged();
}

void SingleCallAreaController::avatarsChanged(const QStringList& jids)
{
    if (!jid().isEmpty() && jids.contains(jid()))
        emit participantAvatarPixmapChanged();
}

void SingleCallAreaController::statusesChanged(const QStringList& jids)
{
    if (jid().isEmpty())
        return;
    // Presence JIDs may carry a resource.
    for (const QString& entry : jids) {
        if (entry.contains(jid())) {
            emit participantAvatarPixmapChanged();
            return;
        }
    }
}

void SingleCallAreaController::contactInfoChanged(const QString& jid)
{
    if (!jid.isEmpty() && jid == this->jid())
        emit participantNicknameChanged();
}
