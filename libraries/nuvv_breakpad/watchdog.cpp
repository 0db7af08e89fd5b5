#include "watchdog.h"

#include "breakpad.h"
#include "crashsignalhandler.h"
#include "interprocesshelper.h"

#include "util/apppath.h"
#include "util/clock.h"
#include "util/detachedprocess.h"
#include "util/logging.h"
#include "util/ordinaryscheduling.h"
#include "util/timing.h"
#include "util/yieldtowaker.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QTimer>

#include <climits>
#include <utility>

namespace {

constexpr int tickMs = 1000;
// The monitor needs a moment to listen after it was started.
constexpr int connectDelayMs = 1000;
// The monitor's start waits at most this long for the program's first window.
constexpr int firstLaunchLatestMs = 3000;
constexpr int relaunchDelayMs = 1000;
// Pings go out while the last Pong is at most this old.
constexpr int pongAgeMs = 3000;
// The GUI thread counts as frozen once silent this long.
constexpr int freezeLimitMs = 60000;
constexpr int goodbyeWaitMs = 3000;
// Ticks of grace before a late monitor is restarted or a freeze is reported.
constexpr int graceTicks = 5;
// A monitor just started listens after its own start-up, later on a busy machine: until
// then its socket is missing (or a dead monitor's file refuses), which is no error yet.
// Real time, not scaled: the start-up does not follow ZUBB_TIME_SCALE.
constexpr int listenWaitMs = 10000;
constexpr int listenPollMs = 100;

// Read on every tick and at each turn of the GUI thread's event loop.
qint64 nowMs()
{
    return Clock::nowUtcMs();
}

// Posted to the watchdog object, that is to the GUI thread, on a tick that finds it silent
// for two ticks: its handling proves the GUI thread alive.
class AliveEvent : public QEvent
{
public:
    explicit AliveEvent(qint64 postedAt)
        : QEvent(aliveType())
        , postedAt(postedAt)
    {
    }

    static QEvent::Type aliveType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    const qint64 postedAt;
};

} // namespace

// The state of one run of the watchdog thread; lives on that thread.
class WatchDog::Link : public QObject
{
public:
    explicit Link(WatchDog& watchDog)
        : m_watchDog(watchDog)
    {
        m_timer.setInterval(Timing::scaled(tickMs));
        connect(&m_socket, &QLocalSocket::errorOccurred, this, &Link::onError, Qt::DirectConnection);
        connect(&m_socket, &QLocalSocket::connected, this, &Link::onConnected, Qt::DirectConnection);
        connect(&m_socket, &QLocalSocket::readyRead, this, &Link::onReadyRead, Qt::DirectConnection);
        connect(&m_timer, &QTimer::timeout, this, &Link::tick, Qt::DirectConnection);
    }

    void start()
    {
        m_timer.start();
        m_startPending = true;
        if (m_watchDog.m_monitorMayStart)
            firstLaunch();
        else
            QTimer::singleShot(Timing::scaled(firstLaunchLatestMs), this, &Link::firstLaunch);
    }

    void firstLaunch()
    {
        if (!std::exchange(m_launched, true))
            launch();
    }

    void finish()
    {
        m_timer.stop();
        qCDebug(lcBreakpad) << "WatchDog stopping, socket open:" << m_socket.isOpen();
        if (m_socket.isOpen() && m_socket.state() == QLocalSocket::ConnectedState) {
            ExitCommand exit;
            exit.setValue(IPCValue::reason, IPCValue::clientExitReason);
            if (write(exit) > 0)
                m_socket.waitForBytesWritten(Timing::scaled(goodbyeWaitMs));
        }
        m_socket.disconnectFromServer();
        if (m_socket.state() != QLocalSocket::UnconnectedState)
            m_socket.waitForDisconnected(Timing::scaled(goodbyeWaitMs));
    }

private:
    // Nothing goes to the monitor once a crash has begun: its own connection carries it.
    qint64 write(const IPCCommand& command)
    {
        if (CrashSignalHandler::crashBegun())
            return 0;
        return m_socket.write(command.toRawData());
    }

    void launch()
    {
        m_startPending = false;
        if (CrashSignalHandler::crashBegun())
            return;
        const QString& program = m_watchDog.m_monitorProgram;
        if (!m_watchDog.startMonitor()) {
            qCWarning(lcBreakpad) << program
                                  << "Can't find monitor! Will work without crash/freeze/update monitoring.";
            return;
        }
        qCDebug(lcBreakpad) << program << "Try to connect to monitor after:" << connectDelayMs;
        m_startPending = true;
        m_listenWait.start();
        QTimer::singleShot(Timing::scaled(connectDelayMs), this, &Link::connectToMonitor);
    }

    void connectToMonitor()
    {
        m_startPending = false;
        qCDebug(lcBreakpad) << "WatchDog connecting to the monitor";
        if (m_socket.state() == QLocalSocket::ConnectedState || m_socket.state() == QLocalSocket::ConnectingState)
            return;
        m_socket.connectToServer(IPCCommand::serverName(), QIODevice::ReadWrite);
    }

    void onConnected()
    {
        m_watchDog.m_monitorReached = true;
        m_listenWait.invalidate();
        m_pingCheckCount = graceTicks;
        m_lastPong = nowMs();
        ClientConnectedCommand hello;
        hello.setValue(IPCValue::pid, QCoreApplication::applicationPid());
        const qint64 written = write(hello);
        qCDebug(lcBreakpad) << "Connected to the monitor:" << m_pingCheckCount << m_lastPong << written;
    }

    void onReadyRead()
    {
        qCInfo(lcBreakpad) << "WatchDog reading from the monitor";
        while (m_socket.canReadLine()) {
            const QByteArray line = m_socket.readLine().trimmed();
            if (line.isEmpty())
                continue;
            switch (IPCCommand::fromRawData(line).type()) {
            case IPCCommand::Pong:
                m_lastPong = nowMs();
                break;
            case IPCCommand::Crash:
                // The user chose to end a frozen client: crash here, on this thread.
                if (Breakpad* breakpad = Breakpad::instance())
                    breakpad->freeze();
                break;
            default:
                break;
            }
        }
    }

    void onError(QLocalSocket::LocalSocketError error)
    {
        if (CrashSignalHandler::crashBegun())
            return;
        if (monitorStarting()
            && (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)) {
            m_socket.abort();
            m_startPending = true;
            QTimer::singleShot(listenPollMs, this, &Link::connectToMonitor);
            return;
        }
        m_listenWait.invalidate();
        if (error == QLocalSocket::SocketTimeoutError)
            qCWarning(lcBreakpad) << int(error) << "Socket timeout error. Trying restart monitor and reconnect to it.";
        else
            qCWarning(lcBreakpad) << int(error) << m_socket.errorString();
        m_socket.abort();
        m_startPending = true;
        QTimer::singleShot(Timing::scaled(relaunchDelayMs), this, &Link::launch);
    }

    void tick()
    {
        if (CrashSignalHandler::crashBegun())
            return;
        const qint64 now = nowMs();
        const qint64 lastActivity = m_watchDog.lastMainThreadActivity();
        qCInfo(lcBreakpad) << "WatchDog ticker:" << QThread::currentThread() << now << lastActivity << m_lastPong;

        if (m_socket.isOpen() && m_socket.state() == QLocalSocket::ConnectedState) {
            if (now - m_lastPong <= Timing::scaled(pongAgeMs)) {
                write(PingCommand());
                qCInfo(lcBreakpad) << "Ping:" << now;
            } else if (m_pingCheckCount > 0) {
                --m_pingCheckCount;
                qCDebug(lcBreakpad) << "Monitor ping check count:" << m_pingCheckCount;
            } else {
                onError(QLocalSocket::SocketTimeoutError);
            }
        } else if (m_startPending) {
            qCDebug(lcBreakpad) << "A monitor start or connection is on its way";
        } else {
            qCWarning(lcBreakpad) << "Socket state:" << m_socket.state() << m_socket.isOpen() << m_socket.isReadable()
                                  << m_socket.isWritable() << m_socket.error() << m_socket.errorString();
            if (m_socket.state() == QLocalSocket::UnconnectedState
                && m_socket.error() == QLocalSocket::UnknownSocketError)
                launch();
        }

        const int limit = Timing::scaled(freezeLimitMs);
        if (now - lastActivity <= limit) {
            if (m_freezeCheckCount <= 0) {
                const qint64 written = write(UnFreezeCommand());
                qCWarning(lcBreakpad) << "WatchDog unfreeze:" << now << lastActivity << limit << m_freezeCheckCount
                                      << written;
            }
            m_freezeCheckCount = graceTicks;
        } else if (m_freezeCheckCount > 0) {
            --m_freezeCheckCount;
            qCDebug(lcBreakpad) << "Freeze check count:" << m_freezeCheckCount;
        } else {
            FreezeCommand freeze;
            freeze.setValue(IPCValue::lastMainThreadActivity, lastActivity);
            freeze.setValue(IPCValue::supportUrl, m_watchDog.freezeSupportUrl());
            const qint64 written = write(freeze);
            qCWarning(lcBreakpad) << "WatchDog freeze:" << now << lastActivity << limit << m_freezeCheckCount
                                  << written;
        }

        // A GUI thread that turned its event loop within the last two ticks proved alive on its
        // own and is not woken for it, whatever the phase of what woke it.
        if (now - lastActivity >= 2 * m_timer.interval())
            QCoreApplication::postEvent(&m_watchDog, new AliveEvent(now), INT_MAX);
    }

    // Since the last start of the monitor, until it was reached or given up.
    bool monitorStarting() const
    {
        return m_listenWait.isValid() && !m_listenWait.hasExpired(listenWaitMs);
    }

    WatchDog& m_watchDog;
    QLocalSocket m_socket;
    QTimer m_timer;
    qint64 m_lastPong = nowMs();
    qint64 m_pingCheckCount = graceTicks;
    int m_freezeCheckCount = graceTicks;
    // A relaunch or a connection is scheduled.
    bool m_startPending = false;
    bool m_launched = false;
    QElapsedTimer m_listenWait;
};

WatchDog::WatchDog(const QString& monitorProgram, QObject* parent)
    : QThread(parent)
    , m_monitorProgram(monitorProgram)
    , m_lastMainThreadActivity(nowMs())
{
    setObjectName(QStringLiteral("WatchDog"));
}

WatchDog::~WatchDog()
{
    quit();
    wait();
}

void WatchDog::startWatching()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    followWatchedThread();
    start();
}

void WatchDog::followWatchedThread()
{
    QAbstractEventDispatcher* watched = QAbstractEventDispatcher::instance(thread());
    if (m_followingWatchedThread || !watched)
        return;
    m_followingWatchedThread = true;
    // Emitted on the watched thread before it waits and after it handled what woke it: a
    // thread stuck in a handler emits neither.
    const auto stamp = [this] { m_lastMainThreadActivity.store(nowMs()); };
    connect(watched, &QAbstractEventDispatcher::aboutToBlock, this, stamp, Qt::DirectConnection);
    connect(watched, &QAbstractEventDispatcher::awake, this, stamp, Qt::DirectConnection);
}

bool WatchDog::startMonitor()
{
    // The monitor watches this process from its start: gone before the link is up, it ends
    // the monitor all the same.
    const QStringList arguments{Util::appPath(Util::Logs), QString::number(QCoreApplication::applicationPid())};
    // Marked before the start: the new monitor may run, and a crash come, before the start
    // returns here; the crash path must then wait for it, not start a second one.
    m_monitorReached = false;
    const bool startedBefore = m_monitorStarted.exchange(true);
    // The monitor starts with this program's own scheduling, which it hands on to the client
    // it restarts; the watchdog's thread has yielded to its waker.
    const Util::OrdinaryScheduling scheduling;
    if (!Util::startDetached(m_monitorProgram, arguments)) {
        m_monitorStarted = startedBefore;
        return false;
    }
    return true;
}

void WatchDog::monitorMayStart()
{
    if (m_monitorMayStart.exchange(true))
        return;
    QMutexLocker locker(&m_mutex);
    if (Link* link = m_link)
        QMetaObject::invokeMethod(link, [link] { link->firstLaunch(); }, Qt::QueuedConnection);
}

void WatchDog::stopWatching()
{
    qCDebug(lcBreakpad) << Q_FUNC_INFO;
    quit();
    wait();
}

void WatchDog::setWebBaseUrl(const QString& url)
{
    QMutexLocker locker(&m_mutex);
    m_webBaseUrl = url;
}

void WatchDog::setLanguage(const QString& language)
{
    QMutexLocker locker(&m_mutex);
    m_language = language;
}

void WatchDog::setUserAccountId(const QString& accountId)
{
    QMutexLocker locker(&m_mutex);
    m_userAccountId = accountId;
}

void WatchDog::setToken(const QString& token)
{
    QMutexLocker locker(&m_mutex);
    m_token = token;
}

qint64 WatchDog::lastMainThreadActivity() const
{
    return m_lastMainThreadActivity.load();
}

QString WatchDog::freezeSupportUrl() const
{
    QMutexLocker locker(&m_mutex);
    return Breakpad::supportUrl(m_webBaseUrl, m_userAccountId, m_token, m_language);
}

bool WatchDog::event(QEvent* event)
{
    if (event->type() != AliveEvent::aliveType())
        return QThread::event(event);
    const qint64 now = nowMs();
    m_lastMainThreadActivity.store(now);
    qCInfo(lcBreakpad) << "WatchDog ping:" << QThread::currentThread() << "Polling delay (ms):"
                       << now - static_cast<AliveEvent*>(event)->postedAt;
    return true;
}

void WatchDog::run()
{
    // The thread mostly reads the monitor's answers to its pings.
    if (!Util::yieldToWaker())
        qCWarning(lcBreakpad) << "The watchdog keeps the ordinary scheduling";
    m_lastMainThreadActivity.store(nowMs());
    Link link(*this);
    {
        QMutexLocker locker(&m_mutex);
        m_link = &link;
    }
    link.start();
    exec();
    {
        QMutexLocker locker(&m_mutex);
        m_link = nullptr;
    }
    link.finish();
}
