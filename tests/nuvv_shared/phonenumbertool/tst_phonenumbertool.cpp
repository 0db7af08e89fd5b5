/*
 * Runs the phone number tool as a separate process and compares its exit code and printed parts
 * with fixed expectations. runTool() starts it, waits for it and turns each "label: value" line of
 * its standard output into a map entry, which the tests then look up by label. Each call starts a
 * new process, so no test depends on what an earlier one passed in.
 */
#include "testmain.h"

#include <QProcess>

namespace {

struct ToolRun
{
    // Stays -1 when the tool did not start, ran too long or crashed, which matches none of the
    // codes the tests expect.
    int exitCode = -1;
    QMap<QString, QString> lines;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    // The arguments go over as a list without a shell, so the spaces and brackets in "+1 (201)
    // 555-0123" need no quoting.
    process.start(QStringLiteral(PHONENUMBER_TOOL), arguments);
    ToolRun run;
    // A failed start also ends here, as does a run of more than 30 seconds; the QProcess
    // destructor then kills a tool that is still running.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    const QStringList output = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : output) {
        // Only the first separator splits the line, because a verdict holds one of its own:
        // "verdict: WrongCountryCode (Invalid number: wrong country code.)" gives the label
        // "verdict" and keeps the rest whole. Lines without a separator or a label are skipped.
        const int colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            run.lines.insert(line.left(colon), line.mid(colon + 2));
    }
    return run;
}

} // namespace

class TestPhoneNumberTool : public QObject
{
    Q_OBJECT

private slots:
    void printsTheParts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<QString>("national");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("formatted");

        QTest::newRow("US") << QStringList{"+1 (201) 555-0123"} << "1" << "2015550123" << "US" << "NoError"
                            << "+1 201-555-0123";
        // An empty argument is still a number to read and exits with 0, unlike no argument at all,
        // which missingNumberShowsHelp() covers.
        QTest::newRow("empty") << QStringList{""} << "" << "" << "" << "WrongCountryCode (Invalid number: wrong country code.)"
                               << "";
        QTest::newRow("plus") << QStringList{"+"} << "" << "" << "" << "WrongCountryCode (Invalid number: wrong country code.)"
                              << "+";
        QTest::newRow("leading 0") << QStringList{"0301234567"} << "" << "0301234567" << ""
                                   << "WrongCountryCode (Invalid number: wrong country code.)" << "0301234567";
        QTest::newRow("missing metadata")
            << QStringList{"--metadata", "/nonexistent.xml", "+12015550123"} << "" << "12015550123" << ""
            << "WrongCountryCode (Invalid number: wrong country code.)" << "+12015550123";
        // The file belongs to the neighbouring metadata suite, so moving it there breaks this row.
        const QString broken = NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/../phonenumbermetadata/broken.xml");
        QTest::newRow("broken pattern") << QStringList{"--metadata", broken, "+99 1234"} << "" << "991234" << ""
                                        << "WrongCountryCode (Invalid number: wrong country code.)" << "+99 1234";
    }

    void printsTheParts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, countryCode);
        QFETCH(QString, national);
        QFETCH(QString, region);
        QFETCH(QString, verdict);
        QFETCH(QString, formatted);

        const ToolRun run = runTool(arguments);
        // Holds for the invalid numbers too: a bad verdict is a result, not a failure of the tool.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.value(QStringLiteral("country code")), countryCode);
        QCOMPARE(run.lines.value(QStringLiteral("national number")), national);
        QCOMPARE(run.lines.value(QStringLiteral("region")), region);
        QCOMPARE(run.lines.value(QStringLiteral("verdict")), verdict);
        QCOMPARE(run.lines.value(QStringLiteral("formatted")), formatted);
    }

    void verdictForRegionAndCursor()
    {
        // Cursor 2 stands right after "+1". Formatting puts a space there, "+1 201", and the
        // cursor is expected behind it, at 3. The general verdict only misses digits, while for GB
        // the country code 1 is already wrong.
        const ToolRun run = runTool({"--region", "GB", "--cursor", "2", "+1201"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.value(QStringLiteral("verdict")),
                 QStringLiteral("NotEnoughDigits (Invalid number: not enough digits.)"));
        QCOMPARE(run.lines.value(QStringLiteral("verdict for GB")),
                 QStringLiteral("WrongCountryCode (Invalid number: wrong country code.)"));
        QCOMPARE(run.lines.value(QStringLiteral("formatted")), QStringLiteral("+1 201"));
        QCOMPARE(run.lines.value(QStringLiteral("cursor")), QStringLiteral("3"));
    }

    void missingNumberShowsHelp()
    {
        // Being 2 and not -1, the code also shows that the tool ran and ended by itself.
        QCOMPARE(runTool({}).exitCode, 2);
    }
};

NUVV_TEST_GUILESS_MAIN(TestPhoneNumberTool)
#include "tst_phonenumbertool.moc"
