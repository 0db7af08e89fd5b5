#include "testmain.h"

#include "util/singleinstance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtConcurrent>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString holderOption = QStringLiteral("--hold");

// Sends from another thread, as a second process would, while this one keeps serving.
QFuture<bool> sendFromThread(const QString& id, const QString& message, int timeoutMs = 2000)
{
    return QtConcurrent::run([id, message, timeoutMs] { return SingleInstance(id).sendMessage(message, timeoutMs); });
}

// This suite's program started as the holder of `id`'s lock, ready once it printed "ready".
std::unique_ptr<QProcess> startHolder(const QString& id)
{
    auto holder = std::make_unique<QProcess>();
    holder->start(QCoreApplication::applicationFilePath(), {holderOption, id});
    if (!holder->waitForReadyRead(10000) || !holder->readAll().contains("ready"))
        return nullptr;
    return holder;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void firstHoldsSecondSees()
    {
        SingleInstance first(QStringLiteral("first-holds"));
        QVERIFY(!first.isRunning());
        QVERIFY(!first.isRunning());
        SingleInstance second(QStringLiteral("first-holds"));
        QVERIFY(second.isRunning());
    }

    // One message arrives as sent, whatever its characters, and only once.
    void messagesArriveWhole_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("buzz") << QStringLiteral("Buzz!");
        QTest::newRow("line break") << QStringLiteral("/chat x\n/quit");
        QTest::newRow("escapes and carriage return") << QStringLiteral("a\\nb\r\\");
        QTest::newRow("utf-8") << QStringLiteral("/chat j\u00fcrgen@zubbapp.example \U0001F600");
        QTest::newRow("empty") << QString();
    }

    void messagesArriveWhole()
    {
        QFETCH(QString, message);
        const QString id = QStringLiteral("whole-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), '-');
        SingleInstance running(id);
        QVERIFY(!running.isRunning());
        QSignalSpy received(&running, &SingleInstance::messageReceived);
        QFuture<bool> sent = sendFromThread(id, message);
        QTRY_VERIFY(sent.isFinished());
        QVERIFY(sent.result());
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), message);
    }

    void activationWindowComesForward()
    {
        SingleInstance running(QStringLiteral("activation"));
        QVERIFY(!running.isRunning());
        QWidget window;
        window.showMinimized();
        running.setActivationWindow(&window);
        QFuture<bool> sent = sendFromThread(QStringLiteral("activation"), QStringLiteral("Buzz!"));
        QTRY_VERIFY(sent.isFinished());
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
    }

    void noInstanceMeansNoDelivery()
    {
        SingleInstance nobody(QStringLiteral("nobody"));
        QVERIFY(!nobody.sendMessage(QStringLiteral("Buzz!"), 500));
    }

    // A runtime folder deep enough to make the socket's path too long for the kernel: the
    // holder says why nobody can reach it, and no socket is made under a cut-short name.
    void socketPathTooLongIsReported()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir deep(QDir::tempPath() + QLatin1Char('/') + QString(60, QLatin1Char('d')));
        QVERIFY(deep.isValid());
        QVERIFY(QFile::setPermissions(deep.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep.path()));
        SingleInstance running(QStringLiteral("6f1c2a9e-4b7d-4e35-9a0c-2d8f7b1e5c43-0d5e9a71"));
        QVERIFY(!running.isRunning());
        QVERIFY(running.holdsLock());
        QVERIFY2(running.listenError().contains(QStringLiteral("at most 107")), qPrintable(running.listenError()));
        QCOMPARE(QDir(deep.path()).entryList(QDir::System | QDir::Files), QStringList{running.id() + QStringLiteral(".lock")});
        QVERIFY(!SingleInstance(running.id()).sendMessage(QStringLiteral("/quit"), 500));
        qputenv("XDG_RUNTIME_DIR", runtime);

        SingleInstance listening(QStringLiteral("listening"));
        QVERIFY(!listening.isRunning());
        QVERIFY(listening.listenError().isEmpty());
    }

    // Only the user may reach the running instance.
    void socketIsUserOnly()
    {
        SingleInstance running(QStringLiteral("user-only"));
        QVERIFY(!running.isRunning());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(running.serverName()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 077, 0u);
    }

    // A stopped holder accepts the connection but never answers: the send times out.
    void stoppedHolderTimesOut()
    {
        const QString id = QStringLiteral("stopped");
        std::unique_ptr<QProcess> holder = startHolder(id);
        QVERIFY(holder);
        QVERIFY(SingleInstance(id).sendMessage(QStringLiteral("Buzz!"), 2000));
        ::kill(pid_t(holder->processId()), SIGSTOP);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!SingleInstance(id).sendMessage(QStringLiteral("Buzz!"), 500));
        QVERIFY(elapsed.elapsed() < 2000);
        SingleInstance second(id);
        QVERIFY(second.isRunning());
        ::kill(pid_t(holder->processId()), SIGKILL);
        holder->waitForFinished(5000);
    }

    // A send that timed out told its caller the message was not taken: the holder, woken
    // later, reads it but does not carry it out; the next message it is sent, it does.
    void messageGivenUpOnIsWithdrawn()
    {
        const QString id = QStringLiteral("withdrawn");
        std::unique_ptr<QProcess> holder = startHolder(id);
        QVERIFY(holder);
        ::kill(pid_t(holder->processId()), SIGSTOP);
        const bool taken = SingleInstance(id).sendMessage(QStringLiteral("/status 3"), 500);
        ::kill(pid_t(holder->processId()), SIGCONT);
        QVERIFY(!taken);
        QVERIFY(SingleInstance(id).sendMessage(QStringLiteral("/status 4"), 10000));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += holder->readAll()).contains("received /status 4"), 10000);
        // Both connections were read by then: the first one reached the holder before.
        ::kill(pid_t(holder->processId()), SIGKILL);
        holder->waitForFinished(5000);
        output += holder->readAll();
        QVERIFY2(!output.contains("/status 3"), output.constData());
    }

    // The lock of a holder that was killed is taken over by the next start.
    void killedHoldersLockIsTakenOver()
    {
        const QString id = QStringLiteral("killed");
        std::unique_ptr<QProcess> holder = startHolder(id);
        QVERIFY(holder);
        ::kill(pid_t(holder->processId()), SIGKILL);
        QVERIFY(holder->waitForFinished(5000));
        QVERIFY(QFileInfo::exists(SingleInstance(id).lockFilePath()));
        SingleInstance next(id);
        QVERIFY(!next.isRunning());
        QSignalSpy received(&next, &SingleInstance::messageReceived);
        QFuture<bool> sent = sendFromThread(id, QStringLiteral("/quit"));
        QTRY_VERIFY(sent.isFinished());
        QVERIFY(sent.result());
        QCOMPARE(received.size(), 1);
    }

    // A start ended between making the lock file and writing its process id leaves a file
    // that names no holder: an old one is taken over, a young one may be another start's.
    void lockNamingNoHolder_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("empty, old") << QByteArray() << 60 << true;
        QTest::newRow("garbage, old") << QByteArray("\xff\xfe not a lock\n") << 60 << true;
        QTest::newRow("empty, just made") << QByteArray() << 0 << false;
    }

    void lockNamingNoHolder()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, ageSeconds);
        QFETCH(bool, takenOver);
        const QString id = QStringLiteral("unwritten-%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
        const QString path = SingleInstance(id).lockFilePath();
        {
            QFile lock(path);
            QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(content);
            lock.close();
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
        }
        SingleInstance next(id);
        QCOMPARE(next.isRunning(), !takenOver);
        if (takenOver) {
            // The lock names this process now, and keeps the next start out.
            qint64 pid = 0;
            QString host;
            QString application;
            QVERIFY(QLockFile(path).getLockInfo(&pid, &host, &application));
            QCOMPARE(pid, QCoreApplication::applicationPid());
            QVERIFY(SingleInstance(id).isRunning());
        } else {
            QFile::remove(path);
        }
    }

    // A lock file put in place of a running holder's, naming no one and dated back, is
    // still the holder's: the next start hands over instead of running beside it.
    void replacedLockOfARunningHolderIsKept()
    {
        const QString id = QStringLiteral("replaced");
        std::unique_ptr<QProcess> holder = startHolder(id);
        QVERIFY(holder);
        const QString path = SingleInstance(id).lockFilePath();
        QVERIFY(QFile::remove(path));
        {
            QFile lock(path);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write("garbage\n");
            lock.close();
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
        SingleInstance next(id);
        QVERIFY(next.isRunning());
        QVERIFY(QFileInfo::exists(path));
        ::kill(pid_t(holder->processId()), SIGKILL);
        QVERIFY(holder->waitForFinished(5000));
    }
};

int main(int argc, char** argv)
{
    // The holder keeps the suite's runtime folder, which it inherits.
    const bool holding = argc == 3 && QString::fromUtf8(argv[1]) == holderOption;
    if (!holding)
        NuvvTest::TestEnvironment::prepare();
    QApplication app(argc, argv);
    if (holding) {
        SingleInstance holder(QString::fromUtf8(argv[2]));
        if (holder.isRunning())
            return 1;
        // Each message it carries out, on a line of its own.
        QObject::connect(&holder, &SingleInstance::messageReceived, [](const QString& message) {
            fprintf(stdout, "received %s\n", qPrintable(message));
            fflush(stdout);
        });
        fputs("ready\n", stdout);
        fflush(stdout);
        return app.exec();
    }
    TestSingleInstance tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_singleinstance.moc"
