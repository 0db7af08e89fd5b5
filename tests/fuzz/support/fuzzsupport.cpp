#include "fuzzsupport.h"

#include <QGuiApplication>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace NuvvFuzz {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

int argc = 1;
char name[] = "fuzz";
char* argv[] = {name, nullptr};

// One watcher thread for the process: armed by each input, it ends the process when the
// input outlives its deadline.
struct Watch
{
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point deadline;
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
            if (changed.wait_until(lock, deadline, [this] { return !armed; }))
                continue;
            std::fprintf(stderr, "==fuzz== one input took longer than its budget of %d ms\n", milliseconds);
            std::fflush(stderr);
            std::abort();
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
        watch.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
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
