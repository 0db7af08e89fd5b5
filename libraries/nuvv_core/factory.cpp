/*
 * Creates the client's long-lived objects, wires them together and publishes them through
 * ClientServices. Start-up has two stages: initSettings() opens the settings storage, and
 * settingsLoaded() then builds everything that depends on the settings and emits initialized().
 * Until then most accessors return null. The second task is the phone book: changes to accounts,
 * contacts or the address book start a background build from copies, whose result is swapped in
 * under a mutex that the lookups also take.
 */
#include "factory.h"

#include "accountscontroller.h"
#include "audio/audioplayer.h"
#include "backend/account.h"
#include "birthdaycontroller.h"
#include "clientservices.h"
#include "dogoodcontroller.h"
#include "emoticoncontroller.h"
#include "formerfriendprofiles.h"
#include "giphystickersmanager.h"
#include "logrotator.h"
#include "models/callsmodel.h"
#include "models/combinedearningsmodel.h"
#include "models/countryinfolistmodel.h"
#include "models/myzubbmodel.h"
#include "myzubbcontroller.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "statuscontroller.h"
#include "stickerscontroller.h"
#include "talk/contactinfo.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/logging.h"
#include "util/osname.h"
#include "util/programcipherkey.h"
#include "util/timing.h"
#include "walletcontroller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

namespace {

// A new notification on the service is counted this long after the engine tells.
constexpr int newNotificationsDelayMs = 60000;

// A QPointer becomes null by itself when its object is destroyed, so a stale address is never
// handed out.
QPointer<QObject>& globalInstance()
{
    static QPointer<QObject> instance;
    return instance;
}

// Looks the wrapper up at the time of the call, for callbacks that may run before it exists or
// after the locator has gone.
talk::Talk* locatorTalk()
{
    const Factory* factory = Factory::instance();
    return factory ? factory->talk() : nullptr;
}

// Adds one contact's numbers; entries without a JID stand for nobody and numbers
// without text for nothing, so neither is indexed.
void addPhones(PhoneBook& build, const QString& jid, const QList<talk::Field>& phones)
{
    for (const talk::Field& field : phones) {
        const QString number = field.value();
        if (number.isEmpty())
            continue;
        // For a number that several contacts share, a lookup returns the JID inserted last, so the
        // order of the calls in buildPhoneBook() decides who wins.
        build.phoneNumberIndex.insert(number, jid);
        build.numbers << number;
    }
}

// Stores a fresh PhoneInfo and replaces one already there, so it has to run before
// addContactPhones(); afterwards it would discard the contact's other numbers.
void addAccountPhones(PhoneBook& build, const QString& jid, const Backend::Account& account)
{
    if (jid.isEmpty())
        return;
    talk::PhoneInfo info(jid);
    info.setBackendPhones(account);
    build.phoneBook.insert(jid, info);
    addPhones(build, jid, info.backendPhones());
}

void addContactPhones(PhoneBook& build, const QHash<QString, talk::ContactInfo>& contacts)
{
    for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
        const QString& jid = it.key();
        if (jid.isEmpty())
            continue;
        // Continues from the entry the accounts left, if any, so that a person known from both
        // sources keeps the backend phones beside the jabber ones.
        talk::PhoneInfo info = build.phoneBook.value(jid, talk::PhoneInfo(jid));
        info.setJabberPhones(it.value());
        build.phoneBook.insert(jid, info);
        addPhones(build, jid, info.jabberPhones());
    }
}

} // namespace

// Installs only what can answer before the settings are loaded. The lambdas capture this, which is
// why the destructor has to remove them.
Factory::Factory(BackendServerEnvironment::BackendType backendType, QObject* parent)
    : PhoneBookLookup(parent)
    , m_backendType(backendType)
{
    globalInstance() = this;
    ClientServices::setPhoneBook(this);
    ClientServices::setDisplayNameQuery(
        [this](const talk::Conversation& conversation) { return conversationDisplayName(conversation); });
    ClientServices::setContactStatusQuery([this](const QString& jid) { return contactStatusText(jid); });
    ClientServices::setLocaleQuery([this] { return locale(); });
}

// Child objects are destroyed by the QObject base after this body has run. Clearing the services
// first means that a child asking for one while it goes gets null or a fallback instead of a
// half-destroyed object.
Factory::~Factory()
{
    globalInstance() = nullptr;
    ClientServices::setPhoneBook(nullptr);
    ClientServices::setDisplayNameQuery({});
    ClientServices::setContactStatusQuery({});
    ClientServices::setLocaleQuery({});
    ClientServices::setTalk(nullptr);
    ClientServices::setSettings(nullptr);
    ClientServices::setSessionManager(nullptr);
    ClientServices::setAccounts(nullptr);
    ClientServices::setAudioPlayer(nullptr);
    ClientServices::setEmoticons(nullptr);
}

// Null before construction and once destruction has begun, so callers have to test it.
Factory* Factory::instance()
{
    return qobject_cast<Factory*>(globalInstance().data());
}

// Later calls do nothing, and their cleanSettings argument is ignored.
void Factory::initSettings(bool cleanSettings)
{
    if (m_settings)
        return;
    Util::protectDataFolders();
    m_settings = new Settings(cleanSettings, this);
    ClientServices::setSettings(m_settings);
    // Connected before initStorage(), so the signal is caught however early the loading ends.
    connect(m_settings, &Settings::settingsLoaded, this, &Factory::settingsLoaded);
    const QFileInfo database(Util::settingsDatabasePath());
    m_settings->initStorage(database.fileName(), database.absolutePath());
}

// Runs once, when the settings are ready. The order matters: each object is created after those
// its constructor receives, and is published once it can be used.
void Factory::settingsLoaded()
{
    // With null for receiver and slot this drops every connection to the signal, not just this
    // one. A second run would create all the objects again.
    disconnect(m_settings, &Settings::settingsLoaded, nullptr, nullptr);
    // Comes before the other objects so that whatever they format with the default locale already
    // follows the chosen language.
    setLocale(QLocale(m_settings->language()));

    m_talk = new talk::Talk(this);
    m_talk->initialize(Util::appPath(Util::ApiLogs));
    ClientServices::setTalk(m_talk);
    talk::MediaEngine* engine = mediaEngine();
    // Without a media engine the player is still created, with a null engine player.
    m_audioPlayer = new AudioPlayer(engine ? engine->audioPlayer() : nullptr, this);
    ClientServices::setAudioPlayer(m_audioPlayer);
    // The stored alert list until the signed-in user's own is handed over at login.
    m_audioPlayer->setAlerts(m_settings->alerts());
    // Needs m_talk, because the callbacks reach the engine wrapper through this locator.
    installLogHooks();

    // The third field is left empty on purpose: the service splits the text at ";".
    const QString userAgent = QStringLiteral("TALK;%1;%2;%3;%4")
                                  .arg(QCoreApplication::applicationVersion(), Util::osName(), QString(),
                                       m_settings->deviceId());
    qCDebug(lcCore) << "User agent:" << userAgent;

    // The controller and the session manager need each other: the controller is created first and
    // passed to the manager, and setSessionManager() below closes the circle.
    m_accountsController = new AccountsController(this);
    ClientServices::setAccounts(m_accountsController);
    m_sessionManager = new SessionManager(m_backendType, userAgent, m_talk, m_accountsController, this);
    ClientServices::setSessionManager(m_sessionManager);
    connect(m_sessionManager, &SessionManager::sessionStateChanged, this, &Factory::onSessionStateChanged);
    connect(m_sessionManager, &SessionManager::ownAccountReceived, this, &Factory::onOwnAccountReceived);
    m_sessionManager->setProxy(m_settings->proxy());
    // Stored credentials are handed over only when automatic login is on; otherwise the session
    // manager gets none here.
    if (m_settings->autoLogin()) {
        m_sessionManager->setUsername(m_settings->loginUser());
        m_sessionManager->setPassword(m_settings->loginPass());
    }
    m_accountsController->setSessionManager(m_sessionManager);

    const QString language = m_settings->language();
    m_statusController = new StatusController(m_talk, this);
    m_talk->setPresenceStore(m_statusController);
    m_countryInfoListModel = new CountryInfoListModel(m_accountsController, this);
    m_walletController = new WalletController(m_sessionManager, this);
    m_doGoodController = new DoGoodController(m_sessionManager, this);
    m_combinedEarningsModel = new CombinedEarningsModel(m_sessionManager, this);
    m_callsModel = new CallsModel(m_talk, m_accountsController, this);
    m_giphyStickersManager = new GiphyStickersManager(m_sessionManager, language, this);
    m_stickersController = new StickersController(language, this);
    m_emoticonController = new EmoticonController(language, this);
    ClientServices::setEmoticons(m_emoticonController);
    m_myZubbController = new MyZubbController(m_sessionManager, this);
    m_myZubbModel = new MyZubbModel(m_accountsController, m_myZubbController, this);
    m_birthdayController = new BirthdayController(m_talk, m_accountsController, m_settings, this);
    // No member keeps this object; it is given this locator as its parent.
    new FormerFriendProfiles(m_talk, m_accountsController, this);

    if (LogRotator* rotator = LogRotator::instance())
        connect(m_talk, &talk::Talk::rotateAPILogFiles, rotator, &LogRotator::rotate);
    // The controller is the context of both the connection and the timer, so neither calls it
    // after its destruction. Each signal starts a timer of its own: three signals within the delay
    // lead to three requests.
    MyZubbController* myZubb = m_myZubbController;
    connect(m_talk, &talk::Talk::newAccountNotifications, myZubb, [myZubb] {
        QTimer::singleShot(Timing::scaled(newNotificationsDelayMs), myZubb,
                           &MyZubbController::requestUnreadCountMyZubb);
    });
    // One user-log signal refreshes three views of the same activity: the log, the combined
    // earnings and the do-good figures.
    connect(m_talk, &talk::Talk::userLogUpdateNotification, m_accountsController,
            &AccountsController::requestUserLog);
    connect(m_talk, &talk::Talk::userLogUpdateNotification, m_combinedEarningsModel,
            &CombinedEarningsModel::requestCombinedEarnings);
    connect(m_talk, &talk::Talk::userLogUpdateNotification, m_doGoodController, &DoGoodController::requestDoGood);
    connect(m_talk, &talk::Talk::balanceUpdateNotification, m_walletController, &WalletController::requestBalance);
    // The total and the delta signal lead to the same refresh; the network signals below are
    // paired in the same way.
    connect(m_talk, &talk::Talk::earningsUpdateNotification, m_walletController,
            &WalletController::updateEarningsBalance);
    connect(m_talk, &talk::Talk::earningsDeltaUpdateNotification, m_walletController,
            &WalletController::updateEarningsBalance);
    connect(m_talk, &talk::Talk::networkUpdateNotification, m_walletController, &WalletController::updateNetworkSize);
    connect(m_talk, &talk::Talk::networkDeltaUpdateNotification, m_walletController,
            &WalletController::updateNetworkSize);
    // Each of these nine signals starts a complete rebuild rather than patching one entry, so
    // removed numbers disappear without special handling.
    connect(m_accountsController, &AccountsController::accountsChanged, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::contactInfoReceived, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::contactInfoAdded, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::contactInfoRemoved, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::contactInfoUpdated, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::addressBookReceived, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::addressBookItemAdded, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::addressBookItemRemoved, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::addressBookItemUpdated, this, &Factory::rebuildPhoneBook);
    connect(m_talk, &talk::Talk::privateSessionRemoved, this, &Factory::onPrivateSessionRemoved);
    connect(m_settings, &Settings::earningsNotificationIntervalChanged, m_walletController,
            &WalletController::setUpdateInterval);

    // Emitted last, so that receivers find all objects created and connected.
    emit initialized();
}

// The engine writes its two API logs beside the client's logs, encrypted with the
// program's key, and closes them whenever the client closes its own.
void Factory::installLogHooks()
{
    LogRotator* rotator = LogRotator::instance();
    if (!rotator)
        return;
    // The callbacks capture nothing and look everything up when they run. They may therefore stay
    // in the rotator after this locator is gone, and then do nothing.
    rotator->setAfterOpenCallback([] {
        talk::Talk* talk = locatorTalk();
        const LogRotator* logs = LogRotator::instance();
        if (talk && logs)
            talk->openApiLogs(logs->logFilePath(LogRotator::Xmpp), logs->logFilePath(LogRotator::Talk),
                              programCipherKey(), quint64(LogRotator::maxLogSize()));
    });
    rotator->setBeforeCloseCallback([] {
        if (talk::Talk* talk = locatorTalk())
            talk->closeApiLogs();
    });
    // Called after both callbacks are set, so the rotator already knows them when it reinstalls.
    rotator->reinstall();
}

talk::MediaEngine* Factory::mediaEngine() const
{
    return m_talk ? m_talk->mediaEngine() : nullptr;
}

BackendServerEnvironment* Factory::backendServerEnvironment() const
{
    return m_sessionManager ? m_sessionManager->backendServerEnvironment() : nullptr;
}

QLocale Factory::locale() const
{
    return m_locale;
}

// Sets the process default too, so code that uses a plain QLocale() agrees with locale().
void Factory::setLocale(const QLocale& locale)
{
    m_locale = locale;
    QLocale::setDefault(locale);
}

// Takes ownership of the new player and deletes the old one; null leaves the client without a
// player. The test for the same pointer is essential, as the current player would otherwise be
// deleted and then stored again.
void Factory::setAudioPlayer(AudioPlayer* player)
{
    if (player == m_audioPlayer)
        return;
    delete m_audioPlayer;
    m_audioPlayer = player;
    ClientServices::setAudioPlayer(m_audioPlayer);
    if (m_audioPlayer)
        m_audioPlayer->setParent(this);
}

talk::PresenceStore* Factory::presenceStore() const
{
    return m_statusController;
}

// Does nothing until both settings and session manager exist.
void Factory::openSupportPage()
{
    const Factory* factory = instance();
    if (!factory || !factory->m_sessionManager || !factory->m_settings)
        return;
    factory->m_sessionManager->openWebPage(SessionManager::Support, factory->m_settings->language());
}

// Returns a copy, which stays valid when a later build replaces the book; an unknown JID gives an
// empty PhoneInfo.
talk::PhoneInfo Factory::phoneInfo(const QString& jid) const
{
    QMutexLocker locker(&m_phoneBookMutex);
    return m_phoneBook.value(jid, talk::PhoneInfo());
}

talk::PhoneInfo Factory::phoneInfoForNumber(const QString& number) const
{
    // The lock ends before phoneInfo() takes the same mutex, since a plain QMutex locked twice by
    // one thread would deadlock. An unknown number gives an empty JID, which is never indexed and
    // so yields an empty PhoneInfo.
    QString jid;
    {
        QMutexLocker locker(&m_phoneBookMutex);
        jid = m_phoneNumberIndex.value(number);
    }
    return phoneInfo(jid);
}

QStringList Factory::phoneBookNumbers() const
{
    QMutexLocker locker(&m_phoneBookMutex);
    return m_phoneNumberIndex.keys();
}

// Works on its arguments alone and touches no member, so it can run on a pool thread. Sources
// added later win a shared number: if the own account and an address book contact both list 555,
// the lookup finds the contact.
PhoneBook Factory::buildPhoneBook(const Backend::Account& own, const QHash<QString, Backend::Account>& accounts,
                                  const QHash<QString, talk::ContactInfo>& contactInfos,
                                  const QHash<QString, talk::ContactInfo>& addressBook)
{
    PhoneBook build;
    addAccountPhones(build, own.username(), own);
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
        addAccountPhones(build, it.key(), it.value());
    addContactPhones(build, contactInfos);
    addContactPhones(build, addressBook);
    return build;
}

void Factory::rebuildPhoneBook()
{
    if (!m_talk || !m_accountsController)
        return;
    // The watcher goes with its build, also when this locator is gone before it ends.
    auto* watcher = new QFutureWatcher<PhoneBook>;
    // Builds can overtake each other. If 4 and 5 are running and 5 ends first, the shown number
    // becomes 5 and the result of 4 is dropped; in the usual order both are applied in turn.
    const quint64 build = ++m_phoneBookBuilds;
    connect(watcher, &QFutureWatcher<PhoneBook>::finished, this, [this, watcher, build] {
        // A build that ends after a newer one would bring back what the newer one replaced.
        if (build < m_shownPhoneBookBuild)
            return;
        m_shownPhoneBookBuild = build;
        applyPhoneBook(watcher->result());
    });
    // Connected to the watcher itself, so it is still freed when this locator has been destroyed
    // and the handler above no longer runs.
    connect(watcher, &QFutureWatcher<PhoneBook>::finished, watcher, &QObject::deleteLater);
    // The data is copied here, before the build starts, so the worker never reads the live
    // objects. Qt containers share their contents until one side changes, which keeps the copies
    // cheap.
    const QHash<QString, talk::ContactInfo> addressBook = m_talk->addressBook();
    const QHash<QString, talk::ContactInfo> contactInfos = m_talk->contactInfos();
    const Backend::Account own = m_accountsController->ownAccount().account();
    const QHash<QString, Backend::Account> accounts = m_accountsController->accounts();
    // Set after the connections, so that even a very short build cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(&Factory::buildPhoneBook, own, accounts, contactInfos, addressBook));
}

void Factory::applyPhoneBook(const PhoneBook& build)
{
    {
        // Book and index are replaced under one lock, so no reader meets a half-finished swap.
        QMutexLocker locker(&m_phoneBookMutex);
        m_phoneBook = build.phoneBook;
        m_phoneNumberIndex = build.phoneNumberIndex;
    }
    // Emitted after the lock is released, because a directly connected receiver may call
    // phoneInfo(), which locks the same mutex.
    emit phoneBookChanged(build.numbers);
}
