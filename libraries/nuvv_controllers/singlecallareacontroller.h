/*
 * Shows one call to a QML scene: properties to read, notify signals that make bindings read again,
 * and slots for the actions. setCall() ties the controller to the call of a conversation and
 * clear() unties it. Only the duration text and four view flags are kept in fields here; the other
 * properties have no field behind them, so their getters must fetch the value. A new property that
 * can change needs a notify signal fired whenever its source changes, or the scene goes on showing
 * the old value.
 */
#pragma once

#include "talk/videosource.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class CallMediaBinding;

namespace talk {
class CallInstance;
} // namespace talk

// What the one-to-one call area's scene sees as "qml_callAreaController": the state of
// the call of one conversation, read afresh through its JID at every read (no call: every
// state false), the signals that tell the scene to read again, and the actions on the call.
class SingleCallAreaController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(VideoSource* remoteVideoSource READ remoteVideoSource WRITE setRemoteVideoSource NOTIFY
                   remoteVideoSourceChanged)
    Q_PROPERTY(VideoSource* localVideoSource READ localVideoSource WRITE setLocalVideoSource NOTIFY
                   localVideoSourceChanged)
    Q_PROPERTY(QString participantAvatarPixmapBig READ participantAvatarPixmapBig NOTIFY
                   participantAvatarPixmapChanged)
    Q_PROPERTY(QString participantAvatarPixmap READ participantAvatarPixmap NOTIFY participantAvatarPixmapChanged)
    Q_PROPERTY(QString participantNickname READ participantNickname NOTIFY participantNicknameChanged)
    Q_PROPERTY(QString callDuration READ callDuration NOTIFY callDurationChanged)
    Q_PROPERTY(bool isIncoming READ isIncoming NOTIFY stateChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY mutedChanged)
    Q_PROPERTY(bool isVideoMuted READ isVideoMuted NOTIFY videoMutedChanged)
    Q_PROPERTY(bool isRinging READ isRinging NOTIFY stateChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY stateChanged)
    Q_PROPERTY(bool isInProgress READ isInProgress NOTIFY stateChanged)
    Q_PROPERTY(bool isOnHold READ isOnHold NOTIFY stateChanged)
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY stateChanged)
    Q_PROPERTY(bool isRemoteOnHold READ isRemoteOnHold NOTIFY stateChanged)
    Q_PROPERTY(bool isIncomingAndRinging READ isIncomingAndRinging NOTIFY stateChanged)
    Q_PROPERTY(bool isInitiating READ isInitiating NOTIFY stateChanged)
    Q_PROPERTY(bool canResume READ canResume NOTIFY stateChanged)
    Q_PROPERTY(bool isRemoteVideoMuted READ isRemoteVideoMuted NOTIFY remoteVideoStateChanged)
    Q_PROPERTY(QSize localFrameSize READ localFrameSize NOTIFY localFrameSizeChanged)
    Q_PROPERTY(QFont textFont READ textFont CONSTANT)
    Q_PROPERTY(QFont userNicknameFont READ userNicknameFont CONSTANT)
    Q_PROPERTY(QColor bottomBarColor READ bottomBarColor CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    Q_PROPERTY(bool isCallPopupVisible READ isCallPopupVisible NOTIFY callPopupVisibilityChanged)
    Q_PROPERTY(bool isCamAvailable READ isCamAvailable NOTIFY camAvailableChanged)
    Q_PROPERTY(bool isMicAvailable READ isMicAvailable NOTIFY micAvailableChanged)
    Q_PROPERTY(bool isCallAreaExpanded READ isCallAreaExpanded WRITE setCallAreaExpanded NOTIFY callAreaExpanded)
    Q_PROPERTY(bool isFullScreenState READ isFullScreenState WRITE setFullScreenState NOTIFY fullScreenStateChanged)
    Q_PROPERTY(bool isAddPeopleButtonVisible READ isAddPeopleButtonVisible WRITE setAddPeopleButtonVisible NOTIFY
                   addPeopleButtonVisibleChanged)

public:
    explicit SingleCallAreaController(QObject* parent = nullptr);
    ~SingleCallAreaController() override;

    QString jid() const;
    // Follows the call of `jid`; the same JID again does nothing while the call it follows
    // is still that JID's. Without a call the controller stays unbound.
    void setCall(const QString& jid);
    // One JID can have one call after another, so an equal JID alone does not prove that the
    // controller is on the present call. The rule of setCall() for a repeated JID turns on this
    // difference.
    bool followsCurrentCall() const;
    // Unbound, the duration "00:00:00"; nothing is announced.
    void clear();

    VideoSource* remoteVideoSource() const;
    void setRemoteVideoSource(VideoSource* source);
    VideoSource* localVideoSource() const;
    void setLocalVideoSource(VideoSource* source);
    // Both avatar getters share participantAvatarPixmapChanged, so a single emission refreshes the
    // big and the normal picture together.
    QString participantAvatarPixmapBig() const;
    QString participantAvatarPixmap() const;
    QString participantNickname() const;
    QString callDuration() const { return m_callDuration; }
    bool isIncoming() const;
    bool isMuted() const;
    bool isVideoMuted() const;
    bool isRinging() const;
    bool isConnecting() const;
    bool isInProgress() const;
    bool isOnHold() const;
    bool isFocused() const;
    bool isRemoteOnHold() const;
    bool isIncomingAndRinging() const;
    bool isInitiating() const;
    bool canResume() const;
    bool isRemoteVideoMuted() const;
    QSize localFrameSize() const;
    // The two fonts and two colours back CONSTANT properties, which have no notify signal.
    // Bindings do not read them again, so the values must stay the same for the life of the
    // object.
    QFont textFont() const;
    QFont userNicknameFont() const;
    QColor bottomBarColor() const;
    QColor backgroundColor() const;
    bool isCallPopupVisible() const { return m_callPopupVisible; }
    // The property has no WRITE and this is neither a slot nor invokable, so the scene can read
    // the popup's visibility but only C++ code can set it.
    void setCallPopupVisible(bool visible);
    bool isCamAvailable() const;
    bool isMicAvailable() const;
    bool isCallAreaExpanded() const { return m_callAreaExpanded; }
    bool isFullScreenState() const { return m_fullScreenState; }
    bool isAddPeopleButtonVisible() const { return m_addPeopleButtonVisible; }

signals:
    void remoteVideoSourceChanged();
    void localVideoSourceChanged();
    void participantAvatarPixmapChanged();
    void participantNicknameChanged();
    void callDurationChanged();
    // Notifies ten properties at once, from isIncoming to canResume. The mute states, the remote
    // video state and the device states have signals of their own and are not refreshed by this
    // one.
    void stateChanged();
    void mutedChanged();
    void videoMutedChanged();
    void remoteVideoStateChanged();
    void localFrameSizeChanged();
    void callPopupVisibilityChanged();
    // This signal and showAddParticipantMenu() belong to no property. They are one-time requests:
    // a scene that is not connected when they fire has nothing to read later.
    void showMicError();
    void showAddParticipantMenu(QRect rect);
    // The notify signal of isCallAreaExpanded despite its name. It carries no value, so a listener
    // must read the property to learn the state.
    void callAreaExpanded();
    void fullScreenStateChanged();
    void addPeopleButtonVisibleChanged();
    void camAvailableChanged();
    void micAvailableChanged();

public slots:
    void accept(bool withVideo);
    void resume();
    void endCall();
    void toggleVideo(bool muted);
    void toggleMic(bool muted);
    // This setter and the two below are also the WRITE functions of their properties, so an
    // assignment in QML and a direct call take the same path.
    void setCallAreaExpanded(bool expanded);
    void setFullScreenState(bool fullscreen);
    void setAddPeopleButtonVisible(bool visible);

private slots:
    // Takes the duration as a number, while the scene gets it as text: callDuration() returns
    // m_callDuration unchanged.
    void updateCallDuration(qlonglong msec);
    void updateLocalFrameSize(const QSize& size);
    void accountsChanged(const QStringList& jids);
    void avatarsChanged(const QStringList& jids);
    void statusesChanged(const QStringList& jids);

private:
    // No field stores this pointer. Ask for it again at each use instead of keeping it, and allow
    // for there being no call.
    talk::CallInstance* call() const;
    void contactInfoChanged(const QString& jid);

    // Has no initial value here, unlike the flags below, so the constructor has to set it before
    // anything reads it.
    CallMediaBinding* m_binding;
    QString m_callDuration;
    bool m_callPopupVisible = false;
    bool m_callAreaExpanded = false;
    bool m_fullScreenState = false;
    // The only flag that starts as true: the button shows until someone hides it.
    bool m_addPeopleButtonVisible = true;
};
