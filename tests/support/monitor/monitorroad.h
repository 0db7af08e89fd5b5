#pragma once

#include "support/devservice/devserviceprocess.h"
#include "support/gui/clientprofile.h"
#include "support/gui/runningclient.h"
#include "support/gui/xtools.h"

#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <csignal>

// The monitor's road under Xvfb: zubb-dev-service over HTTPS under a certificate authority
// of its own, offering another version on the default update channel, and a client profile
// (home, XDG and runtime folders) where the built ZubbAppBeta runs with the built monitor
// beside it, five times as fast.
class MonitorRoad
{
public:
    static constexpr const char* newerVersion = "99.0.0";

    bool start(const QString& root)
    {
        m_data = QDir(root).filePath(QStringLiteral("service"));
        if (!service.startOn(m_data, {QStringLiteral("--https"), QDir(root).filePath(QStringLiteral("certificates"))})
            || service.origin().scheme() != QLatin1String("https"))
            return false;
        if (service.control(QByteArray("publish 7 ") + newerVersion, QStringLiteral("done")).isEmpty())
            return false;
        // The monitor the client starts inherits the platform.
        environment = XTools::onScreen(
            NuvvTest::clientProfile(service.clientEnvironment(), QDir(root).filePath(QStringLiteral("client"))));
        // The dialog's five-minute count-down takes a minute, a freeze shows after fourteen
        // seconds. Not faster: the watchdog then gives a monitor busy with showing its
        // dialog only a second to answer its ping.
        environment.insert(QStringLiteral("ZUBB_TIME_SCALE"), QStringLiteral("5"));
        return true;
    }

    // The client's data folder: logs, settings, win_dumps.
    QString dataFolder() const
    {
        return environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/ZubbApp/ZubbAppBeta");
    }

    QString logsFolder() const { return dataFolder() + QStringLiteral("/logs"); }

    QByteArray monitorLog() const
    {
        QFile file(logsFolder() + QStringLiteral("/zubbappbeta_monitor_log.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The log of the monitor that started last.
    QByteArray sessionLog() const
    {
        const QByteArray log = monitorLog();
        const int start = log.lastIndexOf("Session started:");
        return start < 0 ? QByteArray() : log.mid(start);
    }

    // The folders of the crash reports the service kept, oldest first.
    QStringList reports() const
    {
        const QDir folder(QDir(m_data).filePath(QStringLiteral("crash-reports")));
        QStringList ids = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QStringList paths;
        for (const QString& id : ids)
            paths << folder.filePath(id);
        return paths;
    }

    // The digests of every token the service handed out.
    QStringList tokenDigests()
    {
        QStringList digests;
        const QJsonArray rows = service.control("dump", QStringLiteral("dump"))
                                    .value(QStringLiteral("dump"))
                                    .toObject()
                                    .value(QStringLiteral("tokens"))
                                    .toArray();
        for (const QJsonValue& row : rows)
            digests << row.toObject().value(QStringLiteral("digest")).toString();
        return digests;
    }

    void startClient(QProcess& client, const QStringList& arguments)
    {
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), arguments);
    }

    // Signs in through the login window; the main window, empty when it did not come.
    QString signIn(const QString& user, const QString& password)
    {
        return RunningClient::signIn(user, password, [this] {
            return service.requestCount(QStringLiteral("/conectivitiycheck")) > 0;
        });
    }

    // A second start with "/quit" ends the running client; true when it answered.
    bool quitClient()
    {
        QProcess quit;
        quit.setProcessEnvironment(environment);
        quit.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), {QStringLiteral("/quit")});
        return quit.waitForFinished(30000) && quit.exitCode() == 0;
    }

    // The monitor's report dialog: the visible window of the client's name that another
    // process than the client `clientPid` shows; empty when none came within `timeoutMs`.
    static QString reportDialog(qint64 clientPid, int timeoutMs)
    {
        QString dialog;
        const bool found = QTest::qWaitFor(
            [&] {
                for (const QString& window : XTools::visibleWindows(QStringLiteral("ZubbAppBeta"))) {
                    const qint64 pid = windowPid(window);
                    if (pid > 0 && pid != clientPid) {
                        dialog = window;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found ? dialog : QString();
    }

    static qint64 windowPid(const QString& window)
    {
        QString pid;
        return XTools::run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}, &pid) ? pid.toLongLong()
                                                                                                       : -1;
    }

    static bool isRunning(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

    // The green button of the dialog's picture (Restart, or Finish on the thank-you page):
    // its bounds, empty when there is none.
    static QRect greenButton(const QImage& picture)
    {
        QRect largest;
        for (const QRect& area : RunningClient::areas(picture, QColor(QStringLiteral("#74c31a")), 400)) {
            if (area.width() * area.height() > largest.width() * largest.height())
                largest = area;
        }
        return largest;
    }

    // A point inside the first grey button right of the green one (Wait on a freeze's
    // page, else Quit); (-1, -1) when there is none.
    static QPoint greyButtonAfter(const QImage& picture, const QRect& green)
    {
        const QPoint border = RunningClient::firstOf(picture, QColor(QStringLiteral("#c4c9d3")),
                                                     QPoint(green.right() + 1, green.center().y()), QPoint(1, 0));
        return border.x() < 0 ? border : border + QPoint(20, 0);
    }

    // Whether the dialog's text above its buttons shows the link colour: the version link.
    static bool showsVersionLink(const QImage& picture, const QRect& green)
    {
        const QColor link(QStringLiteral("#df0074"));
        for (int y = 0; y < green.top() - 4; ++y) {
            if (RunningClient::firstOf(picture, link, QPoint(0, y), QPoint(1, 0)).x() >= 0)
                return true;
        }
        return false;
    }

    DevServiceProcess service;
    QProcessEnvironment environment;

private:
    QString m_data;
};
