/*
 * Runs the log reader program as a child process on files made for the test and checks its
 * standard output, standard error and exit code. The data functions build the rows: file contents,
 * whole or damaged at a computed offset, with the records and complaints expected of them. The
 * test functions write those contents into a fresh temporary folder, start the reader on them and
 * compare. Exit code 0 stands for a readable log, 1 for anything that could not be read, and 2 for
 * a bad command line. The expected offsets are worked out from 16-byte cipher blocks and from the
 * sizes of the sample records, so the samples and the arithmetic belong together.
 */
#include "nuvv/exports.h"
#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "support/breakpad/logfiles.h"
#include "testmain.h"
#include "util/encryptedfile.h"
#include "util/programcipherkey.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The two records take 65 and 63 bytes in UTF-8, 128 in all, which is exactly eight blocks. Later
// constants are computed from this one while the program starts, in order of declaration, so it
// has to stay above them.
const QByteArray traceText = QByteArrayLiteral("DEBUG      [10:00:00.000 2026.12.01] [main@main.cpp:12] Starting\r"
                                               "WARNING    [10:00:01.250 2026.12.01] [f@f.cpp:3] Ünïcode ✓\r");

// False when the file does not open or takes fewer bytes than given. An empty text writes 0 of 0
// bytes and counts as success, which is how the empty log is made. With QIODevice::Append the
// bytes go after what the file already holds, such as an encrypted log.
bool writePlain(const QString& path, const QByteArray& text, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    return file.open(mode) && file.write(text) == text.size();
}

// As the client leaves a log it is still writing: whole blocks only, no final block.
bool writeUnclosed(const QString& path, const QByteArray& plaintext)
{
    EncryptedFile file(path);
    // The result is checked only for being positive, not against the size of the text: of the 195
    // bytes of liveText, 192 fill whole blocks and the last 3 stay out of the file.
    return file.open(QIODevice::WriteOnly) && file.writeEncrypted(plaintext) > 0;
}

// What the reader prints of a file: a line naming it, then its records a line each. In the
// expected texts "<logs>" stands for the logs folder.
QByteArray printedLines(const QByteArray& records)
{
    // Records end in a carriage return and are printed with a newline instead. Text that stops in
    // the middle of a record gets a newline added. Empty input would come back as a lone newline,
    // so a log without records cannot be described through this function.
    QByteArray lines = records;
    lines.replace('\r', '\n');
    return lines.endsWith('\n') ? lines : lines + '\n';
}

// The folder is a placeholder because the data functions build these texts before the test has
// made its temporary folder; the test puts the real path in before comparing.
QByteArray headed(const QString& file, const QByteArray& records)
{
    return "==> <logs>/" + file.toUtf8() + " <==\n" + printedLines(records);
}

const QString traceLog = QStringLiteral("zubbappbeta_trace_log.log");
// A log the client is writing: its last record not yet whole, and what the file holds of it,
// whole blocks only.
const QByteArray liveText = traceText + "INFO       [10:00:02.000 2026.12.01] [g@g.cpp:7] Stopped in the mid";
// liveText has 195 bytes and 195 % 16 is 3, so this keeps the first 192 and the last record breaks
// off after "Stopped in the ".
const QByteArray liveWholeBlocks = liveText.left(liveText.size() - liveText.size() % 16);
// Where a closed log of traceText ends: its last block holds the padding.
const int closedTraceSize = (traceText.size() / 16 + 1) * 16;

// Bytes that are no log, the same in every run.
QByteArray junk(int size)
{
    // The fixed seed makes the bytes repeatable. The array starts uninitialized, and the loop then
    // sets every byte to a value from 0 to 255, so newlines and zero bytes can occur in it.
    QRandomGenerator generator(164);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Three records of the client, the middle one long enough that a damaged block lies within it.
const QByteArray firstRecord = QByteArrayLiteral("DEBUG      [10:00:00.000 2026.12.01] [main@main.cpp:12] Starting\r");
// This record takes 130 bytes and follows 65 bytes of firstRecord, so it covers bytes 65 to 194 of
// threeRecords. Shortening it can leave no room for the two whole blocks that the damage rows
// need.
const QByteArray middleRecord = QByteArrayLiteral("INFO       [10:00:00.500 2026.12.01] [talk@talk.cpp:40] Signed in as "
                                                  "alice@talk.zubbapp.example, with her roster of four contacts\r");
const QByteArray lastRecord = QByteArrayLiteral("WARNING    [10:00:01.250 2026.12.01] [f@f.cpp:3] Ünïcode ✓\r");
// 65 + 130 + 63 makes 258 bytes, which become 17 blocks or 272 bytes once encrypted and closed.
const QByteArray threeRecords = firstRecord + middleRecord + lastRecord;

// The array is taken by value, so the caller's bytes stay intact and one sample can serve many
// rows. Flipping with the same mask twice would restore the byte. The index must lie within the
// array.
QByteArray flipped(QByteArray bytes, int at, char mask)
{
    bytes[at] = char(bytes.at(at) ^ mask);
    return bytes;
}

// Works on its own copy, as flipped does. What follows the cut moves forward by `size` bytes, so
// expected offsets behind it have to be lowered by the same amount.
QByteArray cut(QByteArray bytes, int at, int size)
{
    return bytes.remove(at, size);
}

// An engine log as a session writes it: three lines, each sealed with the key.
QByteArray engineLog(const QString& path, const QByteArray& key)
{
    nuvv::ITalk* talk = nullptr;
    // The empty result of a failed creation is caught for the program's own key by the check for
    // three lines in tellsEveryRecordItCannotRead_data.
    if (!CreateNuvvTalk(&talk))
        return QByteArray();
    // The key is set before the log file is named, so that it is in place for the first line. The
    // settings made between naming the file and ending the log are what fills it.
    talk->setApiLogKey(key.constData(), std::size_t(key.size()));
    talk->setSecondApiLogFile(path.toUtf8().constData(), 0);
    talk->setLogDirectory("/var/empty/zubb-logs");
    talk->setServer("talk.zubbapp.example", 5222);
    talk->setClientInfo("ZubbAppBeta", "1.0.0");
    talk->setSecondApiLogFile("", 0);
    talk->release();
    // Read once the engine object is released. The result is the sealed bytes as they stand in the
    // file, for the rows to damage.
    return LogFiles::readAll(path);
}

} // namespace

// zubb-log-reader on the logs of a logs folder: each kind read its own way, and a file it
// cannot read said so, without hiding the others.
class TestLogReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test by its name with _data added, so both names must change
    // together, and both must stay private slots to be found.
    void readsEachKindOfLog_data();
    void readsEachKindOfLog();
    void tellsEveryRecordItCannotRead_data();
    void tellsEveryRecordItCannotRead();
    void archiveComesOutAsPlain7Zip();
    void damagedArchiveIsNamed_data();
    void damagedArchiveIsNamed();
    void badCommandLineReadsNothing_data();
    void badCommandLineReadsNothing();
    void helpIsNoError();
};

void TestLogReader::readsEachKindOfLog_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<int>("exitCode");
    // A piece of text that standard error must contain. An empty value is stricter: standard error
    // must then be empty.
    QTest::addColumn<QByteArray>("complaint");

    QTest::newRow("client log") << QStringList{traceLog} << headed(traceLog, traceText) << 0 << QByteArray();
    QTest::newRow("monitor log, plain text")
        << QStringList{QStringLiteral("zubbappbeta_monitor_log.log")}
        << headed(QStringLiteral("zubbappbeta_monitor_log.log"), "Monitor started\n") << 0 << QByteArray();
    // The reader sets a blank line between two files, hence the extra newline between the headed
    // parts.
    QTest::newRow("two logs, each after its name")
        << QStringList{traceLog, QStringLiteral("zubbappbeta_monitor_log.log")}
        << headed(traceLog, traceText) + '\n' + headed(QStringLiteral("zubbappbeta_monitor_log.log"), "Monitor started\n")
        << 0 << QByteArray();
    // What 7z takes out of an archive: the records as the client wrote them, unencrypted.
    QTest::newRow("client log taken out of an archive")
        << QStringList{QStringLiteral("zubbappbeta_extracted_log.log")}
        << headed(QStringLiteral("zubbappbeta_extracted_log.log"), traceText) << 0 << QByteArray();
    QTest::newRow("short client log taken out of an archive")
        << QStringList{QStringLiteral("zubbappbeta_short_log.log")}
        << headed(QStringLiteral("zubbappbeta_short_log.log"), "Started\r") << 0 << QByteArray();
    // Nothing of this file is printed, not even the line naming it, because the expected output is
    // empty.
    QTest::newRow("client log under another key")
        << QStringList{QStringLiteral("zubbappbeta_backend_log.log")} << QByteArray() << 1
        << QByteArrayLiteral("does not decrypt with this key");
    QTest::newRow("engine log of unsealed lines")
        << QStringList{QStringLiteral("zubbappbeta_talk_log.log")} << QByteArray() << 1
        << QByteArrayLiteral("no line of");
    // The exit code stays 1 although the second file reads well: a later success does not cancel
    // an earlier failure, and the failure does not stop the later file.
    QTest::newRow("missing file, then a readable one")
        << QStringList{QStringLiteral("zubbappbeta_xmpp_log.log"), traceLog} << headed(traceLog, traceText) << 1
        << QByteArrayLiteral("cannot read");
    // A log that ends on a block boundary without padding is normal while the client runs, so this
    // gives a note and exit code 0. The next row has the same 192 readable bytes but 5 more that
    // fill no block, and that is an error.
    QTest::newRow("log still being written: read to its last whole block, with a note")
        << QStringList{QStringLiteral("zubbappbeta_live_log.log")}
        << headed(QStringLiteral("zubbappbeta_live_log.log"), liveWholeBlocks) << 0
        << QByteArrayLiteral("has no closing block");
    QTest::newRow("log torn in a block: what could not be read is an error")
        << QStringList{QStringLiteral("zubbappbeta_torn_log.log")}
        << headed(QStringLiteral("zubbappbeta_torn_log.log"), liveWholeBlocks) << 1
        << QByteArrayLiteral("did not finish writing");
    // The heading is written out here because headed would add a newline for the missing records,
    // and the reader prints just the heading for an empty log.
    QTest::newRow("empty log") << QStringList{QStringLiteral("zubbappbeta_empty_log.log")}
                               << QByteArray("==> <logs>/zubbappbeta_empty_log.log <==\n") << 0 << QByteArray();
    // Bytes after a log's end, or in place of its later blocks: the records before them are
    // printed, and one line says where the unreadable part starts.
    QTest::newRow("whole log followed by 1000 bytes of junk")
        << QStringList{QStringLiteral("zubbappbeta_junk_log.log")}
        << headed(QStringLiteral("zubbappbeta_junk_log.log"), traceText) << 1
        << QStringLiteral("cannot be read from byte %1 on (1000 bytes").arg(closedTraceSize).toUtf8();
    // The junk is shorter than a block, so the file has 144 + 7 = 151 bytes and is no multiple of
    // 16. The complaint must still start at byte 144, where the closed log ends, and count 7
    // bytes.
    QTest::newRow("whole log followed by part of a block")
        << QStringList{QStringLiteral("zubbappbeta_junktail_log.log")}
        << headed(QStringLiteral("zubbappbeta_junktail_log.log"), traceText) << 1
        << QStringLiteral("cannot be read from byte %1 on (7 bytes").arg(closedTraceSize).toUtf8();
    // There is no padding to mark the end here, so the reader has to tell from the content that
    // the readable part stops at byte 192.
    QTest::newRow("log still being written, then junk")
        << QStringList{QStringLiteral("zubbappbeta_livejunk_log.log")}
        << headed(QStringLiteral("zubbappbeta_livejunk_log.log"), liveWholeBlocks) << 1
        << QStringLiteral("cannot be read from byte %1 on (1000 bytes").arg(liveWholeBlocks.size()).toUtf8();
}

// Every row gets the same folder with all the sample logs, and `files` picks those handed to the
// reader, in that order. A new row that names a new file needs it written here too, except where a
// missing file is the point.
void TestLogReader::readsEachKindOfLog()
{
    QFETCH(QStringList, files);
    QFETCH(QByteArray, printed);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, complaint);

    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    QVERIFY(LogFiles::writeEncrypted(logs.filePath(traceLog), traceText));
    QVERIFY(writeUnclosed(logs.filePath(QStringLiteral("zubbappbeta_live_log.log")), liveText));
    QVERIFY(writeUnclosed(logs.filePath(QStringLiteral("zubbappbeta_torn_log.log")), liveText));
    // Has to follow the encrypted write of the same file: the append then leaves 192 bytes of
    // whole blocks and 5 loose ones. The junk rows below depend on the same order.
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_torn_log.log")), "\x01\x02\x03\x04\x05",
                       QIODevice::Append));
    QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("zubbappbeta_backend_log.log")), traceText,
                                     QByteArrayLiteral("00112233445566778899aabbccddeeff")));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_empty_log.log")), QByteArray()));
    QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("zubbappbeta_junk_log.log")), traceText));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_junk_log.log")), junk(1000), QIODevice::Append));
    QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("zubbappbeta_junktail_log.log")), traceText));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_junktail_log.log")), junk(7), QIODevice::Append));
    QVERIFY(writeUnclosed(logs.filePath(QStringLiteral("zubbappbeta_livejunk_log.log")), liveText));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_livejunk_log.log")), junk(1000), QIODevice::Append));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_monitor_log.log")), "Monitor started\n"));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_extracted_log.log")), traceText));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_short_log.log")), "Started\r"));
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_talk_log.log")), "{\"op\": \"login\"}\n"));

    QStringList paths;
    // qAsConst keeps the range loop from detaching the shared list.
    for (const QString& file : qAsConst(files))
        paths << logs.filePath(file);
    QProcess reader;
    reader.start(QStringLiteral(ZUBB_LOG_READER_PROGRAM), paths);
    QVERIFY(reader.waitForFinished(30000));
    // Checked before the exit code, which means nothing for a process that crashed.
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    // Reading empties the channel, and the text is needed for several checks and as their failure
    // message, so it is kept.
    const QByteArray errors = reader.readAllStandardError();
    QCOMPARE(reader.readAllStandardOutput(), QByteArray(printed).replace("<logs>", logs.path().toUtf8()));
    QCOMPARE(reader.exitCode(), exitCode);
    QVERIFY2(complaint.isEmpty() ? errors.isEmpty() : errors.contains(complaint), errors.constData());
    // One line says what went wrong with a file; the cipher's own complaints stay out.
    QVERIFY2(errors.count('\n') <= 1, errors.constData());
}

// Each kind of log with a flipped byte, a cut, or bytes appended: the records that read are
// printed, every stretch that does not is named by its bytes, a line each, and the exit code
// is 1. A changed byte spoils the client's block it lies in, and the engine's line.
void TestLogReader::tellsEveryRecordItCannotRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("printed");
    // One entry for each line expected on standard error, in the order printed.
    QTest::addColumn<QByteArrayList>("complaints");

    // The folder is gone when this function returns. The rows hold the bytes themselves, and the
    // test writes them out again.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString clientPath = folder.filePath(QStringLiteral("client.log"));
    QVERIFY(LogFiles::writeEncrypted(clientPath, threeRecords));
    const QByteArray client = LogFiles::readAll(clientPath);
    const int middle = firstRecord.size();
    const int middleEnd = middle + middleRecord.size();
    // The first whole block inside the middle record, and the next one, which the flip also changes.
    const int block = (middle / 16 + 1) * 16;
    // With the samples as they are, block is (65 / 16 + 1) * 16 = 80, and 80 + 32 = 112 lies well
    // before the record's end at 195. This guards the rows below when a sample is changed.
    QVERIFY(block + 32 <= middleEnd);
    const QString damagedMiddle = QStringLiteral("bytes %1 to %2 cannot be read");
    const QString appended = QStringLiteral("cannot be read from byte %1 on (%2 bytes");
    const QByteArray bothEnds = firstRecord + lastRecord;

    // The flip at byte 83 garbles bytes 80 to 95 and alters the block after it, both inside the
    // middle record. The whole record is given up, so the complaint names bytes 65 to 194, and the
    // records on either side are printed.
    QTest::newRow("client log, a byte flipped") << "zubbappbeta_trace_log.log" << flipped(client, block + 3, 0x01) << bothEnds
                                                << QByteArrayList{damagedMiddle.arg(middle).arg(middleEnd - 1).toUtf8()};
    // Without bytes 80 to 95 the middle record ends 16 bytes sooner, so the complaint runs from 65
    // to 178. The positions are those in the damaged file, not in the original log.
    QTest::newRow("client log, a block cut out")
        << "zubbappbeta_trace_log.log" << cut(client, block, 16) << bothEnds
        << QByteArrayList{damagedMiddle.arg(middle).arg(middleEnd - 16 - 1).toUtf8()};
    // Byte 5 spoils the first record and byte 83 the second. The two lie side by side, so they
    // make one stretch, bytes 0 to 194, and one complaint instead of two.
    QTest::newRow("client log, two records damaged apart")
        << "zubbappbeta_trace_log.log" << flipped(flipped(client, 5, 0x01), block + 3, 0x01) << lastRecord
        << QByteArrayList{damagedMiddle.arg(0).arg(middleEnd - 1).toUtf8()};
    // The closed log has 272 bytes, so the complaint starts at byte 272 and counts the 100
    // appended. Unlike damage between readable records, an unreadable end is told by its start and
    // length.
    QTest::newRow("client log, bytes appended")
        << "zubbappbeta_trace_log.log" << client + junk(100) << threeRecords
        << QByteArrayList{appended.arg(client.size()).arg(100).toUtf8()};

    const QByteArray engine = engineLog(folder.filePath(QStringLiteral("engine.log")), programCipherKey());
    const QByteArray otherKeys = engineLog(folder.filePath(QStringLiteral("other.log")), "another key");
    const QList<nuvv::sim::ApiLogLine> lines = nuvv::sim::readApiLogLines(folder.filePath(QStringLiteral("engine.log")),
                                                                          programCipherKey());
    // Checks on the sample itself: the rows below index three lines, and a line with null text
    // would mean that the engine log could not be read back even undamaged.
    QCOMPARE(lines.size(), 3);
    for (const nuvv::sim::ApiLogLine& line : lines)
        QVERIFY(!line.text.isNull());
    const QByteArray firstLine = lines.at(0).text.toUtf8() + '\n';
    const QByteArray lastLine = lines.at(2).text.toUtf8() + '\n';
    const int second = int(lines.at(1).offset);
    // One past the last byte of the second line, whose size includes its line end. The complaint
    // for the whole line therefore runs to secondEnd - 1.
    const int secondEnd = int(lines.at(1).offset + lines.at(1).size);
    // Both names stand for engine logs, so the same damage must be told in the same way under
    // each.
    for (const QString& file : {QStringLiteral("zubbappbeta_talk_log.log"), QStringLiteral("zubbappbeta_xmpp_log.log")}) {
        QTest::addRow("engine log %s, a byte flipped", qPrintable(file))
            << file << flipped(engine, second + 20, 0x01) << firstLine + lastLine
            << QByteArrayList{damagedMiddle.arg(second).arg(secondEnd - 1).toUtf8()};
    }
    // Without its line end the second line runs into the third, and neither can be read. Nothing
    // readable follows, so the complaint covers everything from the second line to the end of the
    // file.
    QTest::newRow("engine log, a line's end flipped")
        << "zubbappbeta_talk_log.log" << flipped(engine, secondEnd - 1, 0x01) << firstLine
        << QByteArrayList{appended.arg(second).arg(int(engine.size()) - second).toUtf8()};
    // The cut leaves the line end in place, so the third line is still found and printed, and the
    // second line's range ends 16 bytes sooner.
    QTest::newRow("engine log, a block cut out")
        << "zubbappbeta_talk_log.log" << cut(engine, second + 20, 16) << firstLine + lastLine
        << QByteArrayList{damagedMiddle.arg(second).arg(secondEnd - 16 - 1).toUtf8()};
    // Ten bytes of the third line remain. The two lines before it are whole and printed, and the
    // remainder is reported from secondEnd on with a length of 10.
    QTest::newRow("engine log, cut short in its last line")
        << "zubbappbeta_talk_log.log" << engine.left(secondEnd + 10) << firstLine + lines.at(1).text.toUtf8() + '\n'
        << QByteArrayList{appended.arg(secondEnd).arg(10).toUtf8()};
    QTest::newRow("engine log, bytes appended")
        << "zubbappbeta_xmpp_log.log" << engine + junk(1000) << firstLine + lines.at(1).text.toUtf8() + '\n' + lastLine
        << QByteArrayList{appended.arg(engine.size()).arg(1000).toUtf8()};
    // The appended lines are well formed but do not open with the program's key, so they count as
    // one unreadable end, just like junk.
    QTest::newRow("engine log, lines of another key appended")
        << "zubbappbeta_xmpp_log.log" << engine + otherKeys << firstLine + lines.at(1).text.toUtf8() + '\n' + lastLine
        << QByteArrayList{appended.arg(engine.size()).arg(otherKeys.size()).toUtf8()};

    // Taken out of an archive, a client log is its text: what breaks the text is told, a
    // change that leaves text cannot be.
    const int lastStart = middleEnd;
    // Byte 75 is a space, 0x20, in the middle record. The mask makes it 0xA0, which cannot stand
    // alone in UTF-8, so the record no longer reads as text. A flip of the lowest bit would leave
    // valid text and go unnoticed.
    QTest::newRow("client log taken out of an archive, a byte flipped")
        << "zubbappbeta_trace_log.log" << flipped(threeRecords, middle + 10, char(0x80)) << bothEnds
        << QByteArrayList{damagedMiddle.arg(middle).arg(middleEnd - 1).toUtf8()};
    // The last record ends in a three-byte check mark and a carriage return, so the third byte
    // from the end is the middle of the mark. Removing it leaves 62 of the record's 63 bytes, and
    // the complaint counts those 62 from byte 195 on.
    QTest::newRow("client log taken out of an archive, cut through a character")
        << "zubbappbeta_trace_log.log" << cut(threeRecords, threeRecords.size() - 3, 1) << firstRecord + middleRecord
        << QByteArrayList{appended.arg(lastStart).arg(lastRecord.size() - 1).toUtf8()};
    QTest::newRow("client log taken out of an archive, bytes appended")
        << "zubbappbeta_backend_log.log" << threeRecords + junk(1000) << threeRecords
        << QByteArrayList{appended.arg(threeRecords.size()).arg(1000).toUtf8()};
    // The one line takes 16 bytes with its newline, so the junk starts at byte 16.
    QTest::newRow("monitor log, bytes appended")
        << "zubbappbeta_monitor_log.log" << QByteArray("Monitor started\n") + junk(40) << QByteArray("Monitor started\n")
        << QByteArrayList{appended.arg(16).arg(40).toUtf8()};
}

// Each row is a single file written as given, without encrypting it again, since the row's bytes
// are already in the form the file has on disk.
void TestLogReader::tellsEveryRecordItCannotRead()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, printed);
    QFETCH(QByteArrayList, complaints);

    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    QVERIFY(writePlain(logs.filePath(file), bytes));
    QProcess reader;
    reader.start(QStringLiteral(ZUBB_LOG_READER_PROGRAM), {logs.filePath(file)});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.readAllStandardOutput(), headed(file, printed).replace("<logs>", logs.path().toUtf8()));
    const QByteArray errors = reader.readAllStandardError();
    // Trimming drops the final newline, which would otherwise add an empty entry and spoil the
    // count. The complaints are then compared by position, so their order matters, and each must
    // also name the file's full path.
    const QByteArrayList told = errors.trimmed().split('\n');
    QVERIFY2(told.size() == complaints.size(), errors.constData());
    for (int i = 0; i < complaints.size(); ++i)
        QVERIFY2(told.at(i).contains(complaints.at(i)) && told.at(i).contains(logs.filePath(file).toUtf8()), errors.constData());
    QCOMPARE(reader.exitCode(), 1);
}

// A log archive, encrypted whole as the client writes it, comes out as the archive 7z opens;
// under another key it is refused.
void TestLogReader::archiveComesOutAsPlain7Zip()
{
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_trace_log.log")), traceText));
    const QString plain = logs.filePath(QStringLiteral("plain.7z"));
    LogFiles::run7z({QStringLiteral("a"), plain, logs.filePath(QStringLiteral("zubbappbeta_trace_log.log"))});
    const QByteArray archive = LogFiles::readAll(plain);
    // The result of the 7z run is not looked at, so the signature shows here that an archive was
    // made before anything is built on it.
    QVERIFY(archive.startsWith("7z"));
    QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z")), archive));
    QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("zubbappbeta_logs_2.7z")), archive,
                                     QByteArrayLiteral("00112233445566778899aabbccddeeff")));

    QProcess reader;
    reader.start(QStringLiteral(ZUBB_LOG_READER_PROGRAM), {logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z"))});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QString out = logs.filePath(QStringLiteral("out.7z"));
    // The archive is binary and goes to standard output as it is, with no heading line. Any byte
    // added or changed on the way could keep 7z from opening the copy.
    QVERIFY(writePlain(out, reader.readAllStandardOutput()));
    // With -so, 7z writes the entry to standard output instead of a file, and the entry is
    // compared with the text that was packed.
    QCOMPARE(LogFiles::run7z({QStringLiteral("x"), QStringLiteral("-so"), out, QStringLiteral("zubbappbeta_trace_log.log")}),
             traceText);

    // The process object can be used again because the first run has finished and its output has
    // been read. The wrong key must leave standard output empty, so that no garbled archive is
    // passed on.
    reader.start(QStringLiteral(ZUBB_LOG_READER_PROGRAM), {logs.filePath(QStringLiteral("zubbappbeta_logs_2.7z"))});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 1);
    QVERIFY(reader.readAllStandardOutput().isEmpty());
    QVERIFY(reader.readAllStandardError().contains("does not decrypt with this key"));
}

// A log archive with bytes appended, cut short, or changed where the reader can tell (its start,
// the list of its entries, its closing block): the file is named with the bytes concerned and the
// exit code is 1; an archive that is whole apart from appended bytes still comes out whole.
void TestLogReader::damagedArchiveIsNamed_data()
{
    QTest::addColumn<QByteArray>("encrypted");
    // Whether anything reaches standard output in spite of the complaints. Each row expects exit
    // code 1, so this is what separates a damaged archive that is still handed over from one held
    // back.
    QTest::addColumn<bool>("writtenOut");
    QTest::addColumn<QByteArrayList>("complaints");

    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    QVERIFY(writePlain(logs.filePath(QStringLiteral("zubbappbeta_trace_log.log")), threeRecords));
    const QString plain = logs.filePath(QStringLiteral("plain.7z"));
    LogFiles::run7z({QStringLiteral("a"), plain, logs.filePath(QStringLiteral("zubbappbeta_trace_log.log"))});
    const QByteArray archive = LogFiles::readAll(plain);
    // The size keeps the damage apart: with at least 65 bytes, the flip at archive.size() - 18
    // falls on byte 47 or later, behind the 32 bytes of the archive's start.
    QVERIFY(archive.size() > 64);
    const QString encryptedPath = logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z"));
    QVERIFY(LogFiles::writeEncrypted(encryptedPath, archive));
    const QByteArray encrypted = LogFiles::readAll(encryptedPath);
    // The same rule as for a closed log: archives of 160 and of 165 bytes both end at 176. The
    // comparison below confirms it for the archive at hand.
    const int streamEnd = (archive.size() / 16 + 1) * 16;
    QCOMPARE(encrypted.size(), streamEnd);

    const QByteArray entries("the list of the archive's entries");
    QTest::newRow("bytes appended")
        << encrypted + junk(40) << true
        << QByteArrayList{QStringLiteral("cannot be read from byte %1 on (40 bytes").arg(streamEnd).toUtf8()};
    // Two whole blocks are missing, so the rest still ends on a block boundary and the cut cannot
    // be told from the file size alone.
    QTest::newRow("cut short") << encrypted.left(streamEnd - 32) << false << QByteArrayList{"is cut short"};
    // Byte 19 lies in the second block, so bytes 16 to 31 come out garbled. They belong to the
    // header of 32 bytes that a 7z file begins with, and the complaint names all of it.
    QTest::newRow("start changed") << flipped(encrypted, 16 + 3, 0x01) << false
                                   << QByteArrayList{"the start of the archive (bytes 0 to 31) is damaged"};
    // A flipped byte also alters the byte 16 places further on. Aiming 16 before the last byte but
    // one therefore changes the list of entries, which stands at the end of the archive, and
    // leaves the closing block's padding valid.
    QTest::newRow("list of entries changed")
        << flipped(encrypted, archive.size() - 2 - 16, 0x01) << true << QByteArrayList{entries};
    // The closing block holds the end of the list of entries too.
    QTest::newRow("closing block changed")
        << flipped(encrypted, streamEnd - 1, 0x01) << true
        << QByteArrayList{entries,
                          QStringLiteral("closing block (bytes %1 to %2)").arg(streamEnd - 16).arg(streamEnd - 1).toUtf8()};
}

// Writes the row's encrypted bytes unchanged and expects a failure from each row, with as many
// lines on standard error as there are complaints, in the same order and each naming the file.
void TestLogReader::damagedArchiveIsNamed()
{
    QFETCH(QByteArray, encrypted);
    QFETCH(bool, writtenOut);
    QFETCH(QByteArrayList, complaints);

    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    const QString path = logs.filePath(QStringLiteral("zubbappbeta_logs_1.7z"));
    QVERIFY(writePlain(path, encrypted));
    QProcess reader;
    reader.start(QStringLiteral(ZUBB_LOG_READER_PROGRAM), {path});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 1);
    const QByteArray errors = reader.readAllStandardError();
    const QByteArrayList told = errors.trimmed().split('\n');
    QVERIFY2(told.size() == complaints.size(), errors.constData());
    for (int i = 0; i < complaints.size(); ++i)
        QVERIFY2(told.at(i).contains(complaints.at(i)) && told.at(i).contains(path.toUtf8()), errors.constData());
    const QByteArray out = reader.readAllStandardOutput();
    QCOMPARE(!out.isEmpty(), writtenOut);
    // Only in this row is the archive itself undamaged, so only here must the output open in 7z
    // and give back the records. The check goes by the row's name and is skipped silently if that
    // name is changed in one place.
    if (QByteArray(QTest::currentDataTag()) == "bytes appended") {
        QVERIFY(writePlain(logs.filePath(QStringLiteral("out.7z")), out));
        QCOMPARE(LogFiles::run7z({QStringLiteral("x"), QStringLiteral("-so"), logs.filePath(QStringLiteral("out.7z")),
                                  QStringLiteral("zubbappbeta_trace_log.log")}),
                 threeRecords);
    }
}

// No file and an unknown option are the same bad command line: nothing is read.
void TestLogReader::badCommandLineReadsNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("no file") << QStringList() << QByteArray("missing an argument");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--follow"), QStringLiteral("trace_log.log")}
                                    << QByteArray("Unknown option 'follow'");
}

// Exit code 2 sets a bad command line apart from the 1 of an unreadable file. Standard output has
// to stay empty, and the error must name the fault and point to --help.
void TestLogReader::badCommandLineReadsNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QProcess reader;
    reader.start(QStringLiteral(ZUBB_LOG_READER_PROGRAM), arguments);
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 2);
    QVERIFY(reader.readAllStandardOutput().isEmpty());
    const QByteArray errors = reader.readAllStandardError();
    QVERIFY2(errors.contains(said) && errors.contains("--help"), errors.constData());
}

// Help that was asked for is a result, not a complaint, so the usage goes to standard output with
// exit code 0 and standard error stays empty.
void TestLogReader::helpIsNoError()
{
    QProcess reader;
    reader.start(QStringLiteral(ZUBB_LOG_READER_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QByteArray usage = reader.readAllStandardOutput();
    QVERIFY2(usage.startsWith("Usage: ") && usage.contains("zubb-log-reader [options] <log file> ..."),
             usage.constData());
    QVERIFY(reader.readAllStandardError().isEmpty());
}

// The test class is declared in this source file, so the moc output for it has to be included
// after the class.
NUVV_TEST_GUILESS_MAIN(TestLogReader)
#include "tst_logreader.moc"
