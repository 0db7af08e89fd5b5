#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// The client's link to its monitor program, on a thread of its own: starts the monitor
// once the program's first window is on the screen (monitorMayStart; the monitor's start
// then no longer competes with it) or three seconds after the start at the latest, so that
// a start that hangs is watched all the same,
// stays connected to it (ClientConnected, then a Ping every second; a monitor that stops
// answering is started again), tells it when the GUI thread stops handling events (Freeze
// every second once it has been silent past the limit, UnFreeze when it is back; each turn
// of its event loop proves it alive, and only a thread silent for two ticks is woken by a
// probe), crashes
// the client when the monitor orders it and says goodbye (Exit) when stopped. Once a crash
// has begun it writes and starts nothing, so the crash's own connection stands.
class WatchDog : public QThread
{
public:
    // `monitorProgram`: the monitor's executable, started with the logs folder.
    explicit WatchDog(const QString& monitorProgram, QObject* parent = nullptr);
    ~WatchDog() override;

    void startWatching();
    // The program's first window is on the screen: the monitor starts now. Any thread.
    void monitorMayStart();
    // Returns once the thread has ended, within about six seconds when the monitor no
    // longer reads.
    void stopWatching();

    // What the Freeze command's support address is made of. Any thread.
    void setWebBaseUrl(const QString& url);
    void setLanguage(const QString& language);
    void setUserAccountId(const QString& accountId);
    void setToken(const QString& token);

    // Starts the monitor program, detached, with the logs folder and this process's id; false
    // when it cannot start. Any thread.
    bool startMonitor();
    // Whether this process has started a monitor yet.
    bool monitorStarted() const { return m_monitorStarted; }
    // Whether the monitor started last was reached: it listened, so a refused connection
    // now means it has gone.
    bool monitorReached() const { return m_monitorReached; }

    // Milliseconds since the epoch at which the GUI thread last proved alive.
    qint64 lastMainThreadActivity() const;

protected:
    bool event(QEvent* event) override;
    void run() override;

private:
    class Link;
    friend class Link;

    QString freezeSupportUrl() const;
    // Stamps the activity at each turn of the watched thread's event loop.
    void followWatchedThread();

    const QString m_monitorProgram;
    std::atomic<qint64> m_lastMainThreadActivity;
    std::atomic<bool> m_monitorMayStart{false};
    std::atomic<bool> m_monitorStarted{false};
    std::atomic<bool> m_monitorReached{false};
    bool m_followingWatchedThread = false;
    mutable QMutex m_mutex;
    // The running thread's link; guarded by the mutex.
    Link* m_link = nullptr;
    QString m_webBaseUrl;
    QString m_language;
    QString m_userAccountId;
    QString m_token;
};
