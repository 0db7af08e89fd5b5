#include "fuzzsupport.h"

#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <time.h>

namespace NuvvFuzz {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

int argc = 1;
char name[] = "fuzz";
char* argv[] = {name, nullptr};

// The processor time the thread of `clock` has spent.
std::chrono::nanoseconds spent(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// One watcher thread for the process: armed by each input, it ends the process when the
// thread under way has spent more processor time on the input than its budget. Processor
// time, not wall time: a machine busy with other work (several targets at once) stretches
// the wall time of every input, which is no fault of the input.
struct Watch
{
    std::mutex mutex;
    std::condition_variable changed;
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    std::chrono::nanoseconds limit{};
    int milliseconds = 0;
    bool armed = false;

    static Watch& instance()
    {
        static Watch* watch = [] {
            auto* created = new Watch;
            std::thread([created] { created->run(); }).detach();
            return created;
        }();
        return *watch;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return armed; });
            while (!changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return !armed; })) {
                if (spent(clock) < limit)
                    continue;
                std::fprintf(stderr, "==fuzz== one input took more processor time than its budget of %d ms\n",
                             milliseconds);
                std::fflush(stderr);
                std::abort();
            }
        }
    }
};

} // namespace

TimeBudget::TimeBudget(int milliseconds)
{
    Watch& watch = Watch::instance();
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        watch.milliseconds = milliseconds;
        if (pthread_getcpuclockid(pthread_self(), &watch.clock) != 0)
            std::abort();
        watch.limit = spent(watch.clock) + std::chrono::milliseconds(milliseconds);
        watch.armed = true;
    }
    watch.changed.notify_all();
}

TimeBudget::~TimeBudget()
{
    Watch& watch = Watch::instance();
    {
        const std::lock_guard<std::mutex> lock(watch.mutex);
        watch.armed = false;
    }
    watch.changed.notify_all();
}

void init()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessage);
}

void initGui()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the GUI application's teardown at exit outlives the platform it
    // would clean up after.
    static auto* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app)
    qInstallMessageHandler(dropMessage);
}

} // namespace NuvvFuzz
