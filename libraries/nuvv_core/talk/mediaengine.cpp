/*
 * Stands between the session's media engine and the Qt side of the client: it passes requests on
 * when there is an engine and turns engine events into Qt signals. Microphone, speaker and camera
 * share the same helpers, told apart by a kind number, with a current device and a recent list for
 * each. loadSettings() restores the stored choices, handleDeviceChange() picks again whenever the
 * engine's device lists change, and updateDeviceUsage() records what is in use. The recent lists
 * link the three, so they must be loaded before a device change is handled.
 */
#include "talk/mediaengine.h"

#include "clientservices.h"
#include "settings/settings.h"
#include "talk/engineconversions.h"
#include "talk/enginetext.h"
#include "talk/callinstance.h"
#include "talk/enginevalue.h"
#include "talk/talk.h"
#include "util/logging.h"
#include "util/timing.h"

#include "nuvv/iaudioplayer.h"
#include "nuvv/idevice.h"
#include "nuvv/ilist.h"
#include "nuvv/imediaengine.h"
#include "nuvv/ivideoframe.h"

#include <QHash>
#include <QImage>
#include <QMetaType>
#include <QTimer>

namespace talk {

namespace {

const int restoreDelayMs = 2000;
// Automatic microphone adjustment; the engine's other option bits stay as they are.
const int autoAdjustMicOption = 2;
// 15 includes bit 2, so automatic microphone adjustment starts switched on; clearing that bit
// alone gives 13.
const int initialAudioOptions = 15;

// Registering the names lets devices travel through queued connections and QVariant. The static
// runs the comparator registration once however many engines are built, as Qt refuses a second one
// for the same type.
void registerDeviceMetaTypes()
{
    qRegisterMetaType<Device>("talk::Device");
    qRegisterMetaType<QList<Device>>("QList<talk::Device>");
    static const bool comparators = QMetaType::registerComparators<Device>();
    Q_UNUSED(comparators)
}

// Translated at first use rather than during static initialisation, when no translator could be
// installed yet, and then kept for the rest of the run.
const QString& defaultDeviceText()
{
    static const QString text = MediaEngine::tr("(default)");
    return text;
}

// Numbers the devices that share a name, in list order, and marks the default one.
void decorate(QList<Device>& devices, int kind)
{
    // Counting needs a pass of its own, since the first of two equal names must already know that
    // another follows. The names USB, HDMI, USB give "USB (1)", an unnumbered HDMI and "USB (2)";
    // a default second one ends as "USB (2) (default)", in the translated wording.
    QHash<QString, int> nameCounts;
    for (const Device& device : qAsConst(devices))
        ++nameCounts[device.name()];
    QHash<QString, int> seen;
    for (Device& device : devices) {
        device.setKind(kind);
        if (nameCounts.value(device.name()) > 1)
            device.setDname(QStringLiteral("%1 (%2)").arg(device.name()).arg(++seen[device.name()]));
        if (device.isDefault())
            device.setDname(device.dname() + QLatin1Char(' ') + defaultDeviceText());
    }
}

} // namespace

MediaEngine::MediaEngine(nuvv::IMediaEngine* engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_restoreTimer(new QTimer(this))
{
    registerDeviceMetaTypes();
    // Without an engine the object still works: the methods below test the pointer and answer with
    // false, -1 or something empty.
    if (m_engine) {
        m_engine->devicesChanged.connect(this, &MediaEngine::handleDeviceChange);
        m_engine->previewFrameSizeChanged.connect(this, &MediaEngine::onPreviewFrameSizeChanged);
        m_engine->previewFrameReceived.connect(this, &MediaEngine::onPreviewFrameReceived);
        m_engine->joinCallBindingFailed.connect(this, &MediaEngine::onJoinCallBindingFailed);
        m_engine->callCreated.connect(this, &MediaEngine::onCallCreate);
        m_engine->callDestroyed.connect(this, &MediaEngine::onCallDestroy);
        m_engine->callReplaced.connect(this, &MediaEngine::onCallReplaced);
        m_engine->activeGroupChatCallListChanged.connect(this, &MediaEngine::activeGroupChatCallListChanged);
        m_engine->fileSharingCreated.connect(this, &MediaEngine::fileSharingCreated);
        m_engine->fileSharingDestroyed.connect(this, &MediaEngine::fileSharingDestroyed);
        if (nuvv::IAudioPlayer* player = m_engine->audioPlayer())
            player->finished.connect(this, &MediaEngine::onAlertSoundFinished);
        // Goes through the setter so that m_audioOptions follows what the engine accepted; a
        // refusal leaves the member as it was.
        setAudioOptions(initialAudioOptions);
    }
    m_restoreTimer->setInterval(Timing::scaled(restoreDelayMs));
    m_restoreTimer->setSingleShot(true);
    connect(m_restoreTimer, &QTimer::timeout, this, &MediaEngine::restoreOutsideCallFlags);
}

// The engine is borrowed from the session: nothing is called on it here. The call
// wrappers go with it, as their engine calls go with the session.
MediaEngine::~MediaEngine()
{
    qDeleteAll(liveCalls());
}

Settings* MediaEngine::settings()
{
    return ClientServices::settings();
}

QList<Device> MediaEngine::audioInputDevices() const
{
    return deviceList(nuvv::MEDIA_DEVICE_MICROPHONE);
}

QList<Device> MediaEngine::audioOutputDevices() const
{
    return deviceList(nuvv::MEDIA_DEVICE_SPEAKER);
}

QList<Device> MediaEngine::videoDevices() const
{
    return deviceList(nuvv::MEDIA_DEVICE_CAMERA);
}

// The engine fills an out parameter with a list that has to be released here, after each entry has
// been turned into a Device. The pointer stays null if the engine gives no list, which yields an
// empty result. decorate() comes last because its numbering needs the complete list.
QList<Device> MediaEngine::deviceList(int kind) const
{
    QList<Device> devices;
    if (!m_engine)
        return devices;
    nuvv::IList* list = nullptr;
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        m_engine->microphoneDevices(&list);
        break;
    case nuvv::MEDIA_DEVICE_SPEAKER:
        m_engine->speakerDevices(&list);
        break;
    case nuvv::MEDIA_DEVICE_CAMERA:
        m_engine->cameraDevices(&list);
        break;
    default:
        return devices;
    }
    for (int i = 0; list && i < list->count(); ++i) {
        // An entry that is not a device is no device at all.
        if (const auto* item = nuvv::listItem<const nuvv::IDevice>(list, i))
            devices.append(Device(item));
    }
    if (list)
        list->release();
    decorate(devices, kind);
    return devices;
}

bool MediaEngine::setSpeakerDevice(const Device& device)
{
    return setDevice(nuvv::MEDIA_DEVICE_SPEAKER, device);
}

bool MediaEngine::setMicrophoneDevice(const Device& device)
{
    return setDevice(nuvv::MEDIA_DEVICE_MICROPHONE, device);
}

bool MediaEngine::setVideoCaptureDevice(const Device& camDevice)
{
    return setDevice(nuvv::MEDIA_DEVICE_CAMERA, camDevice);
}

// The device is first converted to the engine's own type, held by a local pointer for the length
// of the call. Only an accepted device becomes the current one and is announced; a refusal changes
// nothing here.
bool MediaEngine::setDevice(int kind, const Device& device)
{
    if (!m_engine)
        return false;
    const EnginePtr<nuvv::IDevice> engineDevice(toEngineDevice(Talk::locatorEngineFactory(), device));
    bool accepted = false;
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        accepted = m_engine->setMicrophoneDevice(engineDevice.get());
        break;
    case nuvv::MEDIA_DEVICE_SPEAKER:
        accepted = m_engine->setSpeakerDevice(engineDevice.get());
        break;
    case nuvv::MEDIA_DEVICE_CAMERA:
        accepted = m_engine->setCameraDevice(engineDevice.get());
        break;
    default:
        return false;
    }
    if (accepted) {
        currentDevice(kind) = device;
        emit currentDeviceChanged(device);
    }
    return accepted;
}

// Returns a reference so that callers can assign through it. A kind other than microphone or
// speaker falls to the camera, so an unknown kind must be turned away before it gets here.
Device& MediaEngine::currentDevice(int kind)
{
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        return m_microphone;
    case nuvv::MEDIA_DEVICE_SPEAKER:
        return m_speaker;
    default:
        return m_camera;
    }
}

// Most recent choice first, the order that applyDeviceList() relies on when it searches. Unknown
// kinds fall to the camera here too.
QList<Device>& MediaEngine::recentDevices(int kind)
{
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        return m_recentMicrophones;
    case nuvv::MEDIA_DEVICE_SPEAKER:
        return m_recentSpeakers;
    default:
        return m_recentCameras;
    }
}

// The slot is chosen by the device's own kind, so a device whose kind was never set to one of the
// three is not stored.
void MediaEngine::storeDevice(const Device& device) const
{
    Settings* store = settings();
    if (!store)
        return;
    switch (device.kind()) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        store->setAudioInputDevice(device);
        break;
    case nuvv::MEDIA_DEVICE_SPEAKER:
        store->setAudioOutputDevice(device);
        break;
    case nuvv::MEDIA_DEVICE_CAMERA:
        store->setVideoCaptureDevice(device);
        break;
    default:
        break;
    }
}

int MediaEngine::micVolume() const
{
    return volume(nuvv::MEDIA_DEVICE_MICROPHONE);
}

int MediaEngine::speakerVolume() const
{
    return volume(nuvv::MEDIA_DEVICE_SPEAKER);
}

// The camera has no volume: -1, as for an answer the engine leaves unset.
int MediaEngine::volume(int kind) const
{
    int level = -1;
    if (!m_engine)
        return level;
    if (kind == nuvv::MEDIA_DEVICE_MICROPHONE)
        m_engine->micVolume(&level);
    else if (kind == nuvv::MEDIA_DEVICE_SPEAKER)
        m_engine->speakerVolume(&level);
    return level;
}

int MediaEngine::micLevel() const
{
    int level = -1;
    if (m_engine)
        m_engine->micLevel(&level);
    return level;
}

bool MediaEngine::setMicVolume(int level)
{
    return setVolume(nuvv::MEDIA_DEVICE_MICROPHONE, level);
}

bool MediaEngine::setSpeakerVolume(int level)
{
    return setVolume(nuvv::MEDIA_DEVICE_SPEAKER, level);
}

// Refused while the operating system's audio handling is in use. A camera kind matches neither
// branch and returns false without a warning.
bool MediaEngine::setVolume(int kind, int level)
{
    if (m_useOSAudio || !m_engine)
        return false;
    if (kind == nuvv::MEDIA_DEVICE_MICROPHONE) {
        if (m_engine->setMicVolume(level))
            return true;
        qCWarning(lcCore) << "Unable to set microphone volume! Volume: " << level;
    } else if (kind == nuvv::MEDIA_DEVICE_SPEAKER) {
        if (m_engine->setSpeakerVolume(level))
            return true;
        qCWarning(lcCore) << "Unable to set speaker volume! Volume: " << level;
    }
    return false;
}

bool MediaEngine::autoAdjustMic() const
{
    return m_audioOptions & autoAdjustMicOption;
}

bool MediaEngine::setAutoAdjustMic(bool on)
{
    if (m_useOSAudio)
        return false;
    // Only the one bit changes: switching off turns 15 into 13, and switching on turns 13 back
    // into 15.
    return applyAudioOptions(on ? m_audioOptions | autoAdjustMicOption : m_audioOptions & ~autoAdjustMicOption);
}

bool MediaEngine::setAudioOptions(int options)
{
    return applyAudioOptions(options);
}

// The member and the signal follow the engine's consent, so m_audioOptions holds the last options
// it accepted and can serve as the base for the next bit change.
bool MediaEngine::applyAudioOptions(int options)
{
    if (!m_engine || !m_engine->setAudioOptions(options))
        return false;
    m_audioOptions = options;
    emit audioOptionsChanged(options);
    return true;
}

bool MediaEngine::setLocalMonitor(bool enable)
{
    return m_engine && m_engine->setLevelMonitor(enable);
}

bool MediaEngine::setSipDomain(const QString& domain)
{
    // The converted text lives until the end of this statement, so the pointer is good for the
    // length of the call only.
    return m_engine && m_engine->setSipDomain(plainUtf8(domain).constData());
}

bool MediaEngine::setCallForwardingDomain(const QString& domain)
{
    return m_engine && m_engine->setCallForwardingDomain(plainUtf8(domain).constData());
}

QString MediaEngine::sipDomain() const
{
    return m_engine ? fromEngineText(m_engine->sipDomain()) : QString();
}

bool MediaEngine::isHDQualityAvailable() const
{
    return m_engine && m_engine->isHDQualityAvailable();
}

bool MediaEngine::setEnableHDQuality(bool on)
{
    return m_engine && m_engine->setHDQualityEnabled(on);
}

nuvv::IAudioPlayer* MediaEngine::audioPlayer() const
{
    return m_engine ? m_engine->audioPlayer() : nullptr;
}

// Changes the flag alone. From then on setVolume() and setAutoAdjustMic() obey it, and
// updateDeviceUsage() writes it to the settings for a microphone or speaker.
void MediaEngine::setUseOSAudioEnabled(bool on)
{
    m_useOSAudio = on;
}

void MediaEngine::setAutoAdjustSpeaker(bool on)
{
    m_autoAdjustSpeaker = on;
}

// Runs when the single-shot restore timer expires and puts both saved flags back into the engine.
void MediaEngine::restoreOutsideCallFlags()
{
    if (!m_engine)
        return;
    m_engine->setOutsideCallFlag1(m_savedOutsideCallFlag1);
    m_engine->setOutsideCallFlag2(m_savedOutsideCallFlag2);
}

// Picks the device for one kind from a fresh list: the first recent device that is present, else
// the default one, else the last in the list. With recent devices Headset, USB and a list of
// Built-in, USB the choice is USB, even if Built-in is the default. An empty list leaves the
// selection null.
void MediaEngine::applyDeviceList(int kind, const QList<Device>& devices)
{
    const QList<Device>& recent = recentDevices(kind);
    Device selection;
    if (!devices.isEmpty()) {
        for (const Device& candidate : recent) {
            if (!candidate.isNull() && devices.contains(candidate)) {
                selection = candidate;
                break;
            }
        }
        if (selection.isNull()) {
            const auto preferred = std::find_if(devices.cbegin(), devices.cend(),
                                                [](const Device& device) { return device.isDefault(); });
            selection = preferred != devices.cend() ? *preferred : devices.last();
        }
    }
    // Read before the switch and set again afterwards, so that the volume carries over to the
    // newly selected device.
    const int level = volume(kind);
    if (!selection.isNull())
        setDevice(selection.kind(), selection);
    // Assigned whatever setDevice() answered, and also when the list is empty: a null selection
    // then clears the current device.
    currentDevice(kind) = selection;
    if (selection.isValid())
        storeDevice(selection);
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        setMicVolume(level);
        emit audioInputDeviceListChanged(devices, selection);
        break;
    case nuvv::MEDIA_DEVICE_SPEAKER:
        setSpeakerVolume(level);
        emit audioOutputDeviceListChanged(devices, selection);
        break;
    default:
        emit videoDeviceListChanged(devices, selection);
        break;
    }
    if (Settings* store = settings())
        store->saveRecentDeviceList(recent);
}

void MediaEngine::handleDeviceChange()
{
    // A change that arrives while another is being applied is put off to the event loop instead of
    // being nested or dropped; it tries again until the flag is clear.
    if (m_deviceChangeInProgress) {
        qCDebug(lcCore) << "later";
        QTimer::singleShot(0, this, &MediaEngine::handleDeviceChange);
        return;
    }
    if (!m_engine || !m_engine->isInitialized()) {
        qCWarning(lcCore) << "MediaEngine is not initialized";
        return;
    }
    // The event does not say which kind changed, so all three lists are fetched and applied each
    // time.
    m_deviceChangeInProgress = true;
    qCDebug(lcCore) << "Recent microphones:" << m_recentMicrophones;
    qCDebug(lcCore) << "Recent speakers:" << m_recentSpeakers;
    qCDebug(lcCore) << "Recent cameras:" << m_recentCameras;
    applyDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE, audioInputDevices());
    applyDeviceList(nuvv::MEDIA_DEVICE_SPEAKER, audioOutputDevices());
    applyDeviceList(nuvv::MEDIA_DEVICE_CAMERA, videoDevices());
    m_deviceChangeInProgress = false;
}

// Takes the stored device, or the one the engine already uses when none is stored, and hands it to
// the engine. The settings and the engine must both exist; loadSettings() checks this before it
// calls.
void MediaEngine::loadDevice(int kind)
{
    struct Texts
    {
        const char* lookUp;
        const char* set;
        const char* refused;
    };
    // Indexed by kind, so the rows must keep the numeric order of the kinds: microphone, speaker,
    // camera.
    static const Texts texts[] = {
        {"Get used microphone device", "Mic device set to:", "Couldn't set mic device to:"},
        {"Get used speaker device", "Speaker device set to:", "Couldn't set speaker device to:"},
        {"Get used capture device", "Camera device set to:", "Couldn't set camera device to:"},
    };
    Settings* store = settings();
    Device device;
    nuvv::IDevice* used = nullptr;
    switch (kind) {
    case nuvv::MEDIA_DEVICE_MICROPHONE:
        device = store->audioInputDevice(Device(kind));
        if (device.isNull())
            m_engine->usedMicrophoneDevice(&used);
        break;
    case nuvv::MEDIA_DEVICE_SPEAKER:
        device = store->audioOutputDevice(Device(kind));
        if (device.isNull())
            m_engine->usedSpeakerDevice(&used);
        break;
    default:
        device = store->videoCaptureDevice(Device(kind));
        if (device.isNull())
            m_engine->usedCameraDevice(&used);
        break;
    }
    if (device.isNull()) {
        // Nothing chosen yet, as on every first start: the engine's own choice serves.
        qCDebug(lcCore) << texts[kind].lookUp;
        device = Device(used);
        // The kind is set by hand so that the engine's own device carries the one asked for.
        device.setKind(kind);
        if (used)
            used->release();
    }
    // Set before the engine is asked, so the device counts as current even if setDevice() is then
    // refused.
    currentDevice(kind) = device;
    if (device.isNull())
        return;
    if (setDevice(kind, device))
        qCDebug(lcCore) << texts[kind].set << device;
    else
        qCWarning(lcCore) << texts[kind].refused << device;
}

void MediaEngine::loadSettings()
{
    Settings* store = settings();
    if (!store || !m_engine)
        return;
    if (m_engine->isHDQualityAvailable())
        m_engine->setHDQualityEnabled(store->enabledHDQuality(m_engine->isHDQualityEnabled()));
    // Relies on the three kinds being consecutive numbers, with the microphone lowest and the
    // camera highest.
    for (int kind = nuvv::MEDIA_DEVICE_MICROPHONE; kind <= nuvv::MEDIA_DEVICE_CAMERA; ++kind)
        loadDevice(kind);
    // These must be filled before handleDeviceChange() below, which chooses from them and also
    // saves them back: run earlier, it would save lists that were not loaded yet.
    m_recentMicrophones = store->recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE);
    m_recentSpeakers = store->recentDeviceList(nuvv::MEDIA_DEVICE_SPEAKER);
    m_recentCameras = store->recentDeviceList(nuvv::MEDIA_DEVICE_CAMERA);
    qCDebug(lcCore) << "Recent microphones:" << m_recentMicrophones;
    qCDebug(lcCore) << "Recent speakers:" << m_recentSpeakers;
    qCDebug(lcCore) << "Recent cameras:" << m_recentCameras;
    // -1 stands for no stored volume, in which case the engine keeps its own level.
    const int inputVolume = store->audioInputVolume(-1);
    if (inputVolume != -1)
        setMicVolume(inputVolume);
    const int outputVolume = store->audioOutputVolume(-1);
    if (outputVolume != -1)
        setSpeakerVolume(outputVolume);
    m_autoAdjustSpeaker = store->autoAdjustSpeaker();
    m_useOSAudio = store->useOSAudio();
    // With the system's audio handling in use the option bits stay as they are, the same rule as
    // in setAutoAdjustMic().
    if (!m_useOSAudio) {
        const bool autoAdjust = store->autoAdjustMic();
        applyAudioOptions(autoAdjust ? m_audioOptions | autoAdjustMicOption : m_audioOptions & ~autoAdjustMicOption);
    }
    // The first pass over the device lists runs without emitting signals. The earlier blocking
    // state is put back rather than cleared, in case the caller had blocked them already.
    const bool wasBlocked = blockSignals(true);
    handleDeviceChange();
    blockSignals(wasBlocked);
}

void MediaEngine::updateDeviceUsage(const Device& device, bool userChoice)
{
    const int kind = device.kind();
    // Without this range check an unknown kind would be treated as a camera by the helpers and
    // change the camera's current device and recent list.
    if (kind < nuvv::MEDIA_DEVICE_MICROPHONE || kind > nuvv::MEDIA_DEVICE_CAMERA)
        return;
    const int level = volume(kind);
    if (!device.isNull())
        setDevice(kind, device);
    Settings* store = settings();
    if (kind == nuvv::MEDIA_DEVICE_MICROPHONE) {
        setMicVolume(level);
        if (store) {
            // Stores the level read back from the engine, not the one requested, so the settings
            // hold what really applies.
            store->setAudioInputVolume(micVolume());
            store->setAutoAdjustMic(autoAdjustMic());
            store->setUseOSAudio(m_useOSAudio);
        }
    } else if (kind == nuvv::MEDIA_DEVICE_SPEAKER) {
        setSpeakerVolume(level);
        if (store) {
            store->setAudioOutputVolume(speakerVolume());
            store->setAutoAdjustSpeaker(m_autoAdjustSpeaker);
            store->setUseOSAudio(m_useOSAudio);
        }
    }
    // A switch the user did not ask for updates the engine and the volume settings but neither the
    // recent list nor the stored device.
    if (!userChoice)
        return;
    QList<Device>& recent = recentDevices(kind);
    const int index = recent.indexOf(device);
    // Moves the device to the front without duplicating it: choosing C from A, B, C gives C, A, B,
    // and a new D goes ahead of them all.
    recent.prepend(index >= 0 ? recent.takeAt(index) : device);
    if (store)
        store->saveRecentDeviceList(recent);
    if (device.isValid())
        storeDevice(device);
}

// Counts requests so that several users can share one preview. Only the step from 0 to 1 starts it
// in the engine and only the step from 1 to 0 stops it: after two requests and one release it
// still runs.
bool MediaEngine::setPreviewRenderer(bool value)
{
    if (value) {
        if (m_previewRequests++ > 0)
            return true;
        if (m_engine && m_engine->setPreviewRendering(true))
            return true;
        // Takes back the count of a failed start; otherwise the next request would report success
        // without asking the engine.
        --m_previewRequests;
        return false;
    }
    // A release without a matching request is ignored, which keeps the count from going below
    // zero.
    if (m_previewRequests <= 0)
        return true;
    if (--m_previewRequests > 0)
        return true;
    if (m_engine)
        m_engine->setPreviewRendering(false);
    return true;
}

void MediaEngine::onPreviewFrameSizeChanged(int width, int height)
{
    qCDebug(lcCore) << "Preview frame size:" << width << height;
    // Kept because the frame handler gets no size of its own; frames that arrive before the first
    // size are dropped there.
    m_previewSize = QSize(width, height);
    emit previewFrameSizeChanged(width, height);
}

void MediaEngine::onPreviewFrameReceived(const nuvv::IVideoFrame* frame)
{
    if (!m_previewSize.isValid() || m_previewSize.isEmpty() || !frame)
        return;
    // ARGB32 takes four bytes a pixel, so at 640 by 480 the frame is told of 2560 bytes a line and
    // 1228800 in all. The image has its own buffer, so receivers may keep it after the engine's
    // frame is gone.
    QImage image(m_previewSize, QImage::Format_ARGB32);
    // A frame that does not fit the reported size would leave the picture unpainted.
    if (image.isNull() || !frame->convertToARGB(image.bits(), int(image.sizeInBytes()), image.bytesPerLine()))
        return;
    emit previewFrameReceived(image);
}

} // namespace talk
