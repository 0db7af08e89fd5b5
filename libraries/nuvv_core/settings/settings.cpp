#include "settings/settings.h"

#include "util/logging.h"

namespace {

const char inputDeviceKey[] = "settings.audio.inputDevice";
const char outputDeviceKey[] = "settings.audio.outputDevice";
const char captureDeviceKey[] = "settings.video.captureDevice";
const char inputVolumeKey[] = "settings.audio.inputVolume";
const char outputVolumeKey[] = "settings.audio.outputVolume";
const char autoAdjustMicKey[] = "settings.audio.autoAdjustMic";
const char autoAdjustSpeakerKey[] = "settings.audio.autoAdjustSpeaker";
const char useOSAudioKey[] = "settings.audio.useOSAudio";
const char hdEnabledKey[] = "hdEnabled";

// No stored device id or name can equal it.
const QString& absentMarker()
{
    static const QString marker = QStringLiteral("\x01absent\x01");
    return marker;
}

QString deviceKey(const QString& key, const char* part)
{
    return QStringLiteral("%0.%1").arg(key, QLatin1String(part));
}

} // namespace

Settings::Settings(QObject* parent)
    : SqliteSettingsQueuedThread(QStringLiteral("Settings"), parent)
{
    connect(this, &Settings::error, this, &Settings::errorSlot);
    connect(this, &Settings::requestedValuesReceived, this, &Settings::requestedValuesReceivedSlot);
}

Settings::~Settings()
{
    qCDebug(lcCore) << "Settings destroyed";
}

void Settings::setUserName(const QString& name)
{
    m_userName = name;
}

QVariant Settings::userValue(const QString& key, const QVariant& defaultValue) const
{
    if (m_userName.isEmpty()) {
        qCDebug(lcCore) << "Returning default user value (not connected) " << key << defaultValue;
        return defaultValue;
    }
    return m_userSettings.value(m_userName).settings.value(key, defaultValue);
}

void Settings::setUserValue(const QString& key, const QVariant& value)
{
    if (m_userName.isEmpty()) {
        qCDebug(lcCore) << "(Not connected) not saving.";
        return;
    }
    QVariantHash& values = m_userSettings[m_userName].settings;
    if (values.value(key) == value)
        return;
    values.insert(key, value);
    saveUserSettings();
}

void Settings::removeUserValue(const QString& key)
{
    const auto user = m_userSettings.find(m_userName);
    if (m_userName.isEmpty() || user == m_userSettings.end())
        return;
    user->settings.remove(key);
    saveUserSettings();
}

void Settings::saveUserSettings()
{
    updateUserSettings(m_userSettings);
}

talk::Device Settings::device(const QString& key, const talk::Device& defaultDevice) const
{
    const QString id = userValue(deviceKey(key, "id"), absentMarker()).toString();
    const QString name = userValue(deviceKey(key, "name"), absentMarker()).toString();
    const int kind = userValue(deviceKey(key, "type"), 0).toInt();
    if (id == absentMarker() || name == absentMarker())
        return defaultDevice;
    return talk::Device(id, name, kind);
}

void Settings::setDevice(const QString& key, const talk::Device& device)
{
    if (device.isNull()) {
        for (const char* part : {"id", "name", "type"})
            removeUserValue(deviceKey(key, part));
        return;
    }
    setUserValue(deviceKey(key, "id"), device.id());
    setUserValue(deviceKey(key, "name"), device.name());
    setUserValue(deviceKey(key, "type"), device.kind());
}

talk::Device Settings::audioInputDevice(const talk::Device& defaultDevice) const
{
    return device(QLatin1String(inputDeviceKey), defaultDevice);
}

void Settings::setAudioInputDevice(const talk::Device& device)
{
    setDevice(QLatin1String(inputDeviceKey), device);
}

talk::Device Settings::audioOutputDevice(const talk::Device& defaultDevice) const
{
    return device(QLatin1String(outputDeviceKey), defaultDevice);
}

void Settings::setAudioOutputDevice(const talk::Device& device)
{
    setDevice(QLatin1String(outputDeviceKey), device);
}

talk::Device Settings::videoCaptureDevice(const talk::Device& defaultDevice) const
{
    return device(QLatin1String(captureDeviceKey), defaultDevice);
}

void Settings::setVideoCaptureDevice(const talk::Device& device)
{
    setDevice(QLatin1String(captureDeviceKey), device);
}

int Settings::audioInputVolume(int defaultVolume) const
{
    return userValue(QLatin1String(inputVolumeKey), defaultVolume).toInt();
}

void Settings::setAudioInputVolume(int volume)
{
    setUserValue(QLatin1String(inputVolumeKey), volume);
}

int Settings::audioOutputVolume(int defaultVolume) const
{
    return userValue(QLatin1String(outputVolumeKey), defaultVolume).toInt();
}

void Settings::setAudioOutputVolume(int volume)
{
    setUserValue(QLatin1String(outputVolumeKey), volume);
}

bool Settings::autoAdjustMic() const
{
    return userValue(QLatin1String(autoAdjustMicKey), true).toBool();
}

void Settings::setAutoAdjustMic(bool on)
{
    setUserValue(QLatin1String(autoAdjustMicKey), on);
}

bool Settings::autoAdjustSpeaker() const
{
    return userValue(QLatin1String(autoAdjustSpeakerKey), true).toBool();
}

void Settings::setAutoAdjustSpeaker(bool on)
{
    setUserValue(QLatin1String(autoAdjustSpeakerKey), on);
}

// The operating system's own audio path is never the default here.
bool Settings::useOSAudio() const
{
    return userValue(QLatin1String(useOSAudioKey), false).toBool();
}

void Settings::setUseOSAudio(bool on)
{
    setUserValue(QLatin1String(useOSAudioKey), on);
}

bool Settings::enabledHDQuality(bool defaultValue) const
{
    return userValue(QLatin1String(hdEnabledKey), defaultValue).toBool();
}

void Settings::setEnabledHDQuality(bool on)
{
    setUserValue(QLatin1String(hdEnabledKey), on);
    emit enabledHDQualityChanged(on);
}

QList<talk::Device> Settings::recentDeviceList(nuvv::MEDIA_DEVICE_TYPE type) const
{
    if (m_userName.isEmpty()) {
        qCDebug(lcCore) << "(Not connected) Returning default device list";
        return {};
    }
    QList<talk::Device> devices;
    for (const talk::Device& device : m_userSettings.value(m_userName).deviceList) {
        if (device.kind() == type)
            devices.append(device);
    }
    return devices;
}

void Settings::saveRecentDeviceList(const QList<talk::Device>& devices)
{
    if (devices.isEmpty())
        return;
    if (m_userName.isEmpty()) {
        qCWarning(lcCore) << "Username is EMPTY (Not connected)!!";
        return;
    }
    QList<talk::Device>& stored = m_userSettings[m_userName].deviceList;
    QList<talk::Device> merged = devices;
    const int kind = devices.first().kind();
    for (const talk::Device& device : qAsConst(stored)) {
        if (device.kind() != kind)
            merged.append(device);
    }
    stored = merged;
    saveUserSettings();
}

void Settings::errorSlot(const EventStorage::Error& error)
{
    qCDebug(lcCore) << "Settings storage error:" << error.message() << error.code();
    if (error.isDatabaseCorrupted())
        recreateStorage();
}

void Settings::requestedValuesReceivedSlot(const QVariantHash& globalSettings,
                                           const QHash<QString, UserSettings>& userSettings)
{
    m_globalSettings = globalSettings;
    m_userSettings = userSettings;
    emit settingsLoaded();
}
