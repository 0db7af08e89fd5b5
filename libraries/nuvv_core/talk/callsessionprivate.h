#pragma once

#include "nuvv/sigslot.h"
#include "nuvv/types.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;

namespace nuvv {
class ICallSession;
class IVideoFrame;
} // namespace nuvv

namespace talk {

class CallInstance;

// The shared part of a call session: the engine session's copied identity, its state
// and flags, and the ring timer.
class CallSessionPrivate : public QObject, public sigslot::has_slots<sigslot::single_threaded>
{
    Q_OBJECT

public:
    CallSessionPrivate(nuvv::ICallSession* engineSession, const QPointer<CallInstance>& call);
    ~CallSessionPrivate() override;

    // Ends the party when it has not answered yet.
    void onRingTimeout();
    // The call has finished: nothing more reaches it.
    void detach();
    void handleSessionStateChanged(nuvv::ICallSession* session, nuvv::CALL_SESSION_STATE state);
    void handleRemoteVideoMutedChanged(nuvv::ICallSession* session, bool muted);
    void onFrameSizeChanged(int width, int height);
    void onFrameReceived(const nuvv::IVideoFrame* frame);

    static bool isUnanswered(int state);

    QString id;
    QString jid;
    QString callJid;
    int state = -1;
    bool phone = false;
    bool mixer = false;
    bool remoteVideoMuted = false;
    bool activeSpeaker = false;
    QTimer* ringTimer;
    QPointer<CallInstance> call;

signals:
    void sessionStateChanged(const QString& sessionId);
    void videoMutedChanged(bool muted);
    void frameSizeChanged(int width, int height);
    void frameReceived(const nuvv::IVideoFrame* iVideoFrame);
};

} // namespace talk
