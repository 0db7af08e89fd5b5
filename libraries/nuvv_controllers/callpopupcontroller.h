#pragma once

#include "talk/videosource.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class CallMediaBinding;

namespace talk {
class CallInstance;
} // namespace talk

// The bridge between one call and the call pop-up's QML area, bound to the call by its
// conversation JID: the call's video goes into two sources, its mute states and the
// size of the own picture are mirrored, and the participant's avatar is named for the
// "avatar" image provider. The mute states and the camera are read afresh at each read.
class CallPopupController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(VideoSource* localVideoSource READ localVideoSource WRITE setLocalVideoSource NOTIFY
                   localVideoSourceChanged)
    Q_PROPERTY(VideoSource* remoteVideoSource READ remoteVideoSource WRITE setRemoteVideoSource NOTIFY
                   remoteVideoSourceChanged)
    Q_PROPERTY(bool isVideoMuted READ isVideoMuted NOTIFY localVideoStateChanged)
    Q_PROPERTY(bool isRemoteVideoMuted READ isRemoteVideoMuted NOTIFY remoteVideoStateChanged)
    Q_PROPERTY(bool isCamAvailable READ isCamAvailable NOTIFY camAvailableChanged)
    Q_PROPERTY(QSize localFrameSize READ localFrameSize NOTIFY localFrameSizeChanged)
    Q_PROPERTY(QString participantAvatarPixmap READ participantAvatarPixmap NOTIFY participantAvatarPixmapChanged)

public:
    explicit CallPopupController(QObject* parent = nullptr);
    ~CallPopupController() override;

    QString jid() const;
    // Follows the call of `jid` from now on; the same JID again does nothing. Without a
    // live call the JID is only stored, and nothing is announced.
    void setJid(const QString& jid);

    VideoSource* localVideoSource() const;
    void setLocalVideoSource(VideoSource* source);
    VideoSource* remoteVideoSource() const;
    void setRemoteVideoSource(VideoSource* source);
    // Both false without a live call.
    bool isVideoMuted() const;
    bool isRemoteVideoMuted() const;
    bool isCamAvailable() const;
    // Invalid until the call reports a size.
    QSize localFrameSize() const;
    // A new URL at every read, so that the image is loaded again.
    QString participantAvatarPixmap() const;

signals:
    void localVideoSourceChanged();
    void localVideoStateChanged();
    void localFrameSizeChanged();
    void remoteVideoSourceChanged();
    void remoteVideoStateChanged();
    void camAvailableChanged();
    void participantAvatarPixmapChanged();

public slots:
    void updateLocalFrameSize(const QSize& size);
    // Case-sensitive, as the accounts cache keys its avatars.
    void avatarsChanged(const QStringList& jids);

private:
    CallMediaBinding* m_binding;
};
