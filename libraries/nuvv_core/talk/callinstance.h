#pragma once

#include "storage/callevent.h"
#include "talk/calldata.h"
#include "talk/callsession.h"
#include "talk/videoframe.h"

#include "nuvv/sigslot.h"
#include "nuvv/types.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>


namespace nuvv {
class ICallInstance;
class ICallSession;
class IJid;
class IVideoFrame;
} // namespace nuvv

namespace talk {

// The client's object for one engine call: one session per remote party, the call's
// own state derived from the sessions' states, its duration, and its video frames.
// When the call ends it gives the record for the history and the summary for the
// call-quality feedback. Signals of other engine calls are ignored.
class CallInstance : public QObject, public sigslot::has_slots<sigslot::single_threaded>
{
    Q_OBJECT

public:
    enum State {
        None = 0,
        Initiating = 1,
        Ringing = 2,
        Connecting = 3,
        InProgress = 4,
        OnHold = 5,
        Ended = 6,
    };
    Q_ENUM(State)

    explicit CallInstance(nuvv::ICallInstance* engineCall, QObject* parent = nullptr);
    ~CallInstance() override;

    // The remote JID, full form.
    QString jid() const;
    QString id() const;
    // The party that mixes an incoming call, the signed-in user otherwise.
    QString callerJid() const;
    bool isIncoming() const;
    bool isFocused() const;
    bool isUnfocused() const;
    bool isMuted() const;
    // Always for a conference call.
    bool isVideoMuted() const;
    bool isConference() const;
    State state() const { return m_state; }
    bool isInitiating() const { return m_state == Initiating; }
    bool isRinging() const { return m_state == Ringing; }
    bool isConnecting() const { return m_state == Connecting; }
    bool isInProgress() const { return m_state == InProgress; }
    bool isOnHold() const { return m_state == OnHold; }
    bool isEnded() const { return m_state == Ended; }
    bool isRingingOrConnecting() const { return isRinging() || isConnecting(); }
    // Milliseconds: up to now while the call runs, up to its end afterwards.
    qint64 callDuration() const;
    int lastHangupReason() const { return m_lastHangupReason; }
    bool isReplaced() const { return m_replaced; }
    nuvv::ICallInstance* engineCall() const { return m_engineCall; }

    // Some live party shows video (it is no telephone and has not muted it).
    bool hasRemoteVideo() const;
    bool hasVideo() const;
    // True also without live parties.
    bool allSessionsRemoteOnHold() const;
    bool isMixerOnHold() const;
    // A call to one telephone number, not forwarded.
    bool isPaidCall() const;

    // The first live party whose user JID is `jid`; an empty handle when none.
    CallSession session(const QString& jid) const;
    bool addParticipant(const QString& jid);
    // The text goes along only to a telephone number.
    bool addParticipant(const QString& jid, const QString& displayText);
    bool hangupSessionByJid(const QString& jid, nuvv::HANGUP_REASON reason);
    void sendDtmf(int digit);
    bool setConferenceJid(const QString& jid);

    void setPrivateSessionCall(bool on) { m_privateSessionCall = on; }
    bool isPrivateSessionCall() const { return m_privateSessionCall; }
    void setReplaced() { m_replaced = true; }
    // A second call of a conversation that has one, ended at once and never shown.
    void setRefusedAsSecond() { m_refusedAsSecond = true; }
    bool isRefusedAsSecond() const { return m_refusedAsSecond; }
    // After the engine moved its focus: a running call loses it to hold, a held one
    // that got it back runs again.
    void updateFocusState();

    // Ends the call: the summary and the history record.
    EventStorage::CallEvent finish();

signals:
    void callInitiated(const QString& jid, const QString& id);
    void callDestroyed(const QString& jid, const QString& id);
    void sessionStateChanged(const QString& sessionJid, nuvv::CALL_SESSION_STATE state);
    void activeSpeakerSessionChanged(const QString& activeSpeakerSessionJid,
                                     const QString& oldActiveSpeakerSessionJid);
    void sessionHangup(const QString& sessionJid, nuvv::HANGUP_REASON reason);
    void callDurationChanged(qint64 msec);
    void stateChanged();
    void mutedChanged(bool muted);
    void callQualityFeedbackRequested(const CallData& callData);
    void remoteVideoMutedChanged(bool muted);
    void remoteFrameSizeChanged(const QSize& size);
    void remoteFrameReceived(const talk::VideoFrame& frame);
    void localVideoMutedChanged(bool muted);
    void localFrameSizeChanged(const QSize& size);
    void localFrameReceived(const talk::VideoFrame& frame);
    void conferenceJidUpdated();

public slots:
    bool accept(bool withVideo);
    // Rejects a ringing incoming call, hangs up an established or outgoing one.
    bool endCall();
    // Takes a call on hold back by giving it the focus; false unless it is on hold.
    bool resumeCall();
    void dump();
    void setMuted(bool on);
    bool setMuteVideo(bool on);
    // Refuses an incoming call as busy (the media engine does while onboarding runs).
    bool busy();

private slots:
    bool reject();
    bool hangup();
    void handleRemoteVideoMutedChanged(bool muted);
    void handleRemoteFrameSizeChanged(int width, int height);
    void handleRemoteFrameReceived(const nuvv::IVideoFrame* iVideoFrame);
    void handleSessionStateChanged(const QString& sessionId);

private:
    friend class CallSession;

    bool isOwnCall(const nuvv::ICallInstance* call) const { return call && call == m_engineCall; }
    bool canRefuse() const;
    void setState(State state);
    void startTiming();
    void emitStateOfEverySession();
    void addSession(nuvv::ICallSession* engineSession);
    static int audioCallVersionComparison(const QString& contactJid);

    void onActiveSpeakerChanged(nuvv::ICallInstance* call, nuvv::ICallSession* session);
    void onCallInitiated(nuvv::ICallInstance* call, bool incoming);
    void onSessionAdded(nuvv::ICallInstance* call, nuvv::ICallSession* session);
    void onSessionHangup(nuvv::ICallInstance* call, nuvv::ICallSession* session, nuvv::HANGUP_REASON reason);
    void onLocalFrameSizeChanged(int width, int height);
    void onLocalFrameReceived(const nuvv::IVideoFrame* frame);
    void onLocalVideoMutedChanged(nuvv::ICallInstance* call);
    void onConferenceJidChanged(nuvv::ICallInstance* call, const nuvv::IJid* jid);
    void onSessionForwarded(nuvv::ICallInstance* call, nuvv::ICallSession* session, const nuvv::IJid* target,
                            const char* text);

    nuvv::ICallInstance* m_engineCall;
    QHash<QString, CallSession> m_sessions;
    QString m_ownJid;
    QString m_hostJid;
    State m_state = None;
    int m_lastHangupReason = nuvv::HANGUP_UNKNOWN;
    QTimer m_durationTimer;
    QDateTime m_startTime;
    QDateTime m_endTime;
    QStringList m_participants;
    bool m_accepted = false;
    bool m_established = false;
    bool m_hasPhoneSession = false;
    bool m_answeredElsewhere = false;
    bool m_privateSessionCall = false;
    bool m_replaced = false;
    bool m_refusedAsSecond = false;
    bool m_hungUpLocally = false;
};

} // namespace talk

Q_DECLARE_METATYPE(nuvv::CALL_SESSION_STATE)
Q_DECLARE_METATYPE(nuvv::HANGUP_REASON)
