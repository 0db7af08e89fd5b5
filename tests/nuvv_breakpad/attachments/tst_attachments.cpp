/*
 * Builds report archives from small made-up log folders, extra files and crash dumps, then takes
 * the results apart again and compares names, order, packing methods and contents. The outer
 * archive is a zip; apart from system_info.txt its entries are 7z archives, either rotated logs
 * under their own names or single files packed as `<name>.7z`. Two independent readers do the
 * checking: the 7z program lists entries as a user's tool would see them, and KArchive fetches the
 * contents. Helpers return marker texts such as `<missing>` instead of failing, so a wrong archive
 * shows up in the comparison that follows. The tests keep no state in the class and work in
 * temporary folders of their own.
 */
#include "testmain.h"

#include "logcapture.h"
#include "support/breakpad/logfiles.h"

#include "bugrpt/attachmentscreator.h"
#include "logrotator.h"

#include <K7Zip>
#include <KZip>

#include <QBuffer>
#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>
#include <utility>

namespace {

// Two parallel lists filled from the same listing, so the methods can be compared entry by entry
// with the names. Repeated names would be kept, since nothing is merged.
struct Listed
{
    QStringList names;
    QStringList methods;
};

// The archive as 7z lists it: entry names in stored order and their methods.
Listed listZip(const QByteArray& zip)
{
    // 7z needs a real file, so the bytes go through a folder that is deleted when the function
    // returns.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.zip"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(zip);
    file.close();
    Listed listed;
    // `-slt` prints one `key = value` line per property, and `-ba` drops the heading, whose own
    // `Path = ` line for a.zip would otherwise be counted as an entry.
    const QByteArray listing = LogFiles::run7z({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), path});
    for (const QByteArray& line : listing.split('\n')) {
        // The prefix `Path = ` is 7 characters long and `Method = ` is 9, so `mid` leaves just the
        // value. Trimming removes a carriage return, should the line end in one.
        if (line.startsWith("Path = "))
            listed.names << QString::fromUtf8(line.mid(7).trimmed());
        else if (line.startsWith("Method = "))
            listed.methods << QString::fromUtf8(line.mid(9).trimmed());
    }
    return listed;
}

QByteArray entryOf(const KArchiveDirectory* dir, const QString& name)
{
    // The cast gives null both for an absent entry and for a folder of that name. An entry that
    // exists but is empty yields empty bytes, which defaultArguments must be able to tell from a
    // missing one.
    const auto* file = dynamic_cast<const KArchiveFile*>(dir->entry(name));
    return file ? file->data() : QByteArray("<missing>");
}

QByteArray zipEntry(const QByteArray& zip, const QString& name)
{
    // KZip reads through the buffer without owning it, so the buffer is declared first and
    // outlives the archive.
    QBuffer buffer;
    buffer.setData(zip);
    KZip archive(&buffer);
    if (!archive.open(QIODevice::ReadOnly))
        return QByteArray("<not a zip>");
    return entryOf(archive.directory(), name);
}

// The single entry `name` of a 7-Zip piece.
QByteArray sevenZipEntry(const QByteArray& piece, const QString& name)
{
    QBuffer buffer;
    buffer.setData(piece);
    K7Zip archive(&buffer);
    if (!archive.open(QIODevice::ReadOnly))
        return QByteArray("<not a 7z>");
    // The piece must hold exactly this entry: a second file or another name fails here. The names
    // found are put into the returned text, so the failed comparison prints them.
    if (archive.directory()->entries() != QStringList{name})
        return QByteArray("<entries ") + archive.directory()->entries().join(QLatin1Char(',')).toUtf8() + '>';
    return entryOf(archive.directory(), name);
}

QByteArray sevenZipOf(const QString& name, const QByteArray& content)
{
    // K7Zip writes the archive's header on close, so `bytes` is a complete archive only after
    // `close()`. Returning earlier would hand out something no reader can open.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    K7Zip archive(&buffer);
    archive.open(QIODevice::WriteOnly);
    archive.writeFile(name, content);
    archive.close();
    return bytes;
}

// Random bytes do not compress, so sizes against the budget are predictable.
QByteArray noise(int size, char seed)
{
    // The same size and seed give the same bytes again, so layout can call `noise(40000, 1)` a
    // second time for the expected content instead of keeping a copy. The top byte of the state is
    // used because the low bits of such a generator repeat after short periods.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return bytes;
}

// The file is closed and opened again before its time is set, since flushing the written bytes
// later would move the modification time back to now. ReadWrite is needed for the second open:
// WriteOnly alone would empty the file.
void writePlain(const QString& path, const QByteArray& bytes, int ageSeconds)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

// Has to come after the content is written, because each write makes the file new again. The ages
// then fix the order in which the logs are expected in the archive.
void setAge(const QString& path, int ageSeconds)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

// `Install.log` fits `*.log` as well as its own exact name. The expected layout holds it once, in
// the non-rotatable group, so the second list has to win over the first.
const QStringList rotatable = {QStringLiteral("*.7z"), QStringLiteral("*.log")};
const QStringList nonRotatable = {QStringLiteral("Install.log"), QStringLiteral("monitor.txt")};

} // namespace

// A device with room for `room` bytes: writes past it fail, as on a full disk.
class RoomedDevice : public QBuffer
{
public:
    explicit RoomedDevice(qint64 room)
        : m_room(room)
    {
    }

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        return pos() + length > m_room ? -1 : QBuffer::writeData(data, length);
    }

private:
    qint64 m_room;
};

// Qt Test runs the private slots in the order they are declared and calls a test once per row of
// its `_data` slot.
class TestAttachments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogFiles::setUpLogging();
    }

    void defaultArguments()
    {
        // Even with nothing to collect the archive is valid and holds its details entry, which is
        // then empty. No dump path means neither dump bytes nor a dump name.
        const auto result = AttachmentsCreator::createAttachment({});
        const Listed listed = listZip(result.attachment);
        QCOMPARE(listed.names, QStringList{QStringLiteral("system_info.txt")});
        QCOMPARE(listed.methods, QStringList{QStringLiteral("Store")});
        QCOMPARE(zipEntry(result.attachment, QStringLiteral("system_info.txt")), QByteArray());
        QVERIFY(result.dump.isEmpty());
        QVERIFY(result.dumpName.isEmpty());
    }

    // One logs folder: a rotated archive, a current log, a rotated archive under another
    // key, an installer log that also matches a rotatable pattern, a plain .7z among the
    // non-rotatable, and two extra files of one name.
    void layout_data()
    {
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<QStringList>("expected");
        // The order is part of the check. Rotatable logs come first, newest to oldest (ages 10,
        // 20, 30 and 40 seconds), then the non-rotatable ones, then the extra files as given.
        // Install.log is only 5 seconds old and still follows logs_2.7z, so age sorts within a
        // group and not across them. The second shot.png gets ` (2)` before the added suffix.
        const QStringList all = {QStringLiteral("system_info.txt"),  QStringLiteral("current.log.7z"),
                                 QStringLiteral("logs_1.7z"),        QStringLiteral("big.log.7z"),
                                 QStringLiteral("logs_2.7z"),        QStringLiteral("Install.log.7z"),
                                 QStringLiteral("monitor.txt.7z"),   QStringLiteral("shot.png.7z"),
                                 QStringLiteral("shot.png (2).7z")};
        QTest::newRow("everything fits") << qint64(20971520) << all;
        // big.log (40000 random bytes) no longer fits, the older and smaller ones do.
        QStringList tight = all;
        tight.removeAll(QStringLiteral("big.log.7z"));
        QTest::newRow("budget skips the big log") << qint64(30000) << tight;
        // 100 bytes leave no room for a single piece, yet system_info.txt is still written: the
        // details are not subject to the budget.
        QTest::newRow("nothing beyond the details") << qint64(100) << QStringList{QStringLiteral("system_info.txt")};
    }

    void layout()
    {
        QFETCH(qint64, maxSize);
        QFETCH(QStringList, expected);
        QTemporaryDir logs;
        QTemporaryDir extras;
        const QByteArray current = "current log records\r";
        const QByteArray rotated1 = sevenZipOf(QStringLiteral("one.log"), "first archive");
        const QByteArray rotated2 = sevenZipOf(QStringLiteral("two.log"), "second archive");
        QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("current.log")), current));
        setAge(logs.filePath(QStringLiteral("current.log")), 10);
        QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("logs_1.7z")), rotated1));
        setAge(logs.filePath(QStringLiteral("logs_1.7z")), 20);
        QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("big.log")), noise(40000, 1)));
        setAge(logs.filePath(QStringLiteral("big.log")), 30);
        QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("logs_2.7z")), rotated2));
        setAge(logs.filePath(QStringLiteral("logs_2.7z")), 40);
        // Encrypted with a key of its own, so what comes out of decrypting it is no archive. It
        // must be left out and reported, without stopping the files after it.
        QVERIFY(LogFiles::writeEncrypted(logs.filePath(QStringLiteral("foreign.7z")), rotated1,
                                         QByteArrayLiteral("00112233445566778899aabbccddeeff")));
        setAge(logs.filePath(QStringLiteral("foreign.7z")), 50);
        writePlain(logs.filePath(QStringLiteral("Install.log")), "installer said", 5);
        writePlain(logs.filePath(QStringLiteral("monitor.txt")), "monitor said", 60);
        writePlain(logs.filePath(QStringLiteral("notes.txt")), "matches nothing", 1);
        QDir(extras.path()).mkpath(QStringLiteral("a"));
        QDir(extras.path()).mkpath(QStringLiteral("b"));
        writePlain(extras.filePath(QStringLiteral("a/shot.png")), "first shot", 0);
        writePlain(extras.filePath(QStringLiteral("b/shot.png")), "second shot", 0);

        AttachmentsCreator::Arguments arguments;
        arguments.logDir = logs.path();
        arguments.rotatableLogsFilter = rotatable;
        arguments.nonRotatableLogsFilter = nonRotatable;
        // gone.png is never created. A path that leads nowhere is passed over, and the attachments
        // before it still arrive.
        arguments.additionalAttachments = QStringList{extras.filePath(QStringLiteral("a/shot.png")),
                                           extras.filePath(QStringLiteral("b/shot.png")),
                                           extras.filePath(QStringLiteral("gone.png"))};
        // One detail is set so that system_info.txt has text to compare with
        // `SystemDetails::toText`.
        arguments.systemDetails.insert(SystemDetails::DetailType(0), QStringLiteral("Linux"));
        arguments.maxSize = maxSize;
        NuvvTest::LogCapture capture;
        const auto result = AttachmentsCreator::createAttachment(arguments);

        const Listed listed = listZip(result.attachment);
        QCOMPARE(listed.names.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
        // Builds a list with one `Store` per expected entry. The pieces are compressed already, so
        // the zip keeps them as they are.
        QCOMPARE(listed.methods, QVector<QString>(expected.size(), QStringLiteral("Store")).toList());
        QCOMPARE(zipEntry(result.attachment, QStringLiteral("system_info.txt")),
                 SystemDetails::toText(arguments.systemDetails));
        // In the smallest row no log or extra file is in the archive, so there is nothing further
        // to unpack.
        if (expected.size() == 1)
            return;
        QCOMPARE(capture.messages().filter(QStringLiteral("not a readable archive: \"foreign.7z\"")).size(), 1);
        // Rotated archives: decrypted, under their own names.
        QCOMPARE(zipEntry(result.attachment, QStringLiteral("logs_1.7z")), rotated1);
        QCOMPARE(zipEntry(result.attachment, QStringLiteral("logs_2.7z")), rotated2);
        QCOMPARE(sevenZipEntry(zipEntry(result.attachment, QStringLiteral("current.log.7z")),
                               QStringLiteral("current.log")),
                 current);
        // Non-rotatable: as stored, never decrypted.
        QCOMPARE(sevenZipEntry(zipEntry(result.attachment, QStringLiteral("Install.log.7z")),
                               QStringLiteral("Install.log")),
                 QByteArray("installer said"));
        QCOMPARE(sevenZipEntry(zipEntry(result.attachment, QStringLiteral("monitor.txt.7z")),
                               QStringLiteral("monitor.txt")),
                 QByteArray("monitor said"));
        // Both extra files of one name arrive, each holding its own file under that name.
        QCOMPARE(sevenZipEntry(zipEntry(result.attachment, QStringLiteral("shot.png.7z")), QStringLiteral("shot.png")),
                 QByteArray("first shot"));
        QCOMPARE(sevenZipEntry(zipEntry(result.attachment, QStringLiteral("shot.png (2).7z")),
                               QStringLiteral("shot.png")),
                 QByteArray("second shot"));
        if (expected.contains(QStringLiteral("big.log.7z")))
            QCOMPARE(sevenZipEntry(zipEntry(result.attachment, QStringLiteral("big.log.7z")), QStringLiteral("big.log")),
                     noise(40000, 1));
    }

    // A bug report has no budget: its whole archive comes, 64-bit sizes and all.
    void reportWithoutBudget()
    {
        AttachmentsCreator::Arguments arguments;
        arguments.additionalAttachments = QStringList{QFINDTESTDATA("tst_attachments.cpp")};
        // The largest qint64 is the hardest case for size arithmetic: adding anything to it
        // overflows, and cut to 32 bits it becomes -1, a budget into which nothing would fit.
        arguments.maxSize = std::numeric_limits<qint64>::max();
        const auto result = AttachmentsCreator::createAttachment(arguments);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(listZip(result.attachment).names,
                 (QStringList{QStringLiteral("system_info.txt"), QStringLiteral("tst_attachments.cpp.7z")}));
    }

    // An archive whose end cannot be written is refused with its reason, never handed on
    // cut or empty.
    void unfinishedArchiveIsRefused()
    {
        AttachmentsCreator::Arguments arguments;
        arguments.systemDetails.insert(SystemDetails::DetailType(0), QStringLiteral("Linux"));
        arguments.maxSize = std::numeric_limits<qint64>::max();
        QBuffer whole;
        QString error;
        QVERIFY(AttachmentsCreator::writeAttachment(arguments, 0, &whole, &error));
        QVERIFY(error.isEmpty());
        // The first run shows that the arguments are good and how long the archive gets. A zip
        // closes with an end record of at least 22 bytes, so 10 bytes less room lets the content
        // through and fails within that record, the last thing written.
        RoomedDevice full(whole.data().size() - 10);
        NuvvTest::LogCapture capture;
        QVERIFY(!AttachmentsCreator::writeAttachment(arguments, 0, &full, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(capture.messages().filter(QStringLiteral("The report archive cannot be completed:")).size(), 1);
    }

    // The client's logs arrive decrypted, the engine's sealed logs byte for byte as stored.
    void engineLogsGoAsStored()
    {
        QTemporaryDir logs;
        const QByteArray trace = "trace records\r";
        // Noise stands in for the sealed logs: an attempt to decrypt it would change the bytes or
        // leave a message, and both are checked below.
        const QByteArray sealedTalk = noise(300, 2);
        const QByteArray sealedXmpp = noise(500, 3);
        QVERIFY(LogFiles::writeEncrypted(logs.filePath(LogRotator::logFileName(LogRotator::Trace)), trace));
        writePlain(logs.filePath(LogRotator::logFileName(LogRotator::Talk)), sealedTalk, 1);
        writePlain(logs.filePath(LogRotator::logFileName(LogRotator::Xmpp)), sealedXmpp, 2);

        AttachmentsCreator::Arguments arguments;
        arguments.logDir = logs.path();
        arguments.rotatableLogsFilter = LogRotator::rotatableLogsFilter(false);
        arguments.nonRotatableLogsFilter = LogRotator::nonRotatableLogsFilter();
        arguments.maxSize = 20971520;
        NuvvTest::LogCapture capture;
        const auto result = AttachmentsCreator::createAttachment(arguments);

        // The trace log is expected as the plain text that was encrypted on disk, the other two as
        // the very bytes on disk. `sevenZipEntry` also makes sure that each piece holds its log
        // under the name without `.7z`.
        for (const auto& [type, content] : {std::make_pair(LogRotator::Trace, trace),
                                            std::make_pair(LogRotator::Talk, sealedTalk),
                                            std::make_pair(LogRotator::Xmpp, sealedXmpp)}) {
            const QString name = LogRotator::logFileName(type);
            QCOMPARE(sevenZipEntry(zipEntry(result.attachment, name + QStringLiteral(".7z")), name), content);
        }
        QVERIFY(capture.messages().filter(QStringLiteral("decrypt"), Qt::CaseInsensitive).isEmpty());
    }

    // Names in any script arrive whole, in the report archive and in each piece, as 7z
    // reads them.
    void namesOutsideAsciiAreKeptWhole()
    {
        QTemporaryDir extras;
        // Characters and bytes differ here: the second name has 7 characters but 10 bytes in UTF-8
        // (2 for é, 3 for 中, 5 for the rest). A length counted in the wrong unit would cut it.
        // Each file contains its own name, so mixed-up contents show as well.
        const QStringList names{QStringLiteral("attach \u00fc.bin"), QStringLiteral("\u00e9 \u4e2d.txt")};
        for (const QString& name : names)
            writePlain(extras.filePath(name), name.toUtf8(), 0);
        AttachmentsCreator::Arguments arguments;
        arguments.additionalAttachments = QStringList{extras.filePath(names.at(0)), extras.filePath(names.at(1))};
        arguments.maxSize = 1024 * 1024;
        const auto result = AttachmentsCreator::createAttachment(arguments);
        QCOMPARE(listZip(result.attachment).names,
                 (QStringList{QStringLiteral("system_info.txt"), names.at(0) + QStringLiteral(".7z"),
                              names.at(1) + QStringLiteral(".7z")}));

        QTemporaryDir unpacked;
        QFile zip(unpacked.filePath(QStringLiteral("report.zip")));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.write(result.attachment);
        zip.close();
        for (const QString& name : names) {
            // Both rounds use the same path; opening with WriteOnly empties the file, so nothing
            // of the first piece is left behind the second.
            const QString piece = unpacked.filePath(QStringLiteral("piece.7z"));
            QFile out(piece);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(LogFiles::run7z({QStringLiteral("x"), QStringLiteral("-so"), zip.fileName(),
                                       name + QStringLiteral(".7z")}));
            out.close();
            const QByteArray listing =
                LogFiles::run7z({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), piece});
            // The line break after the name makes this a match of the whole name, not of its
            // beginning.
            QVERIFY2(listing.contains("Path = " + name.toUtf8() + "\n"), listing.constData());
            QCOMPARE(LogFiles::run7z({QStringLiteral("x"), QStringLiteral("-so"), piece, name}), name.toUtf8());
        }
    }

    // Zeros would pack small enough: the file is refused by its size on disk alone.
    void attachmentOverTheBudgetIsNotRead()
    {
        QTemporaryDir extras;
        const QString big = extras.filePath(QStringLiteral("big.bin"));
        const QString small = extras.filePath(QStringLiteral("small.txt"));
        writePlain(big, QByteArray(4 * 1024 * 1024, '\0'), 0);
        writePlain(small, "small", 0);
        AttachmentsCreator::Arguments arguments;
        arguments.additionalAttachments = QStringList{big, small};
        arguments.maxSize = 1024 * 1024;
        NuvvTest::LogCapture capture;
        const auto result = AttachmentsCreator::createAttachment(arguments);
        QCOMPARE(listZip(result.attachment).names,
                 (QStringList{QStringLiteral("system_info.txt"), QStringLiteral("small.txt.7z")}));
        // A file that is left out must be named in the log, and the smaller one after it is still
        // taken.
        QVERIFY(!capture.messages().filter(QStringLiteral("big.bin")).isEmpty());
    }

    void emptyFiltersTakeNoLogs()
    {
        QTemporaryDir logs;
        writePlain(logs.filePath(QStringLiteral("a.log")), "a", 0);
        AttachmentsCreator::Arguments arguments;
        // QDir treats an empty filter list as no restriction at all, so handing the empty lists
        // straight to it would pick up a.log.
        arguments.logDir = logs.path();
        QCOMPARE(listZip(AttachmentsCreator::createAttachment(arguments).attachment).names,
                 QStringList{QStringLiteral("system_info.txt")});
        // The reverse case: the filter accepts everything, but the folder does not exist. The
        // archive comes out with the details alone.
        arguments.logDir = logs.filePath(QStringLiteral("vanished"));
        arguments.nonRotatableLogsFilter = QStringList(QStringLiteral("*"));
        QCOMPARE(listZip(AttachmentsCreator::createAttachment(arguments).attachment).names,
                 QStringList{QStringLiteral("system_info.txt")});
    }

    void dump_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("dumpName");
        QTest::newRow("plain") << QStringLiteral("crash.dmp") << QStringLiteral("crash.zip");
        // The archive's name ends at the first dot, so `a.b.dmp` becomes `a.zip` and not
        // `a.b.zip`. The entry inside keeps the full file name.
        QTest::newRow("two dots") << QStringLiteral("a.b.dmp") << QStringLiteral("a.zip");
        // An empty file name stands for a dump that is not on disk; the test then points to
        // none.dmp without creating it.
        QTest::newRow("missing") << QString() << QString();
    }

    void dump()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, dumpName);
        QTemporaryDir folder;
        AttachmentsCreator::Arguments arguments;
        arguments.dumpPath = folder.filePath(fileName.isEmpty() ? QStringLiteral("none.dmp") : fileName);
        if (!fileName.isEmpty())
            writePlain(arguments.dumpPath, "signal 11\n", 0);
        const auto result = AttachmentsCreator::createAttachment(arguments);
        QCOMPARE(result.dumpName, dumpName);
        if (fileName.isEmpty()) {
            QVERIFY(result.dump.isEmpty());
            return;
        }
        QCOMPARE(listZip(result.dump).names, QStringList{fileName});
        // The dump is raw data and gets compressed, unlike the pieces of the report, which are
        // stored.
        QCOMPARE(listZip(result.dump).methods, QStringList{QStringLiteral("Deflate")});
        QCOMPARE(zipEntry(result.dump, fileName), QByteArray("signal 11\n"));
    }

    void secondCallDuringRunIsIgnored()
    {
        AttachmentsCreator creator;
        // The spy is connected before the run starts, so its signal cannot be missed.
        QSignalSpy created(&creator, &AttachmentsCreator::attachmentCreated);
        creator.createAttachment();
        creator.arguments.maxSize = 1; // not seen by the running run
        creator.createAttachment();
        QVERIFY(created.wait(10000));
        // The first wait ends at the first signal. These 200 ms more give a second run, had one
        // been queued, time to show itself.
        QTest::qWait(200);
        QCOMPARE(created.size(), 1);
        QCOMPARE(listZip(creator.result.attachment).names, QStringList{QStringLiteral("system_info.txt")});
    }
};

// The class is declared in this source file, so the moc output included below is needed to link
// its meta-object.
NUVV_TEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
