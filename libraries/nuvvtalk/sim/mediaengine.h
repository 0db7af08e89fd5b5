#pragma once

#include "nuvv/imediaengine.h"
#include "nuvv/sim.h"
#include "sim/device.h"
#include "sim/filesharesession.h"
#include "sim/list.h"

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nuvv::sim {

class AudioPlayer;
class CallRecord;
class CallInstance;
class MediaWorld;
class VideoFrame;

// The media engine of one session: devices, volumes, levels, the camera preview and
// the alert-sound player of the simulated machine, the calls the control API makes
// and the peer-to-peer files. Calls placed or joined by the client arrive as outgoing
// calls on a later turn; the group-chat calls are those the control API lists.
class MediaEngine : public QObject, public IMediaEngine
{
    Q_OBJECT

public:
    // Records the client's calls into the given list (the session's).
    MediaEngine(MediaWorld* world, CallRecord* calls, QObject* parent = nullptr);
    ~MediaEngine() override;

    bool isInitialized() const override;
    bool isHDQualityAvailable() const override;
    bool setHDQualityEnabled(bool enabled) override;
    bool isHDQualityEnabled() const override;
    bool setCallForwardingDomain(const char* domain) override;
    bool setSipDomain(const char* domain) override;
    const char* sipDomain() const override;
    bool joinConferenceCall(const IJid* conference, const char* callId) override;
    bool placeCall(const IJid* jid, bool video) override;
    bool placeConferenceCall(const IList* participants, const IJid* conversation, int reserved) override;
    int callCount() const override;
    bool setFocus(ICallInstance* call) override;
    bool hasFocusedCall() const override;
    bool setAudioOptions(int options) override;
    bool setPreviewRendering(bool enabled) override;
    bool usedSpeakerDevice(IDevice** out) const override;
    bool usedMicrophoneDevice(IDevice** out) const override;
    bool usedCameraDevice(IDevice** out) const override;
    bool setSpeakerDevice(const IDevice* device) override;
    bool setMicrophoneDevice(const IDevice* device) override;
    bool setCameraDevice(const IDevice* device) override;
    bool microphoneDevices(IList** out) const override;
    bool speakerDevices(IList** out) const override;
    bool cameraDevices(IList** out) const override;
    bool speakerVolume(int* out) const override;
    bool setSpeakerVolume(int level) override;
    bool micVolume(int* out) const override;
    bool setMicVolume(int level) override;
    bool setOutsideCallFlag1(bool value) override;
    bool outsideCallFlag1(bool* out) const override;
    bool setOutsideCallFlag2(bool value) override;
    bool outsideCallFlag2(bool* out) const override;
    bool setLevelMonitor(bool enabled) override;
    bool micLevel(int* out) const override;
    FILE_SHARING_P2P_ERROR_CODES sendFile(const IJid* jid, const char* path) override;
    IAudioPlayer* audioPlayer() override;
    const IList* activeGroupChatCalls() override;

    // A call of this engine, reported with callCreated.
    CallInstance* createCall(const CallSpec& callScript);
    // A call of this engine not reported yet, and its report with callCreated;
    // `leavesItem`: a call that replaces none writes its item into the chats.
    CallInstance* addCall(const CallSpec& callScript);
    void announceCall(CallInstance* call, const CallSpec& callScript, bool leavesItem);
    // An id for a call a peer began, unique in this engine.
    QString newPeerCallId() { return QStringLiteral("incoming-%1").arg(++m_incomingCallCount); }
    // A file's id: a random UUID's text, which the recipient keeps, so that both ends and
    // their history items name one transfer alike.
    static QString newFileShareId();
    // Reports callDestroyed, then frees the call with its parties.
    void destroyCall(CallInstance* call);
    bool ownsCall(const ICallInstance* call) const;

    // A file offered by `fromJid`, reported with fileSharingCreated.
    FileShareSession* offerFile(const QString& fromJid, const QString& sourcePath, const QString& fileName);
    // A file a peer offers through the service, reported with fileSharingCreated once
    // `prepare` has seen it. It keeps the sender's id unless that is no UUID or is taken here.
    FileShareSession* offerPeerFile(const QString& fromJid, const FileShareSession::PeerOffer& offer,
                                    const std::function<void(FileShareSession*)>& prepare);
    // Reports progress of the session through every live session.
    void reportFileShareProgress(FileShareSession* share);
    // The peer's answer to an outgoing file that waits.
    void answerFileShare(FileShareSession* share, bool accept);
    // Reports the session's end with `reason` (any number); its bytes stop moving.
    void endFileShare(FileShareSession* share, int reason);
    // Reports fileSharingDestroyed, then frees the session.
    void destroyFileShare(FileShareSession* share);
    bool ownsFileShare(const IFileShareSession* share) const;
    // A group made from the conversation of a one-to-one call with a telephone among its
    // participants: on a later turn the call becomes the group's conference
    // (conferenceJidChanged) with the telephone on the line. Otherwise nothing happens.
    void turnCallIntoConference(const QString& conversationJid, const QString& groupJid,
                                const QStringList& participants);
    // Replaces the listed group-chat calls and reports activeGroupChatCallListChanged.
    void setActiveGroupChatCalls(const QList<GroupChatCallSpec>& calls);
    QList<IFileShareSession*> fileShareSessions() const;

    int audioOptions() const { return m_audioOptions; }
    QString callForwardingDomain() const { return QString::fromStdString(m_callForwardingDomain); }

signals:
    // A call began that replaces none, for its item in the chats.
    void callStarted(const QString& callId, const QString& remoteJid, bool incoming);
    // The client placed a call to a JID (a group's for a conference), or sent a file: a
    // peer may take it. Emitted just before callCreated or fileSharingCreated reports it.
    void callPlaced(CallInstance* call, bool video, bool conference);
    void fileSent(FileShareSession* share);

private:
    void record(const char* operation, const QVariantList& arguments) const;
    bool listDevices(int kind, IList** out) const;
    bool usedDevice(int kind, IDevice** out) const;
    bool setDevice(int kind, const IDevice* device);
    void useDefault(int kind);
    void handleDevicesChanged();
    void renderPreviewFrame();
    void renderCallFrames();
    void focus(CallInstance* call);
    bool refusesVolume(int kind, int level) const;
    bool readVolume(int kind, int* out) const;
    FileShareSession* addFileShare(std::unique_ptr<FileShareSession> share);
    void moveFileShares();
    // An outgoing call to `remoteJid`, reported with callCreated on a later turn;
    // `toPeer`: a one-to-one call a peer may answer.
    enum class Placed { Scripted, ToPeer, ToGroup };
    bool placeOutgoingCall(const IJid* remoteJid, bool video, Placed placed = Placed::Scripted);
    void fireOnEveryFileShare(const FileShareSession* share, const std::function<void(FileShareSession*)>& fire);

    QPointer<MediaWorld> m_world;
    CallRecord* m_calls;
    AudioPlayer* m_player;
    std::unique_ptr<Device> m_used[3];
    bool m_hdEnabled = false;
    std::string m_sipDomain;
    std::string m_callForwardingDomain;
    int m_audioOptions = 0;
    // Volumes by device id; a device not set yet is at the default volume.
    QHash<QString, int> m_volumes[2];
    bool m_outsideCallFlag1 = true;
    bool m_outsideCallFlag2 = true;
    bool m_levelMonitor = false;
    QTimer m_previewTimer;
    std::unique_ptr<VideoFrame> m_previewFrame;
    int m_previewTicks = 0;
    QTimer m_callFrameTimer;
    int m_callFrameTicks = 0;
    std::vector<std::unique_ptr<CallInstance>> m_callInstances;
    std::unique_ptr<List> m_groupChatCalls;
    int m_placedCallCount = 0;
    int m_incomingCallCount = 0;
    std::vector<std::unique_ptr<FileShareSession>> m_fileShares;
    QTimer m_fileShareTimer;
};

} // namespace nuvv::sim
