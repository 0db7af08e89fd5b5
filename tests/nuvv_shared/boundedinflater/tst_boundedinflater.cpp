/*
 * Tests inflating data whose length prefix may be false, under a cap on the output. Inputs come
 * from qCompress, which puts a four-byte big-endian length before the zlib stream; the tests alter
 * that claim, cut or damage the stream, or remove the prefix. Sound streams must give the exact
 * text and Ok, and failures an empty result with Damaged or TooLarge. Statuses are preset to a
 * value the call should not return, so a call that leaves them unset is noticed.
 */
#include "testmain.h"

#include "damagedinput.h"
#include "util/boundedinflater.h"

#include <QtEndian>


namespace {

// The cap limits the inflated output. The ceiling is the memory a whole call may use, four times
// as much, which leaves room for growing buffers but not for a bomb of 250 MiB.
const int kCap = 16 * 1024 * 1024;
const qint64 kCeiling = 64 * 1024 * 1024;

// Overwrites only the length prefix; the stream behind it stays sound. Writing through data()
// detaches the copy, so the caller's bytes do not change. The input must have at least four bytes.
QByteArray withClaim(const QByteArray& compressed, quint32 claimed)
{
    QByteArray copy = compressed;
    qToBigEndian(claimed, copy.data());
    return copy;
}

// Joins multiples of 7919 with spaces and cuts to length: text(10) is "0 7919 158". The result is
// the same on each call, and a shorter text is the beginning of a longer one.
QByteArray text(int size)
{
    QByteArray text;
    text.reserve(size);
    for (int i = 0; text.size() < size; ++i)
        text += QByteArray::number(i * 7919) + ' ';
    text.truncate(size);
    return text;
}

} // namespace

class TestBoundedInflater : public QObject
{
    Q_OBJECT

private slots:
    void wholeStreams_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray small = text(100);
        const QByteArray large = text(300 * 1024);
        QTest::newRow("small") << qCompress(small) << small;
        QTest::newRow("larger than the first allocation") << qCompress(large) << large;
        // The claim is only a hint for sound data: 10, 0 or 5000 must neither cut the text nor pad
        // it.
        QTest::newRow("claim too small") << withClaim(qCompress(large), 10) << large;
        QTest::newRow("claim zero") << withClaim(qCompress(large), 0) << large;
        QTest::newRow("claim larger than the data") << withClaim(qCompress(small), 5000) << small;
        QTest::newRow("empty text") << qCompress(QByteArray()) << QByteArray();
        QTest::newRow("trailing bytes after the stream") << qCompress(small) + "tail" << small;
    }

    void wholeStreams()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(QByteArray, expected);
        BoundedInflater::Status status = BoundedInflater::Damaged;
        QCOMPARE(BoundedInflater::uncompress(compressed, kCap, &status), expected);
        QCOMPARE(status, BoundedInflater::Ok);
    }

    // Output of exactly the cap is allowed: 4096 bytes pass under a cap of 4096 and are TooLarge
    // under 4095, where nothing of the text is handed out.
    void theCapIsInclusive()
    {
        const QByteArray exact = text(4096);
        BoundedInflater::Status status = BoundedInflater::Damaged;
        QCOMPARE(BoundedInflater::uncompress(qCompress(exact), exact.size(), &status), exact);
        QCOMPARE(status, BoundedInflater::Ok);
        QVERIFY(BoundedInflater::uncompress(qCompress(exact), exact.size() - 1, &status).isEmpty());
        QCOMPARE(status, BoundedInflater::TooLarge);
    }

    void bareStream()
    {
        const QByteArray plain = text(2000);
        // inflate() takes the stream without the length prefix, so there is no claim to go by,
        // only the cap.
        const QByteArray stream = qCompress(plain).mid(4);
        BoundedInflater::Status status = BoundedInflater::Damaged;
        QCOMPARE(BoundedInflater::inflate(stream.constData(), stream.size(), kCap, &status), plain);
        QCOMPARE(status, BoundedInflater::Ok);
    }

    // Every damaged input fails clearly, and none maps 64 MiB on its way there.
    void damagedInputs_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<int>("expected");
        const QByteArray good = qCompress(text(200 * 1024));
        QTest::newRow("empty") << QByteArray() << int(BoundedInflater::Damaged);
        QTest::newRow("length word only") << QByteArray("\0\0\0\x10", 4) << int(BoundedInflater::Damaged);
        // The claim is 0x10000000, 256 MiB, which is over the cap and decides the status before
        // the single stream byte matters. The next row claims 0x00F00000, 15 MiB, which is
        // allowed, so there the broken stream decides.
        QTest::newRow("5 bytes claiming 256 MiB") << QByteArray("\x10\0\0\0x", 5) << int(BoundedInflater::TooLarge);
        QTest::newRow("5 bytes claiming 15 MiB") << QByteArray("\0\xF0\0\0x", 5) << int(BoundedInflater::Damaged);
        QTest::newRow("claim beyond the cap") << withClaim(good, 0xFFFFFFFF) << int(BoundedInflater::TooLarge);
        QTest::newRow("truncated stream") << good.left(good.size() / 2) << int(BoundedInflater::Damaged);
        QTest::newRow("not zlib") << QByteArray("\0\0\x01\0plain text, not a zlib stream") << int(BoundedInflater::Damaged);
        QByteArray flipped = good;
        // XOR with a value other than zero is certain to change the byte, whatever it was.
        flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x55);
        QTest::newRow("damaged in the middle") << flipped << int(BoundedInflater::Damaged);
        QTest::newRow("bomb of 250 MiB, honest claim") << NuvvTest::compressedZeros(250 * 1024 * 1024, 250 * 1024 * 1024)
                                                       << int(BoundedInflater::TooLarge);
        // The claim of 1000 bytes passes the cap, so the inflating itself has to stop once the
        // output grows past 16 MiB.
        QTest::newRow("bomb of 250 MiB, small claim") << NuvvTest::compressedZeros(250 * 1024 * 1024, 1000)
                                                      << int(BoundedInflater::TooLarge);
    }

    void damagedInputs()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(int, expected);
        // The outcome is judged inside the measured call, so a row fails on a wrong status, on
        // leftover output or on too much memory.
        QVERIFY(NuvvTest::runsWithinMemory(kCeiling, [&] {
            BoundedInflater::Status status = BoundedInflater::Ok;
            const QByteArray out = BoundedInflater::uncompress(compressed, kCap, &status);
            return out.isEmpty() && status == expected;
        }));
    }

    // One buffer serves input after input: a short text after a long one, an empty text,
    // and a failure that leaves it empty.
    void intoAReusedBuffer()
    {
        QByteArray buffer;
        // Since text(10) is the beginning of the long text before it, only a wrong size would show
        // leftovers; the empty text then has to clear the buffer altogether.
        for (const int size : {300 * 1024, 10, 0, 5000}) {
            const QByteArray compressed = qCompress(text(size));
            QCOMPARE(BoundedInflater::uncompressInto(compressed.constData(), compressed.size(), kCap, &buffer),
                     BoundedInflater::Ok);
            QCOMPARE(buffer, text(size));
        }
        // 30 bytes are the prefix and 26 bytes of stream, so inflating starts and then runs out of
        // input. The buffer still holds the 5000 bytes of the last round and must be emptied.
        const QByteArray truncated = qCompress(text(5000)).left(30);
        QCOMPARE(BoundedInflater::uncompressInto(truncated.constData(), truncated.size(), kCap, &buffer),
                 BoundedInflater::Damaged);
        QVERIFY(buffer.isEmpty());
        const QByteArray large = qCompress(text(4096));
        QCOMPARE(BoundedInflater::uncompressInto(large.constData(), large.size(), 4095, &buffer),
                 BoundedInflater::TooLarge);
        QVERIFY(buffer.isEmpty());
    }

    // The per-thread state starts clean for every call, after a failure too.
    void stateIsResetBetweenCalls()
    {
        const QByteArray plain = text(1000);
        // Fails midway on purpose, with 16 bytes of stream, so that the next call on this thread
        // meets whatever state the failure left.
        BoundedInflater::uncompress(qCompress(plain).left(20), kCap);
        QCOMPARE(BoundedInflater::uncompress(qCompress(plain), kCap), plain);
    }
};

NUVV_TEST_GUILESS_MAIN(TestBoundedInflater)
#include "tst_boundedinflater.moc"
