/*
 * Checks how logs travel from a running session into numbered, encrypted 7z archives, and what
 * stays when a step fails. Tests fill the logs folder with files of an earlier session, start a
 * rotation and read the archives back. rotate moves the logs aside under ".rot" names and opens
 * new ones before it returns; packing ends later and is reported by rotationDone, so tests wait on
 * a spy before they read. Archive 1 is the newest, older ones shift up to 3. The last tests cover
 * many logging threads and the closing of logs during a crash.
 */
#include "testmain.h"

#include "filesizelimit.h"
#include "support/breakpad/logfiles.h"

#include "logrotator.h"

#include "util/apppath.h"
#include "util/logging.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

#include <openssl/evp.h>

#include <sys/resource.h>

namespace {

// The bytes a 7z file starts with. They show up in an archive only after decryption, which is how
// the tests tell that it is stored encrypted.
const QByteArray sevenZipSignature = QByteArray::fromHex("377abcaf271c");

QString inLogs(const QString& name)
{
    return QDir(LogFiles::logsFolder()).filePath(name);
}

QString archive(int number)
{
    return inLogs(QStringLiteral("zubbappbeta_logs_%1.7z").arg(number));
}

QByteArray recordsOf(const QString& name)
{
    return QStringLiteral("DEBUG      [10:00:00.000 2026.12.01] [f@%1.cpp:1] first\rDEBUG      [10:00:00.001 "
                          "2026.12.01] [f@%1.cpp:2] second\nline\r")
        .arg(name)
        .toUtf8();
}

// Replaces the file's old content; false when it cannot be opened or takes fewer bytes than given.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The engine seals each line of its two logs itself: they are packed as stored.
bool isEngineLog(const QString& name)
{
    return name.contains(QLatin1String("_talk_")) || name.contains(QLatin1String("_xmpp_"));
}

// Stand for lines already sealed, with the name in them to tell the two engine logs apart. They
// must come out of an archive byte for byte.
QByteArray engineLines(const QString& name)
{
    return "c2VhbGVk " + name.toUtf8() + "\nbGluZQ==\n";
}

// A previous session's log as its writer stored it.
bool writeLog(const QString& name)
{
    return isEngineLog(name) ? writeFile(inLogs(name), engineLines(name))
                             : LogFiles::writeEncrypted(inLogs(name), recordsOf(name));
}

// Log text that hardly compresses: random bytes written out in hexadecimal.
QByteArray randomText(int size)
{
    // Each random byte becomes two digits, so half the size is enough: 65536 characters come from
    // 32768 bytes. The bytes are filled four at a time, so the size has to be a multiple of 8 for
    // all of them to be set.
    QByteArray bytes(size / 2, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}

// The highest resident size so far, which Linux gives in kilobytes. It does not fall again, so
// just the difference between two calls says something.
long peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The order matters, as tests pick by index: 0 and 1 are the client's encrypted logs, 2 and 3 the
// engine's, stored as they are.
const QStringList logNames{"zubbappbeta_trace_log.log", "zubbappbeta_backend_log.log", "zubbappbeta_talk_log.log",
                           "zubbappbeta_xmpp_log.log"};

} // namespace

// Packing started by rotate needs the event loop of this thread to run. Tests that want a packing
// to begin and end within one call use doRotation directly.
class TestLogRotation : public LogFiles::LogSuite
{
    Q_OBJECT

private slots:
    void firstStartWithAnEmptyFolder()
    {
        LogRotator rotator;
        QSignalSpy failed(&rotator, &LogRotator::rotationFailed);
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        // With no log to move, the rotation reports its failure at once and installs no handler.
        rotator.rotate();
        QCOMPARE(failed.count(), 1);
        QVERIFY(!rotator.isInstalled());
        qCDebug(lcGui) << "before the first opening";
        QVERIFY(!QFileInfo::exists(archive(1)));
        QVERIFY(!QFileInfo::exists(rotator.logFilePath(LogRotator::Trace)));

        bool opened = false;
        // Set before the opening, since the flag is checked right after reinstall returns: the
        // callback runs inside that call.
        rotator.setAfterOpenCallback([&opened] { opened = true; });
        rotator.reinstall();
        QVERIFY(opened);
        QVERIFY(rotator.isInstalled());
        qCDebug(lcGui) << "after the first opening";
        rotator.uninstallNuvvMessageHandler();
        const QByteArray trace = LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace));
        QVERIFY(trace.contains("after the first opening"));
        QVERIFY(!trace.contains("before the first opening"));
        QCOMPARE(done.count(), 0);
    }

    // Closing the logs gives the messages back to the handler that was below them (the
    // console's filter in the programs), not to Qt's own, which would print every line.
    void closingGivesBackTheHandlerBelow()
    {
        // Static, because a message handler is a plain function pointer and the lambda for it
        // cannot capture. It is cleared since it would keep its lines from an earlier run.
        static QStringList below;
        below.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { below << text; });
        {
            // The block ends the rotator before the previous handler is put back, so the handlers
            // come off in the reverse order of their installation.
            LogRotator rotator;
            rotator.reinstall();
            QVERIFY(rotator.isInstalled());
            qCWarning(lcGui) << "while open";
            rotator.uninstallNuvvMessageHandler();
            qCWarning(lcGui) << "after closing";
        }
        qInstallMessageHandler(previous);
        // The open logs do not swallow a message: the handler below gets it as well.
        QVERIFY2(below.contains(QStringLiteral("while open")), qPrintable(below.join(QLatin1Char('|'))));
        QVERIFY2(below.contains(QStringLiteral("after closing")), qPrintable(below.join(QLatin1Char('|'))));
    }

    void previousSessionBecomesTheNewestArchive()
    {
        for (const QString& name : logNames)
            QVERIFY(writeLog(name));
        // Fills all three places, so the rotation has to shift two archives and let the oldest go.
        for (int n = 1; n <= 3; ++n)
            QVERIFY(writeFile(archive(n), "archive " + QByteArray::number(n)));
        const QStringList kept{"Install.log", "Uninstall.log", "zubbappbeta_monitor_log.log"};
        for (const QString& name : kept)
            QVERIFY(writeFile(inLogs(name), name.toUtf8()));
        // Files that belong to no list the rotator keeps; the listing further down expects them
        // all to be gone.
        for (const QString& name : QStringList{"notes.txt", ".hidden", "zubbappbeta_other_log.rot", "ZubbAppBeta_logs_12.7z"})
            QVERIFY(writeFile(inLogs(name), "foreign"));
        // A folder beside the logs folder, with a level below it, so that removing it takes more
        // than one step.
        const QString devLogs = QDir(LogFiles::logsFolder()).filePath(QStringLiteral("../devLogs"));
        QVERIFY(QDir().mkpath(devLogs + QStringLiteral("/deeper")));
        QVERIFY(writeFile(devLogs + QStringLiteral("/deeper/old.log"), "old"));

        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        QSignalSpy failed(&rotator, &LogRotator::rotationFailed);
        // Returns with the new logs already open, which the next line checks, while packing still
        // has to finish.
        rotator.rotate();
        QVERIFY(rotator.isInstalled());
        QVERIFY(done.wait(30000));
        QCOMPARE(failed.count(), 0);

        // Read as stored first, then decrypted: the signature must be missing in the first and
        // present in the second.
        const QByteArray stored = LogFiles::readAll(archive(1));
        QVERIFY(!stored.startsWith(sevenZipSignature));
        QVERIFY(LogFiles::decrypt(archive(1)).startsWith(sevenZipSignature));
        const LogFiles::Archive packed = LogFiles::readArchive(archive(1));
        const QMap<QString, QByteArray> entries = packed.entries;
        // Plain files with their owner's rights, as an unpacking tool expects them.
        QCOMPARE(packed.listing.count("Attributes = A -rw-"), 4);
        QStringList sorted = logNames;
        sorted.sort();
        QCOMPARE(entries.keys(), sorted);
        // The client's logs are decrypted before they are packed, so the archive holds their plain
        // records. The engine's go in unchanged.
        for (const QString& name : logNames)
            QCOMPARE(entries.value(name), isEngineLog(name) ? engineLines(name) : recordsOf(name));
        // The old 1 is now 2 and the old 2 is now 3; the content of the old 3 is found nowhere.
        QCOMPARE(LogFiles::readAll(archive(2)), QByteArray("archive 1"));
        QCOMPARE(LogFiles::readAll(archive(3)), QByteArray("archive 2"));

        QStringList left = QDir(LogFiles::logsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        // The engine's logs are missing here, because the rotator opens just the trace and backend
        // logs again.
        QCOMPARE(left, (QStringList{"Install.log", "Uninstall.log", "zubbappbeta_backend_log.log",
                                    "zubbappbeta_logs_1.7z", "zubbappbeta_logs_2.7z", "zubbappbeta_logs_3.7z",
                                    "zubbappbeta_monitor_log.log", "zubbappbeta_trace_log.log"}));
        for (const QString& name : kept)
            QCOMPARE(LogFiles::readAll(inLogs(name)), name.toUtf8());
        QVERIFY(!QFileInfo::exists(devLogs));
        // Fresh logs: nothing of the previous session.
        rotator.uninstallNuvvMessageHandler();
        QCOMPARE(QFileInfo(rotator.logFilePath(LogRotator::Trace)).size(), 0);
    }

    // A log far larger than packing may hold in memory is read, packed and encrypted piece
    // by piece.
    void longLogIsPackedInBoundedMemory()
    {
        // 48 MiB, twice the memory growth allowed below, so reading the log in one piece would go
        // over the limit.
        const qint64 size = LogFiles::writeLongLog(inLogs(logNames.first()), 48 * 1024 * 1024);
        QVERIFY(size > 0);
        const long peakBefore = peakMemoryKb();
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        QVERIFY(done.wait(300000));
        // Taken before the archive is read back: that puts the whole log into memory and would
        // raise the peak.
        const long grownKb = peakMemoryKb() - peakBefore;
        QVERIFY2(grownKb < 24 * 1024, qPrintable(QStringLiteral("%1 kB more at the peak").arg(grownKb)));
        const QByteArray packed = LogFiles::archiveEntries(archive(1)).value(logNames.first());
        QCOMPARE(packed.size(), size);
        QVERIFY(packed.startsWith(LogFiles::longLogLine(0)));
        QVERIFY(!QFileInfo::exists(inLogs(QStringLiteral("zubbappbeta_trace_log.rot"))));
    }

    // A packing out of time gives up: the moved logs stay whole, the archives stay as they
    // were, nothing half written is left, and the next rotation packs them.
    void packingOutOfTimeLeavesTheLogsForTheNextRotation()
    {
        const QStringList moved{"zubbappbeta_trace_log.rot", "zubbappbeta_backend_log.rot"};
        for (int i = 0; i < moved.size(); ++i)
            QVERIFY(LogFiles::writeEncrypted(inLogs(moved.at(i)), recordsOf(logNames.at(i))));
        QVERIFY(writeFile(archive(1), "archive 1"));
        // A deadline of 1 has long passed, so packing gives up at its first look at the time.
        const QAtomicInteger<qint64> past(1);
        LogRotator::doRotation(3, LogFiles::logsFolder(), moved, &past);
        // Hidden files are listed too, so a half-written file would show under whatever name it
        // had.
        QStringList left = QDir(LogFiles::logsFolder()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{"zubbappbeta_backend_log.rot", "zubbappbeta_logs_1.7z", "zubbappbeta_trace_log.rot"}));
        QCOMPARE(LogFiles::readAll(archive(1)), QByteArray("archive 1"));

        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        // Finds no ".log" files, just the ".rot" ones left above, and packs those.
        rotator.rotate();
        QVERIFY(done.wait(30000));
        const QMap<QString, QByteArray> entries = LogFiles::archiveEntries(archive(1));
        // The entries carry the ".log" names although the files were called ".rot" when they were
        // packed.
        for (int i = 0; i < moved.size(); ++i)
            QCOMPARE(entries.value(logNames.at(i)), recordsOf(logNames.at(i)));
        QCOMPARE(LogFiles::readAll(archive(2)), QByteArray("archive 1"));
    }

    void onlyTheTraceLog()
    {
        QVERIFY(LogFiles::writeEncrypted(inLogs(logNames.first()), recordsOf(logNames.first())));
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        QVERIFY(done.wait(30000));
        const QMap<QString, QByteArray> entries = LogFiles::archiveEntries(archive(1));
        QCOMPARE(entries.keys(), QStringList{logNames.first()});
        // With no earlier archive there is nothing to shift, so number 2 must not appear.
        QVERIFY(!QFileInfo::exists(archive(2)));
    }

    void emptyLogsArePacked_data()
    {
        QTest::addColumn<bool>("withContent");
        QTest::newRow("only empty logs") << false;
        QTest::newRow("empty logs beside one with records") << true;
    }

    // An empty log (a session that never wrote to it) is an empty entry of its archive.
    void emptyLogsArePacked()
    {
        QFETCH(bool, withContent);
        // One client log and one engine log are empty, so both ways of packing meet a file without
        // bytes.
        QVERIFY(writeFile(inLogs(logNames.at(1)), QByteArray()));
        QVERIFY(writeFile(inLogs(logNames.at(3)), QByteArray()));
        if (withContent)
            QVERIFY(writeLog(logNames.at(2)));
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        QVERIFY(done.wait(30000));
        const QMap<QString, QByteArray> entries = LogFiles::archiveEntries(archive(1));
        QStringList expected{logNames.at(1), logNames.at(3)};
        if (withContent)
            expected << logNames.at(2);
        expected.sort();
        // This is the check that the empty entries exist: value() further down gives an empty
        // array for a missing name too.
        QCOMPARE(entries.keys(), expected);
        QCOMPARE(entries.value(logNames.at(1)), QByteArray());
        QCOMPARE(entries.value(logNames.at(3)), QByteArray());
        if (withContent)
            QCOMPARE(entries.value(logNames.at(2)), engineLines(logNames.at(2)));
    }

    // A rotation asked for while the previous one packs is refused, and runs once that
    // packing has ended.
    void secondRotationWhilePacking()
    {
        QVERIFY(LogFiles::writeEncrypted(inLogs(logNames.first()), recordsOf(logNames.first())));
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        QSignalSpy failed(&rotator, &LogRotator::rotationFailed);
        rotator.rotate();
        // Goes into the log the first rotation has just opened, so it can be found only in what
        // the second one packs.
        qCDebug(lcGui) << "a record for the second";
        rotator.rotate();
        QCOMPARE(failed.count(), 1);
        // Two signals for two calls: the refused rotation runs without being asked for again.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 30000);
        QCOMPARE(failed.count(), 1);
        // The first rotation's archive has moved to 2 by now, since the second one took place 1.
        QCOMPARE(LogFiles::archiveEntries(archive(2)).value(logNames.first()), recordsOf(logNames.first()));
        QVERIFY(LogFiles::archiveEntries(archive(1)).value(logNames.first()).contains("a record for the second"));
        QVERIFY(!QFileInfo::exists(archive(3)));
    }

    // A rotation on a logging thread leaves its packing to this thread; a rotator that
    // goes before this thread got to it leaves the moved logs to the next start's rotation.
    void packingOfAnotherThreadsRotation()
    {
        QVERIFY(LogFiles::writeEncrypted(inLogs(logNames.first()), recordsOf(logNames.first())));
        // On the heap, so that the test can end it at a chosen moment.
        auto rotator = std::make_unique<LogRotator>();
        std::unique_ptr<QThread> logging(QThread::create([&rotator] { rotator->rotate(); }));
        logging->start();
        // Blocks this thread without running its event loop, so the packing handed over to it
        // cannot start yet.
        QVERIFY(logging->wait(10000));
        QVERIFY(rotator->isInstalled());
        const QString moved = inLogs(QStringLiteral("zubbappbeta_trace_log.rot"));
        QVERIFY(QFileInfo::exists(moved));
        // Goes before any event was handled, so the packing is dropped and the ".rot" file remains
        // as the one copy of the records.
        rotator.reset();
        QVERIFY(!QFileInfo::exists(archive(1)));
        QCOMPARE(LogFiles::decrypt(moved), recordsOf(logNames.first()));

        LogRotator next;
        QSignalSpy done(&next, &LogRotator::rotationDone);
        next.rotate();
        QVERIFY(done.wait(30000));
        QCOMPARE(LogFiles::archiveEntries(archive(1)).value(logNames.first()), recordsOf(logNames.first()));
        QVERIFY(!QFileInfo::exists(moved));
    }

    void unwritableArchiveKeepsTheMovedLogs()
    {
        // Folders in the archives' places: none can be shifted, none written.
        for (int n = 1; n <= 3; ++n)
            QVERIFY(QDir().mkpath(archive(n)));
        for (const QString& name : logNames.mid(0, 2))
            QVERIFY(LogFiles::writeEncrypted(inLogs(name), recordsOf(name)));
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        // rotationDone comes after a failed packing as well; it says that packing ended, not that
        // an archive was written.
        QVERIFY(done.wait(30000));
        for (const QString& name : logNames.mid(0, 2)) {
            // Takes the part before the first dot: "zubbappbeta_trace_log.log" becomes
            // "zubbappbeta_trace_log.rot".
            const QString rot = inLogs(name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".rot"));
            QCOMPARE(LogFiles::decrypt(rot), recordsOf(name));
        }
        QVERIFY(QFileInfo(archive(1)).isDir());
    }

    void keptLogsGoIntoTheNextArchive_data()
    {
        QTest::addColumn<bool>("deviceFull");
        QTest::newRow("archive cannot be opened") << false;
        QTest::newRow("device full while writing the archive") << true;
    }

    // A packing that failed keeps the moved logs and says so; the next rotation packs them
    // and removes them only then, while the logs of their names go on until the rotation after.
    void keptLogsGoIntoTheNextArchive()
    {
        QFETCH(bool, deviceFull);
        const QStringList previous = logNames.mid(0, 2);
        // The archive outgrows what the full device takes.
        const QByteArray filler = deviceFull ? randomText(64 * 1024) : QByteArray();
        // With the filler each log has over 64 KiB of hexadecimal digits. A digit holds four
        // random bits in eight, so packing can save about half, and the two logs still need far
        // more than the 32 KiB allowed below.
        for (const QString& name : previous)
            QVERIFY(LogFiles::writeEncrypted(inLogs(name), recordsOf(name) + filler));
        const auto rotName = [](const QString& name) {
            return inLogs(name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".rot"));
        };
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        {
            // Lives just in this block, so that the limit is gone when the next rotation has to
            // write its archive.
            std::unique_ptr<NuvvTest::FileSizeLimit> full;
            if (deviceFull)
                full = std::make_unique<NuvvTest::FileSizeLimit>(32 * 1024);
            else
                for (int n = 1; n <= 3; ++n)
                    QVERIFY(QDir().mkpath(archive(n)));
            rotator.rotate();
            QVERIFY(done.wait(30000));
        }
        for (const QString& name : previous)
            QCOMPARE(LogFiles::decrypt(rotName(name)), recordsOf(name) + filler);

        // A full device must leave no partial archive. In the other case the folders are cleared
        // away, so that the next packing can succeed.
        if (deviceFull)
            QVERIFY(!QFileInfo::exists(archive(1)));
        else
            for (int n = 1; n <= 3; ++n)
                QVERIFY(QDir(archive(n)).removeRecursively());
        // Lands in the open trace log, which cannot move while its ".rot" name is still taken by
        // the kept file.
        qCDebug(lcGui) << "a record of the new session";
        rotator.rotate();
        QVERIFY(done.wait(30000));
        const QMap<QString, QByteArray> entries = LogFiles::archiveEntries(archive(1));
        QCOMPARE(entries.keys(), (QStringList{logNames.at(1), logNames.first()}));
        for (const QString& name : previous) {
            // Old records and nothing else: the new session's record is not in this archive.
            QCOMPARE(entries.value(name), recordsOf(name) + filler);
            QVERIFY(!QFileInfo::exists(rotName(name)));
        }

        // The ".rot" names are free again, so this rotation moves the logs that had to wait.
        rotator.rotate();
        QVERIFY(done.wait(30000));
        const QByteArray session = LogFiles::archiveEntries(archive(1)).value(logNames.first());
        QVERIFY(session.contains("a record of the new session"));
        // The failure was written into the session's own trace log; the wording tells a failed
        // write from a failed opening.
        QVERIFY2(session.contains(deviceFull ? "Couldn't write encrypted zip file" : "Couldn't open encrypted zip file"),
                 session.constData());
        // The archive before it was shifted to 2 and still holds the same entries.
        QCOMPARE(LogFiles::archiveEntries(archive(2)), entries);
    }

    void failedStepLeavesLogsAndArchives_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("logs");
        // A cipher that fails on every block: the empty logs' archive would be all header.
        QTest::newRow("cipher fails, empty logs") << "cipher" << QStringList{logNames.at(1), logNames.at(3)};
        QTest::newRow("cipher fails, engine log") << "cipher" << QStringList{logNames.at(2)};
        QTest::newRow("final rename fails") << "rename" << logNames;
    }

    // A packing that fails at its last steps keeps the moved logs, and every archive stays
    // where it was with what it held.
    void failedStepLeavesLogsAndArchives()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, logs);
        QStringList moved;
        QMap<QString, QByteArray> before;
        for (const QString& name : logs) {
            moved << name.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".rot");
            // True just for the row with two logs and the failing cipher; the row with one engine
            // log keeps its lines.
            const bool empty = failure == QLatin1String("cipher") && logs.size() > 1;
            QVERIFY(empty ? writeFile(inLogs(moved.last()), QByteArray())
                          : isEngineLog(name) ? writeFile(inLogs(moved.last()), engineLines(name))
                                              : LogFiles::writeEncrypted(inLogs(moved.last()), recordsOf(name)));
            // Keeps the bytes as stored, so the comparison at the end needs no decryption and
            // notices a file that was written anew.
            before.insert(moved.last(), LogFiles::readAll(inLogs(moved.last())));
        }
        // Something in archive 1's place that no file replaces.
        if (failure == QLatin1String("rename")) {
            // A file cannot be renamed over a folder, and the file inside keeps the folder from
            // being removed as an empty one.
            QVERIFY(QDir().mkpath(archive(1)));
            QVERIFY(writeFile(archive(1) + QStringLiteral("/kept"), "kept"));
        }
        // Begins at 2 when the folder already has the place of archive 1.
        for (int n = failure == QLatin1String("rename") ? 2 : 1; n <= 3; ++n) {
            QVERIFY(writeFile(archive(n), "archive " + QByteArray::number(n)));
            before.insert(QFileInfo(archive(n)).fileName(), LogFiles::readAll(archive(n)));
        }

        // OpenSSL now looks for ciphers of a FIPS provider only, so with none loaded fetching one
        // fails.
        if (failure == QLatin1String("cipher"))
            QVERIFY(EVP_set_default_properties(nullptr, "fips=yes") == 1);
        LogRotator::doRotation(3, LogFiles::logsFolder(), moved);
        // Put back at once, since the setting holds for the whole process and later tests encrypt
        // again.
        if (failure == QLatin1String("cipher"))
            QVERIFY(EVP_set_default_properties(nullptr, "") == 1);

        // Lists files only, so the folder in archive 1's place does not appear in the rename row;
        // its content is checked at the end.
        QStringList left = QDir(LogFiles::logsFolder()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList expected = before.keys();
        expected.sort();
        QCOMPARE(left, expected);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(LogFiles::readAll(inLogs(it.key())), it.value());
        if (failure == QLatin1String("rename"))
            QCOMPARE(LogFiles::readAll(archive(1) + QStringLiteral("/kept")), QByteArray("kept"));
    }

    // Every log begins with the header, whenever it was opened and whenever the header
    // came; a header that changes follows in the open log.
    void everyLogBeginsWithTheHeader()
    {
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.setHeader("{\"os\":\"first\"}");
        // Nothing is there to rotate yet, as on a first start; reinstall then opens the logs, with
        // the header already known.
        rotator.rotate();
        rotator.reinstall();
        qCDebug(lcGui) << "a session that ends early";
        rotator.uninstallNuvvMessageHandler();
        QList<QByteArray> trace = LogFiles::records(LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace)));
        QVERIFY(!trace.isEmpty());
        QVERIFY2(trace.first().endsWith("{\"os\":\"first\"}"), trace.first().constData());

        rotator.reinstall();
        // Moves the early session's log away, so the trace read later is one that the rotation
        // itself opened.
        rotator.rotate();
        QVERIFY(done.wait(30000));
        // Changed while the log is open: the new header has to follow as a record, as the first
        // one can no longer be altered.
        rotator.setHeader("{\"os\":\"first\",\"acceleration\":\"enabled\"}");
        qCDebug(lcGui) << "after the verdict";
        rotator.uninstallNuvvMessageHandler();
        trace = LogFiles::records(LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace)));
        QVERIFY(!trace.isEmpty());
        QVERIFY2(trace.first().endsWith("{\"os\":\"first\"}"), trace.first().constData());
        // The position of the first record with this ending, or trace.size() when there is none.
        const auto at = [&trace](const QByteArray& end) {
            return std::find_if(trace.cbegin(), trace.cend(), [&end](const QByteArray& record) {
                       return record.endsWith(end);
                   }) - trace.cbegin();
        };
        QVERIFY(at("{\"os\":\"first\",\"acceleration\":\"enabled\"}") < at("after the verdict"));
        // Without this the check above would also pass if the message were missing, because its
        // position would then be the size.
        QVERIFY(at("after the verdict") < trace.size());
    }

    void folderNamedLikeTheMovedLogLeavesTheLogWhole()
    {
        // The trace log cannot be moved to a name that a folder holds, while the backend log can.
        QVERIFY(QDir().mkpath(inLogs(QStringLiteral("zubbappbeta_trace_log.rot"))));
        for (const QString& name : logNames.mid(0, 2))
            QVERIFY(LogFiles::writeEncrypted(inLogs(name), recordsOf(name)));
        const QByteArray traceBefore = LogFiles::readAll(inLogs(logNames.first()));

        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        QVERIFY(rotator.isInstalled());
        QVERIFY(done.wait(30000));
        // Just the log that could be moved is packed.
        QCOMPARE(LogFiles::archiveEntries(archive(1)).keys(), QStringList{logNames.at(1)});
        qCDebug(lcGui) << "goes on after the kept records";
        rotator.uninstallNuvvMessageHandler();
        // Continued, not truncated.
        QVERIFY(LogFiles::readAll(inLogs(logNames.first())).startsWith(traceBefore));
        // Longer than before, so the new record was added behind the old bytes.
        QVERIFY(LogFiles::readAll(inLogs(logNames.first())).size() > traceBefore.size());
    }

    // It could never be read here: it goes as stored rather than holding its log in place.
    void logUnderAnotherKeyIsPackedAsStored()
    {
        // Encrypted with a key other than the one the helper uses by default, so the rotator
        // cannot decrypt it.
        QVERIFY(LogFiles::writeEncrypted(inLogs(logNames.first()), recordsOf(logNames.first()),
                                         "00112233445566778899aabbccddeeff"));
        const QByteArray stored = LogFiles::readAll(inLogs(logNames.first()));
        QVERIFY(LogFiles::writeEncrypted(inLogs(logNames.at(1)), recordsOf(logNames.at(1))));
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        QVERIFY(done.wait(30000));
        const QMap<QString, QByteArray> entries = LogFiles::archiveEntries(archive(1));
        QCOMPARE(entries.keys(), (QStringList{logNames.at(1), logNames.first()}));
        // The entry equals the encrypted bytes, not the records; the other log is packed beside
        // it.
        QCOMPARE(entries.value(logNames.first()), stored);
        QVERIFY(!QFileInfo::exists(inLogs(QStringLiteral("zubbappbeta_trace_log.rot"))));
        rotator.uninstallNuvvMessageHandler();
        const QByteArray trace = LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace));
        // The notice goes into the trace log opened by the rotation, so it is read from there and
        // not from the archive.
        QVERIFY2(trace.contains("Couldn't decrypt log, packed as stored: "), trace.constData());
    }

    void linksGoNeverTheirTargets()
    {
        // Lies outside the logs folder and holds the targets; whatever happens to the links,
        // nothing in here may change.
        QTemporaryDir outside;
        const QString precious = outside.filePath(QStringLiteral("precious.txt"));
        QVERIFY(writeFile(precious, "precious"));
        const QString folder = outside.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/inside.txt"), "inside"));
        QVERIFY(QFile::link(precious, inLogs(logNames.first())));
        // Install.log is a name the rotation keeps, but as a link it is expected to go.
        QVERIFY(QFile::link(precious, inLogs(QStringLiteral("Install.log"))));
        QVERIFY(QFile::link(folder, inLogs(QStringLiteral("linked-folder"))));
        const QString devLogs = QDir::cleanPath(LogFiles::logsFolder() + QStringLiteral("/../devLogs"));
        // Removing devLogs goes through its content, and following this link would delete
        // inside.txt.
        QVERIFY(QFile::link(folder, devLogs));
        QVERIFY(LogFiles::writeEncrypted(inLogs(logNames.at(1)), recordsOf(logNames.at(1))));

        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.rotate();
        QVERIFY(done.wait(30000));
        rotator.uninstallNuvvMessageHandler();
        // Both questions are needed: exists() follows a link and is false for one whose target is
        // gone.
        for (const QString& link : {inLogs(QStringLiteral("Install.log")), inLogs(QStringLiteral("linked-folder")), devLogs})
            QVERIFY2(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link), qPrintable(link));
        // The name is in use again, now by the real file the rotator opened.
        QVERIFY(!QFileInfo(inLogs(logNames.first())).isSymLink());
        QCOMPARE(LogFiles::readAll(precious), QByteArray("precious"));
        QCOMPARE(LogFiles::readAll(folder + QStringLiteral("/inside.txt")), QByteArray("inside"));
    }

    // Eight threads log about 20 MB while the handler and the GUI thread rotate: every
    // record lands once and whole in an archive or the last log.
    void loggingThreadsWhileRotating()
    {
        // 8 times 2500 gives 20000 records of a little over 1000 characters.
        constexpr int threads = 8;
        constexpr int perThread = 2500;
        const QString padding(1000, QLatin1Char('x'));
        QTemporaryDir collected;
        int archives = 0;

        LogRotator rotator;
        // No other packing can start before this returns: packings start on this thread.
        connect(&rotator, &LogRotator::rotationDone, this, [&] {
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            // Takes each archive out of the logs folder as soon as it is done, since after three
            // more rotations it would have dropped out. The running number keeps them apart.
            QFile::rename(archive(1), collected.filePath(QString::number(++archives)));
        });
        rotator.installNuvvMessageHandler();
        QTimer rotations;
        // Fires far more often than a packing can finish, so many of these calls meet one that is
        // still running.
        connect(&rotations, &QTimer::timeout, &rotator, &LogRotator::rotate);
        rotations.start(20);

        std::atomic<int> finished{0};
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            // The thread number is copied because the loop changes it; the padding and the counter
            // are shared and outlive the threads.
            workers << QThread::create([t, &padding, &finished] {
                for (int i = 0; i < perThread; ++i)
                    qCDebug(lcGui).noquote() << QStringLiteral("t%1-%2-").arg(t).arg(i) + padding;
                ++finished;
            });
            workers.last()->start();
        }
        // Keeps the event loop running while it waits, so the timer fires and packings start.
        // Waiting for the threads directly would stop both.
        QTRY_VERIFY_WITH_TIMEOUT(finished.load() == threads, 240000);
        for (QThread* worker : qAsConst(workers)) {
            QVERIFY(worker->wait(10000));
            delete worker;
        }
        rotations.stop();
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        // Lets the packings already under way end first. The short wait and the clear then keep
        // their signals from being taken for that of the last rotation.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(inLogs(QStringLiteral("zubbappbeta_trace_log.rot"))), 60000);
        QTest::qWait(100);
        done.clear();
        rotator.rotate();
        QVERIFY(done.wait(60000));
        rotator.uninstallNuvvMessageHandler();
        // Fewer than two archives would mean that hardly any logging met a rotation.
        QVERIFY2(archives >= 2, qPrintable(QString::number(archives)));

        QVector<QVector<int>> seen(threads, QVector<int>(perThread, 0));
        // For a record ending in "] t3-17-" and the padding it captures 3, 17 and the x's.
        const QRegularExpression record(QStringLiteral("\\] t(\\d+)-(\\d+)-(x*)\\z"));
        auto count = [&](const QByteArray& plaintext) {
            for (const QByteArray& line : LogFiles::records(plaintext)) {
                const QRegularExpressionMatch match = record.match(QString::fromUtf8(line));
                // Lines of other origin, such as the rotator's own messages, are passed over.
                if (!line.contains("] t"))
                    continue;
                // The captured padding must have all 1000 characters, so a record cut short or
                // mixed with another fails here.
                QVERIFY2(match.hasMatch() && match.capturedLength(3) == padding.size(), line.left(200).constData());
                ++seen[match.captured(1).toInt()][match.captured(2).toInt()];
            }
        };
        for (int n = 1; n <= archives; ++n)
            count(LogFiles::archiveEntries(collected.filePath(QString::number(n))).value(logNames.first()));
        // Records written after the last rotation are in no archive, just in this file.
        count(LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace)));
        for (int t = 0; t < threads; ++t) {
            // 0 would be a lost record, 2 one that was written to two places.
            for (int i = 0; i < perThread; ++i)
                QVERIFY2(seen[t][i] == 1, qPrintable(QStringLiteral("t%1-%2: %3").arg(t).arg(i).arg(seen[t][i])));
        }
    }

    void crashPathDoesNotWaitForABlockedLogger()
    {
        LogFiles::BlockedLogger blocked;
        LogRotator rotator;
        rotator.installNuvvMessageHandler();
        QVERIFY(blocked.block());

        // Starts as true, so the false expected below can come just from the call.
        bool closed = true;
        // Runs on its own thread, so that a call that hangs fails the timed wait below instead of
        // stopping the test.
        std::unique_ptr<QThread> crash(QThread::create([&rotator, &closed] { closed = rotator.uninstallBeforeCrash(300); }));
        crash->start();
        QVERIFY(crash->wait(5000));
        QVERIFY(!closed);
        // The files stay as they are: the blocked record is still on its way.
        QVERIFY(rotator.isInstalled());

        blocked.release();
        QVERIFY(blocked.thread()->wait(5000));
        // With the logger out of the way the same call succeeds and closes the files.
        QVERIFY(rotator.uninstallBeforeCrash(300));
        QVERIFY(!rotator.isInstalled());
        // The record that was held up still reached the log before it was closed.
        QVERIFY(LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace)).contains("block here"));
    }

    // The engine's logs wait on a lock the crashed thread holds: the client's logs are
    // closed all the same. An open log holds its last record back in the cipher.
    void crashPathClosesTheLogsBeforeTheEngines()
    {
        LogRotator rotator;
        rotator.installNuvvMessageHandler();
        qInfo() << "before the crash";
        // Held by this thread in the role of the crashed one, so the callback cannot get past it
        // until the test ends.
        QMutex crashedHolds;
        crashedHolds.lock();
        QSemaphore engineEntered;
        // Reports that it was entered before it blocks, which gives the test a fixed moment to
        // look at the files.
        rotator.setBeforeCloseCallback([&] {
            engineEntered.release();
            const QMutexLocker waits(&crashedHolds);
        });

        std::unique_ptr<QThread> crash(QThread::create([&rotator] { rotator.uninstallBeforeCrash(300); }));
        crash->start();
        // Also runs when a check fails and the test returns early. The unlock has to come first,
        // or the wait would not end. The callback is removed because it refers to locals that are
        // gone before the rotator is.
        const auto crashEnds = qScopeGuard([&] {
            crashedHolds.unlock();
            crash->wait();
            rotator.setBeforeCloseCallback({});
        });
        // From here on the crash call is stuck in the callback, so what follows was done before
        // it.
        QVERIFY(engineEntered.tryAcquire(1, 5000));
        QVERIFY(!rotator.isInstalled());
        const QByteArray trace = LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace));
        // The ending with its carriage return shows that the file was really finished, with
        // nothing left in the cipher.
        QVERIFY2(trace.endsWith("before the crash\r"), trace.right(200).constData());
    }
};

NUVV_TEST_GUILESS_MAIN(TestLogRotation)
#include "tst_logrotation.moc"
