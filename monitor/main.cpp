// ZubbAppBetaMonitor, the program that watches the client and reports its crashes and freezes.
#include "monitorlog.h"
#include "monitorresources.h"
#include "monitorsession.h"

#include "util/apppath.h"
#include "util/bearerpolling.h"
#include "util/clock.h"
#include "util/logging.h"
#include "util/serviceorigin.h"
#include "util/sharedresources.h"
#include "util/singleinstance.h"
#include "util/toolarguments.h"
#include "util/yieldtowaker.h"
#include "widgets/applicationstyle.h"
#include "widgets/desktoplinknotice.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QTranslator>

#include <memory>

namespace {

const char usage[] = R"(Usage: ZubbAppBetaMonitor [LOGS-FOLDER [CLIENT-PID]]

Watches the ZubbAppBeta client beside it and reports its crashes and freezes. The client
starts it; started by hand it waits for a client to connect. It writes its log
(zubbappbeta_monitor_log.log) into LOGS-FOLDER, by default the client's logs folder, and
watches the process CLIENT-PID when one is given.

  --help, -h    print this and start nothing
)";

// Argument 1 when given and not empty, else the client's Logs folder.
QString logsFolder(const QStringList& arguments)
{
    // An empty first argument still holds its place: with "" and 4321 the log goes to the default
    // folder while Monitor reads 4321 as the client's id.
    if (arguments.size() > 1 && !arguments.at(1).isEmpty())
        return arguments.at(1);
    return Util::appPath(Util::Logs);
}

} // namespace

int main(int argc, char* argv[])
{
    ToolArguments::answerHelp(argc, argv, usage);
    Util::installConsoleFilter();
    nuvvSharedInitResources();
    monitorInitResources();
    // Both variables are set before QApplication exists, because Qt reads them while it is being
    // constructed.
    qunsetenv("QT_DEVICE_PIXEL_RATIO");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    Util::stopBearerPolling();
    // The monitor mostly answers the client's pings; before any thread starts, so that all share it.
    if (!Util::yieldToWaker())
        qCWarning(lcMonitor) << "The monitor keeps the ordinary scheduling";

    QApplication app(argc, argv);
    // Lives until main returns, so the lock is held for as long as the listener runs;
    // Listener::run() relies on it when it removes a stale socket.
    SingleInstance instance(MonitorSession::instanceId);
    // Another monitor serves the client: nothing is touched, not even the log.
    if (instance.isRunning() || !instance.holdsLock())
        return 1;

    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/win/zubbapp.ico")));
    // The report dialog closes and opens again; without this, closing it after Wait or a recovery
    // would end the monitor.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    DesktopLinkNotice::install();
    // The client's identity: the log and temporary names derive from it.
    QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
    // ReportDialog compares this text for equality with the feed's first version and offers a link
    // when they differ.
    QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0.2018-09-19-17-10-dev-beta-qt511-DEV-BETA"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));

    // Declared before the session, whose language handler keeps the bare pointer, so that it is
    // destroyed after the session.
    auto translator = std::make_unique<QTranslator>();
    QCoreApplication::installTranslator(translator.get());
    const QStringList arguments = QCoreApplication::arguments();
    Util::setupLogging();
    MonitorLog::fileSizeLimit();
    // A failure is not fatal: no handler is then installed and the monitor works on without its
    // file.
    MonitorLog::open(logsFolder(arguments));
    if (lcMonitor().isDebugEnabled())
        qCDebug(lcMonitor).noquote() << "Session started:" << Clock::nowUtc().toString(Qt::TextDate);
    ServiceOrigin::installCertificateAuthorities();

    std::unique_ptr<MonitorSession> session = MonitorSession::start(arguments, translator.get());
    if (!session) {
        MonitorLog::close();
        return 1;
    }
    const int result = QApplication::exec();

    if (lcMonitor().isDebugEnabled())
        qCDebug(lcMonitor).noquote() << "Session finished:" << Clock::nowUtc().toString(Qt::TextDate)
                                     << "\n";
    // Closed before the session is destroyed, so messages from the destructors, such as Monitor's,
    // reach only the earlier handler.
    MonitorLog::close();
    // The dialog is a widget and must be destroyed while QApplication still exists.
    session.reset();
    return result;
}
