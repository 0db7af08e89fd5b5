/*
 * Checks the object that builds the client's services: which of them exist before and after the
 * settings load, the order they are made and destroyed in, the locale they are made under, and the
 * static accessors that reach them. The usual path is to store settings if needed, build a
 * Factory, call initSettings() and wait for initialized; NuvvTest::initializedFactory() supplies a
 * ready one where the start itself is not under test. The tests share process-wide state: the
 * default locale, the settings database and the simulated engine's availability. cleanup() resets
 * these three, so a test may change them freely but must do so before the Factory that depends on
 * them starts.
 */
#include "testmain.h"
#include "signedin.h"

#include "accountscontroller.h"
#include "audio/audioplayer.h"
#include "birthdaycontroller.h"
#include "clientservices.h"
#include "dogoodcontroller.h"
#include "emoticoncontroller.h"
#include "giphystickersmanager.h"
#include "logrotator.h"
#include "models/callsmodel.h"
#include "models/combinedearningsmodel.h"
#include "models/countryinfolistmodel.h"
#include "models/myzubbmodel.h"
#include "myzubbcontroller.h"
#include "settings/settings.h"
#include "statuscontroller.h"
#include "stickerscontroller.h"
#include "walletcontroller.h"
#include "talk/mediaengine.h"
#include "util/apppath.h"
#include "util/osname.h"
#include "util/programcipherkey.h"

#include "nuvv/sim.h"

#include <QChildEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

// The address used both for the account added to the simulator in the log test and for the
// signed-in factory.
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString password = QStringLiteral("secret");

// The objects the locator makes once the settings have loaded, in the order it makes them.
const QStringList creationOrder = {
    QStringLiteral("Settings"),
    QStringLiteral("talk::Talk"),
    QStringLiteral("AudioPlayer"),
    QStringLiteral("AccountsController"),
    QStringLiteral("SessionManager"),
    QStringLiteral("StatusController"),
    QStringLiteral("CountryInfoListModel"),
    QStringLiteral("WalletController"),
    QStringLiteral("DoGoodController"),
    QStringLiteral("CombinedEarningsModel"),
    QStringLiteral("CallsModel"),
    QStringLiteral("GiphyStickersManager"),
    QStringLiteral("StickersController"),
    QStringLiteral("EmoticonController"),
    QStringLiteral("MyZubbController"),
    QStringLiteral("MyZubbModel"),
    QStringLiteral("BirthdayController"),
    QStringLiteral("FormerFriendProfiles"),
};

// Lists the objects in the order of creationOrder, 17 of its 18 names: FormerFriendProfiles is
// absent, so tests that must account for it look at the factory's children instead. Entries are
// null until the object has been made.
QList<QObject*> created(const Factory& factory)
{
    return {factory.settings(),
            factory.talk(),
            factory.audioPlayer(),
            factory.accountsController(),
            factory.sessionManager(),
            factory.statusController(),
            factory.countryInfoListModel(),
            factory.walletController(),
            factory.doGoodController(),
            factory.combinedEarningsModel(),
            factory.callsModel(),
            factory.giphyStickersManager(),
            factory.stickersController(),
            factory.emoticonController(),
            factory.myZubbController(),
            factory.myZubbModel(),
            factory.birthdayController()};
}

// Records the default locale each time the locator gains a child.
class ChildLocales : public QObject
{
public:
    // The recorder has no parent on purpose: as a child of the watched object it would add an
    // entry of its own to the count.
    explicit ChildLocales(QObject* watched) { watched->installEventFilter(this); }
    QList<QLocale> locales;

protected:
    // Qt sends ChildAdded synchronously while the child is being given its parent, so QLocale()
    // here is the default in force at that very moment. The child may still be inside its QObject
    // constructor, so it must not be used as its final type.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            locales << QLocale();
        // False lets the event go on to the watched object, which behaves as if nobody were
        // listening.
        return false;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() once before
// them and cleanup() after each test or data row. A slot whose name ends in _data supplies the
// rows for the slot it is named after.
class TestFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The user agent test expects exactly this version in its string.
        QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0.test"));
        m_defaultLocale = QLocale();
    }

    // Runs after a failed test too, since a failing QCOMPARE or QVERIFY merely returns from the
    // test function. By then the test's local Factory has been destroyed, so the database file is
    // removed after its user has gone, and the next test starts without a stored language or
    // login.
    void cleanup()
    {
        nuvv::sim::setEngineAvailable(true);
        QLocale::setDefault(m_defaultLocale);
        QFile::remove(Util::settingsDatabasePath());
    }

    void onlySettingsBeforeInitialized()
    {
        Factory factory;
        QCOMPARE(Factory::instance(), &factory);
        for (QObject* object : created(factory))
            QVERIFY(!object);
        // The spy has to exist before initSettings() starts the loading, or a signal could pass
        // unseen.
        QSignalSpy initialized(&factory, &Factory::initialized);
        factory.initSettings(false);
        QVERIFY(factory.settings());
        const QList<QObject*> early = created(factory);
        // Of the 17 listed objects 16 must still be null; the one that is set is the settings
        // object checked above.
        QCOMPARE(early.count(nullptr), early.size() - 1);
        QVERIFY(!factory.mediaEngine());
        QVERIFY(!factory.backendServerEnvironment());

        // wait() runs the event loop and counts signals that arrive during the call, so this also
        // shows that initialized comes after initSettings() has returned.
        QVERIFY(initialized.wait(10000));
        for (QObject* object : created(factory))
            QVERIFY(object);
        QVERIFY(factory.mediaEngine());
        QVERIFY(factory.backendServerEnvironment());
        // The AudioPlayer made by the factory wraps the engine's own player, not a separate one.
        QCOMPARE(factory.audioPlayer()->player(), factory.mediaEngine()->audioPlayer());
    }

    // Repeats both triggers, initSettings() and settingsLoaded, during and after the start, and
    // expects the same objects and a single initialized signal.
    void initializedOnceAndSettingsOnce()
    {
        Factory factory;
        QSignalSpy initialized(&factory, &Factory::initialized);
        factory.initSettings(false);
        Settings* settings = factory.settings();
        // This second call comes while loading is still under way and with the other argument; the
        // settings object must stay the same.
        factory.initSettings(true);
        QCOMPARE(factory.settings(), settings);
        QVERIFY(initialized.wait(10000));
        const QList<QObject*> objects = created(factory);

        emit settings->settingsLoaded();
        factory.initSettings(false);
        // Gives queued reactions to the repeated triggers a chance to run; without it the
        // comparisons below could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(initialized.size(), 1);
        QCOMPARE(created(factory), objects);
        // Counts the direct children, 18 in all, which also catches a duplicate of an object that
        // created() doesn't list.
        QCOMPARE(factory.children().size(), creationOrder.size());
    }

    void localeFollowsTheLanguageBeforeAnyObject()
    {
        QVERIFY(NuvvTest::storeSettings([](Settings& settings) { settings.setLanguage(QStringLiteral("de")); }));
        // Sets the starting locale again after the settings were stored, so that the first
        // recorded locale has a known value to be compared with.
        QLocale::setDefault(m_defaultLocale);
        Factory factory;
        // Must be watching before initSettings(), because the settings object is made inside that
        // call.
        ChildLocales childLocales(&factory);
        QSignalSpy initialized(&factory, &Factory::initialized);
        factory.initSettings(false);
        QVERIFY(initialized.wait(10000));

        const QLocale german(QStringLiteral("de"));
        QCOMPARE(factory.locale(), german);
        QCOMPARE(QLocale(), german);
        QCOMPARE(childLocales.locales.size(), creationOrder.size());
        // The settings object is made before the stored language can be read, so it still sees the
        // starting locale. The 17 children after it must see German, since they may take texts or
        // formats from the default locale as they are built.
        QCOMPARE(childLocales.locales.first(), m_defaultLocale);
        for (const QLocale& locale : childLocales.locales.mid(1))
            QCOMPARE(locale, german);
    }

    void userAgentHasAnEmptyThirdField()
    {
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        const QString deviceId = factory->settings()->deviceId();
        QCOMPARE(deviceId.size(), 40);
        // The empty field between the system name and the device id must keep its place, hence the
        // two semicolons in a row. The two-argument arg() fills both places in one pass, so a
        // percent sign in the system name can't be taken for a placeholder.
        QCOMPARE(factory->sessionManager()->userAgent(),
                 QStringLiteral("TALK;15.0.0.test;%1;;%2").arg(Util::osName(), deviceId));
    }

    void autoLoginGivesTheSessionTheStoredCredentials_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<QString>("sessionUser");
        QTest::newRow("on") << true << QStringLiteral("alice");
        // With automatic login off, the session's user name stays empty even though the
        // credentials are stored.
        QTest::newRow("off") << false << QString();
    }

    void autoLoginGivesTheSessionTheStoredCredentials()
    {
        QFETCH(bool, autoLogin);
        // The credentials are written before the factory is made, so they reach the session
        // through loading, as at a normal start.
        QVERIFY(NuvvTest::storeSettings([autoLogin](Settings& settings) {
            settings.setLoginUser(QStringLiteral("alice"));
            settings.setLoginPass(QStringLiteral("wonderland"));
            settings.setAutoLogin(autoLogin);
        }));
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QTEST(factory->sessionManager()->username(), "sessionUser");
    }

    void childrenAreMadeAndDieInCreationOrder()
    {
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QStringList made;
        // Shared, so that the handlers below hold the list themselves and it lives as long as
        // their connections do.
        auto died = std::make_shared<QStringList>();
        for (QObject* child : factory->children()) {
            // The name is read now because by the time destroyed is emitted the derived parts are
            // gone and metaObject() would report plain QObject.
            const QString name = QString::fromLatin1(child->metaObject()->className());
            made << name;
            connect(child, &QObject::destroyed, this, [died, name] { *died << name; });
        }
        QCOMPARE(made, creationOrder);
        factory.reset();
        QCOMPARE(*died, creationOrder);
        // Destroying the factory must also clear the instance pointer, or later callers would
        // reach a dead object.
        QVERIFY(!Factory::instance());
    }

    // The engine writes its API logs beside the client's logs, sealed with the program key,
    // and starts them anew when the client's logs rotate.
    void engineApiLogsFollowTheLogRotator()
    {
        nuvv::sim::addAccount(me, password);
        // Declared before the factory and therefore destroyed after it, so the rotator is there
        // for as long as the factory lives.
        LogRotator rotator;
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QVERIFY(rotator.isInstalled());
        factory->talk()->login(me, password);
        QTRY_VERIFY(factory->talk()->isLoggedIn());

        const QString xmpp = rotator.logFilePath(LogRotator::Xmpp);
        const QString talkLog = rotator.logFilePath(LogRotator::Talk);
        QCOMPARE(QFileInfo(xmpp).fileName(), LogRotator::logFileName(3));
        QVERIFY(!nuvv::sim::readApiLog(xmpp, programCipherKey()).isEmpty());
        QVERIFY(!nuvv::sim::readApiLog(talkLog, programCipherKey()).isEmpty());

        // Reinstalling the rotator must not cut the engine off from its log: the logout that
        // follows still has to appear in the same file.
        rotator.reinstall();
        factory->talk()->logout();
        QTRY_VERIFY(!factory->talk()->isLoggedIn());
        QVERIFY(!nuvv::sim::readApiLog(talkLog, programCipherKey()).filter(QStringLiteral("logout")).isEmpty());

        // The signal is emitted by hand, so the test doesn't depend on when the client's own logs
        // rotate. The logout entry serves as the marker: it must move to the rotated file and be
        // gone from the new one.
        emit factory->talk()->rotateAPILogFiles();
        // Replaces the last extension: "logs/talk.log" would become "logs/talk.rot". Dots earlier
        // in the path are kept.
        const QString rotated = talkLog.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".rot");
        // The engine turns its logs over on its own thread.
        QTRY_VERIFY(!nuvv::sim::readApiLog(rotated, programCipherKey()).filter(QStringLiteral("logout")).isEmpty());
        QTRY_VERIFY(nuvv::sim::readApiLog(talkLog, programCipherKey()).filter(QStringLiteral("logout")).isEmpty());
        QVERIFY(rotator.isInstalled());
    }

    // The engine is switched off before the factory is made. Startup must still finish, with an
    // AudioPlayer that has no player inside; cleanup() switches the engine on again.
    void withoutEngineStillInitializes()
    {
        nuvv::sim::setEngineAvailable(false);
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        QVERIFY(factory->talk());
        QVERIFY(!factory->mediaEngine());
        QVERIFY(factory->audioPlayer());
        QVERIFY(!factory->audioPlayer()->player());
        QVERIFY(factory->sessionManager());
        QVERIFY(factory->birthdayController());
    }

    void clientServicesAnswerWhileTheFactoryLives()
    {
        const QString anna = QStringLiteral("anna@zubb.test");
        {
            std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
            QVERIFY(factory);
            factory->setLocale(QLocale(QStringLiteral("fr")));
            QCOMPARE(ClientServices::talk(), factory->talk());
            QCOMPARE(ClientServices::mediaEngine(), factory->mediaEngine());
            QCOMPARE(ClientServices::settings(), factory->settings());
            QCOMPARE(ClientServices::sessionManager(), factory->sessionManager());
            QCOMPARE(ClientServices::accounts(), factory->accountsController());
            QCOMPARE(ClientServices::audioPlayer(), factory->audioPlayer());
            QCOMPARE(ClientServices::locale(), QLocale(QStringLiteral("fr")));
            QCOMPARE(ClientServices::displayName(anna, QString()), factory->conversationDisplayName(anna));
            // Factory is also a PhoneBookLookup, and the cast yields the address of that base
            // part, which can differ from the factory's own address.
            QCOMPARE(ClientServices::phoneBook(), static_cast<PhoneBookLookup*>(factory.get()));
            QCOMPARE(ClientServices::emoticons(), factory->emoticonController());
            QCOMPARE(ClientServices::contactStatusText(anna), factory->contactStatusText(anna));
            QCOMPARE(factory->talk()->presenceStore(), factory->statusController());

            auto* player = new AudioPlayer(nullptr);
            factory->setAudioPlayer(player);
            // The accessor must return the replacement, not the player it gave a few lines
            // earlier.
            QCOMPARE(ClientServices::audioPlayer(), player);
        }
        QVERIFY(!ClientServices::talk());
        QVERIFY(!ClientServices::mediaEngine());
        QVERIFY(!ClientServices::settings());
        QVERIFY(!ClientServices::sessionManager());
        QVERIFY(!ClientServices::accounts());
        QVERIFY(!ClientServices::audioPlayer());
        // Without a factory the accessors fall back: pointers are null, the locale is the
        // application default instead of French, the display name is the text passed in, and the
        // status text is empty.
        QCOMPARE(ClientServices::locale(), QLocale());
        QCOMPARE(ClientServices::displayName(anna, QStringLiteral("unnamed")), QStringLiteral("unnamed"));
        QVERIFY(!ClientServices::phoneBook());
        QVERIFY(!ClientServices::emoticons());
        QCOMPARE(ClientServices::contactStatusText(anna), QString());
    }

    void signedInFactoryIsConnected()
    {
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        QCOMPARE(factory->sessionManager()->sessionState(), SessionManager::Connected);
        QCOMPARE(factory->talk()->ownJid(), me);
        // Being signed in also means that at least one history database file has been created on
        // disk.
        QVERIFY(!QDir(Util::appPath(Util::History)).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty());
    }

private:
    // The default locale from before the first test, which cleanup() restores.
    QLocale m_defaultLocale;
};

NUVV_TEST_MAIN(TestFactory)
#include "tst_factory.moc"
