#pragma once

#include "interprocesshelper.h"

#include <QNetworkProxy>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class BreakpadPrivate;

// The process's crash reporter. `main` owns the first instance, which catches every crash
// from then on, leaves a dump in the dumps folder and hands the crash to the monitor;
// others reach it through instance(). It keeps what a crash or freeze report needs to know
// about the session and owns the freeze watchdog.
class Breakpad : public QObject
{
    Q_OBJECT

public:
    enum CrashType { Crash = 0, Freeze = 1, OutOfMemory = 2, Exception = 3 };
    Q_ENUM(CrashType)

    explicit Breakpad(QObject* parent = nullptr);
    ~Breakpad() override;

    // The first instance constructed; null before it and after it is gone.
    static Breakpad* instance();

    // A failed `new` becomes a reported crash of type OutOfMemory. glibc's malloc returns
    // null instead of calling anything, so its failures cannot be caught.
    void installNewHandler();
    // Runs on a thread of the crash handler before the crash goes to the monitor, which
    // waits for it at most CrashSignalHandler::releaseWaitMs.
    void setCrashCallback(std::function<void()> callback);

    // The service's web site, the base of the support address of crash and freeze reports.
    QString webBaseUrl() const;
    void setWebBaseUrl(const QString& url);

    // What a report tells of the user's session. Any thread.
    QString language() const;
    void setLanguage(const QString& language);
    QNetworkProxy proxy() const;
    void setProxy(const QNetworkProxy& proxy);
    // The signed-in login name, the service account and its current token; all empty
    // after logoutCompleted. The token is never logged.
    QString loginName() const;
    QString accountId() const;
    QString restToken() const;
    void restAuthorized(const QString& accountId);
    void restTokenRefreshed(const QString& token);

    void startWatching();
    void stopWatching();
    // The program's first window is on the screen: the watchdog starts the monitor now.
    void firstWindowShown();

    // The dump a crash of this process writes.
    QString dumpPath() const;
    // The Crash command of a crash that left `dumpPath`.
    CrashCommand crashCommand(const QString& dumpPath) const;

    // "<web base>/redirect?userAccountId=…&page=support%2Fsend-feedback&token=…" followed by
    // the common web query items, fully encoded.
    static QString supportUrl(const QString& webBaseUrl, const QString& accountId, const QString& token,
                              const QString& language);

public slots:
    void loginCompleted(const QString& loginName);
    void logoutCompleted();
    void sessionLockChanged(bool locked);
    // Each sets its crash type and crashes the calling thread.
    void freeze();
    void outOfMemory();
    void exception();
    // Developer slots, invoked by name: a crash, two that only log, and three freezes of
    // the calling thread (for good, 90 s busy, 90 s asleep).
    void testCrash1();
    void testCrash2();
    void testCrash3();
    void testFreeze1();
    void testFreeze2();
    void testFreeze3();

private:
    friend class BreakpadPrivate;
    // Delivers the crash to the monitor on the calling thread, with its own socket and
    // event loop; gives up after 5000 ms in which nothing went out.
    static void sendCrash(BreakpadPrivate& d, const QString& dumpPath);

    std::unique_ptr<BreakpadPrivate> d;
};
