#include "testmain.h"

#include <QProcess>
#include <QTest>

namespace {

const char childVariable[] = "NUVV_TRYTIMEOUT_CHILD";

} // namespace

// Run in the child: a wait whose condition holds only from its 21st check on. Within 70 ms
// at checks 11 ms apart it is checked about ten times; Qt's second wait of twice the time
// would check it past 20 and fail it as one whose time was too short.
class FailingWait : public QObject
{
    Q_OBJECT

private slots:
    void waitFails()
    {
        int checks = 0;
        QTRY_VERIFY_WITH_TIMEOUT(++checks > 20, 70);
    }
};

// A failing QTRY_* wait of the suites fails once its own time is over, naming its check:
// Qt's second wait of twice as long would take a failing wait of 30 s to 90 s, and four of
// them past a suite's CTest timeout, which would report "Timeout" in place of the checks.
class TestTryTimeout : public QObject
{
    Q_OBJECT

private slots:
    void failingWaitNamesItsCheckAfterItsOwnTime()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(output.contains("FAIL!  : FailingWait::waitFails() '++checks > 20' returned FALSE"), output.constData());
        QVERIFY2(!output.contains("was too short"), output.constData());
    }
};

int main(int argc, char** argv)
{
    NuvvTest::TestEnvironment::prepare();
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childVariable)) {
        FailingWait wait;
        return QTest::qExec(&wait, 1, argv);
    }
    TestTryTimeout test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trytimeout.moc"
