#pragma once

#include "nuvv/sigslot.h"
#include "nuvv/types.h"

namespace nuvv {

class IJid;
class IList;
class IDevice;
class ICallInstance;
class IVideoFrame;
class IFileShareSession;
class IAudioPlayer;

// Devices, calls, preview and peer-to-peer files of the engine session. Out
// parameters are left unchanged when the engine has no value.
class IMediaEngine
{
public:
    virtual bool isInitialized() const = 0;
    virtual bool isHDQualityAvailable() const = 0;
    virtual bool setHDQualityEnabled(bool enabled) = 0;
    virtual bool isHDQualityEnabled() const = 0;
    virtual bool setCallForwardingDomain(const char* domain) = 0;
    virtual bool setSipDomain(const char* domain) = 0;
    virtual const char* sipDomain() const = 0;
    virtual bool joinConferenceCall(const IJid* conference, const char* callId) = 0;
    virtual bool placeCall(const IJid* jid, bool video) = 0;
    // participants: a list of IJid items.
    virtual bool placeConferenceCall(const IList* participants, const IJid* conversation, int reserved) = 0;
    virtual int callCount() const = 0;
    virtual bool setFocus(ICallInstance* call) = 0;
    virtual bool hasFocusedCall() const = 0;
    virtual bool setAudioOptions(int options) = 0;
    virtual bool setPreviewRendering(bool enabled) = 0;
    // A new device object the caller releases.
    virtual bool usedSpeakerDevice(IDevice** out) const = 0;
    virtual bool usedMicrophoneDevice(IDevice** out) const = 0;
    virtual bool usedCameraDevice(IDevice** out) const = 0;
    virtual bool setSpeakerDevice(const IDevice* device) = 0;
    virtual bool setMicrophoneDevice(const IDevice* device) = 0;
    virtual bool setCameraDevice(const IDevice* device) = 0;
    // A new list of IDevice items; the caller releases the list, not its items.
    virtual bool microphoneDevices(IList** out) const = 0;
    virtual bool speakerDevices(IList** out) const = 0;
    virtual bool cameraDevices(IList** out) const = 0;
    virtual bool speakerVolume(int* out) const = 0;
    virtual bool setSpeakerVolume(int level) = 0;
    virtual bool micVolume(int* out) const = 0;
    virtual bool setMicVolume(int level) = 0;
    virtual bool setOutsideCallFlag1(bool value) = 0;
    virtual bool outsideCallFlag1(bool* out) const = 0;
    virtual bool setOutsideCallFlag2(bool value) = 0;
    virtual bool outsideCallFlag2(bool* out) const = 0;
    virtual bool setLevelMonitor(bool enabled) = 0;
    virtual bool micLevel(int* out) const = 0;
    virtual FILE_SHARING_P2P_ERROR_CODES sendFile(const IJid* jid, const char* path) = 0;
    virtual IAudioPlayer* audioPlayer() = 0;
    // A list of IGroupChatCall items kept by the engine until the next call.
    virtual const IList* activeGroupChatCalls() = 0;

    sigslot::signal0<> initialized;
    sigslot::signal3<const IJid*, const char*, HANGUP_REASON> joinCallBindingFailed;
    sigslot::signal1<ICallInstance*> callCreated;
    sigslot::signal1<ICallInstance*> callDestroyed;
    sigslot::signal2<ICallInstance*, ICallInstance*> callReplaced;
    sigslot::signal0<> devicesChanged;
    sigslot::signal2<int, int> previewFrameSizeChanged;
    sigslot::signal1<const IVideoFrame*> previewFrameReceived;
    sigslot::signal0<> activeGroupChatCallListChanged;
    sigslot::signal1<IFileShareSession*> fileSharingCreated;
    sigslot::signal1<IFileShareSession*> fileSharingDestroyed;

protected:
    virtual ~IMediaEngine() = default;
};

} // namespace nuvv
