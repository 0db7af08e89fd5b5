#pragma once

#include "settings/usersettings.h"
#include "storage/sqlitesettingsqueuedthread.h"
#include "talk/device.h"

#include "nuvv/types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantHash>

// The client's configuration: values of the installation and of each user who signed
// in, kept in memory and saved to the settings store after every change. Per-user
// values need a user name; without one reads give defaults and writes are dropped.
class Settings : public SqliteSettingsQueuedThread
{
    Q_OBJECT

public:
    explicit Settings(QObject* parent = nullptr);
    ~Settings() override;

    QString userName() const { return m_userName; }
    void setUserName(const QString& name);

    QVariant userValue(const QString& key, const QVariant& defaultValue) const;
    // Saves the per-user table only when the value changed.
    void setUserValue(const QString& key, const QVariant& value);
    void removeUserValue(const QString& key);

    // The stored device under the key (".id", ".name" and ".type"), or the default.
    talk::Device device(const QString& key, const talk::Device& defaultDevice) const;
    // A null device removes the stored one.
    void setDevice(const QString& key, const talk::Device& device);
    talk::Device audioInputDevice(const talk::Device& defaultDevice) const;
    void setAudioInputDevice(const talk::Device& device);
    talk::Device audioOutputDevice(const talk::Device& defaultDevice) const;
    void setAudioOutputDevice(const talk::Device& device);
    talk::Device videoCaptureDevice(const talk::Device& defaultDevice) const;
    void setVideoCaptureDevice(const talk::Device& device);

    int audioInputVolume(int defaultVolume) const;
    void setAudioInputVolume(int volume);
    int audioOutputVolume(int defaultVolume) const;
    void setAudioOutputVolume(int volume);
    bool autoAdjustMic() const;
    void setAutoAdjustMic(bool on);
    bool autoAdjustSpeaker() const;
    void setAutoAdjustSpeaker(bool on);
    bool useOSAudio() const;
    void setUseOSAudio(bool on);
    bool enabledHDQuality(bool defaultValue) const;
    // Signals every time, changed or not.
    void setEnabledHDQuality(bool on);

    // The user's recently used devices of one kind, most recent first.
    QList<talk::Device> recentDeviceList(nuvv::MEDIA_DEVICE_TYPE type) const;
    // Replaces the recent devices of the kind of the first device; the other kinds stay.
    void saveRecentDeviceList(const QList<talk::Device>& devices);

signals:
    void settingsLoaded();
    void enabledHDQualityChanged(bool on);

public slots:
    void errorSlot(const EventStorage::Error& error);
    void requestedValuesReceivedSlot(const QVariantHash& globalSettings,
                                     const QHash<QString, UserSettings>& userSettings);

private:
    void saveUserSettings();

    QString m_userName;
    QVariantHash m_globalSettings;
    QHash<QString, UserSettings> m_userSettings;
};
