#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString sourceDir = QStringLiteral(NUVV_SOURCE_DIR);

// What a script may start when it does more than print its usage: each stands in for the
// real command and notes that it ran.
const QStringList startedCommands{QStringLiteral("apt-get"), QStringLiteral("sudo"),   QStringLiteral("cmake"),
                                  QStringLiteral("ctest"),   QStringLiteral("ninja"),  QStringLiteral("git"),
                                  QStringLiteral("make"),    QStringLiteral("mkfifo"), QStringLiteral("setsid")};

} // namespace

// Every script and program that the README and docs name answers --help with its usage on
// standard output and starts nothing; an option a script or development program does not take
// ends it with exit code 2, the code of its other bad values, naming the option. The client and
// its monitor ignore options they do not know, as a second start hands its arguments on.
class TestUsage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpPrintsTheUsageAndStartsNothing_data();
    void helpPrintsTheUsageAndStartsNothing();
    void unknownOptionIsABadValue_data();
    void unknownOptionIsABadValue();
    void optionsOfTheGuiAreNoBadValues_data();
    void optionsOfTheGuiAreNoBadValues();

private:
    static void addCommands();
    // Runs `command` with `arguments` in a fresh folder, where every command a script could
    // start only notes that it ran; its exit code, or -1 when it did not end.
    int run(const QStringList& command, const QStringList& arguments);
    // What the run left in its folder, and the commands it started.
    QStringList leftBehind() const;
    QByteArray started() const;

    QTemporaryDir m_standIns;
    std::unique_ptr<QTemporaryDir> m_sandbox;
    QByteArray m_output;
    QByteArray m_errors;
};

void TestUsage::initTestCase()
{
    QVERIFY(m_standIns.isValid());
    for (const QString& command : startedCommands) {
        QFile stand(m_standIns.filePath(command));
        QVERIFY(stand.open(QIODevice::WriteOnly));
        stand.write("#!/bin/sh\necho \"$0 $*\" >>\"$USAGE_STARTED\"\nexit 1\n");
        stand.close();
        QVERIFY(stand.setPermissions(stand.permissions() | QFileDevice::ExeOwner));
    }
}

void TestUsage::addCommands()
{
    QTest::addColumn<QStringList>("command");
    // The modules the scripts source or import answer too, though they do nothing by themselves.
    for (const QString& script : QDir(sourceDir + QStringLiteral("/scripts")).entryList({QStringLiteral("*.sh")}))
        QTest::newRow(qPrintable(script))
            << QStringList{QStringLiteral("bash"), sourceDir + QStringLiteral("/scripts/") + script};
    // CI's entry, which is the test command's.
    QTest::newRow(".ci/run") << QStringList{QStringLiteral("bash"), sourceDir + QStringLiteral("/.ci/run")};
    for (const QString& script : QDir(sourceDir + QStringLiteral("/scripts")).entryList({QStringLiteral("*.py")})) {
        QTest::newRow(qPrintable(script)) << QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-B"),
                                                         sourceDir + QStringLiteral("/scripts/") + script};
    }
    for (const QString& program : QStringLiteral(USAGE_PROGRAMS).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        QTest::newRow(qPrintable(QFileInfo(program).fileName())) << QStringList{program};
}

int TestUsage::run(const QStringList& command, const QStringList& arguments)
{
    m_sandbox = std::make_unique<QTemporaryDir>();
    if (!m_sandbox->isValid())
        return -1;
    const QDir sandbox(m_sandbox->path());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       m_standIns.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    // Outside the folder: what the run leaves there is checked apart.
    environment.insert(QStringLiteral("USAGE_STARTED"), m_sandbox->path() + QStringLiteral(".started"));
    // Build folders of the scripts that would make one.
    environment.insert(QStringLiteral("NUVV_BUILD_DIR"), sandbox.filePath(QStringLiteral("build")));
    environment.insert(QStringLiteral("NUVV_TEST_BUILD_DIR"), sandbox.filePath(QStringLiteral("build-tests")));
    environment.insert(QStringLiteral("NUVV_FUZZ_BUILD_DIR"), sandbox.filePath(QStringLiteral("build-fuzz")));
    environment.insert(QStringLiteral("NUVV_BENCH_BUILD_DIR"), sandbox.filePath(QStringLiteral("build-bench")));
    environment.insert(QStringLiteral("HOME"), sandbox.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), sandbox.filePath(QStringLiteral("data")));
    // Usage needs no display, as in a terminal of a machine without one.
    for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(display));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_sandbox->path());
    process.start(command.first(), command.mid(1) + arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    m_output = process.readAllStandardOutput();
    m_errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList TestUsage::leftBehind() const
{
    return QDir(m_sandbox->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QByteArray TestUsage::started() const
{
    QFile file(m_sandbox->path() + QStringLiteral(".started"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestUsage::helpPrintsTheUsageAndStartsNothing_data()
{
    addCommands();
    for (const QString& program : QStringLiteral(HELP_PROGRAMS).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        QTest::newRow(qPrintable(QFileInfo(program).fileName())) << QStringList{program};
}

void TestUsage::helpPrintsTheUsageAndStartsNothing()
{
    QFETCH(QStringList, command);
    QCOMPARE(run(command, {QStringLiteral("--help")}), 0);
    // The usage shows how the command is called.
    QVERIFY2(m_output.contains(QFileInfo(command.last()).fileName().toUtf8()), m_output.constData());
    QVERIFY2(started().isEmpty(), started().constData());
    QCOMPARE(leftBehind(), QStringList());
}

void TestUsage::unknownOptionIsABadValue_data()
{
    addCommands();
}

void TestUsage::unknownOptionIsABadValue()
{
    QFETCH(QStringList, command);
    QCOMPARE(run(command, {QStringLiteral("--frobnicate")}), 2);
    QVERIFY2(m_errors.contains("frobnicate"), m_errors.constData());
    QVERIFY2(started().isEmpty(), started().constData());
    QCOMPARE(leftBehind(), QStringList());
}

void TestUsage::optionsOfTheGuiAreNoBadValues_data()
{
    QTest::addColumn<QString>("program");
    for (const QString& program : QStringLiteral(USAGE_PROGRAMS).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString name = QFileInfo(program).fileName();
        if (name == QLatin1String("zubb-dev-client") || name == QLatin1String("widget-gallery"))
            QTest::newRow(qPrintable(name)) << program;
    }
}

// Programs that read their options before the GUI application object exists leave it the
// options it takes for itself, as the run script's -platform.
void TestUsage::optionsOfTheGuiAreNoBadValues()
{
    QFETCH(QString, program);
    QCOMPARE(run({program}, {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-reverse"),
                             QStringLiteral("-style=fusion"), QStringLiteral("--help")}),
             0);
    QVERIFY2(m_output.contains(QFileInfo(program).fileName().toUtf8()), m_output.constData());
    QCOMPARE(leftBehind(), QStringList());
}

NUVV_TEST_GUILESS_MAIN(TestUsage)
#include "tst_usage.moc"
