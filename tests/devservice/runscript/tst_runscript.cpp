#include "devclientprocess.h"
#include "jsonlineprocess.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <signal.h>
#include <unistd.h>

using DevClientProcess::state;

namespace {

const QString script = QStringLiteral(NUVV_SOURCE_DIR "/scripts/run-client.sh");

// Field `index` (1-based, as in proc(5)) of /proc/<pid>/stat; empty when the process is gone.
QByteArray statField(qint64 pid, int index)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(index - 3);
}

bool runs(qint64 pid)
{
    const QByteArray processState = statField(pid, 3);
    return !processState.isEmpty() && processState != "Z" && processState != "X";
}

// The environment the process `pid` was started with.
QProcessEnvironment environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    QProcessEnvironment environment;
    if (!file.open(QIODevice::ReadOnly))
        return environment;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const int equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(QString::fromLocal8Bit(entry.left(equals)),
                               QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return environment;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The arguments of the process `pid` after its program.
QList<QByteArray> argumentsOf(qint64 pid)
{
    QList<QByteArray> arguments = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments.mid(1);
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

private:
    std::unique_ptr<JsonLineProcess> runScript(const QStringList& arguments);
    qint64 servicePid() const { return readAll(m_data + QStringLiteral("/service.pid")).toLongLong(); }
    QByteArray keptPort() const { return readAll(m_data + QStringLiteral("/port")); }
    // Tells the service to quit through its control pipe and waits until it has ended.
    bool stopService();

    QString m_data;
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
}

std::unique_ptr<JsonLineProcess> TestRunScript::runScript(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
    QCOMPARE(argumentsOf(clientPid),
             QList<QByteArray>({"--account", "alice@talk.zubbapp.example", "-platform", "offscreen"}));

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
    const std::unique_ptr<JsonLineProcess> profiled =
        runScript({QStringLiteral("--profile"), QStringLiteral("third"), QStringLiteral("--dev-client")});
    QVERIFY(profiled);
    QVERIFY(!profiled->waitFor(state(QStringLiteral("Connected"))).isEmpty());
    // "second" took the next account after the first, "third" the one after it.
    QVERIFY(profiled->texts().contains("zubb-dev-client: signing in as carol@talk.zubbapp.example"));

    const QString folder = m_data + QStringLiteral("/profiles/third");
    const QProcessEnvironment environment = environmentOf(profiled->process().processId());
    QCOMPARE(environment.value(QStringLiteral("HOME")), folder + QStringLiteral("/home"));
    QCOMPARE(environment.value(QStringLiteral("XDG_CONFIG_HOME")), folder + QStringLiteral("/home/.config"));
    QCOMPARE(environment.value(QStringLiteral("XDG_DATA_HOME")), folder + QStringLiteral("/home/.local/share"));
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    QCOMPARE(runtime, folder + QStringLiteral("/runtime"));
    // Qt takes a runtime folder only when it is the user's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(runtime).permissions() & others, QFileDevice::Permissions());
}

NUVV_TEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
