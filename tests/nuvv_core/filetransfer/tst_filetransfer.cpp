/*
 * Tests the base class for file transfers through its static helpers and through a subclass that
 * logs the virtual calls it receives. The helper tests feed in names, paths and file contents and
 * compare the results, using real files in temporary directories where the disk matters. The
 * transfer tests put a recorder into a given status, call start, cancel or cancelOrDecline on it,
 * and then check the logged calls, which show both what ran and in which order.
 */
#include "testmain.h"
#include "filetransfer/filetransfer.h"
#include "storage/filetransferevent.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

// A transfer that records the kind-specific calls the base makes.
class RecordingTransfer : public FileTransfer
{
public:
    // setStatus reports a change through onStatusChanged, and inside this constructor body that
    // call already reaches the override below. The log is therefore cleared last; otherwise a
    // transfer built with status 1 could begin with "status 1" and the exact comparisons in the
    // tests would fail.
    RecordingTransfer(bool incoming, int status)
    {
        setIncoming(incoming);
        setStatus(status);
        calls.clear();
    }

    EventStorage::Event* event() override { return &m_event; }
    bool isActive() const override { return true; }
    bool acceptFile(const QString&) override { return true; }
    void rejectFile() override { calls << QStringLiteral("reject"); }
    void cancelFile() override { calls << QStringLiteral("cancel"); }
    void saveFile(const QString&) override {}

    // Holds the calls in the order they arrived, so one comparison checks order and number as well
    // as content.
    QStringList calls;

protected:
    void startTransfer() override { calls << QStringLiteral("start"); }
    void onStatusChanged(int newStatus) override { calls << QStringLiteral("status %1").arg(newStatus); }

private:
    EventStorage::FileTransferEvent m_event;
};

// True only if the file opened and took every byte; empty data also counts as success, since 0
// bytes written equals a size of 0. The QFile closes on return, so callers can read the file back
// at once.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row and reads the columns by name with
// QFETCH.
class TestFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void escapesFileNames_data();
    void escapesFileNames();
    void showsFileNamesUndisguised_data();
    void showsFileNamesUndisguised();
    void findsUniquePaths();
    void longNamesFitTheFileSystem();
    void hashesFiles();
    void cancelsOrDeclinesByStatus_data();
    void cancelsOrDeclinesByStatus();
    void announcesOnlyStatusChanges();
    void startsInOrder();
};

void TestFileTransfer::escapesFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("colon and slash") << "x:y/z" << "x%3Ay%2Fz";
    // The percent sign and the question mark are each escaped a single time: a second pass over
    // the result would turn %3F into %253F.
    QTest::newRow("percent once") << "5% off?" << "5%25 off%3F";
    QTest::newRow("double quote") << "say \"hi\"" << "say %22hi%22";
    QTest::newRow("all ten") << "%\\/:*?\"<>|" << "%25%5C%2F%3A%2A%3F%22%3C%3E%7C";
    // Since the percent sign itself is escaped, a name that already contains the text %3A stays
    // distinct from one whose colon was escaped.
    QTest::newRow("escape-like text") << "%3A.txt" << "%253A.txt";
    QTest::newRow("plain") << "Report 2026 (final).pdf" << "Report 2026 (final).pdf";
    QTest::newRow("non-Latin") << "résumé 日本.txt" << "résumé 日本.txt";
    QTest::newRow("empty") << "" << "";
    // The limit applies to the escaped name in UTF-8 bytes and works out at 239: 77 times "%25" is
    // 231, the single percent sign 1, the ellipsis 3 and ".txt" 4. The cut may fall inside an
    // escape, which is why a bare percent sign remains.
    QTest::newRow("too long once escaped") << QString(200, QLatin1Char('%')) + ".txt"
                                           << QStringLiteral("%25").repeated(77) + QStringLiteral("%….txt");
    // Each of these characters takes 3 bytes, so 77 of them with the ellipsis and extension make
    // 238; one more would make 241. The name has just 104 characters, so a limit counted in
    // characters would miss it.
    QTest::newRow("too long in bytes") << QStringLiteral("日").repeated(100) + ".pdf"
                                       << QStringLiteral("日").repeated(77) + QStringLiteral("….pdf");
    // Each emoji is a surrogate pair in QString and 4 bytes in UTF-8. The result is 2 + 57 * 4 + 3
    // + 4 = 237 bytes, and the cut must not leave half a pair behind.
    QTest::newRow("pair at the cut") << QStringLiteral("ab") + QStringLiteral("😀").repeated(60) + ".odt"
                                     << QStringLiteral("ab") + QStringLiteral("😀").repeated(57) + QStringLiteral("….odt");
    // Control characters and the marks that turn the direction of text go as their UTF-8
    // bytes: the name shows and is saved as it is, not disguised.
    QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp.exe") << "invoice%E2%80%AEfdp.exe";
    // These marks take three UTF-8 bytes each, except U+061C, which takes two and becomes %D8%9C.
    QTest::newRow("every direction mark")
        << QStringLiteral("a\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u061Cz")
        << "a%E2%80%8E%E2%80%8F%E2%80%AA%E2%80%AB%E2%80%AC%E2%80%AD%E2%80%AE%E2%81%A6%E2%81%A7%E2%81%A8%E2%81%A9%D8%9Cz";
    QTest::newRow("newline and tab") << "line1\nline2\r\tx.txt" << "line1%0Aline2%0D%09x.txt";
    QTest::newRow("terminal escape") << "\x1b[31mred.txt" << "%1B[31mred.txt";
    // The characters go in through arg() because a hex escape in a literal would also swallow the
    // hex digits b and c that follow it. U+0085 and U+009B are above 0x7F, so each gives two
    // bytes, the first being C2.
    QTest::newRow("delete and C1 control") << QStringLiteral("a%1b%2c%3.txt").arg(QChar(0x7F)).arg(QChar(0x85)).arg(QChar(0x9B)) << "a%7Fb%C2%85c%C2%9B.txt";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2029c") << "a%E2%80%A8b%E2%80%A9c";
    // U+200D is invisible too, but it joins letters and does not reorder text, so it must pass
    // through unchanged.
    QTest::newRow("joiners and Arabic letters stay") << QStringLiteral("\u0645\u0644\u0641 a\u200Db.txt")
                                                     << QStringLiteral("\u0645\u0644\u0641 a\u200Db.txt");
    // A NUL makes the whole result empty, so a caller has to be ready for an empty name even when
    // the input was not empty.
    QTest::newRow("NUL refused") << QStringLiteral("report.pdf") + QChar::Null + QStringLiteral(".exe") << "";
    // An extension this long is not preserved as ".txt" is above; the name is cut as a whole, to
    // 236 letters plus the 3-byte ellipsis, again 239 bytes.
    QTest::newRow("long extension dropped") << QString(300, QLatin1Char('a')) + "." + QString(20, QLatin1Char('b'))
                                            << QString(236, QLatin1Char('a')) + QStringLiteral("…");
}

void TestFileTransfer::escapesFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, escaped);
    QCOMPARE(FileTransfer::escapeFileName(name), escaped);
}

// For display, only characters that could disguise the name are escaped. Unlike escapeFileName,
// reserved characters stay as typed, nothing is shortened, and a NUL becomes %00 instead of
// emptying the name.
void TestFileTransfer::showsFileNamesUndisguised_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp.exe") << "invoice%E2%80%AEfdp.exe";
    QTest::newRow("isolates and marks") << QStringLiteral("\u2067a\u2069\u200F\u061C") << "%E2%81%A7a%E2%81%A9%E2%80%8F%D8%9C";
    QTest::newRow("newline") << "two\nlines.txt" << "two%0Alines.txt";
    QTest::newRow("NUL") << QStringLiteral("a") + QChar::Null + QStringLiteral("b") << "a%00b";
    QTest::newRow("reserved and markup as typed") << "<b>50% off?</b>: a/b.txt" << "<b>50% off?</b>: a/b.txt";
    QTest::newRow("long name kept") << QString(300, QLatin1Char('w')) << QString(300, QLatin1Char('w'));
}

void TestFileTransfer::showsFileNamesUndisguised()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(FileTransfer::shownFileName(name), shown);
}

void TestFileTransfer::findsUniquePaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString free = dir.filePath(QStringLiteral("free.txt"));
    QCOMPARE(FileTransfer::uniqueFilePath(free), free);
    // A relative path comes back absolute, resolved against the current directory, even when
    // nothing had to be renamed.
    QCOMPARE(FileTransfer::uniqueFilePath(QStringLiteral("relative-and-missing.txt")),
             QDir::current().absoluteFilePath(QStringLiteral("relative-and-missing.txt")));

    QVERIFY(writeFile(dir.filePath(QStringLiteral("photo")), "x"));
    QCOMPARE(FileTransfer::uniqueFilePath(dir.filePath(QStringLiteral("photo"))), dir.filePath(QStringLiteral("photo (1)")));

    const QString archive = dir.filePath(QStringLiteral("report.tar.gz"));
    QVERIFY(writeFile(archive, "x"));
    // The number goes before the first dot, not the last, so a double extension such as .tar.gz
    // stays whole.
    QCOMPARE(FileTransfer::uniqueFilePath(archive), dir.filePath(QStringLiteral("report (1).tar.gz")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("report (1).tar.gz")), "x"));
    // The argument is still the original path; the counter finds (1) taken and moves on to (2).
    QCOMPARE(FileTransfer::uniqueFilePath(archive), dir.filePath(QStringLiteral("report (2).tar.gz")));
}

// A peer's long name still makes a file, a second copy beside it and a temporary copy.
void TestFileTransfer::longNamesFitTheFileSystem()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(FileTransfer::escapeFileName(QString(200, QLatin1Char('%')) + ".txt"));
    QVERIFY(writeFile(path, "x"));
    const QString second = FileTransfer::uniqueFilePath(path);
    QVERIFY(second.endsWith(QStringLiteral(" (1).txt")));
    QVERIFY(writeFile(second, "x"));
    // The lengths add up: 239 bytes for the escaped name, 4 for " (1)" and 7 for ".XXXXXX" give
    // 250, within the 255 bytes that common file systems allow for a name. Raising the limit in
    // escapeFileName by more than 5 would break this.
    QTemporaryFile copy(second + QStringLiteral(".XXXXXX"));
    QVERIFY2(copy.open(), qPrintable(copy.errorString()));
}

void TestFileTransfer::hashesFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The differing tail makes a hash that stopped before the end of these 100004 bytes come out
    // wrong.
    const QByteArray data = QByteArray(100000, 'a') + "tail";
    const QByteArray md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    QCOMPARE(FileTransfer::dataHashsum(data), md5);

    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QVERIFY(writeFile(path, data));
    qint64 size = -1;
    QCOMPARE(FileTransfer::fileHashsum(path, &size), md5);
    QCOMPARE(size, qint64(data.size()));
    QCOMPARE(FileTransfer::fileHashsum(path), md5);

    const QString empty = dir.filePath(QStringLiteral("empty"));
    QVERIFY(writeFile(empty, {}));
    // An empty file still yields a full digest, and size, left at 100004 by the earlier call, must
    // be overwritten with 0.
    QCOMPARE(FileTransfer::fileHashsum(empty, &size), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(size, qint64(0));

    // The odd starting value shows that a failed read leaves size untouched. Failure is told by
    // the empty hash, not by the size.
    size = 77;
    QVERIFY(FileTransfer::fileHashsum(dir.filePath(QStringLiteral("missing")), &size).isEmpty());
    QCOMPARE(size, qint64(77));
}

void TestFileTransfer::cancelsOrDeclinesByStatus_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("newStatus");
    QTest::addColumn<QStringList>("calls");
    const QStringList none;
    // The status changes before the reject or cancel call goes out, and the expected lists fix
    // that order. Declining applies just to an incoming file still at status 1; from 2 on, an
    // incoming transfer is canceled instead.
    QTest::newRow("offered file declines") << true << 1 << 6 << QStringList{"status 6", "reject"};
    QTest::newRow("waiting outgoing cancels") << false << 1 << 9 << QStringList{"status 9", "cancel"};
    QTest::newRow("accepted incoming cancels") << true << 2 << 8 << QStringList{"status 8", "cancel"};
    QTest::newRow("transferring outgoing cancels") << false << 3 << 9 << QStringList{"status 9", "cancel"};
    QTest::newRow("completed stays") << true << 4 << 4 << none;
    QTest::newRow("declined stays") << false << 6 << 6 << none;
    QTest::newRow("not started stays") << true << 0 << 0 << none;
}

void TestFileTransfer::cancelsOrDeclinesByStatus()
{
    QFETCH(bool, incoming);
    QFETCH(int, status);
    QFETCH(int, newStatus);
    QFETCH(QStringList, calls);
    RecordingTransfer transfer(incoming, status);
    transfer.cancelOrDecline();
    QCOMPARE(transfer.status(), newStatus);
    QCOMPARE(transfer.calls, calls);
}

void TestFileTransfer::announcesOnlyStatusChanges()
{
    RecordingTransfer transfer(false, FileTransfer::Transferring);
    transfer.setStatus(FileTransfer::Transferring);
    QVERIFY(transfer.calls.isEmpty());

    // Canceling again still asks the engine to stop.
    for (const bool incoming : {true, false}) {
        RecordingTransfer canceled(incoming, incoming ? FileTransfer::CanceledIncoming : FileTransfer::CanceledOutgoing);
        canceled.cancel();
        // The list has no "status" entry, because the transfer already had its canceled status
        // when cancel() ran.
        QCOMPARE(canceled.calls, QStringList{"cancel"});
    }
}

void TestFileTransfer::startsInOrder()
{
    RecordingTransfer transfer(true, 0);
    QStringList order;
    // Joining the log inside the handler captures what had happened by the time of the signal:
    // "start" there proves that startTransfer ran before startedInConversation was emitted.
    connect(&transfer, &FileTransfer::startedInConversation, this, [&] { order << transfer.calls.join(',') << "conversation"; });
    connect(&transfer, &FileTransfer::started, this, [&] { order << "started"; });
    transfer.start();
    QCOMPARE(order, (QStringList{"start", "conversation", "started"}));
    QCOMPARE(transfer.objectName(), QStringLiteral("FileTransfer"));
}

NUVV_TEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
