/*
 * Checks the monitor's log file by writing through the logging category and reading the file back:
 * messages from several threads must arrive whole and once each, and open() must fail when the
 * folder cannot be made. Logging goes on and off for the whole process through open() and close(),
 * so the file is read after close().
 */
#include "monitorlog.h"
#include "testmain.h"

#include "util/logging.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class TestMonitorLog : public QObject
{
    Q_OBJECT

private slots:
    // The report pipeline logs from pool threads while the GUI thread logs too: every
    // message stays one whole line.
    void messagesFromManyThreadsStayWhole()
    {
        QTemporaryDir logs;
        // Neither `deep` nor `deep/logs` exists yet, so open() has to create the whole path.
        QVERIFY(MonitorLog::open(logs.filePath(QStringLiteral("deep/logs"))));
        constexpr int threadCount = 4;
        constexpr int perThread = 400;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    qCWarning(lcMonitor).noquote() << QStringLiteral("thread %1 message %2 ").arg(t).arg(i)
                                                          + QString(40, QLatin1Char('x'));
            }));
            threads.back()->start();
        }
        // The writers must be done before close(), or their last messages would miss the file.
        for (auto& thread : threads)
            QVERIFY(thread->wait(30000));
        MonitorLog::close();
        // Closed: nothing more goes to the file.
        qCWarning(lcMonitor) << "after close";

        QFile file(MonitorLog::filePath(logs.filePath(QStringLiteral("deep/logs"))));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The final newline leaves an empty piece after it, so 4 * 400 messages give 1601 pieces.
        // The message sent after close() would make one more.
        QCOMPARE(lines.size(), threadCount * perThread + 1);
        QVERIFY(lines.constLast().isEmpty());
        QSet<QByteArray> seen;
        for (int i = 0; i < lines.size() - 1; ++i) {
            QVERIFY2(lines.at(i).startsWith("thread ") && lines.at(i).endsWith(QByteArray(40, 'x')),
                     lines.at(i).constData());
            seen.insert(lines.at(i));
        }
        // A message written twice in place of a lost one would pass the count above but not this
        // one.
        QCOMPARE(seen.size(), threadCount * perThread);
    }

    void folderThatCannotBeMadeLeavesNoHandler()
    {
        QTemporaryDir root;
        QFile blocker(root.filePath(QStringLiteral("file")));
        // A plain file where a parent folder is needed makes creating `file/logs` fail, whatever
        // the user's rights.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!MonitorLog::open(root.filePath(QStringLiteral("file/logs"))));
        MonitorLog::close();
    }
};

NUVV_TEST_MAIN(TestMonitorLog)
#include "tst_monitorlog.moc"
