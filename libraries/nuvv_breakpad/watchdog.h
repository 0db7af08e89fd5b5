#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// The client's link to its monitor program, on a thread of its own: starts the monitor
// once the GUI thread first waits for events (its first window is then on the way to the
// screen, and the monitor's start no longer competes with it) or a second after the start
// at the latest,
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
    // Returns once the thread has ended, within about six seconds when the monitor no
    // longer reads.
    void stopWatching();

    // What the Freeze command's support address is made of. Any thread.
    void setWebBaseUrl(const QString& url);
    void setLanguage(const QString& language);
    void setUserAccountId(const QString& accountId);
    void setToken(const QString& token);

    // Milliseconds since the epoch at which the GUI thread last proved alive.
    qint64 lastMainThreadActivity() const;

protected:
    bool event(QEvent* event) override;
    void run() override;

private:
    class Link;
    friend class Link;

    QString freezeSupportUrl() const;
    // On the GUI thread, the first time it waits for events.
    void mainThreadWaits();
    // Stamps the activity at each turn of the watched thread's event loop.
    void followWatchedThread();

    const QString m_monitorProgram;
    std::atomic<qint64> m_lastMainThreadActivity;
    std::atomic<bool> m_mainThreadWaited{false};
    QMetaObject::Connection m_waitsConnection;
    bool m_followingWatchedThread = false;
    mutable QMutex m_mutex;
    // The running thread's link; guarded by the mutex.
    Link* m_link = nullptr;
    QString m_webBaseUrl;
    QString m_language;
    QString m_userAccountId;
    QString m_token;
};
