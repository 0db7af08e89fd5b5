#include "testmain.h"
#include "talk/storedcompression.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QThread>

#include <algorithm>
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

constexpr int kStoredCap = 1024 * 1024;

// Stored forms as the records write them, of every length modulo three (so every kind
// of Base64 padding), one of them large.
QList<QByteArray> storedForms()
{
    QList<QByteArray> forms;
    for (int length = 0; length < 12; ++length) {
        const QJsonObject record{{QStringLiteral("text"), QString(length, QLatin1Char('x'))},
                                 {QStringLiteral("name"), QStringLiteral("Zoë %1").arg(length)},
                                 {QStringLiteral("type"), length}};
        forms << qCompress(QJsonDocument(record).toJson(QJsonDocument::Indented)).toBase64();
    }
    QJsonObject large;
    for (int i = 0; i < 5000; ++i)
        large.insert(QStringLiteral("key%1").arg(i), i * 7919);
    forms << qCompress(QJsonDocument(large).toJson(QJsonDocument::Indented)).toBase64();
    return forms;
}

// What the stored form held before reading it reused buffers.
QJsonDocument readByQt(const QByteArray& stored)
{
    return QJsonDocument::fromJson(qUncompress(QByteArray::fromBase64(stored)));
}

QJsonDocument readStored(const QByteArray& stored, QJsonParseError::ParseError* result = nullptr)
{
    QJsonParseError error;
    const QJsonDocument document = talk::documentFromStorage(stored, kStoredCap, &error);
    if (result)
        *result = error.error;
    return document;
}

// Four threads at once, each taking inputs 0 … count - 1 in turn from a start of its
// own, three rounds: true when `same(input)` held every time.
template <class Same>
bool everyThreadAgrees(int count, Same same)
{
    constexpr int kThreads = 4;
    QVector<bool> agreed(kThreads, false);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&, t] {
            bool ok = true;
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < count; ++i)
                    ok = same((i + t) % count) && ok;
            }
            agreed[t] = ok;
        }));
        threads.back()->start();
    }
    for (const auto& thread : threads)
        thread->wait();
    return !agreed.contains(false);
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

    // Forms of every size, read one after another on one thread, large before small:
    // each reads as Qt reads it.
    void storedFormsReadAsQtReadsThem()
    {
        const QList<QByteArray> forms = storedForms();
        for (int round = 0; round < 2; ++round) {
            for (const QByteArray& stored : forms) {
                QJsonParseError::ParseError error = QJsonParseError::UnterminatedObject;
                QCOMPARE(readStored(stored, &error), readByQt(stored));
                QCOMPARE(error, QJsonParseError::NoError);
            }
        }
    }

    // Base64 that toBase64() would not write takes the lenient path QByteArray::fromBase64
    // takes; what is no stored form at all, or inflates past the cap, reads as nothing.
    void unusualStoredForms_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("readable");
        const QList<QByteArray> forms = storedForms();
        const QByteArray stored = *std::find_if(forms.cbegin(), forms.cend(),
                                                [](const QByteArray& form) { return form.endsWith('='); });
        QByteArray wrapped = stored;
        for (int at = 20; at < wrapped.size(); at += 21)
            wrapped.insert(at, '\n');
        QByteArray unpadded = stored;
        while (unpadded.endsWith('='))
            unpadded.chop(1);
        QTest::newRow("line breaks") << wrapped << true;
        QTest::newRow("padding left off") << unpadded << true;
        QTest::newRow("padding only") << QByteArray("====") << false;
        QTest::newRow("not Base64") << QByteArray("{\"type\": 3}") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("beyond the cap")
            << qCompress(QByteArray(kStoredCap + 1, ' ') + "{}").toBase64() << false;
    }

    void unusualStoredForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, readable);
        QJsonParseError::ParseError error = QJsonParseError::NoError;
        const QJsonDocument document = readStored(stored, &error);
        QCOMPARE(!document.isNull(), readable);
        QCOMPARE(error == QJsonParseError::NoError, readable);
        if (readable)
            QCOMPARE(document, readByQt(stored));
        // The next form reads whole after any of these.
        const QByteArray next = storedForms().at(7);
        QCOMPARE(readStored(next), readByQt(next));
    }

    // Threads of their own, each taking every input in turn, at the same time.
    void threadsAtOnce()
    {
        const QList<QByteArray> all = inputs();
        QList<QByteArray> expected;
        for (const QByteArray& data : all)
            expected << qCompress(data);
        QVERIFY(everyThreadAgrees(all.size(), [&](int at) { return talk::compressForStorage(all.at(at)) == expected.at(at); }));
    }

    // Threads reading stored forms at once, each in its own buffers.
    void threadsReadAtOnce()
    {
        const QList<QByteArray> forms = storedForms();
        QList<QJsonDocument> expected;
        for (const QByteArray& stored : forms)
            expected << readByQt(stored);
        QVERIFY(everyThreadAgrees(forms.size(), [&](int at) { return readStored(forms.at(at)) == expected.at(at); }));
    }
};

NUVV_TEST_GUILESS_MAIN(TestStoredCompression)
#include "tst_storedcompression.moc"
