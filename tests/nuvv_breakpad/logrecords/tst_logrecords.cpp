/*
 * Checks the records that the rotator's message handler writes: the file each one lands in, its
 * exact shape, the size that starts a rotation, the messages that end the process, and what
 * happens when a log cannot be opened. Most tests run a LogRotator in this process and decrypt its
 * files after the handler is uninstalled. The crash rule instead runs this binary again as a child
 * through a shell, with a data folder of its own, and reads the exit status and the files left
 * behind. Both ways log through emitRecord, whose fixed source location lets recordPattern match a
 * record from end to end.
 */
#include "testmain.h"

#include "logcapture.h"
#include "support/breakpad/logfiles.h"

#include "logrotator.h"

#include "util/apppath.h"
#include "util/encryptedfile.h"
#include "util/logging.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace {

// Stands in argv[1] of the child; main compares it before any test setup, and childMain reads what
// follows it.
const QString childOption = QStringLiteral("--child");
const char* const sourceFile = "logsource.cpp";
// A full signature with return type and parentheses, so that a match with shownFunction proves the
// handler's pattern cuts both off.
const char* const sourceFunction = "void Source::emitRecord()";
// The function as the pattern shows it.
const char* const shownFunction = "Source::emitRecord";
constexpr int sourceLine = 42;

// Logs one message with a fixed file, line and function, in the test process and in the child
// alike. A level that is not in the chain logs nothing, and the fatal branch does not come back,
// because QMessageLogger::fatal ends the process.
void emitRecord(const QString& level, const QByteArray& category, const QString& text)
{
    const QMessageLogger logger(sourceFile, sourceLine, sourceFunction, category.constData());
    // Kept in a local because the logger gets a bare pointer into it. The text goes through "%s",
    // so a percent sign in it is not read as a format.
    const QByteArray utf8 = text.toUtf8();
    if (level == QLatin1String("debug"))
        logger.debug("%s", utf8.constData());
    else if (level == QLatin1String("info"))
        logger.info("%s", utf8.constData());
    else if (level == QLatin1String("warning"))
        logger.warning("%s", utf8.constData());
    else if (level == QLatin1String("critical"))
        logger.critical("%s", utf8.constData());
    else if (level == QLatin1String("fatal"))
        logger.fatal("%s", utf8.constData());
}

// Gives the word a record begins with, filled with blanks to ten characters: "INFO" gets six,
// "CRITICAL" two. A warning is shown as ERROR.
QString levelWord(const QString& level)
{
    static const QMap<QString, QString> words{{QStringLiteral("debug"), QStringLiteral("DEBUG     ")},
                                              {QStringLiteral("info"), QStringLiteral("INFO      ")},
                                              {QStringLiteral("warning"), QStringLiteral("ERROR     ")},
                                              {QStringLiteral("critical"), QStringLiteral("CRITICAL  ")},
                                              {QStringLiteral("fatal"), QStringLiteral("FATAL     ")}};
    // An unknown level gives an empty word, and the pattern built from it then matches no real
    // record.
    return words.value(level);
}

// One whole record as the message pattern makes it, without its carriage return.
QRegularExpression recordPattern(const QString& level, const QString& text)
{
    return QRegularExpression(
        QStringLiteral("\\A%1 \\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\d{4}\\.\\d\\d\\.\\d\\d\\] \\[%2@%3:%4\\] %5\\z")
            .arg(QRegularExpression::escape(levelWord(level)), QRegularExpression::escape(QLatin1String(shownFunction)),
                 QRegularExpression::escape(QLatin1String(sourceFile)))
            .arg(sourceLine)
            .arg(QRegularExpression::escape(text)));
}

// The child's end: "exit=<status>" as the shell saw it (139 for SIGSEGV).
struct ChildEnd
{
    // Stays -1 when the child does not finish in time or no "exit=" arrives, which equals neither
    // status the crash rule expects.
    int status = -1;
    QByteArray output;
};

// Runs this binary as the child and waits up to 30 seconds. The arguments {"fatal", "gui", "Out of
// handles"} become a call with "--child" before them, so the child sees an argc of 5.
ChildEnd runChild(const QString& dataHome, const QStringList& arguments, bool fatalWarnings)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Puts the child's logs under the caller's folder, away from the logs of the running tests.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // Taken out first, so that a value set for the test run itself cannot decide a row; the flag
    // alone does.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    if (fatalWarnings)
        environment.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
    // Under AddressSanitizer the child must still die by the signal itself.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // The shell takes the binary as $0 and the rest as "$@", so a text with blanks stays one
    // argument. It outlives the child and turns death by a signal into a number, 128 plus the
    // signal.
    child.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\"; echo \"exit=$?\""),
                                                       QCoreApplication::applicationFilePath(), childOption}
                                               + arguments);
    ChildEnd end;
    if (!child.waitForFinished(30000))
        return end;
    end.output = child.readAllStandardOutput();
    // The last match counts, because the shell's line comes after whatever the child printed. From
    // "exit=139\n" the five characters of the label are skipped and the newline trimmed, which
    // leaves 139.
    const int at = end.output.lastIndexOf("exit=");
    if (at >= 0)
        end.status = end.output.mid(at + 5).trimmed().toInt();
    return end;
}

// Plays the crash handler's part: the crash-time routine closes the logs, then the
// signal ends the process as it would have.
void onCrash(int signal)
{
    // The rotator is a local of childMain, so a signal handler can reach it just through
    // instance(). With no rotator there is nothing to close.
    if (LogRotator* rotator = LogRotator::instance())
        rotator->uninstallBeforeCrash(1000);
    // After the return a faulting instruction runs again and now meets the default action, which
    // gives the shell the signal's own status.
    std::signal(signal, SIG_DFL);
}

// The child: installs the handler on the logs folder of its XDG_DATA_HOME, logs one
// message and says so when it is still alive.
int childMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    LogFiles::setUpLogging();
    LogRotator rotator;
    rotator.installNuvvMessageHandler();
    // Set before the message is logged, so that the logs are closed on the way down and their last
    // record can be decrypted.
    std::signal(SIGSEGV, onCrash);
    // Either "qt-connect" or a level word. main lets the child start only with at least three
    // arguments, so argv[2] exists.
    const QString kind = QString::fromUtf8(argv[2]);
    if (kind == QLatin1String("qt-connect")) {
        QObject object;
        // The signal does not exist, so Qt writes the warning itself, with its own wording and
        // source location.
        QObject::connect(&object, SIGNAL(noSuchSignal()), &object, SLOT(deleteLater()));
    } else if (argc == 5) {
        // Needs level, category and text after the option; with another number of arguments
        // nothing is logged.
        emitRecord(kind, argv[3], QString::fromUtf8(argv[4]));
    }
    rotator.uninstallNuvvMessageHandler();
    // Reached just when the message did not end the process. It comes after the logs are closed,
    // so "alive" also says that closing went through.
    std::fputs("alive\n", stdout);
    return 0;
}

} // namespace

class TestLogRecords : public LogFiles::LogSuite
{
    Q_OBJECT

private slots:
    void namesAndFilters_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // The numbers follow the rotator's log types: 0 is the trace log and 1 the backend log,
        // the same numbers crashRule uses for its file column.
        QTest::newRow("log types") << QStringList{LogRotator::logFileName(0), LogRotator::logFileName(1),
                                                  LogRotator::logFileName(2), LogRotator::logFileName(3),
                                                  LogRotator::logFileName(4)}
                                   << QStringList{"zubbappbeta_trace_log.log", "zubbappbeta_backend_log.log",
                                                  "zubbappbeta_talk_log.log", "zubbappbeta_xmpp_log.log",
                                                  "zubbappbeta_monitor_log.log"};
        // A number outside the table, negative or too large, gives an empty word between the two
        // underscores instead of a name of another log.
        QTest::newRow("type outside the table") << QStringList{LogRotator::logFileName(7), LogRotator::logFileName(-1)}
                                                << QStringList{"zubbappbeta__log.log", "zubbappbeta__log.log"};
        // The question mark stands for one character: "zubbappbeta_logs_3.7z" fits,
        // "zubbappbeta_logs_12.7z" does not.
        QTest::newRow("archives only") << LogRotator::rotatableLogsFilter(true) << QStringList{"zubbappbeta_logs_?.7z"};
        QTest::newRow("every rotatable file") << LogRotator::rotatableLogsFilter(false) << QStringList{"zubbappbeta_*"};
        // The wide pattern above also fits the monitor log, so this list has to name it as an
        // exception.
        QTest::newRow("never rotated") << LogRotator::nonRotatableLogsFilter()
                                       << QStringList{"zubbappbeta_monitor_log.log", "Install.log", "Uninstall.log"};
        QTest::newRow("archive name") << QStringList{LogRotator::archiveName(QStringLiteral("zubbappbeta_logs"), 2)}
                                      << QStringList{"zubbappbeta_logs_2.7z"};
    }

    void namesAndFilters()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QCOMPARE(names, expected);
    }

    void eachRecordGoesToItsFile()
    {
        struct Row
        {
            QString level;
            QByteArray category;
            QString text;
        };
        // The rows mix both files on purpose. A line feed inside a text must stay in its record,
        // since records end with a carriage return, and tags such as "[ERR]" must not change the
        // level word.
        const QList<Row> rows{
            {QStringLiteral("debug"), "gui", QStringLiteral("Window shown")},
            {QStringLiteral("info"), "network", QStringLiteral("Request sent")},
            {QStringLiteral("warning"), "core", QStringLiteral("[ERR] Store busy")},
            {QStringLiteral("critical"), "controllers", QStringLiteral("Cache damaged")},
            {QStringLiteral("debug"), "backend", QStringLiteral("[FINISHED] Request /balance")},
            {QStringLiteral("warning"), "backend", QStringLiteral("[FAILED] Request /wallet")},
            {QStringLiteral("info"), "backend", QStringLiteral("three\nlines\nin one")},
            {QStringLiteral("debug"), "default", QStringLiteral("first\nsecond line, ÿ and ✓")},
            // Only the exact category name is the backend's.
            {QStringLiteral("debug"), "backend.sub", QStringLiteral("Not the backend")},
        };
        LogRotator rotator;
        rotator.installNuvvMessageHandler();
        QVERIFY(rotator.isInstalled());
        for (const Row& row : rows)
            emitRecord(row.level, row.category, row.text);
        // Closing comes before reading, because an open log holds its last record back in the
        // cipher.
        rotator.uninstallNuvvMessageHandler();
        QVERIFY(!rotator.isInstalled());

        const QByteArray trace = LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace));
        const QByteArray backend = LogFiles::decrypt(rotator.logFilePath(LogRotator::Backend));
        QVERIFY(trace.endsWith('\r'));
        QVERIFY(backend.endsWith('\r'));
        QList<QByteArray> traceRecords = LogFiles::records(trace);
        QList<QByteArray> backendRecords = LogFiles::records(backend);
        // Rows are walked in the order they were logged and each takes the first record left in
        // its file, so order is checked too. "[FINISHED] Request /balance" is the fifth row but
        // the first backend record.
        for (const Row& row : rows) {
            QList<QByteArray>& records = row.category == "backend" ? backendRecords : traceRecords;
            QVERIFY2(!records.isEmpty(), qPrintable(row.text));
            const QString record = QString::fromUtf8(records.takeFirst());
            QVERIFY2(recordPattern(row.level, row.text).match(record).hasMatch(), qPrintable(record));
        }
        // Leftovers would be records written twice or into the wrong file.
        QVERIFY(traceRecords.isEmpty());
        QVERIFY(backendRecords.isEmpty());
    }

    void rotationStartsPastTheLimit()
    {
        LogRotator rotator;
        QSignalSpy done(&rotator, &LogRotator::rotationDone);
        rotator.installNuvvMessageHandler();
        // Backend records never count, however large.
        const QString large(700000, QLatin1Char('b'));
        emitRecord(QStringLiteral("debug"), "backend", large);
        emitRecord(QStringLiteral("debug"), "backend", large);

        // One trace record of exactly the limit, carriage return included.
        const QMessageLogContext context(sourceFile, sourceLine, sourceFunction, "gui");
        // Formats a message that is just the carriage return, so its size is all of a record
        // except the text. If that came to 80, the text would get the limit minus 80 letters. Time
        // and level word have a fixed width, so the length holds for the later record.
        const int prefix = qFormatLogMessage(QtDebugMsg, context, QStringLiteral("\r")).size();
        const QString exact(int(LogRotator::maxLogSize()) - prefix, QLatin1Char('t'));
        emitRecord(QStringLiteral("debug"), "gui", exact);
        // Delivers what a rotation would have queued for this thread; without it a count of 0
        // would prove little.
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 0);
        QVERIFY(!QFileInfo::exists(QDir(LogFiles::logsFolder()).filePath(QStringLiteral("zubbappbeta_logs_1.7z"))));

        emitRecord(QStringLiteral("debug"), "gui", QStringLiteral("over the limit"));
        // Waits for a signal sent from the event loop: one sent inside emitRecord would already be
        // past and not end the wait.
        QVERIFY(done.wait(30000));
        const QMap<QString, QByteArray> entries =
            LogFiles::archiveEntries(QDir(LogFiles::logsFolder()).filePath(QStringLiteral("zubbappbeta_logs_1.7z")));
        QCOMPARE(entries.keys(), (QStringList{"zubbappbeta_backend_log.log", "zubbappbeta_trace_log.log"}));
        // The record that crossed the limit travels with the old file.
        const QList<QByteArray> moved = LogFiles::records(entries.value(QStringLiteral("zubbappbeta_trace_log.log")));
        // The record of exactly the limit and the short one after it.
        QCOMPARE(moved.size(), 2);
        QVERIFY(moved.last().endsWith("] over the limit"));
        QCOMPARE(LogFiles::records(entries.value(QStringLiteral("zubbappbeta_backend_log.log"))).size(), 2);
        QVERIFY(rotator.isInstalled());
        rotator.uninstallNuvvMessageHandler();
        // The log opened by the rotation got no record and is empty even after closing.
        QCOMPARE(QFileInfo(rotator.logFilePath(LogRotator::Trace)).size(), 0);
    }

    void crashRule_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("fatalWarnings");
        QTest::addColumn<bool>("crashes");
        // Which file holds the record, and with which level word; empty when none.
        QTest::addColumn<int>("file");
        QTest::addColumn<QString>("level");

        // The one row with a single argument: its text comes from Qt, so crashRule checks it less
        // strictly.
        QTest::newRow("Qt's own connection warning") << QStringList{"qt-connect"} << false << true << 0 << "fatal";
        QTest::newRow("connection warning") << QStringList{"warning", "gui", "QObject::connect: No such slot"}
                                            << false << true << 0 << "fatal";
        QTest::newRow("signal index warning") << QStringList{"warning", "core", "QMetaObject::indexOfSignal: signal x"}
                                              << false << true << 0 << "fatal";
        // A crash does not change the routing: the record is still looked for in the backend log.
        QTest::newRow("backend connection warning")
            << QStringList{"warning", "backend", "QObject::connect: Cannot queue"} << false << true << 1 << "fatal";
        // The rows from here on narrow the rule: the phrase must open the text, carry its colon,
        // come as a warning and match in case.
        QTest::newRow("inside a reason phrase")
            << QStringList{"warning", "updater", "Feed failed: 502 QObject::connect: upstream"} << false << false << 0
            << "warning";
        QTest::newRow("reason phrase at its start")
            << QStringList{"warning", "network", "QObject::connect timed out"} << false << false << 0 << "warning";
        QTest::newRow("at debug level") << QStringList{"debug", "gui", "QMetaObject::indexOfSignal: signal x"} << false
                                        << false << 0 << "debug";
        QTest::newRow("in other case") << QStringList{"warning", "gui", "qobject::connect: No such slot"} << false
                                       << false << 0 << "warning";
        QTest::newRow("plain warning") << QStringList{"warning", "gui", "Disk nearly full"} << false << false << 0
                                       << "warning";
        // The process ends here because of the environment, and the record keeps the warning's
        // word instead of FATAL.
        QTest::newRow("warning, fatal warnings") << QStringList{"warning", "gui", "Disk nearly full"} << true << true
                                                 << 0 << "warning";
        QTest::newRow("critical, fatal warnings") << QStringList{"critical", "gui", "Cache damaged"} << true << false
                                                  << 0 << "critical";
        QTest::newRow("info, fatal warnings") << QStringList{"info", "gui", "Started"} << true << false << 0 << "info";
        QTest::newRow("qFatal") << QStringList{"fatal", "gui", "Out of handles"} << false << true << 0 << "fatal";
    }

    void crashRule()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, fatalWarnings);
        QFETCH(bool, crashes);
        QFETCH(int, file);
        QFETCH(QString, level);

        // A new folder for each row, so the one record expected below can come from this child
        // alone.
        QTemporaryDir dataHome;
        const ChildEnd end = runChild(dataHome.path(), arguments, fatalWarnings);
        // SIGSEGV is 11, so a crash reads 139. An end by abort would read 134 and fail.
        QCOMPARE(end.status, crashes ? 128 + SIGSEGV : 0);
        QCOMPARE(end.output.contains("alive"), !crashes);

        const QString folder = dataHome.path() + QStringLiteral("/ZubbApp/ZubbAppBeta/logs/");
        const QList<QByteArray> records = LogFiles::records(LogFiles::decrypt(folder + LogRotator::logFileName(file)));
        QCOMPARE(records.size(), 1);
        const QString record = QString::fromUtf8(records.first());
        // Three arguments mean the text is known and the whole record can be matched. For Qt's own
        // warning the location is Qt's, so just the start and the message are compared.
        if (arguments.size() == 3) {
            QVERIFY2(recordPattern(level, arguments.at(2)).match(record).hasMatch(), qPrintable(record));
        } else {
            QVERIFY2(record.startsWith(levelWord(level) + QStringLiteral(" [")), qPrintable(record));
            QVERIFY2(record.contains(QLatin1String("] QObject::connect: No such signal QObject::noSuchSignal()")),
                     qPrintable(record));
        }
        // 1 - file names the other log of the pair: both are opened together, even when one gets
        // no record.
        QCOMPARE(QFileInfo::exists(folder + LogRotator::logFileName(1 - file)), true);
    }

    // The console gets warnings and worse; the trace log keeps every record.
    void consoleShowsWarningsAndWorse()
    {
        // Installed before the rotator, so it is the handler below and receives what the rotator
        // passes on to the console.
        NuvvTest::LogCapture capture;
        LogRotator rotator;
        rotator.installNuvvMessageHandler();
        QVERIFY(rotator.isInstalled());
        qCDebug(lcGui) << "a debug record";
        qCInfo(lcShared) << "an info record";
        qCWarning(lcGui) << "a warning record";
        qCCritical(lcCore) << "a critical record";
        rotator.uninstallNuvvMessageHandler();
        const QString console = capture.messages().join(QLatin1Char('\n'));
        QVERIFY2(!console.contains(QLatin1String("a debug record")), qPrintable(console));
        QVERIFY(!console.contains(QLatin1String("an info record")));
        QVERIFY(console.contains(QLatin1String("warning: a warning record")));
        QVERIFY(console.contains(QLatin1String("critical: a critical record")));
        const QByteArray trace = LogFiles::decrypt(rotator.logFilePath(LogRotator::Trace));
        for (const char* record : {"a debug record", "an info record", "a warning record", "a critical record"})
            QVERIFY2(trace.contains(record), record);
    }

    // One file that cannot be opened leaves no handler and neither file open; a later
    // attempt opens both.
    void backendLogThatCannotBeOpened()
    {
        // A folder under the backend log's name makes opening that file fail while the trace log
        // could still be opened.
        const QString blocked = QDir(LogFiles::logsFolder()).filePath(LogRotator::logFileName(LogRotator::Backend));
        QVERIFY(QDir().mkpath(blocked));
        NuvvTest::LogCapture capture;
        LogRotator rotator;
        rotator.installNuvvMessageHandler();
        QVERIFY(!rotator.isInstalled());
        QVERIFY(capture.messages().join(QLatin1Char('\n')).contains(QLatin1String("warning: Unable to open log file, error:")));

        // A trace log left open would refuse to open again.
        QVERIFY(QDir(blocked).removeRecursively());
        rotator.reinstall();
        QVERIFY(rotator.isInstalled());
        rotator.uninstallNuvvMessageHandler();
    }

    void logsPathThatIsAFile()
    {
        const QString logs = LogFiles::logsFolder();
        // The folder has to go with its contents before a plain file can take its name.
        QVERIFY(QDir(logs).removeRecursively());
        QFile blocker(logs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();
        // Noted so that the end can show that a missing logs folder did not send files into the
        // working directory or change it.
        const QString before = QDir::currentPath();
        const QStringList cwdFiles = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        // Lives longer than the rotator in the block below, so messages from its destruction are
        // caught too.
        NuvvTest::LogCapture capture;
        {
            LogRotator rotator;
            QSignalSpy failed(&rotator, &LogRotator::rotationFailed);
            rotator.installNuvvMessageHandler();
            QVERIFY(!rotator.isInstalled());
            QVERIFY(rotator.logFilePath(LogRotator::Trace).isEmpty());
            rotator.rotate();
            // The failure is reported before rotate returns; no event loop has run in between.
            QCOMPARE(failed.count(), 1);
            rotator.reinstall();
            QVERIFY(!rotator.isInstalled());
        }
        const QString messages = capture.messages().join(QLatin1Char('\n'));
        // It names the folder it could not make.
        QVERIFY2(messages.contains(QStringLiteral("warning: Could not create directory for logging: \"%1\"").arg(logs)),
                 qPrintable(messages));
        QVERIFY(messages.contains(QLatin1String("warning: Unable to open log file, error:")));
        QCOMPARE(LogFiles::readAll(logs), QByteArray("not a folder"));
        QCOMPARE(QDir::currentPath(), before);
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdFiles);
        // Clears the path, so that a folder can be made there again.
        QVERIFY(QFile::remove(logs));
    }
};

// The child has to branch off before prepare, or it would set up a test environment of its own.
// The check for three arguments protects the read of argv[2] in childMain.
int main(int argc, char** argv)
{
    // The child keeps the suite's environment, which it inherits.
    if (argc >= 3 && QString::fromUtf8(argv[1]) == childOption)
        return childMain(argc, argv);
    NuvvTest::TestEnvironment::prepare();
    QCoreApplication app(argc, argv);
    TestLogRecords tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_logrecords.moc"
