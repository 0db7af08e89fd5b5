// ZubbAppBeta, the client program.
#include "commandline.h"
#include "instancehandoff.h"
#include "mainwindow/zubbcast/adwebview.h"
#include "shell/application.h"
#include "shell/gpuverdict.h"
#include "shell/openglondemand.h"

#include "breakpad.h"
#include "factory.h"
#include "logrotator.h"

#include "util/bearerpolling.h"
#include "util/cleanup.h"
#include "util/clock.h"
#include "util/devconfig.h"
#include "util/fonts.h"
#include "util/gpuconditions.h"
#include "util/gpuinfo.h"
#include "util/logging.h"
#include "util/processwaiter.h"
#include "util/servicehosts.h"
#include "util/sharedresources.h"
#include "util/singleinstance.h"
#include "util/streamcipherencryption.h"
#include "util/toolarguments.h"

#include <QMetaEnum>

#include <cstdlib>
#include <memory>

namespace {

const char usage[] = R"(Usage: ZubbAppBeta [option...] [zubbapp://... | /REQUEST [ARGUMENT]]

The ZubbApp desktop client. Started while a client runs already, it hands the first address
or request to that client and ends. Options are compared without regard to case; others
are ignored.

  /quit                      end the running client
  /signout                   sign the running client out
  /cleanup                   reset the running client, as Help > Reset does
  /chat NAME|NUMBER          open the chat with a user name, or call a telephone number
  /status N                  set the presence of the signed-in user
  zubbapp://...              an address for the client, e.g. ?action=show-unread&username=NAME
  -lang CODE                 the texts' language from now on, by its code; no translation is
                             built, so every code shows the English texts
  -renderer opengl|software|angle
                             draw with this OpenGL instead of the one the graphics check picks
  -cleanup                   reset: remove the account's stored data, then start
  -restart PID               wait for the process PID to end before starting
  -autostart                 start the client at each sign-in to the desktop from now on
  -pre-live                  use the pre-live service instead of the live one
  -hiddenGems                show the developers' menus and shortcuts
  --help, -h                 print this and start nothing

scripts/run-client.sh starts it with the development service; its --help tells more.
)";

// The renderer asked for on the command line. On xcb the Qt attribute does nothing, so
// Mesa is told directly.
void chooseRequestedOpenGl(const CommandLine& commandLine)
{
    if (commandLine.renderer <= 0)
        return;
    QCoreApplication::setAttribute(Qt::ApplicationAttribute(commandLine.renderer));
    if (commandLine.softwareRendererRequested())
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
}

// Software OpenGL for a GPU the control lists or the probe rule out, unless the command
// line chose.
void chooseOpenGl(const CommandLine& commandLine, const GpuInfo& gpuInfo)
{
    if (commandLine.renderer < 0 && gpu::accelerationDisabled(gpuInfo.flags()))
        OpenGlOnDemand::useSoftwareOpenGl();
}

} // namespace

int main(int argc, char* argv[])
{
    // This program started again as the GPU probe's child: it probes and ends here.
    GpuInfo::answerProbeIfAsked(argc, argv);
    ToolArguments::answerHelp(argc, argv, usage);
    Util::installConsoleFilter();
    nuvvSharedInitResources();
    QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(ServiceHosts::primaryDomain));
    QCoreApplication::setApplicationVersion(QStringLiteral("15.0.0.2018-09-19-17-10-dev-beta-qt511-DEV-BETA"));

    auto commandLine = std::make_unique<CommandLine>(argc, argv);
    // A reset removes what the program it replaces may still write: that program, named on
    // the command line or found running, must have ended first.
    quint64 predecessor = commandLine->restartPid;
    if (predecessor == 0 && commandLine->cleanup)
        predecessor = quint64(SingleInstance(Application::appId).otherHolderPid());
    const bool predecessorEnded = Util::waitUntilEnded(predecessor, 30000);
    if (commandLine->cleanup) {
        if (!predecessorEnded) {
            qCCritical(lcGui) << "The previous process" << predecessor
                              << "has not ended: nothing was reset, and this start ends.";
            QApplication application(argc, argv);
            tellResetRefused(predecessor);
            return Application::PredecessorRunningExitCode;
        }
        Util::cleanUp();
    }

    auto breakpad = std::make_unique<Breakpad>();
    breakpad->setCrashCallback(Factory::releaseResourcesBeforeCrash);
    auto logRotator = std::make_unique<LogRotator>();
    auto logHeader = std::make_unique<QByteArray>();
    auto gpuInfo = std::make_unique<GpuInfo>();
    qunsetenv("QT_DEVICE_PIXEL_RATIO");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    // The probe's child, which loads the driver, starts once the login window is on screen:
    // on a machine with few cores it would only slow the window down. Its answer is taken
    // when it comes, and at the latest before anything renders with OpenGL.
    gpuInfo->evaluateControlLists(GpuInfo::ProbeLater);
    chooseRequestedOpenGl(*commandLine);
    qputenv("QV4_FORCE_INTERPRETER", "1");
    Util::stopBearerPolling();
    AdWebView::prepareProcess();
    // OpenSSL readies its ciphers while the application is made; the self-test waits for it.
    // Started after the last change of the environment, which both threads read.
    StreamCipherEncryption::prepareInBackground();
    // So does fontconfig its configuration, which the login window's first text needs.
    Fonts::prepareInBackground();

    auto app = std::make_unique<Application>(argc, argv);
    // The monitors are read over the application's own X connection, which costs no second one.
    gpuInfo->collect();
    // The GPU verdict, taken from the event loop, may change the environment.
    Fonts::finishPreparation();
    Util::setupLogging();
    DevConfig::logActiveOverrides();
    // Stored records and logs are enciphered: without working ciphers nothing may be
    // written. The self-test logs the failure itself.
    if (!StreamCipherEncryption::selfTest())
        return Application::CiphersFailedExitCode;

    auto factory = std::make_unique<Factory>(commandLine->preLive ? BackendServerEnvironment::PreLiveBackend
                                                                  : BackendServerEnvironment::LiveBackend);
    std::srand(unsigned(Clock::nowUtc().toMSecsSinceEpoch() & 0xffffffffu));

    int exitCode = 0;
    if (app->isRunning()) {
        if (!handleApplicationRunning(*app, argc, argv))
            exitCode = Application::HandOffFailedExitCode;
    } else {
        // Every log begins with the system description; the GPU verdict joins it once the
        // probe answered, without the start waiting for it.
        logRotator->setHeader(gpuInfo->descriptionJson());
        logRotator->rotate();
        GpuVerdict gpuVerdict(*gpuInfo, [&] {
            logHeader->append(gpuInfo->toJson());
            logRotator->setHeader(*logHeader);
            chooseOpenGl(*commandLine, *gpuInfo);
        });
        OpenGlOnDemand::setBeforeFirstContext([&gpuVerdict] { gpuVerdict.take(); });
        qCDebug(lcGui) << "devicePixelRatio: " << app->devicePixelRatio();
        app->start(factory.get(), *commandLine);
        // The monitor's start and the GPU probe wait for the login window, which they would
        // only slow down.
        QObject::connect(app.get(), &Application::loginWindowShown, breakpad.get(), &Breakpad::firstWindowShown);
        QObject::connect(app.get(), &Application::loginWindowShown, &gpuVerdict, &GpuVerdict::startProbe);
        breakpad->startWatching();
        exitCode = app->exec();
        OpenGlOnDemand::setBeforeFirstContext({});
        breakpad->stopWatching();
        const char* reason = QMetaEnum::fromType<Application::CloseReason>().valueToKey(exitCode);
        qCDebug(lcGui) << "Exit code" << exitCode << (reason ? reason : "");
        if (exitCode == Application::Restart || exitCode == Application::CleanUp)
            restartApplication(Application::CloseReason(exitCode));
    }

    factory.reset();
    app.reset();
    gpuInfo.reset();
    logHeader.reset();
    logRotator.reset();
    breakpad.reset();
    commandLine.reset();
    return exitCode;
}
