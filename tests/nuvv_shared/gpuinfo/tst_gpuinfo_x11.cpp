#include "gpuinfotool.h"
#include "runningprocess.h"
#include "testmain.h"
#include "util/gpuconditions.h"
#include "util/gpuinfo.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>

extern char** environ;

namespace {

// Names the file where the probe's child leaves its environment.
constexpr char probeEnvironmentVariable[] = "TST_GPUINFO_PROBE_ENVIRONMENT";

} // namespace

// Under Xvfb, where Mesa's EGL can open the display.
class TestGpuInfoX11 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        qputenv("ZUBB_SYSROOT", QFile::encodeName(NuvvTest::TestEnvironment::sourceDir() + "/fixtures/intel"));
    }
    void cleanup() { qunsetenv("ZUBB_SYSROOT"); }

    // The probe runs in a child: the driver it loads never enters this process.
    void probeSucceeds()
    {
        GpuInfo info;
        QVERIFY(info.probeEgl());
        QCOMPARE(info.lastError(), QString());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(!mapped.contains("libEGL"));
        QVERIFY(!mapped.contains("_dri.so"));
    }

    // The child's error text comes back: a display that cannot be opened.
    void probeReportsTheChildsFailure()
    {
        GpuInfo info;
        const QByteArray display = qgetenv("DISPLAY");
        // The parent keeps its connection; the child opens its own, on this display.
        QVERIFY(info.probeEgl());
        qputenv("DISPLAY", ":999");
        const bool probed = info.probeEgl();
        qputenv("DISPLAY", display);
        QVERIFY(!probed);
        QCOMPARE(info.lastError(), QStringLiteral("No Display"));
    }

    void hardwareRendering()
    {
        GpuInfo info;
        info.collect();
        info.evaluateControlLists();

        QCOMPARE(info.flags(), 0u);
        const QJsonObject json = QJsonDocument::fromJson(info.toJson()).object();
        QCOMPARE(json.value("acceleration").toString(), QStringLiteral("enabled"));
        QVERIFY(json.contains("anglePlatform"));
        QCOMPARE(json.value("anglePlatform").toString(), QString());
        QVERIFY(!json.contains("disabledFeatures"));
        QVERIFY(!json.contains("lastError"));
        QVERIFY(json.contains("monitor0"));
        QCOMPARE(json.value("gpu0").toObject().value("providerName").toString(), QStringLiteral("i915"));
    }

    // The probe's child runs on while the caller works; reading the verdict takes its
    // answer, as a probe waited for would have given it.
    void backgroundProbeAnswersWhenTheVerdictIsRead()
    {
        GpuInfo info;
        info.evaluateControlLists(GpuInfo::ProbeInBackground);
        QVERIFY(!NuvvTest::RunningProcess::ownChildren().isEmpty());
        QCOMPARE(info.flags(), 0u);
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
        QCOMPARE(info.lastError(), QString());
        QCOMPARE(QJsonDocument::fromJson(info.toJson()).object().value("acceleration").toString(),
                 QStringLiteral("enabled"));
    }

    // Read as it comes, the answer is whole only once the child closed it, and then gives
    // the verdict a probe waited for gives, leaving no child.
    void backgroundProbeAnswerReadAsItComes()
    {
        GpuInfo info;
        info.evaluateControlLists(GpuInfo::ProbeInBackground);
        QVERIFY(info.pendingProbeAnswer() >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(info.readProbeAnswer(), 30000);
        QCOMPARE(info.flags(), 0u);
        QCOMPARE(info.lastError(), QString());
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
        QCOMPARE(info.pendingProbeAnswer(), -1);
        QVERIFY(info.readProbeAnswer());
    }

    // A probe due later starts no child until it is started, or until the verdict is read,
    // which then waits for it; either way the verdict is a probe's, and no child is left.
    void dueProbeRunsWhenStartedOrWhenTheVerdictIsRead_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("started") << true;
        QTest::newRow("verdict read first") << false;
    }

    void dueProbeRunsWhenStartedOrWhenTheVerdictIsRead()
    {
        QFETCH(bool, started);
        GpuInfo info;
        info.evaluateControlLists(GpuInfo::ProbeLater);
        QVERIFY(info.isProbeDue());
        QCOMPARE(info.pendingProbeAnswer(), -1);
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
        if (started) {
            QVERIFY(info.startDueProbe());
            QVERIFY(!info.isProbeDue());
            QVERIFY(info.pendingProbeAnswer() >= 0);
            QCOMPARE(NuvvTest::RunningProcess::ownChildren().size(), 1);
            QVERIFY(!info.startDueProbe());
        }
        QCOMPARE(info.flags(), 0u);
        QCOMPARE(info.lastError(), QString());
        QVERIFY(!info.isProbeDue());
        QVERIFY(!info.startDueProbe());
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
    }

    // The probe tries the driver as it stood when the probe was asked for: Mesa's software
    // switch in the user's environment then is passed on as it was, one the program set for
    // itself afterwards is not.
    void probeKeepsTheEnvironmentItWasAskedIn_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("passed");
        QTest::newRow("later, chosen after") << int(GpuInfo::ProbeLater) << QByteArray() << QByteArray();
        QTest::newRow("later, asked before") << int(GpuInfo::ProbeLater) << QByteArray("1") << QByteArray("1");
        QTest::newRow("later, switched off before") << int(GpuInfo::ProbeLater) << QByteArray("0") << QByteArray("0");
        QTest::newRow("background, asked before")
            << int(GpuInfo::ProbeInBackground) << QByteArray("1") << QByteArray("1");
    }

    void probeKeepsTheEnvironmentItWasAskedIn()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, passed);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString written = folder.filePath(QStringLiteral("environ"));
        qputenv(probeEnvironmentVariable, QFile::encodeName(written));
        const auto unset = qScopeGuard([] { qunsetenv(probeEnvironmentVariable); });
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
        if (!before.isNull())
            qputenv("LIBGL_ALWAYS_SOFTWARE", before);
        GpuInfo info;
        info.evaluateControlLists(GpuInfo::ProbeMode(mode));
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        if (mode == GpuInfo::ProbeLater)
            QVERIFY(info.startDueProbe());
        QCOMPARE(NuvvTest::RunningProcess::ownChildren().size(), 1);
        // The child writes what it was given; it may be gone before /proc would show it.
        QTRY_VERIFY(QFile::exists(written));
        QFile environment(written);
        QVERIFY(environment.open(QIODevice::ReadOnly));
        const QByteArray raw = environment.readAll();
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
        QByteArrayList switches;
        for (const QByteArray& variable : raw.split('\0')) {
            if (variable.startsWith("LIBGL_ALWAYS_SOFTWARE="))
                switches << variable.mid(int(qstrlen("LIBGL_ALWAYS_SOFTWARE=")));
        }
        QCOMPARE(switches, passed.isNull() ? QByteArrayList() : QByteArrayList{passed});
        QVERIFY(raw.split('\0').contains("DISPLAY=" + qgetenv("DISPLAY")));
        QCOMPARE(info.flags(), 0u);
    }

    // Signals the program handles while it waits for the answer (a termination request among
    // them) neither cut the wait short nor count the probe as failed.
    void signalsDuringTheWaitKeepTheAnswer()
    {
        struct sigaction handled {};
        handled.sa_handler = [](int) {};
        struct sigaction previous {};
        QCOMPARE(sigaction(SIGUSR1, &handled, &previous), 0);
        GpuInfo info;
        info.evaluateControlLists(GpuInfo::ProbeInBackground);
        const pthread_t waiting = pthread_self();
        std::atomic_bool answered{false};
        std::thread interrupter([&answered, waiting] {
            while (!answered.load()) {
                pthread_kill(waiting, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const unsigned flags = info.flags();
        answered.store(true);
        interrupter.join();
        sigaction(SIGUSR1, &previous, nullptr);
        QCOMPARE(info.lastError(), QString());
        QCOMPARE(flags, 0u);
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
    }

    // A failing probe in the background disables acceleration like one waited for.
    void backgroundProbeFailureDisablesAcceleration()
    {
        const QByteArray display = qgetenv("DISPLAY");
        GpuInfo info;
        QVERIFY(info.probeEgl());
        qputenv("DISPLAY", ":999");
        info.applyFeatures({}, GpuInfo::ProbeInBackground);
        qputenv("DISPLAY", display);
        QCOMPARE(info.flags(), unsigned(gpu::AccelerationDisabled));
        QCOMPARE(info.lastError(), QStringLiteral("No Display"));
    }

    // An instance that goes before its probe answers leaves no child behind.
    void unreadProbeEndsWithItsInstance()
    {
        {
            GpuInfo info;
            info.evaluateControlLists(GpuInfo::ProbeInBackground);
            QVERIFY(!NuvvTest::RunningProcess::ownChildren().isEmpty());
        }
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
    }

    // A probe that dies without answering (a driver that crashes) or never answers (one that
    // hangs in its initialisation, here an X server that takes the connection and stays
    // silent) is a failed probe: the caller neither hangs nor keeps the child.
    void probeWithoutAnswerFails_data()
    {
        QTest::addColumn<bool>("crashes");
        QTest::newRow("crashes") << true;
        QTest::newRow("never answers") << false;
    }

    void probeWithoutAnswerFails()
    {
        QFETCH(bool, crashes);
        QTcpServer silentServer;
        int displayNumber = 90;
        while (!silentServer.listen(QHostAddress::LocalHost, quint16(6000 + displayNumber)) && displayNumber < 190)
            ++displayNumber;
        QVERIFY(silentServer.isListening());
        GpuInfo info;
        // The parent keeps its connection to the real display.
        QVERIFY(info.probeEgl());
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", "127.0.0.1:" + QByteArray::number(displayNumber));
        info.applyFeatures({}, GpuInfo::ProbeInBackground);
        qputenv("DISPLAY", display);
        QVERIFY(silentServer.waitForNewConnection(30000));
        const QList<qint64> children = NuvvTest::RunningProcess::ownChildren();
        QCOMPARE(children.size(), 1);
        if (crashes)
            QCOMPARE(::kill(pid_t(children.first()), SIGSEGV), 0);
        QCOMPARE(info.flags(), unsigned(gpu::AccelerationDisabled));
        QCOMPARE(info.lastError(), QStringLiteral("The EGL probe ended without an answer"));
        QVERIFY(NuvvTest::RunningProcess::ownChildren().isEmpty());
    }

    void noD3D11KeepsHardwareRendering()
    {
        GpuInfo info;
        info.applyFeatures({QVariantMap{{"id", 17}, {"feature", "exit_on_context_lost"}},
                            QVariantMap{{"id", 26}, {"feature", "disable_d3d11"}}});

        QCOMPARE(info.flags(), 2u);
        QCOMPARE(info.lastError(), QString());
        const QJsonObject json = QJsonDocument::fromJson(info.toJson()).object();
        QCOMPARE(json.value("acceleration").toString(), QStringLiteral("enabled"));
        QCOMPARE(json.value("anglePlatform").toString(), QString());
        QVERIFY(!json.contains("disabledFeatures"));
    }

    void command()
    {
        const GpuInfoToolRun run = GpuInfoToolRun::run("intel", true);
        QCOMPARE(run.verdictLine, QStringLiteral("verdict: 0 (hardware rendering)"));
        QCOMPARE(run.json.value("acceleration").toString(), QStringLiteral("enabled"));
        QCOMPARE(run.json.value("monitor0").toObject().value("resolution").toString(), QStringLiteral("1280x1024"));
    }
};

// NUVV_TEST_MAIN, after the answer of the probe's child, which is this suite started again.
// Asked to, the child first leaves its environment in a file, whole once it is there.
int main(int argc, char** argv)
{
    const QString written = QFile::decodeName(qgetenv(probeEnvironmentVariable));
    if (!written.isEmpty()) {
        QByteArray raw;
        for (char** variable = environ; *variable; ++variable)
            raw += QByteArray(*variable) + '\0';
        QFile file(written + QLatin1String(".new"));
        if (file.open(QIODevice::WriteOnly) && file.write(raw) == raw.size() && file.flush())
            file.rename(written);
    }
    GpuInfo::answerProbeIfAsked(argc, argv);
    NuvvTest::TestEnvironment::prepare();
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication app(argc, argv);
    TestGpuInfoX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_gpuinfo_x11.moc"
