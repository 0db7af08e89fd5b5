/*
 * Runs Qt Test cases against Settings on top of a SQLite file in a temporary folder. A typical
 * case seeds encrypted rows with createDatabase(), loads them through a Fixture, changes values
 * through the setters, then flushes and reads the file back over a separate raw connection or
 * through a second Fixture. The store works asynchronously, so file contents are compared only
 * after flush() or while polling. A trigger logs the key of each inserted row, which lets a case
 * tell a saved change from a call that wrote nothing. Table-driven cases carry their setters and
 * getters as std::function values, so one body serves many settings.
 */
#include "testenvironment.h"

#include "logcapture.h"
#include "settings/settings.h"
#include "settings/settingsentries.h"
#include "support/core/localcachefixture.h"
#include "support/core/settingsrows.h"
#include "util/uniquekeystorage.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using EventStorage::Error;
using SettingsAction = std::function<void(Settings&)>;
using SettingsRead = std::function<QVariant(const Settings&)>;
// QTest columns and QFETCH go through the Qt meta-type system, so both function types must be
// declared before a data table can hold them.
Q_DECLARE_METATYPE(SettingsAction)
Q_DECLARE_METATYPE(SettingsRead)

namespace {

// Shared by the raw connection and by Settings::initStorage(); both have to open the same file or
// a case would inspect a database the store never touched.
const char* const kDatabase = "settings.db";

using SettingsRows::decrypted;
using SettingsRows::encrypted;

// The global row is an encrypted JSON array of entries, without an enclosing object.
// storedGlobal() undoes the same steps in reverse.
QByteArray globalRow(const QVariantHash& values)
{
    return encrypted(QJsonDocument(SettingsEntries::toJson(values)).toJson());
}

// Takes the record as it is, so a case can leave out "settings" or put in odd alert entries that a
// UserSettings object might not produce.
QByteArray userRow(const QJsonObject& record)
{
    return encrypted(QJsonDocument(record).toJson());
}

// A user's values use the same entry format as the global row but sit under "settings", beside
// other members such as "alertSettings".
QJsonObject userRecord(const QVariantHash& values)
{
    return QJsonObject{{"settings", SettingsEntries::toJson(values)}};
}

using LocalCache::RawDatabase;

// A settings database with these rows, which logs every row the store writes.
void createDatabase(const QString& folder, const QHash<QString, QByteArray>& rows = {})
{
    // Must name the same file as Fixture::path(). The function returns void because QVERIFY leaves
    // it with a plain return.
    RawDatabase raw(folder + "/" + kDatabase);
    // The table has to exist before Settings opens the file, since the logging trigger can only be
    // attached to an existing table.
    QVERIFY(raw.exec("CREATE TABLE settingsV2 (key TEXT PRIMARY KEY, value BLOB)"));
    QVERIFY(raw.exec("CREATE TABLE writeLog (key TEXT)"));
    // Fires once per inserted row and keeps only the key, so a row written twice shows up twice in
    // the log. That makes the number of writes countable.
    QVERIFY(raw.exec("CREATE TRIGGER logWrites AFTER INSERT ON settingsV2 "
                     "BEGIN INSERT INTO writeLog VALUES (NEW.key); END"));
    for (auto it = rows.begin(); it != rows.end(); ++it)
        QVERIFY(raw.exec("INSERT INTO settingsV2 (key, value) VALUES (?, ?)", {it.key(), it.value()}));
    // The seed rows fired the trigger as well. Emptying the log here leaves only what the store
    // itself writes later.
    QVERIFY(raw.exec("DELETE FROM writeLog"));
}

// The settings of one folder, loaded as at start-up.
class Fixture
{
public:
    // Opens nothing yet, so a case can attach its own spies before it calls load() or
    // initStorage().
    explicit Fixture(const QString& folder, bool cleanSettings = false)
        : folder(folder)
        , settings(cleanSettings)
    {
    }

    // Gives false if settingsLoaded does not arrive within five seconds. A case should stop then,
    // because its values were never read.
    bool load()
    {
        settings.initStorage(kDatabase, folder);
        // QSignalSpy::wait() counts only signals that arrive while it waits, so this relies on the
        // load being reported from the event loop and not from inside initStorage().
        return loaded.wait(5000);
    }

    // Waits until everything posted so far has reached the file; the store is closed then.
    bool flush()
    {
        // Created before closeStorage() is called, so the signal cannot slip past between the
        // request and the wait.
        QSignalSpy closed(&settings, &SqliteSettingsQueuedThread::storageClosed);
        settings.closeStorage();
        return closed.wait(5000);
    }

    // The rows written since the database was made, sorted (after flush()).
    QStringList writes() { return RawDatabase(path()).column("SELECT key FROM writeLog"); }
    // Waits until the store has written the row `key` `count` times: changes posted after
    // that are not folded into the earlier ones.
    bool written(const QString& key, int count)
    {
        // Polls with a running event loop and a fresh connection each time. The test is "at least
        // count", so an extra write does not turn into a timeout.
        return QTest::qWaitFor([&] { return writes().count(key) >= count; }, 5000);
    }

    // Reads the table itself, so seeded rows appear here even if the store never wrote them;
    // writes() would not show those.
    QStringList rowKeys() { return RawDatabase(path()).column("SELECT key FROM settingsV2"); }
    // Returns the bytes still encrypted, which lets a case check that a row was left untouched.
    // The key is pasted into the SQL text, so it has to be a plain name without quotes.
    QByteArray row(const QString& key)
    {
        return RawDatabase(path()).value(QStringLiteral("SELECT value FROM settingsV2 WHERE key = '%1'").arg(key))
            .toByteArray();
    }

    // The stored global table and user records (after flush()).
    QVariantHash storedGlobal()
    {
        // Numbers come back as JSON doubles, which is why cases compare them through toInt() or
        // with values such as 1.0.
        return SettingsEntries::fromJson(QJsonDocument::fromJson(decrypted(row("global"))).array());
    }
    UserSettings storedUser(const QString& name) { return UserSettings::fromJson(decrypted(row(name))); }

    QString path() const { return folder + "/" + kDatabase; }

    QString folder;
    Settings settings;
    // Declared after settings because its initializer connects to that object. It exists before
    // any load starts, so cases can also use its size to prove that the load was reported exactly
    // once, or not at all.
    QSignalSpy loaded{&settings, &Settings::settingsLoaded};
};

// A fresh database where alice is signed in.
std::unique_ptr<Fixture> signedIn(const QTemporaryDir& root)
{
    // The folder must not hold a database yet, since the CREATE TABLE statements would fail on an
    // existing one.
    createDatabase(root.path());
    auto fixture = std::make_unique<Fixture>(root.path());
    // A null result means the load timed out; callers check the pointer before using it.
    if (!fixture->load())
        return nullptr;
    // The new database remembers no user, so the load signs nobody in and the name is set by hand.
    // This does not make alice the remembered user: a case that wants her back after a reload also
    // calls setLoginUser().
    fixture->settings.setUserName("alice");
    return fixture;
}

// Turns each alert into "type:enabled", for example "3:0" for type 3 switched off. Comparing text
// lists checks order and state together and shows readable values on a failure.
QStringList alertChoices(const QList<AlertSound>& alerts)
{
    QStringList choices;
    for (const AlertSound& alert : alerts)
        choices << QStringLiteral("%1:%2").arg(alert.type()).arg(alert.isEnabled());
    return choices;
}

// A null device is reduced to its kind, as in "null 1"; any other becomes id, name, dname and
// kind, as in "spk-1|Speakers|Speakers|1". The three texts go in with one arg() call and the kind
// then fills the marker that is left.
QString describe(const talk::Device& device)
{
    if (device.isNull())
        return QStringLiteral("null %1").arg(device.kind());
    return QStringLiteral("%1|%2|%3|%4").arg(device.id(), device.name(), device.dname()).arg(device.kind());
}

// Keeps the list order, so comparing the result also checks the order of the devices.
QStringList describe(const QList<talk::Device>& devices)
{
    QStringList texts;
    for (const talk::Device& device : devices)
        texts << describe(device);
    return texts;
}

// Fixed order: x, y, width, height, windowState, docked. The expected lists in the cases depend on
// it.
QVariantList geometryMembers(const WindowGeometry& geometry)
{
    return {geometry.x, geometry.y, geometry.width, geometry.height, geometry.windowState, geometry.docked};
}

// This is 2^64 - 3, so every bit is set except bit 1. In the numbering that setNotificationFlag()
// uses, where kind n is bit n - 1, that leaves kind 2 off.
const qulonglong kDefaultMask = 18446744073709551613ull;

} // namespace

// Each private slot is a test case, and a slot ending in _data supplies the table for the slot of
// the same name. Each case that stores anything makes its own temporary folder, so the cases do
// not depend on each other's files.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a getter with the value it must give when nothing is stored. Values that are
    // awkward to compare in a QVariant are turned into text, a size or a bool inside the reader.
    void defaultsOnAFreshStore_data()
    {
        QTest::addColumn<SettingsRead>("read");
        QTest::addColumn<QVariant>("expected");
        // Taking the reader as SettingsRead converts each lambda to the column's type. Streaming a
        // bare lambda into the row would not match that column.
        const auto row = [](const char* name, SettingsRead read, const QVariant& expected) {
            QTest::newRow(name) << read << expected;
        };
        // The test runs with LANG=pt_BR.UTF-8.
        row("language", [](const Settings& s) { return s.language(); }, "pt");
        row("loginUser", [](const Settings& s) { return s.loginUser(); }, "");
        row("loginPass", [](const Settings& s) { return s.loginPass(); }, "");
        row("autoLogin", [](const Settings& s) { return s.autoLogin(); }, true);
        row("autostart", [](const Settings& s) { return s.autostart(); }, true);
        row("autoUpdate", [](const Settings& s) { return s.autoUpdate(); }, true);
        row("showExitDialog", [](const Settings& s) { return s.showExitDialog(); }, false);
        row("proxy", [](const Settings& s) { return s.proxy() == QNetworkProxy(QNetworkProxy::NoProxy); }, true);
        // The device getters take a fallback. Passing a null device of kind 0 and getting "null 0"
        // back shows that the argument is returned unchanged in kind.
        row("audioInputDevice",
            [](const Settings& s) { return describe(s.audioInputDevice(talk::Device(0))); }, "null 0");
        row("audioOutputDevice",
            [](const Settings& s) { return describe(s.audioOutputDevice(talk::Device(1))); }, "null 1");
        row("videoCaptureDevice",
            [](const Settings& s) { return describe(s.videoCaptureDevice(talk::Device(2))); }, "null 2");
        row("recentDeviceList",
            [](const Settings& s) { return s.recentDeviceList(nuvv::MEDIA_DEVICE_CAMERA).size(); }, 0);
        // The -1 is the caller's own fallback and is returned because no volume is stored.
        row("audioInputVolume", [](const Settings& s) { return s.audioInputVolume(-1); }, -1);
        row("audioOutputVolume", [](const Settings& s) { return s.audioOutputVolume(-1); }, -1);
        row("autoAdjustMic", [](const Settings& s) { return s.autoAdjustMic(); }, true);
        row("autoAdjustSpeaker", [](const Settings& s) { return s.autoAdjustSpeaker(); }, true);
        row("useOSAudio", [](const Settings& s) { return s.useOSAudio(); }, false);
        // Two rows with opposite fallbacks show that the getter returns its argument and has no
        // fixed default of its own.
        row("enabledHDQuality true", [](const Settings& s) { return s.enabledHDQuality(true); }, true);
        row("enabledHDQuality false", [](const Settings& s) { return s.enabledHDQuality(false); }, false);
        row("fileAutoDownload", [](const Settings& s) { return s.fileAutoDownload(); }, false);
        row("voiceMessagesAutoDownload", [](const Settings& s) { return s.voiceMessagesAutoDownload(); }, true);
        row("awayAuto", [](const Settings& s) { return s.awayAuto(); }, true);
        row("awayAutoMinutes", [](const Settings& s) { return s.awayAutoMinutes(); }, 5u);
        row("colorScheme", [](const Settings& s) { return s.colorScheme(); }, 0);
        row("defaultChatFont", [](const Settings& s) { return s.defaultChatFont() == QApplication::font(); }, true);
        row("earningsNotificationInterval",
            [](const Settings& s) { return s.earningsNotificationInterval(); }, qlonglong(0));
        row("networkNotificationInterval",
            [](const Settings& s) { return s.networkNotificationInterval(); }, qlonglong(0));
        row("minimizeToTaskbarOnClose", [](const Settings& s) { return s.minimizeToTaskbarOnClose(); }, true);
        row("muteAllSounds", [](const Settings& s) { return s.muteAllSounds(); }, false);
        row("notifications", [](const Settings& s) { return s.notifications(); }, kDefaultMask);
        row("initialOnboarding", [](const Settings& s) { return s.initialOnboarding(); }, false);
        // Compared with the built-in table, whose own contents alertSoundTable() checks.
        row("alerts", [](const Settings& s) { return alertChoices(s.alerts()); },
            alertChoices(AlertSound::defaultAlerts()));
        row("emoticonsRecents", [](const Settings& s) { return s.emoticonsRecents(); }, QStringList());
        row("stickersRecents", [](const Settings& s) { return s.stickersRecents(); }, QStringList());
        row("giphiesRecents", [](const Settings& s) { return s.giphiesRecents().size(); }, 0);
        row("birthdaysSeenInActivity",
            [](const Settings& s) { return s.birthdaysSeenInActivity().isEmpty(); }, true);
        // With no saved keys for this window, the geometry passed in must come back member for
        // member.
        row("restoreGeometry",
            [](const Settings& s) {
                return geometryMembers(s.restoreGeometry("rosterWindowV2", {10, 20, 0.5, 0.75, 0, false}));
            },
            QVariantList{10, 20, 0.5, 0.75, 0, false});
    }

    void defaultsOnAFreshStore()
    {
        QFETCH(SettingsRead, read);
        QFETCH(QVariant, expected);
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        // The first read has a user who has no row yet; the second read, below, uses the same
        // store with no user at all.
        QCOMPARE(read(fixture->settings), expected);
        // Without a user name the per-user values give the same defaults.
        fixture->settings.setUserName(QString());
        QCOMPARE(read(fixture->settings), expected);
    }

    // The function under test is static and works on the mask alone, so this table needs no
    // database.
    void setNotificationFlag_data()
    {
        QTest::addColumn<qulonglong>("mask");
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("on");
        QTest::addColumn<qulonglong>("expected");
        // Kind n sits at bit n - 1. Kind 3 is 1 << 2 = 4, so setting it on 0 gives 4, and clearing
        // it from 7 gives 3.
        QTest::newRow("set kind 3") << 0ull << 3 << true << 4ull;
        QTest::newRow("flag 0 keeps the mask") << 7ull << 0 << false << 7ull;
        QTest::newRow("clear kind 3") << 7ull << 3 << false << 3ull;
        // The highest kind that fits into 64 bits: 64 - 1 = 63, the top bit.
        QTest::newRow("kind 64 is bit 63") << 0ull << 64 << true << 0x8000000000000000ull;
        QTest::newRow("clear kind 64") << ~0ull << 64 << false << 0x7FFFFFFFFFFFFFFFull;
        // Kind 65 would need a shift by 64, which C++ leaves undefined for a 64-bit value, and a
        // negative kind a negative shift. Such kinds must return the mask as it came in, here 5.
        QTest::newRow("kind 65 does not exist") << 5ull << 65 << true << 5ull;
        QTest::newRow("negative flag") << 5ull << -1 << true << 5ull;
    }

    void setNotificationFlag()
    {
        QFETCH(qulonglong, mask);
        QFETCH(int, flag);
        QFETCH(bool, on);
        QTEST(Settings::setNotificationFlag(mask, flag, on), "expected");
    }

    // Starts from an empty folder without createDatabase(), so the store has to make its own file
    // and table.
    void firstStartStoresTheKeyAndDerivesTheDeviceId()
    {
        QTemporaryDir root;
        QString deviceId;
        {
            // The inner scope destroys the first Settings before a second one opens the same file.
            Fixture fixture(root.path());
            QVERIFY(fixture.load());
            QCOMPARE(fixture.loaded.size(), 1);
            // "login.auto" is on by default but no user was remembered.
            QVERIFY(fixture.settings.userName().isEmpty());
            deviceId = fixture.settings.deviceId();
            // A SHA-1 digest has 20 bytes, which gives 40 lowercase hex digits.
            QVERIFY(QRegularExpression("^[0-9a-f]{40}$").match(deviceId).hasMatch());

            QByteArray storedKey = fixture.settings.value("global.data.uniqueId").toByteArray();
            QVERIFY(!storedKey.isEmpty());
            // The setting holds the stored form of the key. The device id is the hash of what
            // UniqueKeyStorage returns for that form, so the stored bytes must not be hashed
            // directly.
            const QByteArray key = UniqueKeyStorage().uniqueKey(&storedKey);
            QCOMPARE(deviceId, QString(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()));
            QVERIFY(fixture.flush());
            // Memory and file must hold the same stored form; otherwise the next start would
            // derive a different device id.
            QCOMPARE(fixture.storedGlobal().value("global.data.uniqueId").toByteArray(), storedKey);
        }
        // A second start must find the key in the file. Making a new one would change the device
        // id.
        Fixture again(root.path());
        QVERIFY(again.load());
        QCOMPARE(again.settings.deviceId(), deviceId);
    }

    // The system locale would give "pt", so "de" can only come from the stored row.
    void storedLanguageWins()
    {
        QTemporaryDir root;
        createDatabase(root.path(), {{"global", globalRow({{"i18n.language", "de"}})}});
        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        QCOMPARE(fixture.settings.language(), QString("de"));
    }

    // A setter with a change signal compares with what its getter reads, default included.
    void signalledSettersSaveAndSignalOnlyARealChange_data()
    {
        QTest::addColumn<SettingsAction>("setDefault");
        QTest::addColumn<SettingsAction>("setOther");
        // Kept as the text that SIGNAL() makes, so that one test body can spy on signals with
        // different argument lists.
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<SettingsRead>("read");
        QTest::addColumn<QVariant>("other");
        QTest::newRow("awayAuto") << SettingsAction([](Settings& s) { s.setAwayAuto(true); })
                                  << SettingsAction([](Settings& s) { s.setAwayAuto(false); })
                                  << QByteArray(SIGNAL(awayAutoChanged()))
                                  << SettingsRead([](const Settings& s) { return s.awayAuto(); }) << QVariant(false);
        // Shares its change signal with awayAuto. The spy sees one signal per real change
        // whichever of the two settings moved.
        QTest::newRow("awayAutoMinutes")
            << SettingsAction([](Settings& s) { s.setAwayAutoMinutes(5); })
            << SettingsAction([](Settings& s) { s.setAwayAutoMinutes(12); }) << QByteArray(SIGNAL(awayAutoChanged()))
            << SettingsRead([](const Settings& s) { return s.awayAutoMinutes(); }) << QVariant(12u);
        QTest::newRow("colorScheme") << SettingsAction([](Settings& s) { s.setColorScheme(0); })
                                     << SettingsAction([](Settings& s) { s.setColorScheme(1); })
                                     << QByteArray(SIGNAL(colorSchemeChanged(int)))
                                     << SettingsRead([](const Settings& s) { return s.colorScheme(); }) << QVariant(1);
        QTest::newRow("earningsNotificationInterval")
            << SettingsAction([](Settings& s) { s.setEarningsNotificationInterval(0); })
            << SettingsAction([](Settings& s) { s.setEarningsNotificationInterval(30); })
            << QByteArray(SIGNAL(earningsNotificationIntervalChanged(qlonglong)))
            << SettingsRead([](const Settings& s) { return s.earningsNotificationInterval(); })
            << QVariant(qlonglong(30));
        QTest::newRow("networkNotificationInterval")
            << SettingsAction([](Settings& s) { s.setNetworkNotificationInterval(0); })
            << SettingsAction([](Settings& s) { s.setNetworkNotificationInterval(60); })
            << QByteArray(SIGNAL(networkNotificationIntervalChanged(qlonglong)))
            << SettingsRead([](const Settings& s) { return s.networkNotificationInterval(); })
            << QVariant(qlonglong(60));
        QTest::newRow("minimizeToTaskbarOnClose")
            << SettingsAction([](Settings& s) { s.setMinimizeToTaskbarOnClose(true); })
            << SettingsAction([](Settings& s) { s.setMinimizeToTaskbarOnClose(false); })
            << QByteArray(SIGNAL(minimizeToTaskbarOnCloseChanged(bool)))
            << SettingsRead([](const Settings& s) { return s.minimizeToTaskbarOnClose(); }) << QVariant(false);
        // 4 is the mask with only kind 3 on, which is far from the default mask, so the second
        // action is a real change.
        QTest::newRow("notifications")
            << SettingsAction([](Settings& s) { s.setNotifications(kDefaultMask); })
            << SettingsAction([](Settings& s) { s.setNotifications(4); })
            << QByteArray(SIGNAL(notificationsChanged(qulonglong)))
            << SettingsRead([](const Settings& s) { return s.notifications(); }) << QVariant(4ull);
        // Fonts are compared through toString(), the same text form on both sides.
        QTest::newRow("defaultChatFont")
            << SettingsAction([](Settings& s) { s.setDefaultChatFont(QApplication::font()); })
            << SettingsAction([](Settings& s) { s.setDefaultChatFont(QFont("DejaVu Serif", 17)); })
            << QByteArray(SIGNAL(defaultChatFontChanged(QFont)))
            << SettingsRead([](const Settings& s) { return s.defaultChatFont().toString(); })
            << QVariant(QFont("DejaVu Serif", 17).toString());
    }

    void signalledSettersSaveAndSignalOnlyARealChange()
    {
        QFETCH(SettingsAction, setDefault);
        QFETCH(SettingsAction, setOther);
        QFETCH(QByteArray, signal);
        QFETCH(SettingsRead, read);
        QFETCH(QVariant, other);
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        QSignalSpy changed(&fixture->settings, signal.constData());

        // Nothing is stored yet, but the value equals what the getter already reads, so no signal
        // may be sent.
        setDefault(fixture->settings);
        QCOMPARE(changed.size(), 0);
        setOther(fixture->settings);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(read(fixture->settings), other);
        // Repeating the new value must leave the signal count at one.
        setOther(fixture->settings);
        QCOMPARE(changed.size(), 1);

        QVERIFY(fixture->flush());
        // The one real change, beside the key the load filled.
        QCOMPARE(fixture->writes(), (QStringList{"alice", "global"}));
    }

    // Setters without a change signal compare with the stored value and not with what the getter
    // reads. A missing entry therefore differs even from the default.
    void plainSettersSaveEveryDifferenceFromTheStoredValue()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        // Nothing is stored, so even the default is a change.
        fixture->settings.setAutoAdjustMic(true);
        // This repeat equals the value now stored, and the log must still show alice only once.
        fixture->settings.setAutoAdjustMic(true);
        QVERIFY(fixture->flush());
        QCOMPARE(fixture->writes(), (QStringList{"alice", "global"}));
        QCOMPARE(fixture->storedUser("alice").settings.value("settings.audio.autoAdjustMic"), QVariant(true));
    }

    // Unlike the other signalled setters, this one announces each call, even when the value stays
    // the same.
    void hdQualitySignalsEveryTime()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        QSignalSpy changed(&fixture->settings, &Settings::enabledHDQualityChanged);
        fixture->settings.setEnabledHDQuality(false);
        fixture->settings.setEnabledHDQuality(false);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
        // The fallback passed in is true, so a false result can only come from the stored value.
        QVERIFY(!fixture->settings.enabledHDQuality(true));
        QVERIFY(fixture->flush());
        QCOMPARE(fixture->writes(), (QStringList{"alice", "global"}));
    }

    void valuesSurviveAReload()
    {
        QTemporaryDir root;
        // The two records have different members and nested values, so the list survives only if
        // the JSON is kept whole and in this order.
        const QList<QJsonObject> gifs = {QJsonObject{{"id", "g2"}, {"size", QJsonObject{{"w", 200}, {"h", 100}}}},
                                         QJsonObject{{"id", "g1"}, {"tags", QJsonArray{"a", "b"}}}};
        const QJsonObject birthdays{{"2024", QJsonArray{"bob@chat", "carol@chat"}}, {"last", "bob@chat"}};
        const QFont font("DejaVu Sans Mono", 13);
        const QNetworkProxy proxy(QNetworkProxy::HttpProxy, "proxy.example", 3128, "pat", "secret");
        // 2^63 + 1 needs 64 significant bits. A double has 53, so as a JSON number it would round
        // to 2^63 and lose the lowest bit.
        const qulonglong mask = 0x8000000000000001ull;
        {
            auto fixture = signedIn(root);
            QVERIFY(fixture);
            Settings& s = fixture->settings;
            // Remembers alice for the next start. Automatic login is on by default, so the second
            // load signs her in without setUserName().
            s.setLoginUser("alice");
            // Stored as an int through the generic setter, to show below what the JSON round trip
            // does to its type.
            s.setUserValue("settings.general.awayAutoMins", 5);
            s.setNotifications(mask);
            s.setEmoticonsRecents({":)", ":D", ";)"});
            s.setStickersRecents({"s9", "s1"});
            s.setGiphiesRecents(gifs);
            s.setBirthdaysSeenInActivity(birthdays);
            s.setDefaultChatFont(font);
            s.setProxy(proxy);
            s.setAudioOutputDevice(talk::Device("spk-1", "Speakers", 1));
            s.setAudioInputVolume(42);
            s.saveGeometry("rosterWindowV2", {15, -4, 0.6, 0.8, 0, false});
            QVERIFY(fixture->flush());
            // Too long for a JSON number: kept as decimal text.
            QCOMPARE(fixture->storedUser("alice").settings.value("settings.notifications"),
                     QVariant("9223372036854775809"));
        }

        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        const Settings& s = fixture.settings;
        QCOMPARE(s.userName(), QString("alice"));
        // JSON has a single number type, so the int 5 comes back as the double 5.0. The typed
        // getter has to accept that and still return 5u.
        QCOMPARE(s.userValue("settings.general.awayAutoMins").userType(), int(QMetaType::Double));
        QCOMPARE(s.awayAutoMinutes(), 5u);
        QCOMPARE(s.notifications(), mask);
        QCOMPARE(s.emoticonsRecents(), (QStringList{":)", ":D", ";)"}));
        QCOMPARE(s.stickersRecents(), (QStringList{"s9", "s1"}));
        QCOMPARE(s.giphiesRecents(), gifs);
        QCOMPARE(s.birthdaysSeenInActivity(), birthdays);
        QCOMPARE(s.defaultChatFont().toString(), font.toString());
        QCOMPARE(s.proxy(), proxy);
        QCOMPARE(describe(s.audioOutputDevice(talk::Device(1))), QString("spk-1|Speakers|Speakers|1"));
        QCOMPARE(s.audioInputVolume(-1), 42);
        // The fallback geometry is all zeros and false, so the nonzero members can only come from
        // the saved keys. The negative y also has to survive.
        QCOMPARE(geometryMembers(s.restoreGeometry("rosterWindowV2", {})), (QVariantList{15, -4, 0.6, 0.8, 0, false}));
    }

    void withoutUserNameReadsGiveDefaultsAndWritesAreDropped()
    {
        QTemporaryDir root;
        UserSettings alice;
        // Both values are the opposite of their defaults, true and false in that order. Each read
        // below therefore shows whether alice's record or the default was used.
        alice.settings = {{"settings.general.awayAuto", false}, {"settings.alerts.muteAllSounds", true}};
        alice.deviceList = {talk::Device("mic-1", "Mic", 0)};
        // With "login.auto" false the remembered name is loaded but not signed in, which gives a
        // start with an empty user name.
        createDatabase(root.path(), {{"global", globalRow({{"login.user", "alice"}, {"login.auto", false}})},
                                     {"alice", encrypted(alice.toJson())}});
        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        Settings& s = fixture.settings;
        QVERIFY(s.userName().isEmpty());
        QVERIFY(s.awayAuto());
        QVERIFY(!s.muteAllSounds());
        QVERIFY(s.recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE).isEmpty());

        // Has to exist before the setters run, since the messages checked below come from them.
        NuvvTest::LogCapture log;
        QSignalSpy changed(&s, &Settings::awayAutoChanged);
        s.setAwayAuto(false);
        s.setMuteAllSounds(false);
        s.setAlerts({AlertSound(AlertSound::Login)});
        s.saveRecentDeviceList({talk::Device("mic-2", "Other mic", 0)});
        s.setAudioInputDevice(talk::Device("mic-2", "Other mic", 0));
        s.saveGeometry("rosterWindowV2", {1, 2, 3, 4, 0, true});
        // Nothing changed, so nothing is announced.
        QCOMPARE(changed.size(), 0);
        // contains() compares whole messages, so the three texts, which differ partly by a single
        // exclamation mark, each need a check of their own.
        QVERIFY(log.messages().contains("debug: (Not connected) not saving."));
        QVERIFY(log.messages().contains("warning: Username is EMPTY (Not connected)!"));
        QVERIFY(log.messages().contains("warning: Username is EMPTY (Not connected)!!"));
        // Global values do not need a user.
        s.setAutoUpdate(false);

        // The last user's values come back once a user is set again.
        s.setUserName("alice");
        // Alice's record was loaded from the file at the start. Seeing its values here shows that
        // the dropped writes did not alter it.
        QVERIFY(!s.awayAuto());
        QVERIFY(s.muteAllSounds());
        QCOMPARE(describe(s.recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE)), QStringList{"mic-1|Mic|Mic|0"});
        QVERIFY(fixture.flush());
        // No user row; the global one, written at the load and perhaps once more (folded).
        QVERIFY(!fixture.writes().contains("alice"));
        // The one change made without a user that had to be kept.
        QCOMPARE(fixture.storedGlobal().value("settings.general.autoupdate"), QVariant(false));
    }

    // Three starts on one folder: an ordinary one fills it, a clean one resets the global values,
    // and another ordinary one shows that the user rows are still usable.
    void cleanStartKeepsOnlyLoginLanguageAndKey()
    {
        QTemporaryDir root;
        QString deviceId;
        QByteArray aliceBefore;
        QByteArray bobBefore;
        {
            createDatabase(root.path());
            Fixture first(root.path());
            QVERIFY(first.load());
            deviceId = first.settings.deviceId();
            Settings& s = first.settings;
            // The global values set from here on differ from their defaults, so the clean start
            // shows clearly which ones it kept and which it reset.
            s.setLoginUser("alice");
            s.setLoginPass("pw");
            s.setLanguage("fr");
            s.setAutoUpdate(false);
            s.setAutostart(false);
            s.setShowExitDialog(true);
            s.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "socks.example", 1080, "u", "p"));
            s.setUserName("alice");
            s.setAwayAuto(false);
            s.setUserName("bob");
            s.setColorScheme(1);
            QVERIFY(first.flush());
            // Taken after flush() and still encrypted, so the later comparison covers the exact
            // bytes of each row.
            aliceBefore = first.row("alice");
            bobBefore = first.row("bob");
        }

        {
            // The second argument asks Settings for a clean start on the same file.
            Fixture clean(root.path(), true);
            QVERIFY(clean.load());
            Settings& s = clean.settings;
            QCOMPARE(s.loginUser(), QString("alice"));
            QCOMPARE(s.loginPass(), QString("pw"));
            QCOMPARE(s.language(), QString("fr"));
            QCOMPARE(s.deviceId(), deviceId);
            // Stored as false by the first start; the default true must be back.
            QVERIFY(s.autoUpdate());
            QVERIFY(s.autostart());
            QVERIFY(!s.showExitDialog());
            QCOMPARE(s.proxy(), QNetworkProxy(QNetworkProxy::NoProxy));
            QCOMPARE(s.userName(), QString("alice"));
            // Alice's row still holds false. A clean start signs her in but reads the default, so
            // her stored values are not applied.
            QVERIFY(s.awayAuto());
            QVERIFY(clean.flush());
            // Just the four values checked above are left in the row: login name, password,
            // language and key. The reset is saved and not only held in memory.
            QCOMPARE(clean.storedGlobal().keys().size(), 4);
            QCOMPARE(clean.row("alice"), aliceBefore);
            QCOMPARE(clean.row("bob"), bobBefore);
        }

        // The next ordinary start finds the other rows again.
        Fixture next(root.path());
        QVERIFY(next.load());
        // Bob was not the remembered user, so he has to be named to reach his row.
        next.settings.setUserName("bob");
        QCOMPARE(next.settings.colorScheme(), 1);
    }

    void cleanStartWithoutPasswordReadsItAsEmpty()
    {
        QTemporaryDir root;
        // The row lacks a password, a language and a key, so the clean start has to cope with gaps
        // among the values it keeps.
        createDatabase(root.path(), {{"global", globalRow({{"login.user", "alice"}, {"login.auto", false}})}});
        Fixture clean(root.path(), true);
        QVERIFY(clean.load());
        QVERIFY(clean.settings.loginPass().isEmpty());
        // The stored false is not among the values a clean start keeps, so the default true
        // applies again.
        QVERIFY(clean.settings.autoLogin());
        QVERIFY(clean.flush());
        const QVariantHash stored = clean.storedGlobal();
        // All four entries are written even though just one of them was stored before. The
        // password entry is present but empty, and the key was filled in by the load.
        QCOMPARE(stored.keys().size(), 4);
        QVERIFY(stored.contains("login.pass"));
        QVERIFY(stored.value("login.pass").toString().isEmpty());
        QVERIFY(!stored.value("global.data.uniqueId").toByteArray().isEmpty());
    }

    // The store found its file damaged after the load: a new file gets the values in memory.
    void damagedStoreIsRecreatedAndWrittenBack()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        Settings& s = fixture->settings;
        s.setLoginUser("alice");
        s.setAwayAuto(false);
        const QString deviceId = s.deviceId();

        // Reports the values the store reads back. It is attached before the error is raised, so
        // the delivery that follows the recreation is not missed.
        QSignalSpy delivered(&s, &SqliteSettingsQueuedThread::requestedValuesReceived);
        // Calls the slot directly instead of damaging the file. 26 is SQLITE_NOTADB, the code
        // SQLite gives for a file that is not a database.
        s.errorSlot(Error("file is not a database", 26));
        QVERIFY(delivered.wait(5000));
        // The recreated file has no rows, so the delivery is empty. Taking it over as the current
        // state would wipe the values in memory.
        QVERIFY(delivered.first().at(0).toHash().isEmpty());
        QVERIFY(fixture->flush());

        // Recreating the store is not a second start, so settingsLoaded must not be sent again.
        QCOMPARE(fixture->loaded.size(), 1);
        // A new file: the write log of the old one went with it.
        QVERIFY(!RawDatabase(fixture->path()).exec("SELECT 1 FROM writeLog"));
        // Both the global row and the user's row must be written back from memory, or the part
        // left out would be lost at the next start.
        QCOMPARE(fixture->storedGlobal().value("login.user"), QVariant("alice"));
        QCOMPARE(fixture->storedUser("alice").settings.value("settings.general.awayAuto"), QVariant(false));

        Fixture reloaded(root.path());
        QVERIFY(reloaded.load());
        // The key was written back too, so the installation keeps its device id.
        QCOMPARE(reloaded.settings.deviceId(), deviceId);
        QVERIFY(!reloaded.settings.awayAuto());
    }

    void storeThatCannotBeRecreatedIsReported()
    {
        QTemporaryDir root;
        // A regular file where a folder is needed: "blocker/Settings" cannot be created below it,
        // so opening the database fails on the first try and on a retry.
        QFile blocker(root.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        NuvvTest::LogCapture log;
        Fixture fixture(root.filePath("blocker/Settings"));
        QSignalSpy failed(&fixture.settings, &Settings::storageFailed);
        // Calls initStorage() directly because no load will be reported here, and load() would
        // just wait until it timed out.
        fixture.settings.initStorage(kDatabase, fixture.folder);
        QVERIFY(failed.wait(5000));
        // 14 is SQLITE_CANTOPEN.
        QCOMPARE(failed.first().at(0).value<Error>().code(), 14);

        // Nothing more is tried: by the time the store reports this, nothing else came.
        QVERIFY(fixture.flush());
        // Closing still completes without an open database. Since storageClosed comes after
        // everything posted earlier, the counts are final at this point.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(fixture.loaded.size(), 0);
        QCOMPARE(log.messages().filter(QRegularExpression("^critical: The settings store cannot be used")).size(), 1);
    }

    // A refused write keeps the value in memory and later changes are still posted.
    void constraintErrorIsOnlyLogged()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        // Added over the raw connection while the store is in use. RAISE(ABORT) makes the insert
        // fail with a constraint error, and the WHEN clause limits this to alice, so the global
        // row can still be written.
        QVERIFY(RawDatabase(fixture->path())
                    .exec("CREATE TRIGGER refuse BEFORE INSERT ON settingsV2 WHEN NEW.key = 'alice' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy errors(&fixture->settings, &SqliteSettingsQueuedThread::error);
        QSignalSpy failed(&fixture->settings, &Settings::storageFailed);
        fixture->settings.setColorScheme(1);
        QVERIFY(errors.wait(5000));
        // 19 is SQLITE_CONSTRAINT. Unlike code 26 above, it concerns one statement and says
        // nothing against the file, so the store must not be recreated.
        QCOMPARE(errors.first().at(0).value<Error>().code(), 19);
        QCOMPARE(fixture->settings.colorScheme(), 1);

        QVERIFY(RawDatabase(fixture->path()).exec("DROP TRIGGER refuse"));
        // A user's row is written as one whole record. This later save therefore carries the
        // colour scheme as well, whose own write was refused.
        fixture->settings.setAwayAuto(false);
        QVERIFY(fixture->flush());
        QCOMPARE(failed.size(), 0);
        QCOMPARE(fixture->loaded.size(), 1);
        // The same file: nothing was recreated.
        QCOMPARE(fixture->writes(), (QStringList{"alice", "global"}));
        const UserSettings stored = fixture->storedUser("alice");
        // Read back through JSON, hence 1.0 where the setter was given the int 1.
        QCOMPARE(stored.settings.value("color.scheme"), QVariant(1.0));
        QCOMPARE(stored.settings.value("settings.general.awayAuto"), QVariant(false));
    }

    void alertsAreCompleteAndInTypeOrder()
    {
        QTemporaryDir root;
        // Out of order on purpose. 25 and -1 name no alert type and must be dropped, while types
        // without an entry must be filled in from the defaults.
        const QJsonArray stored{QJsonObject{{"type", 5}, {"playSound", false}},
                                QJsonObject{{"type", 25}, {"playSound", false}},
                                QJsonObject{{"type", 3}, {"playSound", false}},
                                QJsonObject{{"type", -1}, {"playSound", false}},
                                QJsonObject{{"type", 1}, {"playSound", true}}};
        // Automatic login is on by default, so the remembered name alone signs alice in at the
        // load.
        createDatabase(root.path(), {{"global", globalRow({{"login.user", "alice"}})},
                                     {"alice", userRow({{"alertSettings", stored}})}});
        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        const QList<AlertSound> alerts = fixture.settings.alerts();
        QCOMPARE(alerts.size(), AlertSound::TypeCount);
        QStringList expected;
        // The position in the list has to equal the type, because other code here indexes the list
        // by type. The stored entries hold no file name, so it must come from the type.
        for (int type = 0; type < AlertSound::TypeCount; ++type) {
            QCOMPARE(int(alerts.at(type).type()), type);
            QCOMPARE(alerts.at(type).fileName(), AlertSound(AlertSound::Type(type)).fileName());
            // Only 3 and 5 are off. Type 1 is stored as on, and types without an entry come out
            // on.
            expected << QStringLiteral("%1:%2").arg(type).arg(type != 3 && type != 5);
        }
        QCOMPARE(alertChoices(alerts), expected);
        QVERIFY(!fixture.settings.alert(AlertSound::CallRejected).isEnabled());
        QVERIFY(fixture.settings.alert(AlertSound::PictureTaken).isEnabled());
    }

    void setAlertsSavesOnlyAChange()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        Settings& s = fixture->settings;
        // Nothing stored: the defaults are a change.
        s.setAlerts(AlertSound::defaultAlerts());
        // Waits for the first write to finish, so the next change gets a log entry of its own and
        // is not folded into this one.
        QVERIFY(fixture->written("alice", 1));
        s.setAlerts(AlertSound::defaultAlerts());
        QList<AlertSound> changed = AlertSound::defaultAlerts();
        // FriendOnline is the one alert that is off by default, so switching it on is a real
        // change.
        changed[AlertSound::FriendOnline].setEnabled(true);
        s.setAlerts(changed);
        QVERIFY(fixture->written("alice", 2));
        // The second write has already reached the file, so if this repeat were saved it would
        // show as a third alice entry in the log.
        s.setAlerts(changed);
        QCOMPARE(alertChoices(s.alerts()), alertChoices(changed));
        QVERIFY(fixture->flush());
        QCOMPARE(fixture->writes(), (QStringList{"alice", "alice", "global"}));
        QCOMPARE(alertChoices(fixture->storedUser("alice").alertSettings), alertChoices(changed));
    }

    void deviceReadFromItsKeys_data()
    {
        QTest::addColumn<QVariantHash>("stored");
        QTest::addColumn<QString>("expected");
        // Common prefix of the three keys that describe one device; the rows leave out different
        // ones. The reader passes a null device of kind 1 as its fallback.
        const QString key = "settings.audio.outputDevice";
        QTest::newRow("all three keys") << QVariantHash{{key + ".id", "spk-1"}, {key + ".name", "Speakers"},
                                                        {key + ".type", 1.0}}
                                        << "spk-1|Speakers|Speakers|1";
        // A missing type reads as kind 0 and is not taken from the fallback, whose kind is 1.
        QTest::newRow("no type key") << QVariantHash{{key + ".id", "spk-1"}, {key + ".name", "Speakers"}}
                                     << "spk-1|Speakers|Speakers|0";
        // Id and name are both required. If either is missing the fallback is returned, even when
        // the type is there.
        QTest::newRow("id without name") << QVariantHash{{key + ".id", "spk-1"}, {key + ".type", 1}} << "null 1";
        QTest::newRow("name without id") << QVariantHash{{key + ".name", "Speakers"}} << "null 1";
        // Presence decides and not content: two empty texts still make a device that is not null,
        // printed as three empty parts and kind 0.
        QTest::newRow("empty texts") << QVariantHash{{key + ".id", ""}, {key + ".name", ""}} << "|||0";
        // Input and output devices have separate keys, so an input device must not show up as the
        // output one.
        QTest::newRow("other device's keys")
            << QVariantHash{{"settings.audio.inputDevice.id", "m"}, {"settings.audio.inputDevice.name", "M"}}
            << "null 1";
    }

    void deviceReadFromItsKeys()
    {
        QFETCH(QVariantHash, stored);
        QTemporaryDir root;
        createDatabase(root.path(), {{"global", globalRow({{"login.user", "alice"}})},
                                     {"alice", userRow(userRecord(stored))}});
        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        QTEST(describe(fixture.settings.audioOutputDevice(talk::Device(1))), "expected");
    }

    void storingADeviceWritesThreeKeysAndNullRemovesThem()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        Settings& s = fixture->settings;
        s.setVideoCaptureDevice(talk::Device("cam-1", "Camera", 2));
        QCOMPARE(s.userValue("settings.video.captureDevice.id"), QVariant("cam-1"));
        QCOMPARE(s.userValue("settings.video.captureDevice.name"), QVariant("Camera"));
        QCOMPARE(s.userValue("settings.video.captureDevice.type"), QVariant(2));
        // Storing it again changes nothing.
        s.setVideoCaptureDevice(talk::Device("cam-1", "Camera", 2));
        QCOMPARE(describe(s.videoCaptureDevice(talk::Device(2))), QString("cam-1|Camera|Camera|2"));

        // The three keys reach the row (in one write or more).
        const auto storedDevice = [&] {
            // Until the first write there is no row for alice to decrypt, so an empty list stands
            // for "not yet" and the polling goes on.
            if (!fixture->writes().contains("alice"))
                return QVariantList();
            const QVariantHash stored = fixture->storedUser("alice").settings;
            return QVariantList{stored.value("settings.video.captureDevice.id"),
                                stored.value("settings.video.captureDevice.name"),
                                stored.value("settings.video.captureDevice.type")};
        };
        // The three keys can arrive in separate writes, so a half-written device may be seen
        // first. Polling runs until the record is complete; the kind is 2.0 after the JSON round
        // trip.
        QTRY_COMPARE(storedDevice(), (QVariantList{"cam-1", "Camera", 2.0}));

        // A null device clears the setting. The keys must be removed and not emptied, because
        // empty texts would read back as a real device.
        s.setVideoCaptureDevice(talk::Device());
        for (const char* suffix : {".id", ".name", ".type"})
            QVERIFY(!s.userValue(QString("settings.video.captureDevice") + suffix).isValid());
        QCOMPARE(describe(s.videoCaptureDevice(talk::Device::none(2))), describe(talk::Device::none(2)));
        QVERIFY(fixture->flush());
        // Checked with contains(), so an entry left behind with an empty value would also be
        // noticed.
        const QVariantHash stored = fixture->storedUser("alice").settings;
        for (const char* suffix : {".id", ".name", ".type"})
            QVERIFY(!stored.contains(QString("settings.video.captureDevice") + suffix));
    }

    void recentDevicesOfTheSavedKindReplaceTheOldOnes()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        Settings& s = fixture->settings;
        // Saves two kinds at once. The next call holds only kind 0, so it replaces mic-a and
        // leaves cam-c alone.
        s.saveRecentDeviceList({talk::Device("mic-a", "A", 0), talk::Device("cam-c", "C", 2)});
        s.saveRecentDeviceList({talk::Device("mic-b", "B", 0), talk::Device("mic-d", "D", 0)});
        QCOMPARE(describe(s.recentDeviceList(nuvv::MEDIA_DEVICE_MICROPHONE)),
                 (QStringList{"mic-b|B|B|0", "mic-d|D|D|0"}));
        QCOMPARE(describe(s.recentDeviceList(nuvv::MEDIA_DEVICE_CAMERA)), QStringList{"cam-c|C|C|2"});
        QVERIFY(s.recentDeviceList(nuvv::MEDIA_DEVICE_SPEAKER).isEmpty());
        // An empty list names no kind, so there is nothing to replace and the stored devices stay.
        s.saveRecentDeviceList({});
        QVERIFY(fixture->flush());
        // The devices saved last come first, followed by the kept ones of other kinds.
        QCOMPARE(describe(fixture->storedUser("alice").deviceList),
                 (QStringList{"mic-b|B|B|0", "mic-d|D|D|0", "cam-c|C|C|2"}));
        QVERIFY(fixture->writes().contains("alice"));
    }

    void geometryKeysAndDefaults()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        Settings& s = fixture->settings;
        QCOMPARE(geometryMembers(WindowGeometry()), (QVariantList{0, 0, 0.0, 0.0, 0, false}));
        // Each member differs from that of a default-built WindowGeometry, so falling back to an
        // empty one would be noticed.
        const WindowGeometry defaults{3, 4, 0.5, 0.25, 2, true};
        QCOMPARE(geometryMembers(s.restoreGeometry("rosterWindowV2", defaults)), geometryMembers(defaults));

        s.saveGeometry("chat", {-7, 9, 0.4, 0.9, 1, true});
        // Its last key reached the row: the same geometry again must write nothing.
        QTRY_VERIFY(fixture->writes().contains("alice")
                    && fixture->storedUser("alice").settings.value("ui.geometry.chat.docked") == QVariant(true));
        // How many writes one change takes depends on how the posts are folded together, so the
        // count is recorded here and not assumed.
        const int writesOfTheChange = fixture->writes().count("alice");
        s.saveGeometry("chat", {-7, 9, 0.4, 0.9, 1, true});
        // Each member has its own key with the window's name in it, which is what keeps the
        // windows apart.
        QCOMPARE(s.userValue("ui.geometry.chat.pos.x"), QVariant(-7));
        QCOMPARE(s.userValue("ui.geometry.chat.pos.y"), QVariant(9));
        QCOMPARE(s.userValue("ui.geometry.chat.width"), QVariant(0.4));
        QCOMPARE(s.userValue("ui.geometry.chat.height"), QVariant(0.9));
        QCOMPARE(s.userValue("ui.geometry.chat.windowstate"), QVariant(1));
        QCOMPARE(s.userValue("ui.geometry.chat.docked"), QVariant(true));
        QCOMPARE(geometryMembers(s.restoreGeometry("chat", defaults)), (QVariantList{-7, 9, 0.4, 0.9, 1, true}));
        // Other windows keep their defaults.
        QCOMPARE(geometryMembers(s.restoreGeometry("rosterWindowV2", defaults)), geometryMembers(defaults));
        QVERIFY(fixture->flush());
        // The earlier writes were complete before the repeat, so an unchanged count proves that it
        // posted nothing.
        QCOMPARE(fixture->writes().count("alice"), writesOfTheChange);
    }

    void proxyIsSavedAndSignalledOnlyWhenItChanges()
    {
        QTemporaryDir root;
        auto fixture = signedIn(root);
        QVERIFY(fixture);
        Settings& s = fixture->settings;
        // Global: no user needed.
        s.setUserName(QString());
        QSignalSpy changed(&s, &Settings::proxyChanged);
        // Writing back what the getter reads, here the default of no proxy, is not a change and
        // must not signal.
        s.setProxy(s.proxy());
        QCOMPARE(changed.size(), 0);
        const QNetworkProxy proxy(QNetworkProxy::HttpProxy, "proxy.example", 8080);
        s.setProxy(proxy);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s.proxy(), proxy);
        // Its keys reached the row: the same proxy again must write nothing.
        QTRY_VERIFY(fixture->storedGlobal().contains("settings.connection.proxyPassword"));
        // Recorded only once the entry is in the file, so that writes still under way for the
        // first call are not blamed on the repeat.
        const int writesOfTheChange = fixture->writes().count("global");
        s.setProxy(proxy);
        QCOMPARE(changed.size(), 1);
        QVERIFY(fixture->flush());
        QCOMPARE(fixture->writes().count("global"), writesOfTheChange);
        // The user name was cleared before the proxy was set, and alice changed nothing earlier,
        // so no row may exist for her in the log.
        QVERIFY(!fixture->writes().contains("alice"));
        const QVariantHash stored = fixture->storedGlobal();
        // The proxy type is stored as its enum number.
        QCOMPARE(stored.value("settings.connection.proxyMode").toInt(), int(QNetworkProxy::HttpProxy));
        QCOMPARE(stored.value("settings.connection.proxyHost"), QVariant("proxy.example"));
        QCOMPARE(stored.value("settings.connection.proxyPort").toInt(), 8080);
    }

    void badStoredValuesReadSafely_data()
    {
        QTest::addColumn<QVariantHash>("global");
        QTest::addColumn<QVariantHash>("user");
        QTest::addColumn<SettingsRead>("read");
        QTest::addColumn<QVariant>("expected");
        // Puts one bad entry into the user's record and leaves the global values empty, so the
        // result depends on that entry alone.
        const auto userRowCase = [](const char* name, const char* key, const QVariant& stored, SettingsRead read,
                                    const QVariant& expected) {
            QTest::newRow(name) << QVariantHash() << QVariantHash{{key, stored}} << read << expected;
        };
        // The default of 5 minutes stands in only for a missing entry. Text that is present but
        // not a number converts to 0.
        userRowCase("text as minutes", "settings.general.awayAutoMins", "five",
                    [](const Settings& s) { return s.awayAutoMinutes(); }, 0u);
        userRowCase("text as colour scheme", "color.scheme", "dark", [](const Settings& s) { return s.colorScheme(); },
                    0);
        userRowCase("text as interval", "settings.notifications.earnings.interval", "often",
                    [](const Settings& s) { return s.earningsNotificationInterval(); }, qlonglong(0));
        // The same rule applies to a fallback argument: the entry exists, so the result is 0 and
        // not the -1 passed in.
        userRowCase("text as volume", "settings.audio.inputVolume", "loud",
                    [](const Settings& s) { return s.audioInputVolume(-1); }, 0);
        // An unreadable mask gives 0, with all kinds off, and not the default mask.
        userRowCase("text as mask", "settings.notifications", "all",
                    [](const Settings& s) { return s.notifications(); }, 0ull);
        // As a double this is 2^64, one more than the largest 64-bit value, so it cannot be a mask
        // and reads as 0.
        userRowCase("number as mask", "settings.notifications", 1.8446744073709552e19,
                    [](const Settings& s) { return s.notifications(); }, 0ull);
        // A font text that QFont does not accept gives the application font, as if nothing were
        // stored.
        userRowCase("rejected font", "text.font", "Sans,10,x,y",
                    [](const Settings& s) { return s.defaultChatFont() == QApplication::font(); }, true);
        // The text is valid JSON but an array, while the getter returns an object, so the result
        // is an empty object.
        userRowCase("array as birthdays", "birthdays.seenInActivity", "[1, 2]",
                    [](const Settings& s) { return s.birthdaysSeenInActivity().isEmpty(); }, true);
        userRowCase("text as gif recents", "giphies.recents", "gif",
                    [](const Settings& s) { return s.giphiesRecents().size(); }, 0);
        userRowCase("number as recents", "emoticons.recents", 3,
                    [](const Settings& s) { return s.emoticonsRecents(); }, QStringList());
        // Uses newRow() directly because the proxy belongs to the global values, which the helper
        // leaves empty. 99 is no QNetworkProxy type, so the result is no proxy even though a host
        // is stored.
        QTest::newRow("unknown proxy type")
            << QVariantHash{{"settings.connection.proxyMode", 99}, {"settings.connection.proxyHost", "h"}}
            << QVariantHash() << SettingsRead([](const Settings& s) { return int(s.proxy().type()); })
            << QVariant(int(QNetworkProxy::NoProxy));
    }

    void badStoredValuesReadSafely()
    {
        QFETCH(QVariantHash, global);
        QFETCH(QVariantHash, user);
        QFETCH(SettingsRead, read);
        QFETCH(QVariant, expected);
        // Added to each row's global values so that the load signs alice in; without a user the
        // bad entry in her record would not be read at all.
        global.insert("login.user", "alice");
        QTemporaryDir root;
        createDatabase(root.path(), {{"global", globalRow(global)}, {"alice", userRow(userRecord(user))}});
        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        QCOMPARE(read(fixture.settings), expected);
    }

    void unparsableUserRowReadsAsEmptyRecord()
    {
        QTemporaryDir root;
        // The encryption is intact and only the JSON inside breaks off, so the failure happens in
        // parsing and not in decrypting.
        createDatabase(root.path(), {{"global", globalRow({{"login.user", "alice"}})},
                                     {"alice", encrypted("{\"settings\": [{\"key\": ")}});
        NuvvTest::LogCapture log;
        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        // The bad row is reported once, and the load still succeeds.
        QCOMPARE(log.messages().filter(QRegularExpression("^warning: Unreadable user settings")).size(), 1);
        Settings& s = fixture.settings;
        QVERIFY(s.awayAuto());
        QCOMPARE(alertChoices(s.alerts()), alertChoices(AlertSound::defaultAlerts()));

        // The next change stores a whole new record.
        s.setAwayAuto(false);
        QVERIFY(fixture.flush());
        const UserSettings stored = fixture.storedUser("alice");
        // Compared as a whole: the new record holds the one changed entry and nothing from the
        // broken text.
        QCOMPARE(stored.settings, (QVariantHash{{"settings.general.awayAuto", false}}));
    }

    // "global" names the installation's row: that user's values stay in memory.
    void userNamedGlobalNeverTouchesTheGlobalRow()
    {
        QTemporaryDir root;
        createDatabase(root.path(), {{"global", globalRow({{"login.user", "global"}})}});
        QByteArray globalBefore;
        {
            // The first start lets the load add the key to the global row. After that a start has
            // nothing left to fill in, so the row's bytes can be compared across the second one.
            Fixture fixture(root.path());
            QVERIFY(fixture.load());
            Settings& s = fixture.settings;
            // The remembered name is accepted as a user name like any other; only the storing of
            // its values differs.
            QCOMPARE(s.userName(), QString("global"));
            QVERIFY(fixture.flush());
            globalBefore = fixture.row("global");
        }
        Fixture fixture(root.path());
        QVERIFY(fixture.load());
        Settings& s = fixture.settings;
        s.setAwayAuto(false);
        s.setAlerts({AlertSound(AlertSound::Login)});
        // The change takes effect for this session even though it is not written.
        QVERIFY(!s.awayAuto());
        QVERIFY(fixture.flush());
        // If the user's record were written under its own name, it would replace the
        // installation's row and lose the login, language and key.
        QCOMPARE(fixture.row("global"), globalBefore);
        QCOMPARE(fixture.rowKeys(), QStringList{"global"});
        QCOMPARE(fixture.storedGlobal().value("login.user"), QVariant("global"));
    }

    void alertSoundTable()
    {
        const QList<AlertSound> alerts = AlertSound::defaultAlerts();
        QCOMPARE(alerts.size(), 19);
        QCOMPARE(alerts.at(AlertSound::Login).name(), QString("Login"));
        QCOMPARE(alerts.at(AlertSound::Login).fileName(), QString("login_1.pcm"));
        QCOMPARE(alerts.at(AlertSound::IncomingSecondaryCall).fileName(), QString("secondary_call.pcm"));
        // No translator is installed in this program, so the translated name is the English source
        // text.
        QCOMPARE(alerts.at(AlertSound::CallOnHold).translatedName(), QString("Call on Hold"));
        QCOMPARE(alerts.at(AlertSound::PictureTaken).name(), QString("Picture Taken"));
        for (int type = 0; type < alerts.size(); ++type) {
            // Lists are indexed by AlertSound type throughout the cases, which holds only while
            // each entry sits at its own type's position.
            QCOMPARE(int(alerts.at(type).type()), type);
            QCOMPARE(alerts.at(type).isEnabled(), type != AlertSound::FriendOnline);
        }
    }
};

// Written by hand in place of QTEST_MAIN because the environment has to be prepared before the
// application object is built.
int main(int argc, char** argv)
{
    NuvvTest::TestEnvironment::prepare();
    // The language default follows the system locale, read once.
    qputenv("LANG", QByteArrayLiteral("pt_BR.UTF-8"));
    // A full QApplication and not a core one, since the cases use QFont and QApplication::font().
    QApplication app(argc, argv);
    TestSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
