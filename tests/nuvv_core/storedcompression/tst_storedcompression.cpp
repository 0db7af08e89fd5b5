#include "testmain.h"
#include "talk/storedcompression.h"

#include <QThread>

#include <memory>
#include <vector>

namespace {

// Inputs of every size class: none, tiny, a record, large and repetitive, large and
// incompressible (the output outgrows the input).
QList<QByteArray> inputs()
{
    QByteArray noise(300 * 1024, Qt::Uninitialized);
    quint32 seed = 99;
    for (char& byte : noise) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    QByteArray record = "{\n    \"firstName\": \"Anna\",\n    \"phones\": [\n        \"+4930123456\"\n    ],\n"
                        "    \"type\": 3\n}\n";
    return {QByteArray(), QByteArray("x"), record, QByteArray(2 * 1024 * 1024, 'a'), noise};
}

} // namespace

class TestStoredCompression : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesAsQCompress_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QList<QByteArray> all = inputs();
        const char* names[] = {"empty", "one byte", "record", "2 MiB repeated", "300 KiB noise"};
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(names[i]) << all.at(i);
    }

    void sameBytesAsQCompress()
    {
        QFETCH(QByteArray, data);
        const QByteArray expected = qCompress(data);
        QCOMPARE(talk::compressForStorage(data), expected);
        // Again on the stream just used: nothing of the last input stays behind.
        QCOMPARE(talk::compressForStorage(data), expected);
        QCOMPARE(qUncompress(talk::compressForStorage(data)), data);
    }

    // Threads of their own, each taking every input in turn, at the same time.
    void threadsAtOnce()
    {
        const QList<QByteArray> all = inputs();
        QList<QByteArray> expected;
        for (const QByteArray& data : all)
            expected << qCompress(data);

        constexpr int kThreads = 4;
        QVector<bool> same(kThreads, false);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                bool ok = true;
                for (int round = 0; round < 3; ++round) {
                    for (int i = 0; i < all.size(); ++i)
                        ok = ok && talk::compressForStorage(all.at((i + t) % all.size())) == expected.at((i + t) % all.size());
                }
                same[t] = ok;
            }));
            threads.back()->start();
        }
        for (const auto& thread : threads)
            thread->wait();
        QCOMPARE(same, QVector<bool>(kThreads, true));
    }
};

NUVV_TEST_GUILESS_MAIN(TestStoredCompression)
#include "tst_storedcompression.moc"
