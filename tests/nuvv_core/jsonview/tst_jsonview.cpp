/*
 * Holds two pieces of JSON code against Qt's own: the reader JsonView and the writer
 * JsonTextObject. For reading, a row says whether the view should take the text; what it takes is
 * walked by compareObject() and compareValue(), which call each other down the tree next to the
 * QJsonDocument result. Stored accounts are read back by two routes and compared. For writing,
 * buildMembers() runs the same insertions on both object types, and the resulting bytes must be
 * equal.
 */
#include "testmain.h"

#include "backend/account.h"
#include "talk/jid.h"
#include "talk/jsontextobject.h"
#include "talk/jsonvalue.h"
#include "talk/jsonview.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Every value of the view reads as QJsonDocument reads it, nested ones included; a
// missing key reads as missing.
void compareObject(const QJsonObject& expected, const talk::JsonViewObject& view, const QString& path);

// Walks both values side by side; path grows with each step, as in .a[2], and names the place when
// a check fails. A failed QVERIFY2 returns from this call only, so the callers go on with their
// next member.
void compareValue(const QJsonValue& expected, const talk::JsonViewValue& value, const QString& path)
{
    QVERIFY2(expected.isString() == value.isString(), qPrintable(path));
    QVERIFY2(expected.isDouble() == value.isDouble(), qPrintable(path));
    QVERIFY2(expected.isBool() == value.isBool(), qPrintable(path));
    QVERIFY2(expected.toString() == value.toString(), qPrintable(path));
    // A null and an empty QString are equal under ==, so a null result is told from an empty one
    // here.
    QVERIFY2(expected.toString().isNull() == value.toString().isNull(), qPrintable(path));
    QVERIFY2(expected.toDouble() == value.toDouble(), qPrintable(path));
    // -0.0 == 0.0 holds, so the sign needs its own check; member f of the row "every kind" is such
    // a -0.
    QVERIFY2(std::signbit(expected.toDouble()) == std::signbit(value.toDouble()), qPrintable(path));
    QVERIFY2(expected.toBool() == value.toBool(), qPrintable(path));
    // With a fallback of 7, a reader that returned 0 in its place is noticed; a fallback of 0
    // would hide it.
    QVERIFY2(talk::json::toInt(expected, 7) == talk::json::toInt(value, 7), qPrintable(path));
    QVERIFY2(talk::json::toInt64(expected, 7) == talk::json::toInt64(value, 7), qPrintable(path));
    // Anything but an object reads as an empty one, anything but an array as an empty array.
    if (expected.isObject())
        compareObject(expected.toObject(), talk::json::toObject(value), path);
    else
        QVERIFY2(!talk::json::toObject(value).value(QLatin1String("a")).isDouble(), qPrintable(path));
    const QJsonArray array = expected.toArray();
    int index = 0;
    for (const talk::JsonViewValue& element : talk::json::toArray(value)) {
        QVERIFY2(index < array.size(), qPrintable(path));
        compareValue(array.at(index), element, path + QStringLiteral("[%1]").arg(index));
        ++index;
    }
    QVERIFY2(index == array.size(), qPrintable(path));
}

void compareObject(const QJsonObject& expected, const talk::JsonViewObject& view, const QString& path)
{
    // Three keys that do not exist are looked up as well. The empty one sorts before all others
    // and zzz after the keys of the rows written out below, so misses at both ends are covered.
    QStringList keys = expected.keys();
    keys << QStringLiteral("absent") << QStringLiteral("") << QStringLiteral("zzz");
    for (const QString& key : qAsConst(keys)) {
        // QLatin1String only points at its bytes, so they stay in a named variable while the call
        // uses them.
        const QByteArray latin1 = key.toLatin1();
        compareValue(expected.value(key), view.value(QLatin1String(latin1)), path + QLatin1Char('.') + key);
    }
}

// Every text set here is ASCII, so the JSON has the plain form the view takes; the accented row
// replaces just the last name.
Backend::Account fullAccount()
{
    Backend::Account account(talk::userJid(QStringLiteral("anna")));
    account.setFirstName(QStringLiteral("Anna"));
    account.setLastName(QStringLiteral("Meyer"));
    account.setCountry(QStringLiteral("DE"));
    account.setCity(QStringLiteral("Berlin"));
    account.setTimezone(QStringLiteral("Europe/Berlin"));
    account.setAboutMe(QStringLiteral("Walks, talks and calls"));
    account.setLanguages({QStringLiteral("de"), QStringLiteral("en")});
    Backend::Account::Phone mobile;
    mobile.number = QStringLiteral("+491701234567");
    mobile.type = Backend::Account::PhoneType::MOBILE;
    mobile.validated = true;
    account.setPhones({mobile});
    Backend::Account::Birthday birthday;
    birthday.day = 29;
    birthday.month = 2;
    birthday.year = 1984;
    account.setBirthday(birthday);
    return account;
}


// The same members given to a QJsonObject and to a JsonTextObject, in the order given.
template <class Object, class Array>
void buildMembers(const QString& shape, Object& json)
{
    if (shape == QLatin1String("empty"))
        return;
    // Expected in the order Alpha, alpha, alpha2, beta, zeta: QJsonObject keeps its keys sorted,
    // upper case before lower and a name before its extensions.
    if (shape == QLatin1String("unsorted keys")) {
        json.insert(QLatin1String("zeta"), 1);
        json.insert(QLatin1String("Alpha"), QStringLiteral("upper case first"));
        json.insert(QLatin1String("alpha2"), true);
        json.insert(QLatin1String("alpha"), false);
        json.insert(QStringLiteral("beta"), QStringLiteral("é"));
        return;
    }
    if (shape == QLatin1String("repeated key")) {
        json.insert(QLatin1String("key"), QStringLiteral("first"));
        json.insert(QLatin1String("other"), qint64(-7));
        json.insert(QLatin1String("key"), QStringLiteral("last"));
        return;
    }
    if (shape == QLatin1String("numbers")) {
        // Around the end of the integers a double holds exactly, and the ends of the range.
        const qint64 exactEnd = qint64(1) << 53;
        const QLatin1String keys[] = {QLatin1String("a"), QLatin1String("b"), QLatin1String("c"), QLatin1String("d"),
                                      QLatin1String("e"), QLatin1String("f"), QLatin1String("g"), QLatin1String("h"),
                                      QLatin1String("i"), QLatin1String("j"), QLatin1String("k"), QLatin1String("l")};
        // 2^53 + 1 is 9007199254740993, the first whole number a double cannot hold. The lowest
        // qint64 has no positive counterpart, so its digits cannot be had by negating it.
        const qint64 numbers[] = {0, 7, -1, 10, -10, 1234567890123, exactEnd, -exactEnd, exactEnd + 1, -exactEnd - 1,
                                  std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
        for (size_t i = 0; i < std::size(numbers); ++i)
            json.insert(keys[i], numbers[i]);
        return;
    }
    if (shape == QLatin1String("nested")) {
        Object empty;
        json.insert(QLatin1String("emptyObject"), empty);
        json.insert(QLatin1String("emptyArray"), Array());
        Object inner;
        // Quote, backslash and the five controls with a short JSON escape come first; the
        // character 1 has none and needs the four-digit form.
        inner.insert(QLatin1String("b"), QStringLiteral("\"\\\b\f\n\r\t\x01"));
        inner.insert(QLatin1String("a"), qint64(1) << 60);
        Object deeper;
        deeper.insert(QLatin1String("n"), qint64(-(qint64(1) << 53)));
        inner.insert(QLatin1String("deeper"), deeper);
        Array list;
        // inner is written twice, here inside a list and below as a direct member, so the same
        // content must come out with two different indentations.
        list.append(inner);
        list.append(empty);
        json.insert(QLatin1String("list"), list);
        json.insert(QLatin1String("inner"), inner);
    }
}

} // namespace

class TestJsonView : public QObject
{
    Q_OBJECT

private slots:
    // Text the view refuses goes to QJsonDocument; what it takes reads the same.
    void readsAsQJsonDocument_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("viewed");
        const QByteArray account = QJsonDocument(fullAccount().toJson()).toJson(QJsonDocument::Indented);
        QTest::newRow("account, indented") << account << true;
        QTest::newRow("account, compact") << QJsonDocument(fullAccount().toJson()).toJson(QJsonDocument::Compact) << true;
        QTest::newRow("empty object") << QByteArray(" {\n}\n") << true;
        // g has fifteen digits and is taken, while the row "sixteen digits" is refused; h is 2^32,
        // which a 32-bit int cannot hold, so toInt() and toInt64() are both put to the test.
        QTest::newRow("every kind") << QByteArray(R"({"a": [1, -2, true, false, null, "", {}, []],
            "b": {"c": {"d": [[0]]}}, "e": "text", "f": -0, "g": 999999999999999, "h": 4294967296})")
                                    << true;
        QTest::newRow("types crossed") << QByteArray(R"({"firstName": 5, "phones": "none", "sex": true})") << true;
        // This is valid JSON, but the view takes only keys in strictly rising order, which rules
        // out a repeated key too.
        QTest::newRow("keys out of order") << QByteArray(R"({"b": 1, "a": 2})") << false;
        QTest::newRow("key twice") << QByteArray(R"({"a": 1, "a": 2})") << false;
        // In the raw literal the backslash and the n stay two characters, a JSON escape; the row
        // "control character" holds a real tab byte.
        QTest::newRow("escape") << QByteArray(R"({"a": "line\nbreak"})") << false;
        QTest::newRow("beyond ASCII") << QByteArray("{\"a\": \"M\xc3\xbcller\"}") << false;
        QTest::newRow("bad UTF-8") << QByteArray("{\"a\": \"M\xfcller\"}") << false;
        QTest::newRow("control character") << QByteArray("{\"a\": \"tab\there\"}") << false;
        QTest::newRow("fraction") << QByteArray(R"({"a": 1.5})") << false;
        QTest::newRow("exponent") << QByteArray(R"({"a": 1e3})") << false;
        // Refused for its length: the value is below 2^53 and a double would hold it exactly.
        QTest::newRow("sixteen digits") << QByteArray(R"({"a": 1234567890123456})") << false;
        QTest::newRow("twenty-one digits") << QByteArray(R"({"a": 999999999999999999999})") << false;
        QTest::newRow("twenty-one digits, negative") << QByteArray(R"({"a": -100000000000000000000})") << false;
        QTest::newRow("four hundred digits") << "{\"a\": " + QByteArray(400, '9') + "}" << false;
        QTest::newRow("leading zero") << QByteArray(R"({"a": 012})") << false;
        QTest::newRow("minus alone") << QByteArray(R"({"a": -})") << false;
        QTest::newRow("garbage after") << QByteArray(R"({"a": 1} x)") << false;
        QTest::newRow("cut short") << account.left(account.size() / 2) << false;
        QTest::newRow("trailing comma") << QByteArray(R"({"a": 1,})") << false;
        QTest::newRow("array at the root") << QByteArray("[1]") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Well-formed JSON, but 41 levels deep with the outer object; the row "every kind" goes to
        // five.
        QTest::newRow("deep") << QByteArray("{\"a\":") + QByteArray(40, '[') + QByteArray(40, ']') + "}" << false;
    }

    void readsAsQJsonDocument()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, viewed);
        talk::JsonView view;
        QCOMPARE(view.parse(text), viewed);
        if (viewed)
            compareObject(QJsonDocument::fromJson(text).object(), view.root(), QString());
    }

    // A stored account reads the same whether its JSON goes through the view or, with
    // text beyond the plain form, through QJsonDocument.
    void storedAccountsReadAsTheirJson_data()
    {
        QTest::addColumn<Backend::Account>("account");
        QTest::newRow("plain") << fullAccount();
        Backend::Account accented = fullAccount();
        accented.setLastName(QStringLiteral("Müller"));
        QTest::newRow("beyond ASCII") << accented;
        QTest::newRow("empty") << Backend::Account(talk::userJid(QStringLiteral("empty")));
    }

    void storedAccountsReadAsTheirJson()
    {
        QFETCH(Backend::Account, account);
        const QByteArray stored = account.toBinaryData();
        // The braces make QString{} a value; with round brackets the line would declare a
        // function.
        Backend::Account viaStorage(QString{});
        viaStorage.fromBinaryData(stored);
        Backend::Account viaDocument(QString{});
        viaDocument.fromJson(talk::SharedData::jsonFromBinaryData(stored));
        QCOMPARE(viaStorage.toJson(), viaDocument.toJson());
        // Both routes could lose the same member and still agree, so the result is also held
        // against the account that was stored.
        QCOMPARE(viaStorage.toJson(), account.toJson());
        QCOMPARE(viaStorage.username(), account.username());
        QCOMPARE(viaStorage.phones(), account.phones());
        QCOMPARE(viaStorage.birthday(), account.birthday());
        QCOMPARE(viaStorage.languages(), account.languages());
    }

    void textObjectWritesAsQJsonDocument_data()
    {
        QTest::addColumn<QString>("shape");
        // These names must match those in buildMembers(): one it does not know adds nothing, and
        // two empty objects would compare equal.
        for (const char* shape : {"empty", "unsorted keys", "repeated key", "numbers", "nested"})
            QTest::newRow(shape) << QString::fromLatin1(shape);
    }

    void textObjectWritesAsQJsonDocument()
    {
        QFETCH(QString, shape);
        QJsonObject expected;
        buildMembers<QJsonObject, QJsonArray>(shape, expected);
        talk::JsonTextObject text;
        buildMembers<talk::JsonTextObject, talk::JsonTextObject::Array>(shape, text);
        QCOMPARE(text.toJson(), QJsonDocument(expected).toJson(QJsonDocument::Indented));
    }
};

NUVV_TEST_GUILESS_MAIN(TestJsonView)
#include "tst_jsonview.moc"
