#include "breakpad.h"

#include "breakpadutils.h"
#include "crashsignalhandler.h"
#include "logrotator.h"
#include "watchdog.h"

#include "util/apppath.h"
#include "util/logging.h"
#include "util/programnames.h"
#include "util/timing.h"
#include "util/webquery.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent>

#include <atomic>
#include <exception>
#include <new>

namespace {

std::atomic<Breakpad*> breakpadInstance{nullptr};

// The crash connection gives up after this long without a byte going out.
constexpr int crashSilenceMs = 5000;
// The crash path takes the session values only if their lock comes free this soon: the
// crashed thread may be the one holding it.
constexpr int crashLockWaitMs = 200;
// A monitor the crash path started is asked again this often until it listens.
constexpr int monitorListenPollMs = 100;
// A monitor just started has as long to listen as the watchdog gives it: its start-up on a
// busy machine can take longer than the silence limit.
constexpr int startedMonitorListenMs = 10000;
// How long testFreeze2 and testFreeze3 hold the calling thread.
constexpr int testFreezeMs = 90000;

const QString notLogged = QStringLiteral("Not logged");

void onOutOfMemory()
{
    if (Breakpad* breakpad = Breakpad::instance())
        breakpad->outOfMemory();
    BreakpadUtils::crash();
}

// Stands in for the crash reporter's handlers of the other fatal ends.
[[noreturn]] void onTerminate()
{
    BreakpadUtils::crash();
}

} // namespace

class BreakpadPrivate
{
public:
    // The session values as one copy.
    struct Session
    {
        QString userName;
        QString userAccountId;
        QString token;
        QString webBaseUrl;
        QString language;
        QNetworkProxy proxy;
    };

    explicit BreakpadPrivate(Breakpad* q)
        : q(q)
    {
    }

    void initialize()
    {
        watchDog = std::make_unique<WatchDog>(Util::monitorExecutablePath());
        qDebug() << Q_FUNC_INFO << "Breakpad enabled.";
        installHandler(Util::appPath(Util::WinDumps));
        qDebug() << Q_FUNC_INFO << "Breakpad init finished";
    }

    void installHandler(const QString& dumpFolder)
    {
        exceptionHandler.reset();
        exceptionHandler = std::make_unique<CrashSignalHandler>(
            dumpFolder,
            [this] {
                if (crashCallback)
                    crashCallback();
            },
            [this](const QString& dumpPath) { Breakpad::sendCrash(*this, dumpPath); });
    }

    // On the crash path only a bounded wait for the lock: without it, an empty session.
    Session session() const
    {
        if (!mutex.tryLock(crashLockWaitMs))
            return Session();
        Session copy = values;
        mutex.unlock();
        return copy;
    }

    CrashCommand crashCommand(const Session& session, const QString& dumpPath) const
    {
        CrashCommand command;
        command.setValue(IPCValue::bugsplatDb, QStringLiteral("zubbapp_15_0_0"));
        command.setValue(IPCValue::productName, productName);
        command.setValue(IPCValue::version, version);
        command.setValue(IPCValue::logDir, Util::appPath(Util::Logs));
        command.setValue(IPCValue::rotatableLogsFilter, LogRotator::rotatableLogsFilter(false));
        command.setValue(IPCValue::nonRotatableLogsFilter, LogRotator::nonRotatableLogsFilter());
        command.setValue(IPCValue::username, session.userName.isEmpty() ? notLogged : session.userName);
        command.setValue(IPCValue::dumpPath, QDir::toNativeSeparators(dumpPath));
        command.setValue(IPCValue::crashType, crashType.load());
        command.setValue(IPCValue::supportUrl, Breakpad::supportUrl(session.webBaseUrl, session.userAccountId,
                                                                    session.token, session.language));
        return command;
    }

    Breakpad* const q;
    std::function<void()> crashCallback;
    std::unique_ptr<CrashSignalHandler> exceptionHandler;
    std::atomic<int> crashType{Breakpad::Crash};
    std::unique_ptr<WatchDog> watchDog;
    const QString productName = Util::applicationName;
    const QString version = Util::programVersion;
    mutable QMutex mutex;
    Session values;
};

Breakpad::Breakpad(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<BreakpadPrivate>(this))
{
    d->initialize();
    Breakpad* none = nullptr;
    breakpadInstance.compare_exchange_strong(none, this);
    installNewHandler();
    std::set_terminate(&onTerminate);
}

Breakpad::~Breakpad()
{
    d->watchDog->stopWatching();
    d->watchDog.reset();
    d->exceptionHandler.reset();
    d->crashCallback = nullptr;
    Breakpad* self = this;
    breakpadInstance.compare_exchange_strong(self, nullptr);
}

Breakpad* Breakpad::instance()
{
    return breakpadInstance.load();
}

void Breakpad::installNewHandler()
{
    std::set_new_handler(&onOutOfMemory);
}

void Breakpad::setCrashCallback(std::function<void()> callback)
{
    d->crashCallback = std::move(callback);
}

QString Breakpad::webBaseUrl() const
{
    QMutexLocker locker(&d->mutex);
    return d->values.webBaseUrl;
}

void Breakpad::setWebBaseUrl(const QString& url)
{
    {
        QMutexLocker locker(&d->mutex);
        d->values.webBaseUrl = url;
    }
    d->watchDog->setWebBaseUrl(url);
}

QString Breakpad::language() const
{
    QMutexLocker locker(&d->mutex);
    return d->values.language;
}

void Breakpad::setLanguage(const QString& language)
{
    {
        QMutexLocker locker(&d->mutex);
        d->values.language = language;
    }
    d->watchDog->setLanguage(language);
}

QNetworkProxy Breakpad::proxy() const
{
    QMutexLocker locker(&d->mutex);
    return d->values.proxy;
}

void Breakpad::setProxy(const QNetworkProxy& proxy)
{
    QMutexLocker locker(&d->mutex);
    d->values.proxy = proxy;
}

QString Breakpad::loginName() const
{
    QMutexLocker locker(&d->mutex);
    return d->values.userName;
}

QString Breakpad::accountId() const
{
    QMutexLocker locker(&d->mutex);
    return d->values.userAccountId;
}

QString Breakpad::restToken() const
{
    QMutexLocker locker(&d->mutex);
    return d->values.token;
}

void Breakpad::loginCompleted(const QString& loginName)
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO << loginName;
    QMutexLocker locker(&d->mutex);
    d->values.userName = loginName;
}

void Breakpad::restAuthorized(const QString& accountId)
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO << accountId;
    {
        QMutexLocker locker(&d->mutex);
        d->values.userAccountId = accountId;
    }
    d->watchDog->setUserAccountId(accountId);
}

void Breakpad::restTokenRefreshed(const QString& token)
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    {
        QMutexLocker locker(&d->mutex);
        d->values.token = token;
    }
    d->watchDog->setToken(token);
}

void Breakpad::logoutCompleted()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    {
        QMutexLocker locker(&d->mutex);
        d->values.userName.clear();
        d->values.userAccountId.clear();
        d->values.token.clear();
    }
    // A signed-out freeze report carries no account either.
    d->watchDog->setUserAccountId(QString());
    d->watchDog->setToken(QString());
}

void Breakpad::sessionLockChanged(bool locked)
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO << locked;
    if (locked)
        d->watchDog->stopWatching();
    else
        d->watchDog->startWatching();
}

void Breakpad::startWatching()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    d->watchDog->startWatching();
}

void Breakpad::firstWindowShown()
{
    d->watchDog->monitorMayStart();
}

void Breakpad::stopWatching()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    d->watchDog->stopWatching();
}

QString Breakpad::dumpPath() const
{
    return d->exceptionHandler->dumpPath();
}

CrashCommand Breakpad::crashCommand(const QString& dumpPath) const
{
    return d->crashCommand(d->session(), dumpPath);
}

QString Breakpad::supportUrl(const QString& webBaseUrl, const QString& accountId, const QString& token,
                             const QString& language)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("userAccountId"), WebQuery::value(accountId));
    query.addQueryItem(QStringLiteral("page"), WebQuery::percentEncoded(QStringLiteral("support/send-feedback")));
    query.addQueryItem(QStringLiteral("token"), WebQuery::percentEncoded(token));
    for (const QPair<QString, QString>& item : WebQuery::commonItems(language))
        query.addQueryItem(item.first, item.second);
    return webBaseUrl + QLatin1String("/redirect?") + query.query(QUrl::FullyEncoded);
}

void Breakpad::freeze()
{
    d->crashType.store(Freeze);
    BreakpadUtils::crash();
}

void Breakpad::outOfMemory()
{
    d->crashType.store(OutOfMemory);
    BreakpadUtils::crash();
}

void Breakpad::exception()
{
    d->crashType.store(Exception);
    BreakpadUtils::crash();
}

void Breakpad::testCrash1()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    BreakpadUtils::crash();
}

void Breakpad::testCrash2()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
}

void Breakpad::testCrash3()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
}

void Breakpad::testFreeze1()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    // Only the crash the monitor orders ends this.
    forever
        QThread::sleep(60);
}

void Breakpad::testFreeze2()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    auto busy = std::make_shared<QAtomicInt>(1);
    QtConcurrent::run([busy] {
        QThread::msleep(ulong(Timing::scaled(testFreezeMs)));
        busy->storeRelease(0);
    });
    while (busy->loadAcquire() != 0) {
    }
}

void Breakpad::testFreeze3()
{
    QThread::msleep(ulong(Timing::scaled(testFreezeMs)));
}

void Breakpad::sendCrash(BreakpadPrivate& d, const QString& dumpPath)
{
    // The connection needs Qt's event loop, which needs the application object.
    if (!QCoreApplication::instance())
        return;
    const BreakpadPrivate::Session session = d.session();
    const CrashCommand crash = d.crashCommand(session, dumpPath);
    LanguageChangedCommand language;
    language.setValue(IPCValue::lang, session.language);
    ProxyChangedCommand proxy;
    proxy.setValue(IPCValue::proxyType, int(session.proxy.type()));
    proxy.setValue(IPCValue::proxyHostname, session.proxy.hostName());
    proxy.setValue(IPCValue::proxyPort, session.proxy.port());
    proxy.setValue(IPCValue::proxyUsername, session.proxy.user());
    proxy.setValue(IPCValue::proxyPassword, session.proxy.password());

    QLocalSocket socket;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(Timing::scaled(crashSilenceMs));
    QEventLoop loop;
    qint64 total = 0;
    qint64 written = 0;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, [&] {
        loop.quit();
        timer.stop();
    });
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] {
        total = socket.write(language.toRawData()) + socket.write(proxy.toRawData()) + socket.write(crash.toRawData());
    });
    QObject::connect(&socket, &QLocalSocket::bytesWritten, &loop, [&](qint64 bytes) {
        written += bytes;
        if (written < total) {
            timer.start();
        } else {
            timer.stop();
            socket.disconnectFromServer();
        }
    });
    // A monitor just started, by the watchdog or here when the crash came before the
    // watchdog's start, listens only after its own start-up: it is asked again until it
    // does, within the same silence limit. One that was reached and now refuses has died
    // before the watchdog replaced it: one is started here in its place.
    // Reached before the crash, that is: the watchdog may reach a monitor that begins to
    // listen meanwhile, which is alive and must not be replaced.
    const bool monitorWasReached = d.watchDog->monitorReached();
    bool startedHere = false;
    bool waitingForStart = false;
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, [&](QLocalSocket::LocalSocketError error) {
        if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError)
            return;
        if (!startedHere && (!d.watchDog->monitorStarted() || monitorWasReached)) {
            if (!d.watchDog->startMonitor())
                return;
            startedHere = true;
        }
        if (!waitingForStart) {
            waitingForStart = true;
            timer.start(Timing::scaled(startedMonitorListenMs));
        }
        QTimer::singleShot(monitorListenPollMs, &loop, [&socket] {
            socket.abort();
            socket.connectToServer(IPCCommand::serverName(), QIODevice::ReadWrite);
        });
    });
    timer.start();
    socket.connectToServer(IPCCommand::serverName(), QIODevice::ReadWrite);
    loop.exec();
}
