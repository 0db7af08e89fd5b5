/*
 * Checks the reader for legacy settings from both sides: what QDataStream writes has to come back
 * with the same types and values, and damaged input has to be refused without large allocations.
 * The helpers build a bare hash, put the file's header in front of one, or lay out a damaged one
 * byte by byte. The damage tests run the reader inside runsWithinMemory with a 64 MiB limit.
 */
#include "testmain.h"

#include "damagedinput.h"
#include "storage/legacysettingsstream.h"

#include <QDataStream>
#include <QDateTime>
#include <QRect>
#include <QSet>
#include <QUrl>
#include <QtEndian>

namespace {

const quint32 kMagic = 0x4E303056;
const qint64 kCeiling = 64 * 1024 * 1024;

// The legacy file's content before compression: magic, a number, then `body`.
QByteArray content(const QByteArray& body)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_6);
    stream << kMagic << quint32(3);
    return data + body;
}

QByteArray streamed(const QVariantHash& values, int version)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << values;
    return data;
}

QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray data;
    for (quint32 value : values) {
        char word[4];
        qToBigEndian(value, word);
        data.append(word, 4);
    }
    return data;
}

// A hash of one entry "k" whose value is a variant of `type`, followed by `rest`.
QByteArray oneEntry(quint32 type, const QByteArray& rest)
{
    // In order: entry count 1, key length 2 in bytes, the key as UTF-16 (00 6B), the type number,
    // and a zero byte saying the variant is not null. The explicit size 2 is needed because the
    // literal starts with a NUL.
    return words({1}) + words({2}) + QByteArray("\0k", 2) + words({type}) + QByteArray(1, '\0') + rest;
}

QByteArray nestedLists(int depth)
{
    // Type 9 is a QVariantList. Each level adds nine bytes, the type, the null flag and a count of
    // 1, and an empty list ends the chain, so depth 100000 makes a well-formed body of 900019
    // bytes.
    QByteArray data = words({1}) + words({2}) + QByteArray("\0k", 2);
    for (int i = 0; i < depth; ++i)
        data += words({9}) + QByteArray(1, '\0') + words({1});
    return data + words({9}) + QByteArray(1, '\0') + words({0});
}

// QVariant compares the old sequence types by address; these compare their content.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // The type of `a` alone picks the branch, and value() gives an empty container when `b` holds
    // an unrelated type, so the caller compares the types first.
    if (a.userType() == qMetaTypeId<QSet<QString>>())
        return a.value<QSet<QString>>() == b.value<QSet<QString>>();
    if (a.userType() == qMetaTypeId<QSet<int>>())
        return a.value<QSet<int>>() == b.value<QSet<int>>();
    if (a.userType() == qMetaTypeId<QList<int>>())
        return a.value<QList<int>>() == b.value<QList<int>>();
    return a == b;
}

} // namespace

class TestLegacySettingsStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the settings store does, so that the test can write these types.
        qRegisterMetaTypeStreamOperators<QSet<QString>>("QSet<QString>");
        // Without registered operators QVariant cannot stream these user types. The registered
        // name goes into the stream with the value.
        qRegisterMetaTypeStreamOperators<QSet<int>>("QSet<int>");
        qRegisterMetaTypeStreamOperators<QList<int>>("QList<int>");
    }

    // What the Qt data stream wrote, the bounded reader reads back alike.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("legacy file (Qt 4.6)") << int(QDataStream::Qt_4_6);
        QTest::newRow("old table (Qt 5.15)") << int(QDataStream::Qt_5_15);
    }

    void valuesRoundTrip()
    {
        QFETCH(int, version);
        const QVariantHash values = {
            {"bool", true},
            {"int", -7},
            {"uint", 7u},
            {"long long", -(qlonglong(1) << 40)},
            {"double", 2.5},
            {"text", QStringLiteral("grüße")},
            {"null text", QString()},
            {"bytes", QByteArray("\0\1\2", 3)},
            {"list", QVariantList{1, QStringLiteral("two"), QVariantList{3.0}}},
            {"texts", QStringList{"a", "b"}},
            {"map", QVariantMap{{"x", 1}}},
            {"hash", QVariantHash{{"y", QVariantHash{{"z", false}}}}},
            {"time", QDateTime(QDate(2020, 2, 29), QTime(12, 30), Qt::UTC)},
            {"url", QUrl(QStringLiteral("https://zubbapp.example/a?b=c"))},
            {"rect", QRect(1, 2, 3, 4)},
            {"invalid", QVariant()},
            {"set of texts", QVariant::fromValue(QSet<QString>{"p", "q"})},
            {"set of numbers", QVariant::fromValue(QSet<int>{4, 5})},
            {"list of numbers", QVariant::fromValue(QList<int>{3, 1})},
        };
        QVariantHash read;
        QVERIFY(LegacySettingsStream::readHash(streamed(values, version), version, &read));
        // The loop walks `values` only, so an extra entry in `read` shows up just here. So does a
        // missing "invalid" entry, which value() would return as an equally invalid variant.
        QCOMPARE(read.keys().size(), values.size());
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Qt 5's QVariant comparison converts between types, so an int read back as a long
            // long would still compare equal; the types are checked on their own.
            QCOMPARE(read.value(it.key()).userType(), it.value().userType());
            QVERIFY2(sameValue(read.value(it.key()), it.value()), qPrintable(it.key()));
        }
    }

    void legacyFile()
    {
        const QVariantHash values = {{"login.user", "bob"}};
        QVariantHash read;
        QVERIFY(LegacySettingsStream::readFile(qCompress(content(streamed(values, QDataStream::Qt_4_6))), &read));
        QCOMPARE(read, values);
    }

    // Damaged content is refused as a whole, and none maps 64 MiB on its way there.
    void damagedContent_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The count rows claim far more elements than the bytes that follow. Reserving room for
        // 0x3FFFFFFF ints, for example, would take almost 4 GiB.
        QTest::newRow("hash count past the data") << words({0x7FFFFFFF});
        QTest::newRow("text list count past the data") << oneEntry(11, words({0x7FFFFFFF}));
        QTest::newRow("variant list count past the data") << oneEntry(9, words({0x10000000}));
        QTest::newRow("map count past the data") << oneEntry(8, words({0x01000000}));
        QTest::newRow("number list count past the data") << oneEntry(127, words({11}) + QByteArray("QList<int>\0", 11) + words({0x3FFFFFFF}));
        QTest::newRow("text length past the data") << oneEntry(10, words({0x7FFFFFF0}) + "ab");
        QTest::newRow("nesting 100 000 deep") << nestedLists(100000);
        QTest::newRow("unknown user type") << oneEntry(127, words({6}) + QByteArray("QFoo*\0", 6) + words({0}));
        QTest::newRow("picture type") << oneEntry(70, words({0}));
        QTest::newRow("bit array") << oneEntry(13, words({0xFFFFFFFF}));
        QTest::newRow("truncated entry") << oneEntry(2, QByteArray("\0\0", 2));
        QTest::newRow("no hash") << QByteArray();
    }

    void damagedContent()
    {
        QFETCH(QByteArray, body);
        QVERIFY(NuvvTest::runsWithinMemory(kCeiling, [&] {
            // `read` starts with an entry so that a reader which clears or partly fills its output
            // before failing is caught. Both entry points must refuse the body: the first gets it
            // behind a header and compressed, the second bare and in another stream version.
            QVariantHash read = {{"kept", true}};
            const bool ok = LegacySettingsStream::readFile(qCompress(content(body)), &read)
                || LegacySettingsStream::readHash(body, QDataStream::Qt_5_15, &read);
            return !ok && read == QVariantHash{{"kept", true}};
        }));
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        // qCompress puts the uncompressed length in front as four big-endian bytes, then the zlib
        // stream. The truncated row loses the last six bytes while its length still promises the
        // full content.
        const QByteArray good = qCompress(content(streamed({{"a", 1}}, QDataStream::Qt_4_6)));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong magic") << qCompress(QByteArray("N00X") + good.mid(8));
        QTest::newRow("length claims 4 GiB") << words({0xFFFFFFFF}) + good.mid(4);
        QTest::newRow("truncated stream") << good.left(good.size() - 6);
        QTest::newRow("larger than any settings file") << QByteArray(LegacySettingsStream::maxSize + 1, 'x');
        // Inflated in full, this would need almost four times kCeiling.
        QTest::newRow("inflates to 250 MiB") << NuvvTest::compressedZeros(250 * 1024 * 1024, 1024);
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, file);
        QVERIFY(NuvvTest::runsWithinMemory(kCeiling, [&] {
            QVariantHash read;
            return !LegacySettingsStream::readFile(file, &read) && read.isEmpty();
        }));
    }
};

NUVV_TEST_GUILESS_MAIN(TestLegacySettingsStream)
#include "tst_legacysettingsstream.moc"
