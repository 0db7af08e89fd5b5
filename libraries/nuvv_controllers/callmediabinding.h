#pragma once

#include "talk/videosource.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

namespace talk {
class CallInstance;
class MediaEngine;
} // namespace talk

// What the controllers of the call pop-up and of the call area share: the call of one
// conversation JID, its frames handed to two video sources, the size of the own picture
// and the participant's avatar named for the "avatar" image provider.
class CallMediaBinding : public QObject
{
    Q_OBJECT

public:
    explicit CallMediaBinding(QObject* parent = nullptr);

    static talk::MediaEngine* mediaEngine();

    QString jid() const { return m_jid; }
    // The call the JID finds now, looked up afresh; null without one.
    talk::CallInstance* call() const;
    // The call connected last is the one the JID finds now: it did not move to another
    // conversation (a group made from it) or end, and no other call took its place.
    bool followsCurrentCall() const { return m_call && m_call == call(); }
    // Follows the call of `jid` from now on and returns it (null without one). The call
    // connected last, which need not be the one its JID finds now, no longer reaches this
    // binding nor `receiver`.
    talk::CallInstance* bind(const QString& jid, QObject* receiver);

    VideoSource* localVideoSource() const { return m_localVideoSource; }
    VideoSource* remoteVideoSource() const { return m_remoteVideoSource; }
    // True when the source changed.
    bool setLocalVideoSource(VideoSource* source);
    bool setRemoteVideoSource(VideoSource* source);

    // Invalid until the call reports a size.
    QSize localFrameSize() const { return m_localFrameSize; }
    void updateLocalFrameSize(const QSize& size);

    // "image://avatar/size=<size>&jid=<jid>[&isPreseceHidden=true]&ts=<stamp>": every URL
    // carries a later stamp than the one before, so that the image is loaded again.
    QString avatarUrl(int size, bool presenceHidden) const;

signals:
    void localFrameSizeChanged();

private:
    void handleLocalFrame(const talk::VideoFrame& frame);
    void handleRemoteFrame(const talk::VideoFrame& frame);

    QString m_jid;
    QSize m_localFrameSize;
    // The QML may hand over sources of its own.
    QPointer<VideoSource> m_remoteVideoSource;
    QPointer<VideoSource> m_localVideoSource;
    // The call whose signals reach the binding.
    QPointer<talk::CallInstance> m_call;
    mutable qint64 m_lastAvatarStamp = 0;
};
