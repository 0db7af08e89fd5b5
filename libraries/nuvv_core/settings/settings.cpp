/*
 * Keeps the settings in memory as one map of global values and one record per user, and answers
 * reads from there, with a default where nothing is stored. A setter changes memory first and then
 * hands the global map or the current user's record to the storage base class. Values arriving
 * from storage pass through loadValues(), which also derives the device id and may pick the user
 * name, before settingsLoaded goes out. Per-user access depends on m_userName: while it is empty,
 * reads give defaults and writes are dropped. Storage errors drive m_recovery, which allows one
 * recreation of a damaged file before giving up.
 */
#include "settings/settings.h"

#include "util/logging.h"
#include "util/uniquekeystorage.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>

namespace {

// Global keys.
const QString kLanguage = QStringLiteral("i18n.language");
const QString kLoginUser = QStringLiteral("login.user");
const QString kLoginPass = QStringLiteral("login.pass");
const QString kAutoLogin = QStringLiteral("login.auto");
const QString kAutostart = QStringLiteral("login.autostart");
const QString kAutoUpdate = QStringLiteral("settings.general.autoupdate");
const QString kShowExitDialog = QStringLiteral("settings.general.showExitDialog");
const QString kProxyMode = QStringLiteral("settings.connection.proxyMode");
const QString kProxyHost = QStringLiteral("settings.connection.proxyHost");
const QString kProxyPort = QStringLiteral("settings.connection.proxyPort");
const QString kProxyUsername = QStringLiteral("settings.connection.proxyUsername");
const QString kProxyPassword = QStringLiteral("settings.connection.proxyPassword");
const QString kUniqueId = QStringLiteral("global.data.uniqueId");

// Per-user keys.
const QString kAudioInputDevice = QStringLiteral("settings.audio.inputDevice");
const QString kAudioOutputDevice = QStringLiteral("settings.audio.outputDevice");
const QString kVideoCaptureDevice = QStringLiteral("settings.video.captureDevice");
const QString kAudioInputVolume = QStringLiteral("settings.audio.inputVolume");
const QString kAudioOutputVolume = QStringLiteral("settings.audio.outputVolume");
const QString kAutoAdjustMic = QStringLiteral("settings.audio.autoAdjustMic");
const QString kAutoAdjustSpeaker = QStringLiteral("settings.audio.autoAdjustSpeaker");
const QString kUseOSAudio = QStringLiteral("settings.audio.useOSAudio");
const QString kHdEnabled = QStringLiteral("hdEnabled");
const QString kFileAutoDownload = QStringLiteral("file.autodownload");
const QString kVoiceMessagesAutoDownload = QStringLiteral("voiceMessages.autodownload");
const QString kAwayAuto = QStringLiteral("settings.general.awayAuto");
const QString kAwayAutoMinutes = QStringLiteral("settings.general.awayAutoMins");
const QString kColorScheme = QStringLiteral("color.scheme");
const QString kChatFont = QStringLiteral("text.font");
const QString kEarningsInterval = QStringLiteral("settings.notifications.earnings.interval");
const QString kNetworkInterval = QStringLiteral("settings.notifications.network.interval");
const QString kMinimizeToTaskbar = QStringLiteral("ui.minimizetotaskbar");
const QString kMuteAllSounds = QStringLiteral("settings.alerts.muteAllSounds");
const QString kNotifications = QStringLiteral("settings.notifications");
const QString kInitialOnboarding = QStringLiteral("settings.initial.onboarding");
const QString kEmoticonsRecents = QStringLiteral("emoticons.recents");
const QString kStickersRecents = QStringLiteral("stickers.recents");
const QString kGiphiesRecents = QStringLiteral("giphies.recents");
const QString kBirthdaysSeen = QStringLiteral("birthdays.seenInActivity");
// %1 is the window's name and %2 the member, so the width of a window named "main" is kept under
// "ui.geometry.main.width".
const QString kGeometry = QStringLiteral("ui.geometry.%1.%2");

// Every kind except kind 2 (bit 1).
const qulonglong kDefaultNotifications = 0xFFFFFFFFFFFFFFFDull;
const uint kDefaultAwayAutoMinutes = 5;

// What a device key reads as when nothing is stored; no engine device id or name holds
// control characters.
const QString kNoDevice = QStringLiteral("\x01no stored device\x01");

// The language part of the system locale, so "en_US" gives "en"; a name without an underscore is
// taken whole. It is worked out once and stays the same until the program ends.
const QString& defaultLanguage()
{
    static const QString language = QLocale::system().name().split(QLatin1Char('_')).first();
    return language;
}

// A device is spread over three keys: the input device's id, for example, lies under
// "settings.audio.inputDevice.id". Changing a part's name would orphan what is already stored.
QString deviceKey(const QString& key, const char* part)
{
    return key + QLatin1Char('.') + QLatin1String(part);
}

QString geometryKey(const QString& name, const char* member)
{
    return kGeometry.arg(name, QLatin1String(member));
}

} // namespace

// The clean flag is just remembered here; it takes effect in loadValues(), once the stored values
// have arrived and those worth keeping can be picked out.
Settings::Settings(bool cleanSettings, QObject* parent)
    : SqliteSettingsQueuedThread(QStringLiteral("Settings"), parent)
    , m_cleanSettings(cleanSettings)
{
    connect(this, &SqliteSettingsQueuedThread::error, this, &Settings::errorSlot);
    connect(this, &SqliteSettingsQueuedThread::requestedValuesReceived, this, &Settings::requestedValuesReceivedSlot);
    // Only the start of the recreation of a damaged file is announced this way.
    connect(this, &SqliteSettingsQueuedThread::storageClosed, this, [this] {
        // The state check ties the step to a recreation asked for by errorSlot(). From here on an
        // error concerns the new file and no longer the damaged one.
        if (m_recovery == Recovery::Requested)
            m_recovery = Recovery::Reopening;
    });
}

Settings::~Settings()
{
    qCDebug(lcCore) << "Settings destroyed";
}

// ---- Generic access

QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    // Memory alone is asked, so before the stored values have been loaded this gives the default
    // for a key not set yet.
    return m_globalSettings.value(key, defaultValue);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    // Setting the value already held costs no write. This also lets setProxy() and loadValues()
    // call in without checking for a change first.
    if (m_globalSettings.value(key) == value)
        return;
    m_globalSettings.insert(key, value);
    // The whole global map is handed over, not just the changed key.
    saveGlobalSettings();
}

// The default comes back in three cases: no user name is set, the user has no record yet, or the
// record lacks the key.
QVariant Settings::userValue(const QString& key, const QVariant& defaultValue) const
{
    if (m_userName.isEmpty()) {
        qCDebug(lcCore).noquote() << "Returning default user value (not connected) " + key << defaultValue;
        return defaultValue;
    }
    // Read in place: a copy of the whole record (devices, contacts' values) for one key
    // cost the idle timer's every tick.
    const auto user = m_userSettings.constFind(m_userName);
    // A lookup with constFind() adds no record for a user who has none, which operator[] on a
    // mutable hash would do.
    if (user == m_userSettings.cend())
        return defaultValue;
    return user->settings.value(key, defaultValue);
}

void Settings::setUserValue(const QString& key, const QVariant& value)
{
    changeUserValue(key, value);
}

// Returns true when the value in memory really changed and was passed on for saving. The setters
// with a change signal rely on this, so that nothing is announced when no user is set or the value
// was already stored.
bool Settings::changeUserValue(const QString& key, const QVariant& value)
{
    if (m_userName.isEmpty()) {
        qCDebug(lcCore) << "(Not connected) not saving.";
        return false;
    }
    // The index operator creates the record on a user's first write. The reference points into the
    // hash, so nothing may be inserted into m_userSettings while it is in use.
    QVariantHash& settings = m_userSettings[m_userName].settings;
    if (settings.value(key) == value)
        return false;
    settings.insert(key, value);
    saveCurrentUserSettings();
    return true;
}

// Removing the key, rather than storing an empty value, makes later reads fall back to the
// caller's default. A user without a record is left without one.
void Settings::removeUserValue(const QString& key)
{
    const auto user = m_userSettings.find(m_userName);
    if (user == m_userSettings.end())
        return;
    user->settings.remove(key);
    saveCurrentUserSettings();
}

// Switches which record the per-user getters and setters work on. No change signals go out for
// values that differ between the two users, so dependents must read them again.
void Settings::setUserName(const QString& name)
{
    m_userName = name;
}

// Flags count from 1, so flag 2 is bit 1: switching it on in mask 0 gives 2, and switching it off
// in mask 3 gives 1.
qulonglong Settings::setNotificationFlag(qulonglong mask, int flag, bool on)
{
    // Flag 64 is the top bit. Anything outside 1 to 64 leaves the mask as it was, since shifting a
    // 64-bit value by a negative count or by 64 and more is undefined.
    if (flag < 1 || flag > 64)
        return mask;
    const qulonglong bit = 1ull << (flag - 1);
    return on ? mask | bit : mask & ~bit;
}

// ---- Global values

QString Settings::language() const
{
    return value(kLanguage, defaultLanguage()).toString();
}

void Settings::setLanguage(const QString& language)
{
    setValue(kLanguage, language);
}

QString Settings::loginUser() const
{
    return value(kLoginUser).toString();
}

void Settings::setLoginUser(const QString& user)
{
    setValue(kLoginUser, user);
}

// The key itself goes, so loginUser() gives an empty string afterwards. m_userName is untouched,
// and a signed-in user's values stay reachable.
void Settings::removeLoginUser()
{
    qCDebug(lcCore) << "Removing the remembered user name";
    m_globalSettings.remove(kLoginUser);
    saveGlobalSettings();
}

QString Settings::loginPass() const
{
    return value(kLoginPass).toString();
}

void Settings::setLoginPass(const QString& password)
{
    setValue(kLoginPass, password);
}

void Settings::removeLoginPass()
{
    qCDebug(lcCore) << "Removing the remembered password";
    m_globalSettings.remove(kLoginPass);
    saveGlobalSettings();
}

bool Settings::autoLogin() const
{
    return value(kAutoLogin, true).toBool();
}

void Settings::setAutoLogin(bool on)
{
    setValue(kAutoLogin, on);
}

bool Settings::autostart() const
{
    return value(kAutostart, true).toBool();
}

void Settings::setAutostart(bool on)
{
    setValue(kAutostart, on);
}

bool Settings::autoUpdate() const
{
    return value(kAutoUpdate, true).toBool();
}

void Settings::setAutoUpdate(bool on)
{
    setValue(kAutoUpdate, on);
}

bool Settings::showExitDialog() const
{
    return value(kShowExitDialog, false).toBool();
}

void Settings::setShowExitDialog(bool on)
{
    setValue(kShowExitDialog, on);
}

QNetworkProxy Settings::proxy() const
{
    int type = value(kProxyMode, int(QNetworkProxy::NoProxy)).toInt();
    // The number comes from storage and may hold anything. It is checked against the first and
    // last of Qt's proxy types before the cast, so the switch to no proxy happens here and not
    // inside QNetworkProxy.
    if (type < QNetworkProxy::DefaultProxy || type > QNetworkProxy::FtpCachingProxy) {
        qCWarning(lcCore) << "Unknown stored proxy type" << type << "- no proxy used";
        type = QNetworkProxy::NoProxy;
    }
    return QNetworkProxy(static_cast<QNetworkProxy::ProxyType>(type), value(kProxyHost).toString(),
                         quint16(value(kProxyPort, 0).toUInt()), value(kProxyUsername).toString(),
                         value(kProxyPassword).toString());
}

void Settings::setProxy(const QNetworkProxy& proxy)
{
    // Compares with the proxy rebuilt from the stored values, so saving an unchanged dialog
    // neither writes nor makes listeners reconnect.
    if (proxy == this->proxy())
        return;
    setValue(kProxyMode, int(proxy.type()));
    setValue(kProxyHost, proxy.hostName());
    setValue(kProxyPort, int(proxy.port()));
    setValue(kProxyUsername, proxy.user());
    setValue(kProxyPassword, proxy.password());
    // Sent after all five parts are set: a listener that calls proxy() at once must not get the
    // new host with the old port or password.
    emit proxyChanged();
}

// ---- Devices

talk::Device Settings::device(const QString& key, const talk::Device& defaultDevice) const
{
    // kNoDevice as the default tells "nothing stored" from a stored empty id or name, which an
    // empty default could not do.
    const QString id = userValue(deviceKey(key, "id"), kNoDevice).toString();
    const QString name = userValue(deviceKey(key, "name"), kNoDevice).toString();
    const int kind = userValue(deviceKey(key, "type"), 0).toInt();
    // Id and name must both be there for the stored device to count; a missing type alone reads as
    // 0.
    if (id == kNoDevice || name == kNoDevice)
        return defaultDevice;
    return talk::Device(id, name, kind);
}

void Settings::setDevice(const QString& key, const talk::Device& device)
{
    // A null device means no choice: with the three keys gone, device() gives its caller's default
    // again.
    if (device.isNull()) {
        removeUserValue(deviceKey(key, "id"));
        removeUserValue(deviceKey(key, "name"));
        removeUserValue(deviceKey(key, "type"));
        return;
    }
    setUserValue(deviceKey(key, "id"), device.id());
    setUserValue(deviceKey(key, "name"), device.name());
    setUserValue(deviceKey(key, "type"), device.kind());
}

talk::Device Settings::audioInputDevice(const talk::Device& defaultDevice) const
{
    return device(kAudioInputDevice, defaultDevice);
}

void Settings::setAudioInputDevice(const talk::Device& device)
{
    setDevice(kAudioInputDevice, device);
}

talk::Device Settings::audioOutputDevice(const talk::Device& defaultDevice) const
{
    return device(kAudioOutputDevice, defaultDevice);
}

void Settings::setAudioOutputDevice(const talk::Device& device)
{
    setDevice(kAudioOutputDevice, device);
}

talk::Device Settings::videoCaptureDevice(const talk::Device& defaultDevice) const
{
    return device(kVideoCaptureDevice, defaultDevice);
}

void Settings::setVideoCaptureDevice(const talk::Device& device)
{
    setDevice(kVideoCaptureDevice, device);
}

// Devices of every kind share one list in the user's record; this picks those of the given kind
// and keeps their order.
QList<talk::Device> Settings::recentDeviceList(nuvv::MEDIA_DEVICE_TYPE type) const
{
    QList<talk::Device> devices;
    if (m_userName.isEmpty()) {
        qCDebug(lcCore) << "(Not connected) Returning default device list";
        return devices;
    }
    const QList<talk::Device> stored = m_userSettings.value(m_userName).deviceList;
    for (const talk::Device& device : stored) {
        if (device.kind() == type)
            devices.append(device);
    }
    return devices;
}

// Replaces the stored devices of one kind and keeps the others. With A of kind 1 and B of kind 2
// stored, saving C of kind 1 leaves C, B.
void Settings::saveRecentDeviceList(const QList<talk::Device>& devices)
{
    // The kind to replace is read from the first device, so an empty list names none and changes
    // nothing; it cannot be used to clear a kind.
    if (devices.isEmpty())
        return;
    if (m_userName.isEmpty()) {
        qCWarning(lcCore) << "Username is EMPTY (Not connected)!!";
        return;
    }
    QList<talk::Device>& stored = m_userSettings[m_userName].deviceList;
    // The merged list is built apart from the stored one, which is still being read in the loop
    // and is overwritten only after it.
    QList<talk::Device> merged = devices;
    const int kind = devices.first().kind();
    for (const talk::Device& device : qAsConst(stored)) {
        if (device.kind() != kind)
            merged.append(device);
    }
    stored = merged;
    saveCurrentUserSettings();
}

// ---- Audio and video

int Settings::audioInputVolume(int defaultVolume) const
{
    return userValue(kAudioInputVolume, defaultVolume).toInt();
}

void Settings::setAudioInputVolume(int volume)
{
    setUserValue(kAudioInputVolume, volume);
}

int Settings::audioOutputVolume(int defaultVolume) const
{
    return userValue(kAudioOutputVolume, defaultVolume).toInt();
}

void Settings::setAudioOutputVolume(int volume)
{
    setUserValue(kAudioOutputVolume, volume);
}

bool Settings::autoAdjustMic() const
{
    return userValue(kAutoAdjustMic, true).toBool();
}

void Settings::setAutoAdjustMic(bool on)
{
    setUserValue(kAutoAdjustMic, on);
}

bool Settings::autoAdjustSpeaker() const
{
    return userValue(kAutoAdjustSpeaker, true).toBool();
}

void Settings::setAutoAdjustSpeaker(bool on)
{
    setUserValue(kAutoAdjustSpeaker, on);
}

bool Settings::useOSAudio() const
{
    // The operating system's own audio path was only ever the choice on one old system.
    return userValue(kUseOSAudio, false).toBool();
}

void Settings::setUseOSAudio(bool on)
{
    setUserValue(kUseOSAudio, on);
}

bool Settings::enabledHDQuality(bool defaultValue) const
{
    return userValue(kHdEnabled, defaultValue).toBool();
}

void Settings::setEnabledHDQuality(bool on)
{
    setUserValue(kHdEnabled, on);
    // Goes out on each call, whether or not the value changed or could be stored, so a listener
    // must cope with repeats.
    emit enabledHDQualityChanged(on);
}

// ---- General

bool Settings::fileAutoDownload() const
{
    return userValue(kFileAutoDownload, false).toBool();
}

void Settings::setFileAutoDownload(bool on)
{
    setUserValue(kFileAutoDownload, on);
}

bool Settings::voiceMessagesAutoDownload() const
{
    return userValue(kVoiceMessagesAutoDownload, true).toBool();
}

void Settings::setVoiceMessagesAutoDownload(bool on)
{
    setUserValue(kVoiceMessagesAutoDownload, on);
}

bool Settings::awayAuto() const
{
    return userValue(kAwayAuto, true).toBool();
}

void Settings::setAwayAuto(bool on)
{
    // The first test is against the value in effect, default included: switching on what is on by
    // default writes nothing. The second stops the signal when no user is set.
    if (on != awayAuto() && changeUserValue(kAwayAuto, on))
        emit awayAutoChanged();
}

uint Settings::awayAutoMinutes() const
{
    return userValue(kAwayAutoMinutes, kDefaultAwayAutoMinutes).toUInt();
}

void Settings::setAwayAutoMinutes(uint minutes)
{
    // The switch and the minutes share one signal, so a listener has to read both values again.
    if (minutes != awayAutoMinutes() && changeUserValue(kAwayAutoMinutes, minutes))
        emit awayAutoChanged();
}

int Settings::colorScheme() const
{
    return userValue(kColorScheme, 0).toInt();
}

void Settings::setColorScheme(int scheme)
{
    if (scheme != colorScheme() && changeUserValue(kColorScheme, scheme))
        emit colorSchemeChanged(scheme);
}

QFont Settings::defaultChatFont() const
{
    const QString text = userValue(kChatFont, QString()).toString();
    QFont font;
    // Text that Qt cannot parse as a font is treated like no text at all, and the application's
    // font is used.
    if (!text.isEmpty() && font.fromString(text))
        return font;
    return QGuiApplication::font();
}

void Settings::setDefaultChatFont(const QFont& font)
{
    // Compared as fonts, with the application's font standing in when none is stored. Choosing
    // exactly that font therefore stores nothing, and the chat goes on following the application's
    // font.
    if (font != defaultChatFont() && changeUserValue(kChatFont, font.toString()))
        emit defaultChatFontChanged(font);
}

qlonglong Settings::earningsNotificationInterval() const
{
    return userValue(kEarningsInterval, 0).toLongLong();
}

void Settings::setEarningsNotificationInterval(qlonglong interval)
{
    if (interval != earningsNotificationInterval() && changeUserValue(kEarningsInterval, interval))
        emit earningsNotificationIntervalChanged(interval);
}

qlonglong Settings::networkNotificationInterval() const
{
    return userValue(kNetworkInterval, 0).toLongLong();
}

void Settings::setNetworkNotificationInterval(qlonglong interval)
{
    if (interval != networkNotificationInterval() && changeUserValue(kNetworkInterval, interval))
        emit networkNotificationIntervalChanged(interval);
}

bool Settings::minimizeToTaskbarOnClose() const
{
    return userValue(kMinimizeToTaskbar, true).toBool();
}

void Settings::setMinimizeToTaskbarOnClose(bool on)
{
    if (on != minimizeToTaskbarOnClose() && changeUserValue(kMinimizeToTaskbar, on))
        emit minimizeToTaskbarOnCloseChanged(on);
}

bool Settings::muteAllSounds() const
{
    return userValue(kMuteAllSounds, false).toBool();
}

void Settings::setMuteAllSounds(bool on)
{
    setUserValue(kMuteAllSounds, on);
}

// The default takes the same way through text as a stored mask: it becomes "18446744073709551613"
// and is parsed back to the same bits. Text that is no number reads as 0, with every kind off.
qulonglong Settings::notifications() const
{
    // Kept as decimal text: the stored form has no exact 64-bit numbers.
    return userValue(kNotifications, kDefaultNotifications).toString().toULongLong();
}

void Settings::setNotifications(qulonglong mask)
{
    // The text base must stay 10, as notifications() parses with the default base. Saved as a
    // plain number instead, a mask with high bits set could come back rounded.
    if (mask != notifications() && changeUserValue(kNotifications, QString::number(mask, 10)))
        emit notificationsChanged(mask);
}

bool Settings::initialOnboarding() const
{
    return userValue(kInitialOnboarding, false).toBool();
}

void Settings::setInitialOnboarding(bool shown)
{
    setUserValue(kInitialOnboarding, shown);
}

// ---- Alerts

QList<AlertSound> Settings::alerts() const
{
    // The defaults supply the full list and everything about each sound except its on/off state,
    // which is the one thing taken over from storage.
    QList<AlertSound> alerts = AlertSound::defaultAlerts();
    if (m_userName.isEmpty()) {
        qCDebug(lcCore).noquote() << "Returning default user value (not connected) defaultAlerts";
        return alerts;
    }
    // Whatever was stored, the list stays complete and indexed by type.
    const QList<AlertSound> stored = m_userSettings.value(m_userName).alertSettings;
    for (const AlertSound& alert : stored) {
        // The type is used as an index, so one outside the known range, perhaps from a damaged
        // record, has to be skipped. If a type is stored twice, the later entry wins.
        if (alert.type() >= 0 && alert.type() < AlertSound::TypeCount)
            alerts[alert.type()].setEnabled(alert.isEnabled());
    }
    return alerts;
}

AlertSound Settings::alert(AlertSound::Type type) const
{
    const QList<AlertSound> all = alerts();
    // A type outside the list gets a newly built sound of that type instead of an out-of-range
    // access.
    return type >= 0 && type < all.size() ? all.at(type) : AlertSound(type);
}

void Settings::setAlerts(const QList<AlertSound>& alerts)
{
    if (m_userName.isEmpty()) {
        qCWarning(lcCore) << "Username is EMPTY (Not connected)!";
        return;
    }
    QList<AlertSound>& stored = m_userSettings[m_userName].alertSettings;
    // Type and on/off state are all that alerts() reads back, so a difference elsewhere is no
    // reason to save.
    const auto sameChoice = [](const AlertSound& a, const AlertSound& b) {
        return a.type() == b.type() && a.isEnabled() == b.isEnabled();
    };
    // The four-iterator form also compares lengths. It looks at the raw stored list and not at
    // alerts(), so a first save is written even when all choices equal the defaults.
    if (std::equal(stored.cbegin(), stored.cend(), alerts.cbegin(), alerts.cend(), sameChoice))
        return;
    stored = alerts;
    saveCurrentUserSettings();
}

// ---- Recents and seen birthdays

QStringList Settings::emoticonsRecents() const
{
    return userValue(kEmoticonsRecents).toStringList();
}

void Settings::setEmoticonsRecents(const QStringList& recents)
{
    setUserValue(kEmoticonsRecents, recents);
}

QStringList Settings::stickersRecents() const
{
    return userValue(kStickersRecents).toStringList();
}

void Settings::setStickersRecents(const QStringList& recents)
{
    setUserValue(kStickersRecents, recents);
}

QList<QJsonObject> Settings::giphiesRecents() const
{
    QList<QJsonObject> recents;
    const QVariantList stored = userValue(kGiphiesRecents).toList();
    // The objects are kept as variant maps in a variant list and turned back here. An entry that
    // is not a map becomes an empty object, so positions are preserved.
    for (const QVariant& gif : stored)
        recents.append(QJsonObject::fromVariantMap(gif.toMap()));
    return recents;
}

void Settings::setGiphiesRecents(const QList<QJsonObject>& recents)
{
    QVariantList list;
    for (const QJsonObject& gif : recents)
        list.append(gif.toVariantMap());
    setUserValue(kGiphiesRecents, list);
}

QJsonObject Settings::birthdaysSeenInActivity() const
{
    // Kept as JSON text. With nothing stored, or text that does not parse, the document is null
    // and the result an empty object.
    return QJsonDocument::fromJson(userValue(kBirthdaysSeen).toByteArray()).object();
}

void Settings::setBirthdaysSeenInActivity(const QJsonObject& seen)
{
    setUserValue(kBirthdaysSeen, QJsonDocument(seen).toJson(QJsonDocument::Indented));
}

// ---- Window geometry

void Settings::saveGeometry(const QString& name, const WindowGeometry& geometry)
{
    // The member names here must match those in restoreGeometry(). Each value that changed saves
    // the user's record, so a move and resize at once leads to several saves.
    setUserValue(geometryKey(name, "pos.x"), geometry.x);
    setUserValue(geometryKey(name, "pos.y"), geometry.y);
    setUserValue(geometryKey(name, "width"), geometry.width);
    setUserValue(geometryKey(name, "height"), geometry.height);
    setUserValue(geometryKey(name, "windowstate"), geometry.windowState);
    setUserValue(geometryKey(name, "docked"), geometry.docked);
}

// Each member falls back on its own default, so a geometry stored without, say, "docked" still
// restores its position and size.
WindowGeometry Settings::restoreGeometry(const QString& name, const WindowGeometry& defaults) const
{
    WindowGeometry geometry;
    geometry.x = userValue(geometryKey(name, "pos.x"), defaults.x).toInt();
    geometry.y = userValue(geometryKey(name, "pos.y"), defaults.y).toInt();
    geometry.width = userValue(geometryKey(name, "width"), defaults.width).toDouble();
    geometry.height = userValue(geometryKey(name, "height"), defaults.height).toDouble();
    geometry.windowState = userValue(geometryKey(name, "windowstate"), defaults.windowState).toInt();
    geometry.docked = userValue(geometryKey(name, "docked"), defaults.docked).toBool();
    return geometry;
}

// ---- Persistence

void Settings::saveGlobalSettings()
{
    updateGlobalSettings(m_globalSettings);
}

// Hands over every user's record. It is needed after a wholesale change or a recreated store; for
// a single user's change saveCurrentUserSettings() is enough.
void Settings::saveUserSettings()
{
    updateUserSettings(m_userSettings);
}

void Settings::saveCurrentUserSettings()
{
    // Only this row changed: other users' rows, even ones that could not be read, stay as stored.
    updateUserSettings({{m_userName, m_userSettings.value(m_userName)}});
}

// Runs for the first load and again after the store was recreated, and tells the two apart by what
// memory already holds.
void Settings::requestedValuesReceivedSlot(const QVariantHash& globalSettings,
                                           const QHash<QString, UserSettings>& userSettings)
{
    // Values arriving mean the store works again, so a later corruption may start a new recovery.
    // A failure already reported stays final.
    if (m_recovery != Recovery::Failed)
        m_recovery = Recovery::None;

    // On a first start both sides are empty, and the normal load below runs. An empty answer while
    // memory holds values must not reach loadValues(), which would replace them with nothing.
    if (globalSettings.isEmpty() && !m_globalSettings.isEmpty()) {
        // The store was recreated empty while the values were here: put them back.
        qCDebug(lcCore) << "Writing the settings back into the recreated store";
        saveGlobalSettings();
        saveUserSettings();
        // Memory did not change, so no settingsLoaded is sent for this case.
        return;
    }
    loadValues(globalSettings, userSettings);
    emit settingsLoaded();
}

// The order matters: the maps are replaced first, because the device id and the user name below
// are read from the new global values.
void Settings::loadValues(const QVariantHash& globalSettings, const QHash<QString, UserSettings>& userSettings)
{
    // A clean start keeps the remembered login, the language and the unique id, and drops
    // everything else, including all per-user records.
    if (m_cleanSettings) {
        m_globalSettings.clear();
        m_userSettings.clear();
        for (const QString& key : {kLoginUser, kLoginPass, kLanguage, kUniqueId})
            m_globalSettings.insert(key, globalSettings.value(key));
        saveGlobalSettings();
        saveUserSettings();
        // Cleared so that a later load in the same run takes the stored values as they are instead
        // of wiping them again.
        m_cleanSettings = false;
    } else {
        m_globalSettings = globalSettings;
        m_userSettings = userSettings;
    }

    QByteArray storedKey = value(kUniqueId).toByteArray();
    // The stored key is passed by pointer and may be changed by the call, which is why it is
    // written back below. The device id is the SHA-1 of the returned key as 40 hex digits.
    const QByteArray key = UniqueKeyStorage().uniqueKey(&storedKey);
    m_deviceId = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    setValue(kUniqueId, storedKey);

    // With automatic login the remembered user becomes current here, before settingsLoaded is
    // sent, so listeners already read that user's values. Otherwise m_userName stays as it was.
    if (autoLogin())
        m_userName = loginUser();
}

// Recovery goes from None to Requested to Reopening and ends back at None when values arrive, or
// at Failed. An error other than corruption is just logged while no recovery runs.
void Settings::errorSlot(const EventStorage::Error& error)
{
    qCDebug(lcCore) << "Settings storage error:" << error.message() << error.code();

    switch (m_recovery) {
    case Recovery::None:
        if (error.isDatabaseCorrupted()) {
            // Set before the recreation is asked for, as the storageClosed handler moves on to
            // Reopening from this state alone.
            m_recovery = Recovery::Requested;
            recreateStorage();
        }
        break;
    case Recovery::Requested:
        // An operation posted before the recreation failed on the damaged file.
        break;
    // The old file is closed, so this error comes from the replacement. Giving up here keeps a
    // disk that cannot be written from causing one recreation after another.
    case Recovery::Reopening:
        failStorage(error);
        break;
    // Already reported; further errors are logged above and not announced again.
    case Recovery::Failed:
        break;
    }
}

// The state changes before the signal goes out, so an error raised while a listener handles it is
// not reported a second time. The values in memory remain usable.
void Settings::failStorage(const EventStorage::Error& error)
{
    m_recovery = Recovery::Failed;
    qCCritical(lcCore) << "The settings store cannot be used:" << error.message() << error.code();
    emit storageFailed(error);
}
