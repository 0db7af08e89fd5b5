// A client-like process that crashes in the way its first argument names, with the crash
// reporter, the log files and, for "freeze", the watchdog in place. Optional second
// argument: "signedout" leaves the user signed out; "busy" keeps two threads logging; for
// "afterlaunch", the milliseconds between the monitor's start and the crash; "stuckrelease"
// makes the crash callback wait for good.
#include "breakpad.h"
#include "logrotator.h"

#include "util/programnames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void readNull()
{
    volatile int* volatile nowhere = nullptr;
    std::printf("%d\n", *nowhere);
}

void busError()
{
    // A shared mapping of an empty file: reading past its end is a bus error.
    FILE* file = std::tmpfile();
    auto* mapped = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0));
    std::printf("%d\n", mapped[0]);
}

void divideByZero()
{
    // Both operands volatile: the compiler turns a constant 1 divided into compares.
    volatile int zero = 0;
    volatile int hundred = 100;
    volatile int result = hundred / zero;
    std::printf("%d\n", result);
}

void allocateBeyondLimit()
{
    // Room for what the crash report needs, but not for this allocation.
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    long pages = 0;
    if (FILE* status = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(status, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(status);
    }
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 20);
    setrlimit(RLIMIT_AS, &limit);
    auto* block = new char[size_t(4) << 30];
    std::printf("%p\n", static_cast<void*>(block));
}

// The first window is on the screen: the watchdog starts the monitor, which notes its start
// in the launch log; the crash comes `delayMs` after that, before the monitor listens.
void crashAfterTheWatchdogsLaunch(Breakpad& breakpad, int delayMs)
{
    breakpad.startWatching();
    breakpad.firstWindowShown();
    const QString launches = QFile::decodeName(qgetenv("ZUBB_FAKE_MONITOR_LOG"));
    while (QFileInfo(launches).size() == 0)
        QThread::msleep(1);
    QThread::msleep(ulong(delayMs));
    readNull();
}

} // namespace

int main(int argc, char* argv[])
{
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    QCoreApplication::setApplicationName(Util::applicationName);
    QCoreApplication::setOrganizationName(Util::organizationName);
    QCoreApplication::setApplicationVersion(Util::programVersion);

    Breakpad breakpad;
    LogRotator rotator;
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString how = arguments.value(1);
    rotator.installNuvvMessageHandler();
    // "stuckrelease": the crashed thread holds what the crash callback waits for, as a
    // thread that crashes inside the heap holds the heap's lock.
    // "stuckengine": the engine's logs, closed through the before-close callback, wait
    // for it instead.
    std::mutex crashedHolds;
    if (arguments.contains(QStringLiteral("stuckrelease"))) {
        crashedHolds.lock();
        breakpad.setCrashCallback([&crashedHolds] { const std::lock_guard<std::mutex> waits(crashedHolds); });
    } else {
        if (arguments.contains(QStringLiteral("stuckengine"))) {
            crashedHolds.lock();
            rotator.setBeforeCloseCallback([&crashedHolds] { const std::lock_guard<std::mutex> waits(crashedHolds); });
        }
        breakpad.setCrashCallback([&rotator] { rotator.uninstallBeforeCrash(1000); });
    }
    breakpad.setLanguage(QStringLiteral("pt_BR"));
    breakpad.setWebBaseUrl(QStringLiteral("https://zubbapp.example"));
    breakpad.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128,
                                    QStringLiteral("proxyuser"), QStringLiteral("proxypass")));
    if (!arguments.contains(QStringLiteral("signedout"))) {
        breakpad.loginCompleted(QStringLiteral("alice"));
        breakpad.restAuthorized(QStringLiteral("4711"));
        breakpad.restTokenRefreshed(QStringLiteral("to/ken+1"));
    }

    std::atomic<bool> logging{true};
    std::vector<std::unique_ptr<QThread>> loggers;
    if (arguments.contains(QStringLiteral("busy"))) {
        for (int i = 0; i < 2; ++i) {
            loggers.emplace_back(QThread::create([&logging, i] {
                for (int line = 0; logging.load(); ++line)
                    qInfo() << "busy logger" << i << "line" << line;
            }));
            loggers.back()->start();
        }
        QThread::msleep(100);
    }
    qInfo().noquote() << "crash helper ready:" << how;

    if (how == QLatin1String("nullread"))
        readNull();
    else if (how == QLatin1String("bus"))
        busError();
    else if (how == QLatin1String("zerodivision"))
        divideByZero();
    else if (how == QLatin1String("trap"))
        __builtin_trap();
    else if (how == QLatin1String("abort"))
        std::abort();
    else if (how == QLatin1String("qfatal"))
        qFatal("crash helper: fatal message");
    else if (how == QLatin1String("connectwarning"))
        QObject::connect(&app, SIGNAL(noSuchSignal()), &app, SLOT(quit()));
    else if (how == QLatin1String("outofmemory"))
        allocateBeyondLimit();
    else if (how == QLatin1String("terminate"))
        std::terminate();
    else if (how == QLatin1String("exception"))
        QMetaObject::invokeMethod(&breakpad, "exception");
    else if (how == QLatin1String("testcrash1"))
        QMetaObject::invokeMethod(&breakpad, "testCrash1");
    else if (how == QLatin1String("freeze"))
        breakpad.startWatching();
    else if (how == QLatin1String("afterlaunch"))
        crashAfterTheWatchdogsLaunch(breakpad, arguments.value(2).toInt());
    else
        return 2;
    // Only the freeze waits, for the monitor's order to crash.
    return app.exec();
}
