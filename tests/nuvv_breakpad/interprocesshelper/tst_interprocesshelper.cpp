/*
 * Checks the line format in which commands travel between processes: a JSON object holding an
 * action number and optional data, encoded as Base64 and ended by a line feed. Encoding tests
 * compare the exact bytes and then decode them again, while decoding tests feed good and damaged
 * lines to fromRawData and check type, data and logged warning together. The remaining tests cover
 * reading whole numbers, replacing a value, converting to an action class and the name of the
 * server socket. The data functions build their rows with the helpers in the anonymous namespace.
 */
#include "interprocesshelper.h"
#include "logcapture.h"
#include "testmain.h"

#include <QFileInfo>
#include <QTest>

namespace {

// Base64 output from Qt contains no line breaks, so the line feed added here is the only one and
// can mark the end of a command. For example, the 12 bytes of {"action":2} become 16 characters
// plus the line feed.
QByteArray lineOf(const QByteArray& json)
{
    return json.toBase64() + '\n';
}

IPCCommand command(int type, const QVariantMap& values)
{
    // From here on the local variable hides the function of the same name.
    IPCCommand command(type);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        command.setValue(it.key(), it.value());
    return command;
}

// The ten values of the client's crash command.
QVariantMap clientCrashValues()
{
    // The order of this list does not matter, because QVariantMap sorts by key. CrashType is a
    // number and the two filters are string lists, so the command also covers values that are not
    // plain text.
    return {
        {IPCValue::bugsplatDb, QStringLiteral("zubbapp_15_0_0")},
        {IPCValue::productName, QStringLiteral("ZubbAppBeta")},
        {IPCValue::version, QStringLiteral("15.0.0")},
        {IPCValue::logDir, QStringLiteral("/home/ann/.local/share/ZubbApp/ZubbAppBeta/logs")},
        {IPCValue::rotatableLogsFilter, QStringList{QStringLiteral("zubbappbeta_*")}},
        {IPCValue::nonRotatableLogsFilter,
         QStringList{QStringLiteral("zubbappbeta_monitor_log.log"), QStringLiteral("Install.log"),
                     QStringLiteral("Uninstall.log")}},
        {IPCValue::username, QStringLiteral("Not logged")},
        {IPCValue::dumpPath, QStringLiteral("/dumps/0f1e.dmp")},
        {IPCValue::crashType, 1},
        {IPCValue::supportUrl, QStringLiteral("https://zubb.example/support?lang=en&token=a%2Bb")},
    };
}

// The filter keeps messages that contain the text anywhere, which is why decodes() checks
// separately that the message also starts with it.
QStringList warnings(const NuvvTest::LogCapture& log)
{
    return log.messages().filter(QStringLiteral("warning: "));
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row added there.
class TestInterProcessHelper : public QObject
{
    Q_OBJECT

private slots:
    void encodes_data()
    {
        QTest::addColumn<IPCCommand>("command");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("ping") << IPCCommand(PingCommand()) << QByteArray(R"({"action":2})");
        QTest::newRow("client connected")
            << command(IPCCommand::ClientConnected, {{IPCValue::pid, qint64(1234)}})
            << QByteArray(R"({"action":1,"data":{"Pid":1234}})");
        QTest::newRow("monitor's crash") << IPCCommand(CrashCommand()) << QByteArray(R"({"action":4})");
        QTest::newRow("monitor's exit")
            << command(IPCCommand::Exit, {{IPCValue::reason, IPCValue::monitorExitReason}})
            << QByteArray(R"({"action":5,"data":{"Reason":2}})");
        // The expected keys stand in alphabetical order because Qt's JSON objects sort them. The
        // %2B in the support address must come through as it is, neither decoded to a plus sign
        // nor escaped again.
        QTest::newRow("client's crash")
            << command(IPCCommand::Crash, clientCrashValues())
            << QByteArray(R"({"action":4,"data":{"BugsplatDB":"zubbapp_15_0_0","CrashType":1,)"
                          R"("DumpPath":"/dumps/0f1e.dmp",)"
                          R"("LogDir":"/home/ann/.local/share/ZubbApp/ZubbAppBeta/logs",)"
                          R"("NonRotatableLogsFilter":["zubbappbeta_monitor_log.log","Install.log","Uninstall.log"],)"
                          R"("ProductName":"ZubbAppBeta","RotatableLogsFilter":["zubbappbeta_*"],)"
                          R"("SupportUrl":"https://zubb.example/support?lang=en&token=a%2Bb",)"
                          R"("Username":"Not logged","Version":"15.0.0"}})");
        // Covers the actions 1 to 9. Without values the "data" key is left out entirely instead of
        // being written as an empty object.
        for (int action = IPCCommand::ClientConnected; action <= IPCCommand::Freeze; ++action)
            QTest::addRow("action %d without values", action)
                << IPCCommand(action) << QStringLiteral(R"({"action":%1})").arg(action).toLatin1();
        // 1765700000123 does not fit in 32 bits, and it must be written as plain digits, without
        // an exponent or lost precision.
        QTest::newRow("freeze with a 64-bit time")
            << command(IPCCommand::Freeze, {{IPCValue::lastMainThreadActivity, qint64(1765700000123)}})
            << QByteArray(R"({"action":9,"data":{"LastMainThreadActivity":1765700000123}})");
    }

    void encodes()
    {
        QFETCH(IPCCommand, command);
        QFETCH(QByteArray, json);
        const QByteArray line = command.toRawData();
        QCOMPARE(line, lineOf(json));
        QCOMPARE(line.count('\n'), 1);

        // The capture starts after encoding, so the check for warnings at the end concerns
        // decoding.
        NuvvTest::LogCapture log;
        const IPCCommand decoded = IPCCommand::fromRawData(line);
        QCOMPARE(decoded.type(), command.type());
        // Encoding the decoded command again compares the values by their JSON form, whatever
        // QVariant types decoding gave them.
        QCOMPARE(decoded.toRawData(), line);
        QVERIFY(warnings(log).isEmpty());
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("data");
        // An empty warning means that decoding must stay silent. Otherwise it is a text that the
        // single logged warning has to contain.
        QTest::addColumn<QString>("warning");
        const QString invalidType = QStringLiteral("Invalid command type");
        const QString parseError = QStringLiteral("[ERR]");
        // Kept without a line ending so that the first two rows can add different ones.
        const QByteArray ping = QByteArray(R"({"action":2})").toBase64();

        QTest::newRow("line feed") << ping + "\n" << 2 << QVariantMap() << QString();
        QTest::newRow("carriage return and line feed") << ping + "\r\n" << 2 << QVariantMap() << QString();
        QTest::newRow("monitor's crash") << lineOf(R"({"action":4})") << 4 << QVariantMap() << QString();
        QTest::newRow("language") << lineOf(R"({"action":7,"data":{"Lang":"de","Extra":true}})") << 7
                                  << QVariantMap{{QStringLiteral("Lang"), QStringLiteral("de")},
                                                 {QStringLiteral("Extra"), true}}
                                  << QString();
        // Data of the wrong kind does not spoil the command: the action is kept, the data is empty
        // and nothing is logged.
        QTest::newRow("data not an object") << lineOf(R"({"action":8,"data":[1,2]})") << 8 << QVariantMap()
                                            << QString();
        // 0 and 10 lie just outside the valid range of 1 to 9. A refused command has type 0 and no
        // data.
        QTest::newRow("action 0") << lineOf(R"({"action":0})") << 0 << QVariantMap() << invalidType;
        QTest::newRow("action 10") << lineOf(R"({"action":10})") << 0 << QVariantMap() << invalidType;
        QTest::newRow("action -1") << lineOf(R"({"action":-1})") << 0 << QVariantMap() << invalidType;
        QTest::newRow("action missing") << lineOf(R"({"data":{"Pid":1}})") << 0 << QVariantMap() << invalidType;
        QTest::newRow("action as text") << lineOf(R"({"action":"2"})") << 0 << QVariantMap() << invalidType;
        // The number must not be cut down to 2, which would turn a malformed command into a valid
        // ping.
        QTest::newRow("action with a fraction") << lineOf(R"({"action":2.5})") << 0 << QVariantMap()
                                                << invalidType;
        // This is well-formed JSON, so the warning is about the command type and not about
        // parsing.
        QTest::newRow("JSON array") << lineOf(R"([{"action":2}])") << 0 << QVariantMap() << invalidType;
        QTest::newRow("not Base64") << QByteArray("%%%% not a command ****\n") << 0 << QVariantMap() << parseError;
        // The Base64 is intact here and the JSON inside it breaks off, so the failure comes from
        // parsing the JSON.
        QTest::newRow("truncated JSON") << lineOf(R"({"action":2,"data":{"Pid")") << 0 << QVariantMap()
                                        << parseError;
        // The explicit length is needed because QByteArray would otherwise stop at the first NUL
        // and the row would hold no bytes.
        QTest::newRow("NUL bytes") << QByteArray("\0\0\0\0\n", 5) << 0 << QVariantMap() << parseError;
        QTest::newRow("empty") << QByteArray("\n") << 0 << QVariantMap() << parseError;
    }

    void decodes()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, type);
        QFETCH(QVariantMap, data);
        QFETCH(QString, warning);
        NuvvTest::LogCapture log;
        const IPCCommand command = IPCCommand::fromRawData(line);
        QCOMPARE(command.type(), type);
        QCOMPARE(command.data(), data);
        const QStringList logged = warnings(log);
        if (warning.isEmpty()) {
            QVERIFY2(logged.isEmpty(), qPrintable(logged.join('\n')));
            return;
        }
        // One bad line gives exactly one warning, so a failure is not reported twice on its way
        // through the decoder.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().startsWith(QStringLiteral("warning: [ERR]")), qPrintable(logged.first()));
        QVERIFY2(logged.first().contains(warning), qPrintable(logged.first()));
        QVERIFY2(logged.first().contains(QStringLiteral("fromRawData")), qPrintable(logged.first()));
        // A parse error is told apart from a bad action.
        if (warning == QStringLiteral("[ERR]"))
            QVERIFY(!logged.first().contains(QStringLiteral("Invalid command type")));
    }

    // Anything that is not a whole number within 64 bits reads as 0, so a caller cannot tell such
    // input from a real 0.
    void readsWholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("pid");
        QTest::newRow("small") << QByteArray("1234") << qint64(1234);
        // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so a detour through
        // int would show up here.
        QTest::newRow("above 32 bits") << QByteArray("5000000000") << qint64(5000000000);
        QTest::newRow("negative") << QByteArray("-1") << qint64(-1);
        // QVariant's own conversion would make 1234 of this text and 1 of the boolean below, so
        // integerValue has to look at the type of the value first.
        QTest::newRow("text") << QByteArray(R"("1234")") << qint64(0);
        QTest::newRow("fraction") << QByteArray("12.5") << qint64(0);
        QTest::newRow("beyond 64 bits") << QByteArray("1e300") << qint64(0);
        QTest::newRow("boolean") << QByteArray("true") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
    }

    void readsWholeNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, pid);
        // The row's text is put into the JSON without quotes, so it decides the JSON type itself.
        // The text row brings its own quotes.
        const IPCCommand command = IPCCommand::fromRawData(lineOf(R"({"action":1,"data":{"Pid":)" + json + "}}"));
        QCOMPARE(command.type(), int(IPCCommand::ClientConnected));
        QCOMPARE(command.integerValue(IPCValue::pid), pid);
        QCOMPARE(command.integerValue(QStringLiteral("Missing")), qint64(0));
    }

    void setValueReplaces()
    {
        IPCCommand command(IPCCommand::Exit);
        command.setValue(IPCValue::reason, 0);
        command.setValue(IPCValue::reason, 2);
        QCOMPARE(command.data(), (QVariantMap{{QStringLiteral("Reason"), 2}}));
        QCOMPARE(command.integerValue(IPCValue::reason), qint64(2));
    }

    void actionClassesKeepTheValues()
    {
        // The command goes through encoding and decoding first, so as() works on values as a
        // receiving process gets them. A CrashCommand built directly has no data, so equal data
        // shows that the conversion carried it over.
        const IPCCommand decoded = IPCCommand::fromRawData(command(IPCCommand::Crash, clientCrashValues()).toRawData());
        const CrashCommand crash = decoded.as<CrashCommand>();
        QCOMPARE(crash.type(), int(IPCCommand::Crash));
        QCOMPARE(crash.data(), decoded.data());
        QCOMPARE(crash.data().value(IPCValue::rotatableLogsFilter).toStringList(),
                 QStringList{QStringLiteral("zubbappbeta_*")});
    }

    void socketLivesInTheRuntimeFolder()
    {
        const QString name = IPCCommand::serverName();
        // The name is a full path: with XDG_RUNTIME_DIR set to /run/user/1000 it must be
        // /run/user/1000/zubb.monitor. The folder is compared as text, so the variable must not
        // end in a slash.
        QCOMPARE(QFileInfo(name).fileName(), QStringLiteral("zubb.monitor"));
        QCOMPARE(QFileInfo(name).path(), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
    }
};

NUVV_TEST_GUILESS_MAIN(TestInterProcessHelper)
#include "tst_interprocesshelper.moc"
