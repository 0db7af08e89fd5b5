/*
 * Exercises talk::SharedData, a reference-counted handle to a JSON-backed record, through two
 * small record types, and the JSON number readers that go with it. The first cases watch reference
 * counts and isSharedWith to pin down which operations separate two sharers and which write
 * through to both. The middle ones take records through toBinaryData and back, then hand the
 * reader damaged forms and the forms kept in a fixture file. The last ones fix what toInt and
 * toInt64 make of fractions, overflow and values that are not numbers.
 */
#include "testmain.h"
#include "damagedinput.h"
#include "talk/jsonvalue.h"
#include "talk/shareddata.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A small record of the usual shape, for the pattern alone.
class NoteRecordPrivate : public talk::SharedDataPrivate
{
public:
    NoteRecordPrivate()
        : talk::SharedDataPrivate(35)
    {
    }
    void fromJson(const QJsonObject& json) override
    {
        // The base reads its own part of the object first; without this call an override would
        // drop it.
        talk::SharedDataPrivate::fromJson(json);
        text = talk::json::toString(json.value(QLatin1String("text")));
        count = talk::json::toInt(json.value(QLatin1String("count")));
    }
    QJsonObject toJson() const override
    {
        QJsonObject json = talk::SharedDataPrivate::toJson();
        json.insert(QLatin1String("text"), text);
        json.insert(QLatin1String("count"), count);
        return json;
    }
    void updateFrom(const talk::SharedData& other) override
    {
        // Takes only the text, by way of the other record's JSON, so count keeps its value. A
        // record without a "text" key yields an empty string here.
        text = other.toJson().value(QLatin1String("text")).toString();
    }
    // Copying through the concrete type carries text and count along, which the base could not do
    // by itself.
    talk::SharedDataPrivate* clone() const override { return new NoteRecordPrivate(*this); }

    QString text;
    int count = 0;
};

class NoteRecord : public talk::SharedData
{
public:
    NoteRecord()
        : talk::SharedData(new NoteRecordPrivate)
    {
    }
    QString text() const { return d_func<NoteRecordPrivate>()->text; }
    // setField gets a pointer to the member, so it can compare and separate the shared data before
    // it writes.
    void setText(const QString& text) { setField(&NoteRecordPrivate::text, text); }
    int count() const { return d_func<NoteRecordPrivate>()->count; }
    void setCount(int count) { setField(&NoteRecordPrivate::count, count); }
};

// Keeps whatever JSON it is given, "type" included: any stored form can be written and read.
class DocumentRecordPrivate : public talk::SharedDataPrivate
{
public:
    DocumentRecordPrivate()
        : talk::SharedDataPrivate(0)
    {
    }
    void fromJson(const QJsonObject& json) override
    {
        talk::SharedDataPrivate::fromJson(json);
        // The whole object is kept and toJson returns it without asking the base, so the 0 given
        // to the constructor never replaces a "type" in the document.
        document = json;
    }
    QJsonObject toJson() const override { return document; }
    talk::SharedDataPrivate* clone() const override { return new DocumentRecordPrivate(*this); }

    QJsonObject document;
};

class DocumentRecord : public talk::SharedData
{
public:
    explicit DocumentRecord(const QJsonObject& json)
        : talk::SharedData(new DocumentRecordPrivate)
    {
        fromJson(json);
    }
};

// A Qt message handler is a plain function and cannot capture anything, so the count lives at file
// scope and has to be reset before each use.
int warnings = 0;
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtWarningMsg)
        ++warnings;
}

} // namespace

class TestSharedData : public QObject
{
    Q_OBJECT

private slots:
    void copyOnWrite()
    {
        NoteRecord first;
        first.setText(QStringLiteral("a"));
        QCOMPARE(first.refCount(), 1);

        NoteRecord second = first;
        QCOMPARE(first.refCount(), 2);
        QVERIFY(first.isSharedWith(second));

        // Writing through one of two sharers gives it data of its own: the count of 2 falls to 1
        // on each side, and the type, 35, goes along with the copy.
        second.setText(QStringLiteral("b"));
        QCOMPARE(first.text(), QStringLiteral("a"));
        QCOMPARE(second.text(), QStringLiteral("b"));
        QCOMPARE(first.refCount(), 1);
        QCOMPARE(second.refCount(), 1);
        QCOMPARE(second.type(), 35);
    }

    void equalValueDoesNotDetach()
    {
        NoteRecord first;
        first.setCount(7);
        NoteRecord second = first;
        // Setting 7 over 7 changes nothing, so the setter must not pay for a copy.
        second.setCount(7);
        QVERIFY(first.isSharedWith(second));
        QCOMPARE(first.refCount(), 2);
    }

    void assignmentOfSharedHandleKeepsCount()
    {
        NoteRecord first;
        NoteRecord second = first;
        // Both handles already hold the same data, so taking and releasing must cancel out: the
        // count stays 2, not 3 or 1.
        second = first;
        QCOMPARE(first.refCount(), 2);
        const NoteRecord &same = second;
        // Through the reference this is a self-assignment, which must not release the data before
        // taking it again.
        second = same;
        QCOMPARE(second.refCount(), 2);
    }

    void updateFromIsSeenByEverySharer()
    {
        NoteRecord first;
        NoteRecord second = first;
        NoteRecord source;
        source.setText(QStringLiteral("merged"));
        // Unlike the setters, updateFrom writes into the shared data in place, so second sees the
        // new text without being touched.
        first.updateFrom(source);
        QCOMPARE(second.text(), QStringLiteral("merged"));
        QVERIFY(first.isSharedWith(second));
    }

    void storedFormRoundTrip()
    {
        NoteRecord record;
        // The text goes beyond ASCII, so its length in UTF-8 bytes differs from its length in
        // characters.
        record.setText(QStringLiteral("grüße \u263A"));
        record.setCount(-12);
        const QByteArray stored = record.toBinaryData();

        for (char c : stored)
            QVERIFY(QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=").contains(c));

        const QByteArray compressed = QByteArray::fromBase64(stored);
        const QByteArray indented = QJsonDocument(record.toJson()).toJson(QJsonDocument::Indented);
        // qCompress puts the uncompressed size in front as four big-endian bytes: 0, 0, 1, 44
        // means 256 + 44 = 300. Going through uchar keeps bytes above 127 from being sign-extended
        // into the other positions.
        const quint32 length = (quint32(uchar(compressed[0])) << 24) | (quint32(uchar(compressed[1])) << 16)
            | (quint32(uchar(compressed[2])) << 8) | quint32(uchar(compressed[3]));
        QCOMPARE(int(length), indented.size());

        NoteRecord copy;
        copy.fromBinaryData(stored);
        QCOMPARE(copy.text(), record.text());
        QCOMPARE(copy.count(), -12);
        QCOMPARE(copy.type(), 35);
        QVERIFY(copy.isValid());
    }

    void damagedStoredForm_data()
    {
        QTest::addColumn<QByteArray>("stored");
        NoteRecord record;
        record.setText(QStringLiteral("some text that compresses"));
        const QByteArray good = record.toBinaryData();
        const QByteArray compressed = QByteArray::fromBase64(good);

        QTest::newRow("not base64") << QByteArrayLiteral("%%%% not a stored form !!!");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated compressed data") << compressed.left(compressed.size() / 2).toBase64();
        // Only the four size bytes change, to 4294967295; the compressed data behind them stays
        // intact.
        QTest::newRow("huge claimed length") << (QByteArray("\xff\xff\xff\xff", 4) + compressed.mid(4)).toBase64();
        // Decompresses and parses well, but the top level is an array where a record needs an
        // object.
        QTest::newRow("json array") << qCompress(QByteArrayLiteral("[1, 2, 3]")).toBase64();
        QTest::newRow("not json") << qCompress(QByteArrayLiteral("{\"type\": ")).toBase64();
        // The size bytes 10 00 00 00 (hex) claim 268435456 bytes, with a single byte of data
        // behind them. The explicit length 5 is needed because the literal contains zeros.
        QTest::newRow("5 bytes claiming 256 MiB") << QByteArray("\x10\0\0\0x", 5).toBase64();
        QTest::newRow("inflates to 250 MiB") << NuvvTest::compressedZeros(250 * 1024 * 1024, 100).toBase64();
    }

    void damagedStoredForm()
    {
        QFETCH(QByteArray, stored);
        NoteRecord record;
        record.setText(QStringLiteral("before"));
        warnings = 0;
        // Installed around the read alone and put back before the first check, since a failing
        // check returns at once and would leave the handler in place.
        const QtMessageHandler previous = qInstallMessageHandler(countWarnings);
        record.fromBinaryData(stored);
        qInstallMessageHandler(previous);

        QCOMPARE(warnings, 1);
        // The old content must not survive a failed read: type 35 becomes 0 and "before" becomes
        // an empty string.
        QCOMPARE(record.type(), 0);
        QVERIFY(!record.isValid());
        QCOMPARE(record.text(), QString());
        // Damage never costs 64 MiB on its way to the empty object.
        QVERIFY(NuvvTest::runsWithinMemory(64 * 1024 * 1024,
                                           [&] { return talk::SharedData::jsonFromBinaryData(stored).isEmpty(); }));
    }

    // Stored forms written by an earlier version (storedforms.json) read back equal, and
    // today's forms are the same bytes, which Qt's own reader takes.
    void storedFormsOfEarlierVersions_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QByteArray>("stored");
        QFile file(NuvvTest::TestEnvironment::sourceDir() + QStringLiteral("/storedforms.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
        // A malformed file parses to an empty array, so this stops the test from passing over too
        // few rows.
        QVERIFY(rows.size() >= 4);
        for (const QJsonValue& row : rows) {
            const QJsonObject fields = row.toObject();
            QTest::newRow(qPrintable(fields.value(QLatin1String("name")).toString()))
                << fields.value(QLatin1String("record")).toObject()
                << fields.value(QLatin1String("stored")).toString().toLatin1();
        }
    }

    void storedFormsOfEarlierVersions()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QByteArray, stored);
        QCOMPARE(talk::SharedData::jsonFromBinaryData(stored), record);

        const QByteArray written = DocumentRecord(record).toBinaryData();
        // Equal bytes ask more than equal JSON: another compression level or other indentation
        // would already fail here.
        QCOMPARE(written, stored);
        QCOMPARE(qUncompress(QByteArray::fromBase64(written)), QJsonDocument(record).toJson(QJsonDocument::Indented));
    }

    void jsonNumbersFollowTheReadingRules_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("whole") << QJsonValue(42) << 42;
        // A fraction is not rounded or cut; it counts as unreadable and gives the default, 0.
        QTest::newRow("fraction") << QJsonValue(2.5) << 0;
        // This is 2 to the power of 32, one more than even an unsigned int holds. It gives 0
        // rather than wrapping or clamping.
        QTest::newRow("beyond 32 bits") << QJsonValue(4294967296.0) << 0;
        // Still in range. The expected value is written as a subtraction because 2147483648 does
        // not fit an int literal.
        QTest::newRow("int min") << QJsonValue(-2147483648.0) << int(-2147483647 - 1);
        QTest::newRow("string") << QJsonValue(QStringLiteral("5")) << 0;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
    }

    void jsonNumbersFollowTheReadingRules()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, expected);
        QCOMPARE(talk::json::toInt(value), expected);
    }

    void wideNumbersTruncateTowardZero()
    {
        // Unlike toInt, toInt64 drops a fraction: 2 to the power of 40 plus 0.75 loses the 0.75,
        // and -3.9 becomes -3, not -4.
        QCOMPARE(talk::json::toInt64(QJsonValue(1099511627776.75)), Q_INT64_C(1099511627776));
        QCOMPARE(talk::json::toInt64(QJsonValue(-3.9)), Q_INT64_C(-3));
        // Converting an out-of-range double directly is undefined in C++, so the reader has to
        // clamp it.
        QCOMPARE(talk::json::toInt64(QJsonValue(1e300)), std::numeric_limits<qint64>::max());
        // A bool is not read as 1; the caller's default, 9, comes back.
        QCOMPARE(talk::json::toInt64(QJsonValue(true), 9), Q_INT64_C(9));
    }
};

NUVV_TEST_GUILESS_MAIN(TestSharedData)
#include "tst_shareddata.moc"
