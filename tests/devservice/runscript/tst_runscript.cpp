#include "runningprocess.h"
#include "support/devservice/devclientprocess.h"
#include "support/devservice/jsonlineprocess.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <cstdio>
#include <signal.h>
#include <unistd.h>

using DevClientProcess::state;
using NuvvTest::RunningProcess::runs;
using NuvvTest::RunningProcess::statField;

namespace {

const QString script = QStringLiteral(NUVV_SOURCE_DIR "/scripts/run-client.sh");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

// scripts/run-client.sh run as a developer runs it, with the development client on the
// build folder of the suites: the service it starts, the port it keeps, the folders of a
// profile.
class TestRunScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void serviceRunsApartFromTheClient();
    void laterStartReusesTheServiceAndTheBuildFolder();
    void clientFindsTheRestartedServiceOnItsPort();
    void profileHasItsOwnFoldersAndAccount();
    void profileKeepsTheCallersSoundServerAndBus();
    void profileClientUnderALongHomeTakesQuit();
    void handOffThatReachesNoClientFails();
    void stopEndsEveryClientAndThenTheService();
    void profilesStartedTogetherShareOneService();
    void requestsThatStartNothing_data();
    void requestsThatStartNothing();
    void readmeNamesOnlyPathsThatExist();

private:
    std::unique_ptr<JsonLineProcess> runScript(const QStringList& arguments,
                                               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    qint64 servicePid() const { return readAll(m_data + QStringLiteral("/service.pid")).toLongLong(); }
    QByteArray keptPort() const { return readAll(m_data + QStringLiteral("/port")); }
    // Tells the service to quit through its control pipe and waits until it has ended.
    bool stopService();

    // The client's single-instance lock in `runtime`, and the live ZubbAppBeta that holds it (0: none).
    static QString clientLock(const QString& runtime);
    static qint64 clientHolding(const QString& runtime);
    // Runs the script to its end; its exit code, or -1 when it did not end in time.
    int runToEnd(const QStringList& arguments, const QProcessEnvironment& environment, QByteArray* output,
                 int timeoutMs = 120000);
    // The environment of a user whose home lies 60 characters deep, and the built client of
    // its profile "second" started there; false when it did not come up.
    QProcessEnvironment longHomeEnvironment() const;
    // The same user in a shell outside the desktop (over ssh, say): no display of any kind.
    QProcessEnvironment outsideTheDesktop() const;
    bool startProfileClient(JsonLineProcess& client, QString* runtime);

    QString m_data;
    QString m_longHome;
    QStringList m_runtimeFolders;
    qint64 m_firstServicePid = 0;
    std::unique_ptr<JsonLineProcess> m_client;
};

void TestRunScript::initTestCase()
{
    qputenv("ZUBB_TIME_SCALE", "20");
    qunsetenv("ZUBB_ENGINE_WORLD");
    m_data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/zubb-dev-service");
}

void TestRunScript::cleanupTestCase()
{
    m_client.reset();
    QVERIFY(stopService());
    if (!m_longHome.isEmpty()) {
        QByteArray output;
        QCOMPARE(runToEnd({QStringLiteral("--stop")}, longHomeEnvironment(), &output), 0);
    }
    for (const QString& folder : qAsConst(m_runtimeFolders))
        QDir(folder).removeRecursively();
}

QString TestRunScript::clientLock(const QString& runtime)
{
    return runtime + QStringLiteral("/6f1c2a9e-4b7d-4e35-9a0c-2d8f7b1e5c43-0d5e9a71.lock");
}

qint64 TestRunScript::clientHolding(const QString& runtime)
{
    const qint64 pid = readAll(clientLock(runtime)).split('\n').value(0).toLongLong();
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return pid > 0 && runs(pid) && program.endsWith(QStringLiteral("/ZubbAppBeta")) ? pid : 0;
}

int TestRunScript::runToEnd(const QStringList& arguments, const QProcessEnvironment& environment, QByteArray* output,
                            int timeoutMs)
{
    QProcess process;
    QProcessEnvironment withBuild = environment;
    withBuild.insert(QStringLiteral("NUVV_BUILD_DIR"), QStringLiteral(NUVV_BINARY_DIR));
    process.setProcessEnvironment(withBuild);
    process.start(script, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *output = process.readAllStandardOutput() + process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QProcessEnvironment TestRunScript::longHomeEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_longHome);
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("NUVV_BUILD_DIR"), QStringLiteral(NUVV_BINARY_DIR));
    return environment;
}

QProcessEnvironment TestRunScript::outsideTheDesktop() const
{
    QProcessEnvironment environment = longHomeEnvironment();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    return environment;
}

bool TestRunScript::startProfileClient(JsonLineProcess& client, QString* runtime)
{
    if (!client.start(script, {QStringLiteral("--profile"), QStringLiteral("second")}, longHomeEnvironment()))
        return false;
    const qint64 pid = client.process().processId();
    const bool holding = QTest::qWaitFor(
        [&] {
            *runtime = NuvvTest::RunningProcess::environment(pid).value(QStringLiteral("XDG_RUNTIME_DIR"));
            return !runtime->isEmpty() && clientHolding(*runtime) == pid;
        },
        120000);
    if (!holding)
        return false;
    if (!m_runtimeFolders.contains(*runtime))
        m_runtimeFolders << *runtime;
    // Listening for later starts.
    return QTest::qWaitFor(
        [&] { return QFileInfo::exists(*runtime + QStringLiteral("/6f1c2a9e-4b7d-4e35-9a0c-2d8f7b1e5c43-0d5e9a71.sock")); },
        30000);
}

std::unique_ptr<JsonLineProcess> TestRunScript::runScript(const QStringList& arguments, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("NUVV_BUILD_DIR"), QStringLiteral(NUVV_BINARY_DIR));
    auto process = std::make_unique<JsonLineProcess>();
    if (!process->start(script, arguments, environment))
        return nullptr;
    return process;
}

bool TestRunScript::stopService()
{
    const qint64 pid = servicePid();
    if (pid == 0 || !runs(pid))
        return true;
    QFile control(m_data + QStringLiteral("/control"));
    if (!control.open(QIODevice::WriteOnly) || control.write("quit\n") < 0)
        return false;
    control.close();
    QElapsedTimer clock;
    clock.start();
    while (runs(pid) && clock.elapsed() < 20000)
        QTest::qWait(50);
    if (runs(pid)) {
        ::kill(pid_t(pid), SIGKILL);
        return false;
    }
    return true;
}

void TestRunScript::serviceRunsApartFromTheClient()
{
    m_client = runScript({QStringLiteral("--dev-client"), QStringLiteral("-platform"), QStringLiteral("offscreen")});
    QVERIFY(m_client);
    QVERIFY(!m_client->waitFor(state(QStringLiteral("Connected"))).isEmpty());
    QVERIFY(m_client->texts().contains("zubb-dev-client: signing in as alice@talk.zubbapp.example"));

    // The script became the client, which got the arguments the script does not know.
    const qint64 clientPid = m_client->process().processId();
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(clientPid)).symLinkTarget();
    QVERIFY2(program.endsWith(QStringLiteral("/zubb-dev-client")), qPrintable(program));
    QCOMPARE(NuvvTest::RunningProcess::commandLine(clientPid).mid(1),
             QStringList({QStringLiteral("--account"), QStringLiteral("alice@talk.zubbapp.example"),
                          QStringLiteral("-platform"), QStringLiteral("offscreen")}));

    // The service is no child of the client, in a session of its own: once it ends, nobody
    // is left to reap it while the client runs.
    m_firstServicePid = servicePid();
    QVERIFY(runs(m_firstServicePid));
    QVERIFY(statField(m_firstServicePid, 4).toLongLong() != clientPid);
    QCOMPARE(qint64(::getsid(pid_t(m_firstServicePid))), m_firstServicePid);

    m_client->send(DevClientProcess::command({{QStringLiteral("command"), QStringLiteral("quit")}}));
    QVERIFY(m_client->process().waitForFinished(20000));
    QCOMPARE(m_client->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->process().exitCode(), 0);
    QVERIFY(runs(m_firstServicePid));
}

void TestRunScript::laterStartReusesTheServiceAndTheBuildFolder()
{
    m_client = runScript({QStringLiteral("--dev-client")});
    QVERIFY(m_client);
    QVERIFY(!m_client->waitFor(state(QStringLiteral("Connected"))).isEmpty());
    QCOMPARE(servicePid(), m_firstServicePid);
    // The folder that exists is left to the build to configure again when it needs to.
    for (const QByteArray& text : m_client->texts())
        QVERIFY2(!text.startsWith("-- Configuring"), text.constData());
}

void TestRunScript::clientFindsTheRestartedServiceOnItsPort()
{
    const QByteArray port = keptPort();
    QVERIFY(!port.isEmpty());
    QVERIFY(stopService());
    QVERIFY(!m_client->waitFor([](const QJsonObject& line) {
                         return line.contains(QStringLiteral("state"))
                             && line.value(QStringLiteral("state")) != QStringLiteral("Connected");
                     }).isEmpty());

    // A second client on a profile starts the service again, on the same port.
    const std::unique_ptr<JsonLineProcess> second = runScript({QStringLiteral("--profile"), QStringLiteral("second"),
                                                               QStringLiteral("--dev-client")});
    QVERIFY(second);
    QVERIFY(!second->waitFor(state(QStringLiteral("Connected"))).isEmpty());
    QVERIFY(servicePid() != m_firstServicePid);
    QCOMPARE(keptPort(), port);
    QVERIFY(!m_client->waitFor(state(QStringLiteral("Connected"))).isEmpty());
}

void TestRunScript::profileHasItsOwnFoldersAndAccount()
{
    // A profile of another name takes the first account no profile has: "second" has bob.
    const auto signsInAs = [this](const QString& profile, const QByteArray& account) {
        const std::unique_ptr<JsonLineProcess> client =
            runScript({QStringLiteral("--profile"), profile, QStringLiteral("--dev-client")});
        return client && !client->waitFor(state(QStringLiteral("Connected"))).isEmpty()
            && client->texts().contains("zubb-dev-client: signing in as " + account + "@talk.zubbapp.example");
    };
    QVERIFY(signsInAs(QStringLiteral("guest"), "carol"));
    QVERIFY(signsInAs(QStringLiteral("guest"), "carol"));

    // "third" is carol's, whatever other profiles were made before it.
    const std::unique_ptr<JsonLineProcess> profiled =
        runScript({QStringLiteral("--profile"), QStringLiteral("third"), QStringLiteral("--dev-client")});
    QVERIFY(profiled);
    QVERIFY(!profiled->waitFor(state(QStringLiteral("Connected"))).isEmpty());
    QVERIFY(profiled->texts().contains("zubb-dev-client: signing in as carol@talk.zubbapp.example"));

    const QString folder = m_data + QStringLiteral("/profiles/third");
    const QProcessEnvironment environment = NuvvTest::RunningProcess::environment(profiled->process().processId());
    QCOMPARE(environment.value(QStringLiteral("HOME")), folder + QStringLiteral("/home"));
    QCOMPARE(environment.value(QStringLiteral("XDG_CONFIG_HOME")), folder + QStringLiteral("/home/.config"));
    QCOMPARE(environment.value(QStringLiteral("XDG_DATA_HOME")), folder + QStringLiteral("/home/.local/share"));
    // Short whatever the data folder's path, so that the client's sockets fit.
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    m_runtimeFolders << runtime;
    QVERIFY2(QRegularExpression(QStringLiteral("^/tmp/zubb-%1-[0-9a-f]{12}$").arg(::getuid())).match(runtime).hasMatch(),
             qPrintable(runtime));
    QCOMPARE(QFileInfo(runtime).ownerId(), ::getuid());
    // Qt takes a runtime folder only when it is the user's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(runtime).permissions() & others, QFileDevice::Permissions());
}

// A profile's own runtime folder would hide the sound server and session bus found in the
// caller's: the profile's client is told where they are, and only when they run.
void TestRunScript::profileKeepsTheCallersSoundServerAndBus()
{
    QTemporaryDir callerRuntime(QStringLiteral("/tmp/zubb-caller-XXXXXX"));
    QVERIFY(callerRuntime.isValid());
    QVERIFY(QDir(callerRuntime.path()).mkdir(QStringLiteral("pulse")));
    QProcessEnvironment caller = QProcessEnvironment::systemEnvironment();
    caller.insert(QStringLiteral("XDG_RUNTIME_DIR"), callerRuntime.path());
    caller.remove(QStringLiteral("PULSE_SERVER"));
    caller.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const auto profileEnvironment = [&] {
        const std::unique_ptr<JsonLineProcess> profiled =
            runScript({QStringLiteral("--profile"), QStringLiteral("third"), QStringLiteral("--dev-client")}, caller);
        if (!profiled || profiled->waitFor(state(QStringLiteral("Connected"))).isEmpty())
            return QProcessEnvironment();
        return NuvvTest::RunningProcess::environment(profiled->process().processId());
    };

    // Nothing listens: nothing is named.
    QProcessEnvironment seen = profileEnvironment();
    QVERIFY(!seen.isEmpty());
    QVERIFY(!seen.contains(QStringLiteral("PULSE_SERVER")));
    QVERIFY(!seen.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));

    QLocalServer sound;
    QVERIFY(sound.listen(callerRuntime.filePath(QStringLiteral("pulse/native"))));
    QLocalServer bus;
    QVERIFY(bus.listen(callerRuntime.filePath(QStringLiteral("bus"))));
    seen = profileEnvironment();
    QCOMPARE(seen.value(QStringLiteral("PULSE_SERVER")), QStringLiteral("unix:") + sound.fullServerName());
    QCOMPARE(seen.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("unix:path=") + bus.fullServerName());
    QVERIFY(seen.value(QStringLiteral("XDG_RUNTIME_DIR")) != callerRuntime.path());
}

// The built client of a profile whose home lies 60 characters deep: it listens for later
// starts, a second start shows its window and points out a login item an earlier run left,
// a request goes to it at once, and "/quit" ends it.
void TestRunScript::profileClientUnderALongHomeTakesQuit()
{
    m_longHome = QDir::homePath() + QLatin1Char('/');
    m_longHome += QString(qMax(1, 60 - m_longHome.size()), QLatin1Char('h'));
    QVERIFY(QDir().mkpath(m_longHome));
    const QProcessEnvironment environment = longHomeEnvironment();
    const QStringList profile{QStringLiteral("--profile"), QStringLiteral("second")};

    JsonLineProcess first;
    QString runtime;
    QVERIFY(startProfileClient(first, &runtime));
    const qint64 pid = first.process().processId();
    QVERIFY(first.texts().contains("ZubbAppBeta: sign in as bob with the password bob-demo"));

    const QString entry = m_longHome
        + QStringLiteral("/.local/share/zubb-dev-service/profiles/second/home/.config/autostart/ZubbApp.desktop");
    QVERIFY(QDir().mkpath(QFileInfo(entry).path()));
    const QString program = QFileInfo(QString::fromUtf8(readAll(QStringLiteral(NUVV_BINARY_DIR "/client-program"))))
                                .canonicalFilePath();
    QFile stale(entry);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("[Desktop Entry]\nType=Application\nName=ZubbApp\nExec=\"" + program.toUtf8() + "\"\n");
    stale.close();

    QByteArray output;
    QCOMPARE(runToEnd(profile, environment, &output), 0);
    QVERIFY2(output.contains(
                 QStringLiteral("ZubbAppBeta runs already in the profile second (process %1): showing its window")
                     .arg(pid)
                     .toUtf8()),
             output.constData());
    QVERIFY2(output.contains("an earlier run left a login item") && output.contains(("rm " + entry).toUtf8()),
             output.constData());
    QVERIFY(QFile::remove(entry));

    // A request is handed over whole ("/chat <address>"), with nothing built or started first.
    QCOMPARE(runToEnd(profile + QStringList{QStringLiteral("/chat"), QStringLiteral("carol@talk.zubbapp.example")},
                      environment, &output),
             0);
    QVERIFY2(output.trimmed()
                 == QStringLiteral("ZubbAppBeta runs already in the profile second (process %1): handing it /chat "
                                   "carol@talk.zubbapp.example")
                        .arg(pid)
                        .toUtf8(),
             output.constData());

    // A shell outside the desktop hands it over through the display the client runs on.
    QCOMPARE(runToEnd(profile + QStringList{QStringLiteral("/status"), QStringLiteral("3")}, outsideTheDesktop(),
                      &output),
             0);
    QVERIFY2(output.trimmed()
                 == QStringLiteral("ZubbAppBeta runs already in the profile second (process %1): handing it /status 3")
                        .arg(pid)
                        .toUtf8(),
             output.constData());

    QCOMPARE(runToEnd(profile + QStringList{QStringLiteral("/quit")}, environment, &output), 0);
    QVERIFY2(output.contains(QStringLiteral("ZubbAppBeta runs already in the profile second (process %1): handing it "
                                            "/quit")
                                 .arg(pid)
                                 .toUtf8()),
             output.constData());
    QVERIFY(first.process().waitForFinished(30000));
    QCOMPARE(first.process().exitCode(), 0);
}

// A request for a client that is not there is refused, by the script when nothing holds the
// profile's lock, by the client when the holder does not answer.
void TestRunScript::handOffThatReachesNoClientFails()
{
    QVERIFY(!m_longHome.isEmpty());
    const QProcessEnvironment environment = longHomeEnvironment();
    const QStringList profile{QStringLiteral("--profile"), QStringLiteral("second")};

    QByteArray output;
    QCOMPARE(runToEnd(profile + QStringList{QStringLiteral("/quit")}, environment, &output), 1);
    QVERIFY2(output.contains("no ZubbAppBeta runs in the profile second, so nothing takes \"/quit\""),
             output.constData());

    // A holder whose socket is gone: the lock says it runs, yet nobody takes the request.
    JsonLineProcess holder;
    QString runtime;
    QVERIFY(startProfileClient(holder, &runtime));
    QVERIFY(QFile::remove(runtime + QStringLiteral("/6f1c2a9e-4b7d-4e35-9a0c-2d8f7b1e5c43-0d5e9a71.sock")));
    QCOMPARE(runToEnd(profile + QStringList{QStringLiteral("/quit")}, environment, &output), 7);
    QVERIFY2(output.contains("ZubbAppBeta runs already but did not take \"/quit\""), output.constData());
    // A reset asked of a start while a client runs goes to that client, built or started nothing.
    QCOMPARE(runToEnd(profile + QStringList{QStringLiteral("-cleanup")}, environment, &output), 7);
    QVERIFY2(output.contains("handing it /cleanup") && output.contains("did not take \"/cleanup\"")
                 && !output.contains("zubb-dev-service:"),
             output.constData());
    // --stop keeps the service for the client it could not quit, and says so.
    const qint64 service =
        readAll(m_longHome + QStringLiteral("/.local/share/zubb-dev-service/service.pid")).toLongLong();
    QVERIFY(service > 0 && runs(service));
    QCOMPARE(runToEnd({QStringLiteral("--stop")}, environment, &output, 60000), 1);
    const QString holderPid = QString::number(holder.process().processId());
    QVERIFY2(output.contains(QStringLiteral("ZubbAppBeta of the profile second (process %1) did not take /quit")
                                 .arg(holderPid)
                                 .toUtf8())
                 && output.contains(QStringLiteral("zubb-dev-service (process %1) keeps running for the client that "
                                                   "has not ended (process %2)")
                                        .arg(service)
                                        .arg(holderPid)
                                        .toUtf8())
                 && !output.contains("stopping zubb-dev-service"),
             output.constData());
    QVERIFY(runs(service));
    ::kill(pid_t(holder.process().processId()), SIGTERM);
    QVERIFY(holder.process().waitForFinished(30000));
}

// The one step that stops everything: each profile's client, the development clients of the
// service, then the service; run again with nothing left, it returns at once instead of
// waiting on the service's pipe.
void TestRunScript::stopEndsEveryClientAndThenTheService()
{
    QVERIFY(!m_longHome.isEmpty());
    const QProcessEnvironment environment = longHomeEnvironment();
    JsonLineProcess client;
    QString runtime;
    QVERIFY(startProfileClient(client, &runtime));
    const qint64 service =
        readAll(m_longHome + QStringLiteral("/.local/share/zubb-dev-service/service.pid")).toLongLong();
    QVERIFY(service > 0 && runs(service));
    // A development client, in a profile of its own and in the user's, would be left talking to nothing.
    JsonLineProcess thirdDevClient;
    JsonLineProcess ownDevClient;
    QVERIFY(thirdDevClient.start(script, {QStringLiteral("--profile"), QStringLiteral("third"), QStringLiteral("--dev-client")},
                                 longHomeEnvironment()));
    QVERIFY(ownDevClient.start(script, {QStringLiteral("--dev-client")}, longHomeEnvironment()));
    for (JsonLineProcess* devClient : {&thirdDevClient, &ownDevClient})
        QVERIFY(!devClient->waitFor(state(QStringLiteral("Connected"))).isEmpty());

    // A build since they started replaced both programs' files: they are still found.
    for (const QString& program : {QStringLiteral(NUVV_BINARY_DIR "/tools/devservice/zubb-dev-service"),
                                   QFileInfo(QString::fromUtf8(readAll(QStringLiteral(NUVV_BINARY_DIR "/client-program"))))
                                       .absoluteFilePath()}) {
        const QString copy = program + QStringLiteral(".rebuilt");
        QFile::remove(copy);
        QVERIFY(QFile::copy(program, copy));
        QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(program).constData()) == 0);
    }

    // Run outside the desktop, it still reaches the client through the client's display.
    QByteArray output;
    const int stopped = runToEnd({QStringLiteral("--stop")}, outsideTheDesktop(), &output, 90000);
    QVERIFY2(stopped == 0, output.constData());
    QVERIFY2(output.contains(QStringLiteral("quitting ZubbAppBeta of the profile second (process %1)")
                                 .arg(client.process().processId())
                                 .toUtf8())
                 && output.contains(QStringLiteral("stopping zubb-dev-client of the profile third (process %1)")
                                        .arg(thirdDevClient.process().processId())
                                        .toUtf8())
                 && output.contains(QStringLiteral("stopping zubb-dev-client (process %1)")
                                        .arg(ownDevClient.process().processId())
                                        .toUtf8())
                 && output.contains(QStringLiteral("stopping zubb-dev-service (process %1)").arg(service).toUtf8()),
             output.constData());
    QVERIFY(client.process().waitForFinished(10000));
    QCOMPARE(client.process().exitCode(), 0);
    for (JsonLineProcess* devClient : {&thirdDevClient, &ownDevClient})
        QVERIFY(devClient->process().waitForFinished(10000));
    // The development clients of the suite's own service run on.
    QVERIFY(m_client && m_client->isRunning());
    QVERIFY(!runs(service));

    // With nothing left, however many profiles there are, no profile costs a process: none is
    // hashed to find its runtime folder (sha1sum stands in, noting each run).
    const QString profiles = m_longHome + QStringLiteral("/.local/share/zubb-dev-service/profiles/");
    for (int i = 0; i < 18; ++i)
        QVERIFY(QDir().mkpath(profiles + QStringLiteral("extra%1/home").arg(i)));
    QTemporaryDir standIns;
    QVERIFY(standIns.isValid());
    const QString hashed = standIns.filePath(QStringLiteral("hashed"));
    {
        QFile standIn(standIns.filePath(QStringLiteral("sha1sum")));
        QVERIFY(standIn.open(QIODevice::WriteOnly));
        standIn.write("#!/bin/sh\necho \"$*\" >>'" + QFile::encodeName(hashed) + "'\nexec /usr/bin/sha1sum \"$@\"\n");
        standIn.close();
        QVERIFY(standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner));
    }
    QProcessEnvironment counted = environment;
    counted.insert(QStringLiteral("PATH"), standIns.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    QCOMPARE(runToEnd({QStringLiteral("--stop")}, counted, &output, 20000), 0);
    QVERIFY2(output.contains("no zubb-dev-service runs on"), output.constData());
    QVERIFY2(!QFileInfo::exists(hashed), readAll(hashed).constData());
}

// Profiles started in the same second with no service running: one start builds and starts
// the service while the others wait for it, and each gets its client.
void TestRunScript::profilesStartedTogetherShareOneService()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("NUVV_BUILD_DIR"), QStringLiteral(NUVV_BINARY_DIR));
    const QList<QPair<QString, QByteArray>> profiles{{QString(), "alice"},
                                                     {QStringLiteral("second"), "bob"},
                                                     {QStringLiteral("third"), "carol"},
                                                     {QStringLiteral("fourth"), "dan"}};
    std::vector<std::unique_ptr<JsonLineProcess>> clients;
    for (const auto& profile : profiles) {
        QStringList arguments{QStringLiteral("--dev-client")};
        if (!profile.first.isEmpty())
            arguments << QStringLiteral("--profile") << profile.first;
        clients.push_back(std::make_unique<JsonLineProcess>());
        QVERIFY(clients.back()->start(script, arguments, environment));
    }
    QSet<QString> services;
    for (size_t i = 0; i < clients.size(); ++i) {
        QVERIFY2(!clients[i]->waitFor(state(QStringLiteral("Connected"))).isEmpty(),
                 QByteArrayList(clients[i]->texts()).join('\n').constData());
        QVERIFY(clients[i]->texts().contains("zubb-dev-client: signing in as " + profiles[int(i)].second
                                             + "@talk.zubbapp.example"));
        services << NuvvTest::RunningProcess::environment(clients[i]->process().processId())
                        .value(QStringLiteral("ZUBB_SERVICE_URL"));
    }
    QCOMPARE(services.size(), 1);
    const qint64 service =
        readAll(home.path() + QStringLiteral("/.local/share/zubb-dev-service/service.pid")).toLongLong();
    QVERIFY(service > 0 && runs(service));

    QByteArray output;
    QCOMPARE(runToEnd({QStringLiteral("--stop")}, environment, &output, 60000), 0);
    QVERIFY2(output.contains(QStringLiteral("stopping zubb-dev-service (process %1)").arg(service).toUtf8()),
             output.constData());
    for (const auto& client : clients)
        QVERIFY(client->process().waitForFinished(10000));
}

void TestRunScript::requestsThatStartNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said");

    const QByteArray known = "it takes /quit, /signout, /cleanup, /chat <address or user name>, /status <3 Away | 4 "
                             "Busy | 5 Available> and zubbapp:// links";
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QByteArray("--stop            quit the client");
    QTest::newRow("unknown request") << QStringList{QStringLiteral("/foo")} << 2 << known;
    QTest::newRow("request that only begins as a known one") << QStringList{QStringLiteral("/quitnow")} << 2 << known;
    QTest::newRow("unknown status") << QStringList{QStringLiteral("/status"), QStringLiteral("9")} << 2 << known;
    QTest::newRow("status 1") << QStringList{QStringLiteral("/status"), QStringLiteral("1")} << 2 << known;
    // "/chat" takes the service's user names, telephone numbers and groups, and names that form
    // when it refuses anything else.
    const QByteArray chatForm = "/chat takes a user name of the service (letters, digits, ., _ and -, beginning with "
                                "a letter or digit: bob or bob@talk.zubbapp.example), a telephone number";
    const auto chat = [](const char* address) { return QStringList{QStringLiteral("/chat"), QString::fromUtf8(address)}; };
    QTest::newRow("chat without an address") << QStringList{QStringLiteral("/chat")} << 2 << chatForm;
    QTest::newRow("chat with an address of two domains") << chat("bob@a@b") << 2 << chatForm;
    QTest::newRow("chat with a path") << chat("../../x") << 2
                                      << QByteArray("takes no request \"/chat ../../x\"; ") + chatForm;
    QTest::newRow("chat with a path on the service's domain") << chat("../../x@talk.zubbapp.example") << 2 << chatForm;
    QTest::newRow("chat with another domain") << chat("bob@evil.example") << 2 << chatForm;
    QTest::newRow("chat with the service's domain, then more") << chat("bob@talk.zubbapp.example.evil") << 2
                                                               << chatForm;
    QTest::newRow("chat with a name that begins with a dash") << chat("-bob") << 2 << chatForm;
    QTest::newRow("chat with a plus alone") << chat("+") << 2 << chatForm;
    // A bare name or number is the service's account of that name.
    QTest::newRow("chat with a bare name") << chat("bob") << 1
                                           << QByteArray("nothing takes \"/chat bob@talk.zubbapp.example\"");
    QTest::newRow("chat with a name of dots, dashes and digits")
        << chat("b.o_b-2") << 1 << QByteArray("nothing takes \"/chat b.o_b-2@talk.zubbapp.example\"");
    QTest::newRow("chat with a telephone number")
        << chat("+4930123") << 1 << QByteArray("nothing takes \"/chat +4930123@talk.zubbapp.example\"");
    QTest::newRow("chat with a group") << chat("trip@conference.talk.zubbapp.example") << 1
                                       << QByteArray("nothing takes \"/chat trip@conference.talk.zubbapp.example\"");
    QTest::newRow("development client with a request")
        << QStringList{QStringLiteral("--dev-client"), QStringLiteral("/foo")} << 2
        << QByteArray("zubb-dev-client takes no request such as \"/foo\"");
    QTest::newRow("development client with a known request")
        << QStringList{QStringLiteral("--dev-client"), QStringLiteral("/quit")} << 2
        << QByteArray("zubb-dev-client takes no request such as \"/quit\"");
    QTest::newRow("quit with no client")
        << QStringList{QStringLiteral("/quit")} << 1 << QByteArray("no ZubbAppBeta runs, so nothing takes \"/quit\"");
    QTest::newRow("status with no client in the profile")
        << QStringList{QStringLiteral("--profile"), QStringLiteral("third"), QStringLiteral("/status"),
                       QStringLiteral("5")}
        << 1 << QByteArray("no ZubbAppBeta runs in the profile third, so nothing takes \"/status 5\"");
    QTest::newRow("long option the script does not know")
        << QStringList{QStringLiteral("--profle"), QStringLiteral("second")} << 2
        << QByteArray("run-client.sh: no option --profle; --help lists the options");
    QTest::newRow("stop with nothing running") << QStringList{QStringLiteral("--stop")} << 0
                                               << QByteArray("no zubb-dev-service runs on");
}

// What asks the running client for something, or only for the usage, installs, builds and
// starts nothing, and comes back within seconds.
void TestRunScript::requestsThatStartNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    // A runtime folder of its own: no client of another run is asked.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // The configuring or building of an empty build folder would show there.
    QTemporaryDir build;
    QVERIFY(build.isValid());
    QProcess process;
    environment.insert(QStringLiteral("NUVV_BUILD_DIR"), build.path());
    process.setProcessEnvironment(environment);
    process.start(script, arguments);
    QVERIFY(process.waitForFinished(20000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(output.contains(said), output.constData());
    QVERIFY2(!output.contains("configuring the build folder") && !output.contains("zubb-dev-service:"),
             output.constData());
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(build.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Every folder or file of the project that the README and its documents name in code quotes
// or links is there.
void TestRunScript::readmeNamesOnlyPathsThatExist()
{
    const QDir source(QStringLiteral(NUVV_SOURCE_DIR));
    // Named by their paths in the repository: a folder of the sources first, or any source file
    // named with a folder.
    const QRegularExpression named(QStringLiteral(
        "(?:`|\\]\\()((?:\\.ci|cmake|docs|installer|libraries|monitor|nuvv_gui|scripts|tests|tools)/[^`)<>\\s]*)[`)]"
        "|`([A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)+\\.(?:h|cpp|sh|py|cmake))`"));
    int checked = 0;
    const QStringList documents = QStringList{QStringLiteral("README.md")}
        + QDir(source.filePath(QStringLiteral("docs"))).entryList({QStringLiteral("*.md")}).replaceInStrings(
            QRegularExpression(QStringLiteral("^")), QStringLiteral("docs/"));
    QVERIFY(documents.contains(QStringLiteral("docs/development.md")));
    for (const QString& document : documents) {
        QFile file(source.filePath(document));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(document));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(text); match.hasNext(); ++checked) {
            const QRegularExpressionMatch found = match.next();
            const QString path = found.captured(1).isEmpty() ? found.captured(2) : found.captured(1);
            QVERIFY2(QFileInfo::exists(source.filePath(path)), qPrintable(document + QStringLiteral(": ") + path));
        }
    }
    QVERIFY(checked > 30);
}

NUVV_TEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
