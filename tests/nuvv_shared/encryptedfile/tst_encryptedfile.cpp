/*
 * Checks a file class that encrypts what is written to it and decrypts what is read, as a stream
 * cipher session running from open() to close(). Most tests write through one EncryptedFile, close
 * it, and read back through a second one set to decrypt; some also let the openssl command decrypt
 * the raw bytes, so the format is checked independently of the class. Writing passes on whole
 * cipher blocks and holds the rest back until close() pads and writes it. The cipher is chosen
 * with setEncryption() before open(). Each test function works on its own path in a shared
 * temporary folder.
 */
#include "filesizelimit.h"
#include "logcapture.h"
#include "opensslcommand.h"
#include "testmain.h"
#include "util/encryptedfile.h"
#include "util/programcipherkey.h"

#include <QTemporaryDir>

using NuvvTest::OpenSslCommand;
using Cipher = StreamCipherEncryption;

namespace {

// 32 hexadecimal digits are the 16 bytes of one AES block. Blowfish has blocks of 8 bytes, so its
// test passes only the first 16 digits.
const QByteArray kIvHex = QByteArrayLiteral("6c046f232ab8113dc10a43164f45f459");

// Builds log lines that differ in their numbers. The first ten are equally long, since each number
// keeps its count of digits up to there, so the size of one line can serve as the chunk size for
// ten.
QByteArray logLines(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "INFO       [10:00:0" + QByteArray::number(i % 10) + ".123 2026.12.13] [main@main.cpp:" +
                 QByteArray::number(10 + i) + "] line " + QByteArray::number(i) + "\n";
    return lines;
}

// Returns the raw bytes on disk, still encrypted. A file that cannot be opened gives a marker
// text, so it is not mistaken for an empty one.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes `plaintext` in chunks of the given sizes (cycling), the way a logger writes lines.
void writeInChunks(EncryptedFile& file, const QByteArray& plaintext, const QList<int>& chunks)
{
    // The position moves on by the current chunk before the index changes. With sizes 1, 7, 16, 3,
    // 33, 15 the chunks start at 0, 1, 8, 24, 27 and 60, and the cycle starts again at 75. mid()
    // shortens the last chunk to what is left. The list must hold at least one positive size, or
    // the loop would not end.
    for (int at = 0, i = 0; at < plaintext.size(); at += chunks.at(i), i = (i + 1) % chunks.size())
        file.writeEncrypted(plaintext.mid(at, chunks.at(i)));
}

// Reads the whole file through a fresh object. The mode is set before open(), because open() is
// where the cipher takes effect.
QByteArray readDecrypted(const QString& path, Cipher::Type type = Cipher::Aes128Cbc)
{
    EncryptedFile file(path);
    file.setEncryption(Cipher::Decrypt, type);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    const QByteArray plaintext = file.readAllDecrypted();
    file.close();
    return plaintext;
}

} // namespace

class TestEncryptedFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the file under test, set anew by init().
    QString m_path;

private slots:
    // Runs before every test function and every data row. Rows of one function share its name and
    // so its path, which is why the file of the previous row has to be removed.
    void init()
    {
        m_path = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".log"));
        QFile::remove(m_path);
    }

    void closedLogDecryptsByteForByte_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QList<int>>("chunks");
        QTest::addColumn<int>("fileSize");
        // Padding always adds 1 to 16 bytes, so the size is the next multiple of 16 above the
        // plaintext, never the plaintext's own size.
        QTest::newRow("ten log lines, one per call") << logLines(10) << QList<int>{logLines(1).size()}
                                                     << ((logLines(10).size() / 16) + 1) * 16;
        QTest::newRow("uneven chunks") << logLines(10) << QList<int>{1, 7, 16, 3, 33, 15} << ((logLines(10).size() / 16) + 1) * 16;
        // 64 bytes are exactly four blocks. The padding then needs a fifth block, which makes 80;
        // without it a reader could not tell padding from text.
        QTest::newRow("whole blocks get a block of padding") << QByteArray(64, 'x') << QList<int>{5, 11} << 80;
        QTest::newRow("less than one block") << QByteArray("hello") << QList<int>{2, 3} << 16;
        QTest::newRow("one byte") << QByteArray("\n") << QList<int>{1} << 16;
    }

    void closedLogDecryptsByteForByte()
    {
        QFETCH(QByteArray, plaintext);
        QFETCH(QList<int>, chunks);
        QFETCH(int, fileSize);
        EncryptedFile writer(m_path);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        writeInChunks(writer, plaintext, chunks);
        writer.close();

        const QByteArray ciphertext = fileContent(m_path);
        QCOMPARE(ciphertext.size(), fileSize);
        QCOMPARE(readDecrypted(m_path), plaintext);
        // The format is plain AES-128-CBC with the program key and IV.
        QCOMPARE(OpenSslCommand::enc(QStringLiteral("aes-128-cbc"), programCipherKey().toHex(), kIvHex, ciphertext,
                                     true),
                 plaintext);
    }

    // The return value counts the encrypted bytes passed on by this call, not the bytes accepted.
    // Sizes 5 and 10 give 0 with 15 held, 1 completes a block and gives 16, 40 gives 32 with 8
    // held, 16 gives 16 with 8 still held, and 0 and 3 give 0 with 11 held. That makes 64 bytes,
    // and close() pads the 11 to a last block: 80.
    void eachCallWritesWholeBlocksOnly()
    {
        EncryptedFile writer(m_path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        int held = 0;
        for (int size : {5, 10, 1, 40, 16, 0, 3}) {
            const qint64 written = writer.writeEncrypted(QByteArray(size, 'a'));
            QCOMPARE(written, qint64(16 * ((held + size) / 16)));
            held = (held + size) % 16;
        }
        writer.close();
        QCOMPARE(fileContent(m_path).size(), 80);
    }

    // The same key works with a second cipher, but the reader has to be told which one was used:
    // the file is read back with the type passed explicitly.
    void blowfishFile()
    {
        EncryptedFile writer(m_path);
        writer.setEncryption(Cipher::Encrypt, Cipher::BlowfishCbc);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        QVERIFY(writer.writeEncrypted(logLines(3)) > 0);
        writer.close();
        QCOMPARE(readDecrypted(m_path, Cipher::BlowfishCbc), logLines(3));
        QCOMPARE(OpenSslCommand::enc(QStringLiteral("bf-cbc"), programCipherKey().toHex(), kIvHex.left(16),
                                     fileContent(m_path), true),
                 logLines(3));
    }

    // Padding an empty stream would normally produce one full block. A file nobody wrote to gets
    // none and stays at 0 bytes, and reading it back must be silent instead of warning about a
    // missing final block.
    void fileWithoutWritesStaysEmpty()
    {
        EncryptedFile writer(m_path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.close();
        QCOMPARE(fileContent(m_path).size(), 0);

        NuvvTest::LogCapture log;
        QCOMPARE(readDecrypted(m_path), QByteArray());
        // Read piece by piece, as a log is packed into its archive at the next start.
        EncryptedFile reader(m_path);
        reader.setEncryption(Cipher::Decrypt, Cipher::Aes128Cbc);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.readDecrypted(16), QByteArray());
        QCOMPARE(log.messages(), QStringList());
    }

    // A writer that stopped without close(): all but the last block comes back.
    void truncatedFileLosesItsLastBlock()
    {
        const QByteArray plaintext = logLines(10);
        {
            // The inner scope destroys the writer without a call to close(), so the incomplete
            // block it held is never padded or written.
            EncryptedFile writer(m_path);
            QVERIFY(writer.open(QIODevice::WriteOnly));
            writer.writeEncrypted(plaintext);
        }
        const int size = fileContent(m_path).size();
        // Integer division rounds down to whole blocks: only those had been passed on.
        QCOMPARE(size, plaintext.size() / 16 * 16);

        NuvvTest::LogCapture log;
        // Decryption keeps back the last block until the end to check its padding. Here that block
        // is ordinary text, the check fails, and its 16 bytes are lost along with the tail that
        // was never written.
        QCOMPARE(readDecrypted(m_path), plaintext.left(size - 16));
        QCOMPARE(log.messages(),
                 QStringList({QStringLiteral("warning: Decrypt final error"),
                              QStringLiteral("warning: Cannot decrypt final block for ") + m_path}));
    }

    // Piece sizes below, at and across the block size, and one that takes the whole file in a
    // single read.
    void readPieceByPiece_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("smaller than a block") << 5;
        QTest::newRow("one block") << 16;
        QTest::newRow("between blocks") << 17;
        QTest::newRow("more than the file") << 4096;
    }

    // Piece by piece, the plaintext comes out whole, its final block at the end, and
    // nothing after.
    void readPieceByPiece()
    {
        QFETCH(int, pieceSize);
        // 21 characters times 50 are 1050 bytes, or 65 blocks and 10 bytes, so the last block is a
        // padded one and the file has 1056 bytes.
        const QByteArray text = QByteArray("a line of a long log\r").repeated(50);
        EncryptedFile writer(m_path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.writeEncrypted(text);
        writer.close();

        EncryptedFile reader(m_path);
        reader.setEncryption(Cipher::Decrypt, Cipher::Aes128Cbc);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QByteArray read;
        while (!reader.atEnd())
            read += reader.readDecrypted(pieceSize);
        QCOMPARE(read, text);
        // The final block is delivered once; a further read at the end returns nothing instead of
        // repeating it.
        QCOMPARE(reader.readDecrypted(pieceSize), QByteArray());
    }

    // The first read finishes the stream. A second one finds no data and no final block, so it
    // warns and returns an empty array; starting over takes a new open().
    void secondReadReturnsNothing()
    {
        EncryptedFile writer(m_path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.writeEncrypted("some text");
        writer.close();

        EncryptedFile reader(m_path);
        reader.setEncryption(Cipher::Decrypt, Cipher::Aes128Cbc);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.readAllDecrypted(), QByteArray("some text"));
        // The expected warnings have to be announced before the call that logs them. Qt Test also
        // fails the test if an announced message does not come.
        QTest::ignoreMessage(QtWarningMsg, "Decrypt final error");
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Cannot decrypt final block for ") + m_path));
        QCOMPARE(reader.readAllDecrypted(), QByteArray());
    }

    // A new object is in encrypt mode, which is why the writers here need no setEncryption() for
    // AES. Reading in that mode is refused before the device is touched.
    void readingNeedsDecryptMode()
    {
        EncryptedFile writer(m_path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.writeEncrypted("some text");
        writer.close();

        EncryptedFile reader(m_path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        QCOMPARE(reader.readAllDecrypted(), QByteArray());
        // Nothing was consumed by the refused call.
        QCOMPARE(reader.pos(), qint64(0));
    }

    // Three ways in which a write is refused: the wrong cipher mode, a file open for reading only,
    // and a file that was never opened. Enum values travel through the table as int and are cast
    // back in the test.
    void refusedWrites_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("openMode");
        QTest::newRow("decrypt mode") << int(Cipher::Decrypt) << int(QIODevice::ReadWrite);
        QTest::newRow("read-only file") << int(Cipher::Encrypt) << int(QIODevice::ReadOnly);
        QTest::newRow("never opened") << int(Cipher::Encrypt) << int(QIODevice::NotOpen);
    }

    // A refusal returns 0, not the -1 of a device failure, and leaves the existing content alone.
    void refusedWrites()
    {
        QFETCH(int, mode);
        QFETCH(int, openMode);
        {
            QFile existing(m_path);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("existing");
        }
        EncryptedFile file(m_path);
        file.setEncryption(Cipher::Mode(mode), Cipher::Aes128Cbc);
        if (openMode != QIODevice::NotOpen)
            QVERIFY(file.open(QIODevice::OpenMode(openMode)));
        // 40 bytes would be two whole blocks and a held rest, so an accepted write would show both
        // in the return value and in the file.
        QCOMPARE(file.writeEncrypted(QByteArray(40, 'z')), qint64(0));
        // close() must not add a padding block either, since no encrypted stream was written.
        file.close();
        QCOMPARE(fileContent(m_path), QByteArray("existing"));
    }

    // What the device does not take is lost from the stream: a failure, not a count.
    void aDeviceThatFillsUpFailsTheWrite_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        // The unlimited value is cast to qint64 for the table and back to rlim_t in the test,
        // which restores the same bits. An empty path in the next row stands for the test's own
        // file.
        QTest::newRow("full device") << QStringLiteral("/dev/full") << qint64(RLIM_INFINITY);
        QTest::newRow("fills up during the write") << QString() << qint64(4096);
    }

    void aDeviceThatFillsUpFailsTheWrite()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        EncryptedFile file(path.isEmpty() ? m_path : path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Set after open(), and in force for the write and the close() that follow. A thousand
        // lines are many times 4096 bytes, so the limit is reached within the one call.
        const NuvvTest::FileSizeLimit full{rlim_t(limit)};
        // Past the write buffer: the bytes go to the device at once.
        QCOMPARE(file.writeEncrypted(logLines(1000)), qint64(-1));
        file.close();
        // The error has to outlast close(), so that a caller who checks only at the end still
        // learns of the loss.
        QVERIFY(file.error() != QFileDevice::NoError);
    }

    // An empty write does not start a stream that close() would have to pad, so the file remains
    // empty.
    void emptyWriteWritesNothing()
    {
        EncryptedFile writer(m_path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        QCOMPARE(writer.writeEncrypted(QByteArray()), qint64(0));
        writer.close();
        QCOMPARE(fileContent(m_path).size(), 0);
    }

    // setEncryption() applies to the next open(); the open file keeps its cipher.
    void encryptionChangesAtTheNextOpen()
    {
        EncryptedFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is already open for encryption, so this takes effect only at the second open(),
        // which then reads without another setEncryption().
        file.setEncryption(Cipher::Decrypt, Cipher::Aes128Cbc);
        file.writeEncrypted("written with the cipher of open()");
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAllDecrypted(), QByteArray("written with the cipher of open()"));
        file.close();
    }

    // Each open starts a new stream, so a reopened file is complete on its own.
    void reopenedFileStartsAFreshStream()
    {
        EncryptedFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.writeEncrypted("first run, not a whole block");
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("QFile::open: File (%1) already open").arg(m_path)));
        // The failed second open() must not reset the cipher, or the bytes held from the first
        // write would be lost and the rest could not be decrypted.
        QVERIFY(!file.open(QIODevice::WriteOnly)); // already open: the stream goes on
        file.writeEncrypted(" and more");
        file.close();
        // Truncate removes the first run. The second starts again from the IV, so it decrypts
        // without anything that came before.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.writeEncrypted("second run");
        file.close();
        QCOMPARE(readDecrypted(m_path), QByteArray("second run"));

        EncryptedFile missing(m_dir.filePath(QStringLiteral("no/such/folder/file.log")));
        QVERIFY(!missing.open(QIODevice::WriteOnly));
        // After a failed open() there is no stream: the write is refused with 0, just as for a
        // file never opened.
        QCOMPARE(missing.writeEncrypted("lost"), qint64(0));
    }
};

NUVV_TEST_GUILESS_MAIN(TestEncryptedFile)
#include "tst_encryptedfile.moc"
