#pragma once

#include "storage/callevent.h"
#include "storage/cloudfileevent.h"
#include "talk/calldata.h"
#include "talk/device.h"

#include "nuvv/sigslot.h"

#include "nuvv/types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

class FileTransfer;
class QImage;
class QTimer;
class Settings;

namespace nuvv {
class IAudioPlayer;
class ICallInstance;
class IFileShareSession;
class IJid;
class IMediaEngine;
class IVideoFrame;
} // namespace nuvv

namespace talk {

class CallInstance;
class Conversation;

// A call running in a group conversation that the user may join.
struct GroupChatCall
{
    QString conversationJid;
    QString conferenceJid;
    QString callId;
};

// The client's side of the engine's media engine: the microphone, speaker and camera
// with their volumes, the media settings, the camera preview, calls and file sharing.
// Owned by the engine wrapper, which makes it over the engine session's media engine.
//
// The current device of each kind follows the engine's lists: when they change, the
// most recently chosen device that is still present wins, else the system default,
// else the last device listed.
class MediaEngine : public QObject, public sigslot::has_slots<sigslot::single_threaded>
{
    Q_OBJECT

public:
    explicit MediaEngine(nuvv::IMediaEngine* engine, QObject* parent = nullptr);
    ~MediaEngine() override;

    nuvv::IMediaEngine* engine() const { return m_engine; }

    // Applies the user's devices, volumes and audio choices; list signals of the
    // refresh that follows are not delivered.
    void loadSettings();

    // The engine's lists as they stand, with display names that tell equal names apart
    // and mark the default device.
    QList<Device> audioInputDevices() const;
    QList<Device> audioOutputDevices() const;
    QList<Device> videoDevices() const;
    Device microphoneDevice() const { return m_microphone; }
    Device speakerDevice() const { return m_speaker; }
    Device videoCaptureDevice() const { return m_camera; }

    // -1 when the engine has no value.
    int micVolume() const;
    int speakerVolume() const;
    int micLevel() const;
    bool autoAdjustMic() const;
    bool setAutoAdjustMic(bool on);
    bool useOSAudioEnabled() const { return m_useOSAudio; }
    QString sipDomain() const;
    bool isHDQualityAvailable() const;
    nuvv::IAudioPlayer* audioPlayer() const;

    // Calls are known by their conversation's JID; a full JID stands for its bare form. An
    // empty id: the newest wrapper of the JID; otherwise its wrapper of that call id. Null
    // when none lives.
    CallInstance* callInstance(const QString& jid, const QString& id = QString()) const;
    // The conversation JID the call is known by now, which may have become a group's since
    // the call began; empty for a call that is no longer held.
    QString conversationOf(const CallInstance* call) const;
    bool hasCall(const QString& jid) const { return callInstance(jid); }
    bool hasActiveCalls() const;
    // The calls that have not ended: unlike the engine's count, not the one being destroyed.
    int activeCallCount() const;
    bool hasCallInProgress() const;
    int callCount() const;
    CallInstance* paidCall() const;
    CallInstance* focusedCall() const;
    // Every call held now, ended ones among them until they are destroyed.
    QList<CallInstance*> liveCalls() const;
    QStringList activeGroupChatCalls() const { return m_groupChatCalls.keys(); }
    bool placeCall(const QString& jid, bool video);
    bool placeConferenceCall(const QStringList& participants, const QString& conversationJid);
    void endCall(const QString& jid);
    // At logout: ends every call here, each with its call event.
    void clearCalls();
    // The call of `oldJid` moves to `newJid`; without one, `join` places a call there.
    void updatedConferenceJid(const QString& newJid, const QString& oldJid, bool join);
    void updateCallParticipants(const talk::Conversation& oldConversation, const talk::Conversation& newConversation);
    void refreshActiveGroupChatCalls() { activeGroupChatCallListChanged(); }
    // The latest live call event of its conversation, completed when the call ends.
    void addCallStartEvent(const EventStorage::CallEvent& event);

    // Limits of the sending code: the largest file sent through the cloud, to group
    // chats, mobile devices and offline contacts; the largest file sent at all; the
    // most transfers at once, counted over every conversation with transferCount.
    static constexpr qint64 maxFileSize() { return 20971520; }
    static constexpr qint64 maxP2PFileSize() { return 5368709120; }
    static constexpr int maxConcurrentTransfers() { return 10; }

    // Queues `path` for the engine's session that follows; false when the engine
    // refuses the file.
    bool sendP2PFile(const QString& jid, const QString& path);
    // Uploads `path` through cloud storage and sends it to `conversationUser` once
    // uploaded; `requestParent` is the session the requests go through.
    bool sendCloudFile(QObject* requestParent, const QString& conversationUser, const QString& path,
                       qint64 durationMs, bool voiceMessage);
    // Registers the download of a received cloud file; it waits for the user to save it.
    bool addCloudFileTransfer(QObject* requestParent, const QString& conversationUser,
                              const EventStorage::CloudFileEvent& event);
    // Registers the transfer under its id, then starts it. Deleted once finished.
    void addFileTransfer(FileTransfer* transfer);
    FileTransfer* fileTransfer(const QString& id) const;
    bool hasActiveFileTransfers() const;
    bool hasActiveFileTransfer(const QString& jid) const;
    int transferCount() const { return m_transfers.size(); }

    static QString fileSizeText(qint64 size);
    static QString fileSharingErrorString(nuvv::FILE_SHARING_P2P_ERROR_CODES code);
    // Opens the file with the desktop's application for its type.
    static bool openFile(const QString& path);
    // Shows the file selected in the file manager, else opens its folder.
    static void showInFolder(const QString& path);
    // False for programs and scripts: opening one runs it.
    static bool isSafeToOpen(const QString& path);

signals:
    void previewFrameSizeChanged(int width, int height);
    void previewFrameReceived(const QImage& frame);
    void currentDeviceChanged(const talk::Device& device);
    void audioOptionsChanged(int options);
    void audioInputDeviceListChanged(const QList<talk::Device>& audioInputDevices,
                                     const talk::Device& selectedDevice);
    void audioOutputDeviceListChanged(const QList<talk::Device>& audioOutputDevices,
                                      const talk::Device& selectedDevice);
    void videoDeviceListChanged(const QList<talk::Device>& videoDevices, const talk::Device& selectedDevice);
    void callInitiated(const QString& callJid);
    void callDestroyed(const QString& callJid);
    // Joining the call of the conversation joined nothing: the account is in it on another
    // of its devices.
    void callRunsOnAnotherDevice(const QString& conversationJid);
    // The previous key first, the new JID second.
    void conferenceJidUpdated(const QString& newJid, const QString& oldJid);
    void callQualityFeedbackRequested(const CallData& callData);
    void callsAndActiveConversationCountChanged(int count);
    void fileTransferStarted(const QString& id);
    void fileTransferFinished(const QString& id);
    void fileTransferStartedInConversation(const QString& jid);
    void fileTransferFinishedInConversation(const QString& jid);

public slots:
    bool setAudioOptions(int options);
    // Counted: the engine renders the preview while at least one request is out.
    bool setPreviewRenderer(bool value);
    bool setSpeakerDevice(const talk::Device& device);
    bool setMicrophoneDevice(const talk::Device& device);
    bool setVideoCaptureDevice(const talk::Device& camDevice);
    // Refused while the operating system handles the audio.
    bool setSpeakerVolume(int level);
    bool setMicVolume(int level);
    bool setLocalMonitor(bool enable);
    bool setSipDomain(const QString& domain);
    bool setCallForwardingDomain(const QString& domain);
    void setUseOSAudioEnabled(bool on);
    void setAutoAdjustSpeaker(bool on);
    // Stores the volumes and audio choices of the device's kind; a choice of the user
    // also becomes the most recent device of its kind and the stored device.
    void updateDeviceUsage(const talk::Device& device, bool userChoice);
    bool setEnableHDQuality(bool on);
    // The active transfers of the conversation, or every one for an empty JID, are
    // canceled or declined on the next turn of the event loop.
    void cancelTransfers(const QString& jid = QString());
    bool setFocus(const QString& callJid);
    void dump();
    void cancelTransfer(const QString& id);

private slots:
    void handleDeviceChange();
    void handleCallInitiated(const QString& jid, const QString& id);
    void handleCallSessionStateChanged(const QString& callJid, const QString& sessionJid = QString());
    void alertSoundFinished();
    void fileSharingCreated(nuvv::IFileShareSession* iFileShareSession);
    void fileSharingDestroyed(nuvv::IFileShareSession* iFileShareSession);

private:
    QList<Device> deviceList(int kind) const;
    bool setDevice(int kind, const Device& device);
    int volume(int kind) const;
    bool setVolume(int kind, int level);
    Device& currentDevice(int kind);
    QList<Device>& recentDevices(int kind);
    void storeDevice(const Device& device) const;
    void applyDeviceList(int kind, const QList<Device>& devices);
    // The user's stored device of the kind, else the one the engine uses, applied.
    void loadDevice(int kind);
    bool applyAudioOptions(int options);
    void restoreOutsideCallFlags();
    void onPreviewFrameSizeChanged(int width, int height);
    void onPreviewFrameReceived(const nuvv::IVideoFrame* frame);
    static Settings* settings();
    QList<FileTransfer*> activeTransfers(const QString& jid) const;
    void onCallCreate(nuvv::ICallInstance* call);
    void onCallDestroy(nuvv::ICallInstance* call);
    void onCallReplaced(nuvv::ICallInstance* first, nuvv::ICallInstance* second);
    void onJoinCallBindingFailed(const nuvv::IJid* conference, const char* text, nuvv::HANGUP_REASON reason);
    void activeGroupChatCallListChanged();
    void onAlertSoundFinished() { alertSoundFinished(); }
    void handleConferenceJidChanged(CallInstance* call);
    // The call finishes; its end completes the conversation's call event.
    void recordCallEnd(CallInstance* call, const QString& key);
    void processCallEndEvents();
    void playInitiatingAlert(const CallInstance* call);
    void emitCallCount();

    nuvv::IMediaEngine* m_engine;
    QTimer* m_restoreTimer;
    QList<Device> m_recentMicrophones;
    QList<Device> m_recentSpeakers;
    QList<Device> m_recentCameras;
    Device m_microphone;
    Device m_speaker;
    Device m_camera;
    QSize m_previewSize;
    int m_audioOptions = 15;
    int m_previewRequests = 0;
    bool m_deviceChangeInProgress = false;
    bool m_useOSAudio = true;
    bool m_autoAdjustSpeaker = true;
    bool m_savedOutsideCallFlag1 = false;
    bool m_savedOutsideCallFlag2 = false;
    QMultiHash<QString, QPointer<CallInstance>> m_calls;
    QHash<QString, EventStorage::CallEvent> m_callStartEvents;
    QList<EventStorage::CallEvent> m_callEndEvents;
    QHash<QString, GroupChatCall> m_groupChatCalls;
    QHash<QString, QPointer<FileTransfer>> m_transfers;
    // Paths sent to each JID, oldest first, until the engine's sessions claim them.
    QHash<QString, QStringList> m_pendingP2PFiles;
};

} // namespace talk
