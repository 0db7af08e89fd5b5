#pragma once

#include "talk/device.h"

#include "nuvv/sigslot.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

class QImage;
class QTimer;
class Settings;

namespace nuvv {
class IAudioPlayer;
class IMediaEngine;
class IVideoFrame;
} // namespace nuvv

namespace talk {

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

private slots:
    void handleDeviceChange();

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
};

} // namespace talk
