/*
 * Checks the logging set-up: the built-in category rules, the line format, and the console filter
 * between the console's handler and one installed on top. Rules, message pattern and handler
 * belong to the whole process, so init() clears the rules and the rules files before each test,
 * and tests that install a handler put the previous one back before they compare.
 */
#include "testmain.h"
#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QStringList captured;

// Formats with the pattern in force at the time of the call, so `captured` holds whole lines after
// setupLogging() and bare texts under "%{message}".
void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    captured << qFormatLogMessage(type, context, message);
}

// Creates an empty file and its folders; the tests need its presence, not its content. QVERIFY
// returns on failure without a value, so the helper has to be void.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QLoggingCategory::setFilterRules(QString());
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
            QFile::remove(dir + QStringLiteral("/qtlogging.ini"));
    }

    void defaultRulesText()
    {
        const QString rules = Util::defaultLoggingRules();
        QCOMPARE(rules, QStringLiteral("breakpad.info=false\ngui.info=false\nmonitor.info=false\nlcQpaGl.debug=true"));
        // 19 + 14 + 18 + 18 characters for the four rules and 3 line breaks make 72.
        QCOMPARE(rules.size(), 72);
        QCOMPARE(Util::loggingMessagePattern().size(), 224);
    }

    void formattedLinePerLevel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label");
        // Labels are padded to ten characters so the columns line up: "DEBUG" gets five blanks,
        // "CRITICAL" two. A warning is labelled ERROR.
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG     ";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO      ";
        QTest::newRow("warning") << int(QtWarningMsg) << "ERROR     ";
        QTest::newRow("critical") << int(QtCriticalMsg) << "CRITICAL  ";
        QTest::newRow("fatal") << int(QtFatalMsg) << "FATAL     ";
    }

    void formattedLinePerLevel()
    {
        QFETCH(int, type);
        QFETCH(QString, label);
        Util::setupLogging();
        // A context made by hand gives a known file, line and function. The signature is expected
        // back shortened to "Foo::bar".
        const QMessageLogContext context("src/file.cpp", 42, "void Foo::bar(int)", "network");
        const QString line = qFormatLogMessage(QtMsgType(type), context, QStringLiteral("hello"));
        const QRegularExpression expected(QStringLiteral("^%1 \\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\d{4}\\.\\d\\d\\.\\d\\d\\] "
                                                         "\\[Foo::bar@src/file\\.cpp:42\\] hello$")
                                              .arg(QRegularExpression::escape(label)));
        QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
    }

    void warningLineCarriesItsSourceLine()
    {
        Util::setupLogging();
        captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
        // The warning has to stay on the line directly below this one, or the expected number is
        // wrong.
        const int line = __LINE__ + 1;
        qCWarning(lcNetwork) << "server said no";
        qInstallMessageHandler(previous);

        QCOMPARE(captured.size(), 1);
        const QString text = captured.first();
        // Six blanks: five pad the label to ten characters, one separates it from the bracket.
        QVERIFY2(text.startsWith(QStringLiteral("ERROR      [")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(":%1] server said no").arg(line)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("tst_logging.cpp")));
    }

    // The console (the handler below the filter) gets warnings and worse; a handler installed
    // on top, as the log files are, still sees every line. Rules set for the run leave the
    // console to them.
    void consoleKeepsWarningsAndWorse_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QStringList>("console");
        QTest::newRow("default") << QByteArray() << QStringList{"warning", "critical"};
        QTest::newRow("rules for the run")
            << QByteArray("gui.debug=true") << QStringList{"debug", "info", "warning", "critical"};
    }
    void consoleKeepsWarningsAndWorse()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QStringList, console);
        // Kept to be put back later; a null value means the variable was not set at all.
        const QByteArray givenRules = qgetenv("QT_LOGGING_RULES");
        if (rules.isEmpty())
            qunsetenv("QT_LOGGING_RULES");
        else
            qputenv("QT_LOGGING_RULES", rules);
        // Static, because a lambda used as a message handler must not capture anything.
        static QStringList files;
        files.clear();
        captured.clear();
        qSetMessagePattern(QStringLiteral("%{message}"));
        const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
        // The order builds the chain: the filter passes on to the handler installed before it, and
        // the files' handler comes on top and sees each line before the filter does.
        Util::installConsoleFilter();
        static QtMessageHandler belowFiles = nullptr;
        belowFiles = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            files << text;
            belowFiles(type, context, text);
        });
        qDebug("debug");
        qInfo("info");
        qWarning("warning");
        qCritical("critical");
        // Takes the whole chain off at once, before the comparisons below can log or return early.
        qInstallMessageHandler(previous);
        qputenv("QT_LOGGING_RULES", givenRules);
        if (givenRules.isNull())
            qunsetenv("QT_LOGGING_RULES");
        // Brings back the message pattern that was replaced above.
        Util::setupLogging();

        QCOMPARE(files, QStringList({"debug", "info", "warning", "critical"}));
        QCOMPARE(captured, console);
    }

    void builtInRulesWithoutRulesFile()
    {
        Util::setupLogging();
        QVERIFY(lcGui().isDebugEnabled());
        QVERIFY(!lcGui().isInfoEnabled());
        QVERIFY(!lcBreakpad().isInfoEnabled());
        QVERIFY(!lcMonitor().isInfoEnabled());
        // No built-in rule names this category, so its info messages stay on.
        QVERIFY(lcCore().isInfoEnabled());
        QVERIFY(lcGui().isWarningEnabled());
    }

    void rulesFileSuppressesBuiltInRules_data()
    {
        QTest::addColumn<int>("configDirIndex");
        // The index picks a folder from the standard locations, which list the user's own folder
        // first.
        QTest::newRow("user config folder") << 0;
        QTest::newRow("system config folder") << 1;
    }

    void rulesFileSuppressesBuiltInRules()
    {
        QFETCH(int, configDirIndex);
        const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
        QVERIFY(dirs.size() > configDirIndex);
        touch(dirs.at(configDirIndex) + QStringLiteral("/qtlogging.ini"));

        Util::setupLogging();
        // An existing rules file, even an empty one, replaces the built-in rules, so info messages
        // are on again.
        QVERIFY(lcGui().isInfoEnabled());
        QVERIFY(lcBreakpad().isInfoEnabled());
    }
};

NUVV_TEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
