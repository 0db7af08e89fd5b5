#pragma once

#include "alertsound.h"
#include "settings/usersettings.h"
#include "settings/windowgeometry.h"
#include "storage/sqlitesettingsqueuedthread.h"

#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QNetworkProxy>
#include <QStringList>

#include "nuvv/types.h"

// The client's configuration: values of the installation (global) and of each user who
// signed in here, kept in memory with fixed defaults and saved to the settings store on
// every change. Per-user values follow the current user name; without one, reads give
// the defaults and writes are dropped. GUI thread only.
class Settings : public SqliteSettingsQueuedThread
{
    Q_OBJECT

public:
    // With `cleanSettings`, the first load keeps only the remembered login, the language
    // and the installation's key.
    explicit Settings(bool cleanSettings, QObject* parent = nullptr);
    ~Settings() override;

    // Generic access. The setters save only a real change.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    QVariant userValue(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setUserValue(const QString& key, const QVariant& value);
    void removeUserValue(const QString& key);

    QString userName() const { return m_userName; }
    // No save, no signal.
    void setUserName(const QString& name);
    // 40 lower-case hexadecimal digits; empty before the first load.
    QString deviceId() const { return m_deviceId; }

    // Flag 0 leaves the mask as it is; flag k (1 to 64) is bit k - 1.
    static qulonglong setNotificationFlag(qulonglong mask, int flag, bool on);

    // Global values.
    QString language() const;
    void setLanguage(const QString& language);
    QString loginUser() const;
    void setLoginUser(const QString& user);
    void removeLoginUser();
    QString loginPass() const;
    void setLoginPass(const QString& password);
    void removeLoginPass();
    bool autoLogin() const;
    void setAutoLogin(bool on);
    bool autostart() const;
    void setAutostart(bool on);
    bool autoUpdate() const;
    void setAutoUpdate(bool on);
    bool showExitDialog() const;
    void setShowExitDialog(bool on);
    QNetworkProxy proxy() const;
    void setProxy(const QNetworkProxy& proxy);

    // A media device kept under the key with ".id", ".name" and ".type"; a device never
    // stored (or stored without id or name) reads as the given default.
    talk::Device device(const QString& key, const talk::Device& defaultDevice) const;
    // A null device removes the stored one.
    void setDevice(const QString& key, const talk::Device& device);
    talk::Device audioInputDevice(const talk::Device& defaultDevice) const;
    void setAudioInputDevice(const talk::Device& device);
    talk::Device audioOutputDevice(const talk::Device& defaultDevice) const;
    void setAudioOutputDevice(const talk::Device& device);
    talk::Device videoCaptureDevice(const talk::Device& defaultDevice) const;
    void setVideoCaptureDevice(const talk::Device& device);
    // Most recent first.
    QList<talk::Device> recentDeviceList(nuvv::MEDIA_DEVICE_TYPE type) const;
    // The devices, all of the first one's kind, replace the remembered ones of that kind.
    void saveRecentDeviceList(const QList<talk::Device>& devices);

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

    bool fileAutoDownload() const;
    void setFileAutoDownload(bool on);
    bool voiceMessagesAutoDownload() const;
    void setVoiceMessagesAutoDownload(bool on);
    bool awayAuto() const;
    void setAwayAuto(bool on);
    uint awayAutoMinutes() const;
    void setAwayAutoMinutes(uint minutes);
    int colorScheme() const;
    void setColorScheme(int scheme);
    // The application font unless a font was chosen.
    QFont defaultChatFont() const;
    void setDefaultChatFont(const QFont& font);
    // Minutes; 0 is off.
    qlonglong earningsNotificationInterval() const;
    void setEarningsNotificationInterval(qlonglong interval);
    qlonglong networkNotificationInterval() const;
    void setNetworkNotificationInterval(qlonglong interval);
    bool minimizeToTaskbarOnClose() const;
    void setMinimizeToTaskbarOnClose(bool on);
    bool muteAllSounds() const;
    void setMuteAllSounds(bool on);
    // Bit k - 1 enables desktop notifications of kind k.
    qulonglong notifications() const;
    void setNotifications(qulonglong mask);
    bool initialOnboarding() const;
    void setInitialOnboarding(bool shown);

    // One alert per type, in type order.
    QList<AlertSound> alerts() const;
    AlertSound alert(AlertSound::Type type) const;
    void setAlerts(const QList<AlertSound>& alerts);

    QStringList emoticonsRecents() const;
    void setEmoticonsRecents(const QStringList& recents);
    QStringList stickersRecents() const;
    void setStickersRecents(const QStringList& recents);
    QList<QJsonObject> giphiesRecents() const;
    void setGiphiesRecents(const QList<QJsonObject>& recents);
    QJsonObject birthdaysSeenInActivity() const;
    void setBirthdaysSeenInActivity(const QJsonObject& seen);

    // Each member of a window's geometry has its own key under the window's name.
    void saveGeometry(const QString& name, const WindowGeometry& geometry);
    WindowGeometry restoreGeometry(const QString& name, const WindowGeometry& defaults) const;

signals:
    // After every load; the owner listens to the first only.
    void settingsLoaded();
    void minimizeToTaskbarOnCloseChanged(bool on);
    void notificationsChanged(qulonglong value);
    void defaultChatFontChanged(QFont font);
    void proxyChanged();
    void awayAutoChanged();
    void networkNotificationIntervalChanged(qlonglong interval);
    void earningsNotificationIntervalChanged(qlonglong interval);
    void enabledHDQualityChanged(bool on);
    void colorSchemeChanged(int scheme);
    // The store could not be opened, even after recreating it: nothing will load or save.
    void storageFailed(const EventStorage::Error& error);

public slots:
    void errorSlot(const EventStorage::Error& error);
    void requestedValuesReceivedSlot(const QVariantHash& globalSettings,
                                     const QHash<QString, UserSettings>& userSettings);

private:
    enum class Recovery {
        None,
        // Asked for; errors of operations posted before it may still arrive.
        Requested,
        // The damaged file is closed; the next result is the new file's.
        Reopening,
        // The new file did not open either: no further attempt.
        Failed,
    };

    // Stores and saves a change; false without a user name or when nothing changed.
    bool changeUserValue(const QString& key, const QVariant& value);
    void saveGlobalSettings();
    void saveUserSettings();
    void saveCurrentUserSettings();
    void loadValues(const QVariantHash& globalSettings, const QHash<QString, UserSettings>& userSettings);
    void failStorage(const EventStorage::Error& error);

    QString m_userName;
    QVariantHash m_globalSettings;
    QHash<QString, UserSettings> m_userSettings;
    QString m_deviceId;
    bool m_cleanSettings;
    Recovery m_recovery = Recovery::None;
};
