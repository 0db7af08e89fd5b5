/*
 * Checks the do-good page record and its items. The record keeps the JSON object it was given and
 * the getters interpret its values, so odd input reads as a default but is written back unchanged.
 * The tests read the fixture dogood.json, send the record through its binary form, and feed in
 * numbers and items of unsuitable types.
 */
#include "testmain.h"
#include "jsonfixture.h"
#include "backend/dogood.h"

#include <QJsonArray>
#include <QJsonDocument>

class TestDoGood : public QObject
{
    Q_OBJECT

private slots:
    void emptyRecord()
    {
        const Backend::DoGood page;
        QCOMPARE(page.type(), 52);
        QVERIFY(!page.hasItems());
        QCOMPARE(page.counter(), 0);
        QCOMPARE(page.highscore(), 0);
        QCOMPARE(page.expireTime(), 0);
        // A record that has read nothing gives an empty object, not one with zeros for its fields.
        QCOMPARE(page.toJson(), QJsonObject());
    }

    void readsPage()
    {
        Backend::DoGood page;
        page.fromJson(NuvvTest::jsonFixture(QStringLiteral("dogood.json")).object());
        QCOMPARE(page.counter(), 4);
        QCOMPARE(page.highscore(), 11);
        QCOMPARE(page.expireTime(), Q_INT64_C(1798761600000));
        QVERIFY(page.hasItems());

        const QList<Backend::DoGoodItem> items = page.items();
        // Entries with odd or missing values are kept, so positions here match those in the
        // fixture.
        QCOMPARE(items.size(), 5);
        QCOMPARE(items[0].id(), QStringLiteral("d-1"));
        QCOMPARE(items[0].amount(), QStringLiteral("0.25"));
        QCOMPARE(items[0].time(), Q_INT64_C(1798675200000));
        QCOMPARE(items[0].status(), Backend::DoGoodItem::INCREASED);
        // An amount sent as a number is no text; a missing status is NONE.
        QCOMPARE(items[1].amount(), QString());
        QCOMPARE(items[1].time(), Q_INT64_C(1798588800000));
        QCOMPARE(items[1].status(), Backend::DoGoodItem::NONE);
        // Names are exact: lower case is no enumerator.
        QCOMPARE(int(items[2].status()), -1);
        // A negative time is passed on as it is and not raised to zero.
        QCOMPARE(items[2].time(), Q_INT64_C(-12));
        QCOMPARE(items[3].id(), QString());
        QCOMPARE(items[3].status(), Backend::DoGoodItem::NONE);
        QCOMPARE(items[4].status(), Backend::DoGoodItem::NONE);
    }

    void jsonFormIsTheObjectRead()
    {
        Backend::DoGood page;
        page.fromJson(NuvvTest::jsonFixture(QStringLiteral("dogood.json")).object());
        // The fixture has an amount that reads as empty text, yet the object comes back with its
        // original value. Rebuilding the JSON from the getters would lose it.
        QCOMPARE(page.toJson(), NuvvTest::jsonFixture(QStringLiteral("dogood.json")).object());
        QVERIFY(!page.toJson().contains(QLatin1String("type")));

        Backend::DoGood stored;
        // The binary form carries the whole object too, so the odd values survive storage as well.
        stored.fromBinaryData(page.toBinaryData());
        QCOMPARE(stored.toJson(), NuvvTest::jsonFixture(QStringLiteral("dogood.json")).object());
        QCOMPARE(stored.counter(), 4);
        QCOMPARE(stored.items().size(), 5);
        QCOMPARE(stored.type(), 52);
    }

    void numbers_data()
    {
        QTest::addColumn<QJsonValue>("expireTime");
        QTest::addColumn<QJsonValue>("counter");
        QTest::addColumn<qint64>("expectedExpireTime");
        QTest::addColumn<int>("expectedCounter");
        QTest::newRow("whole") << QJsonValue(1000.0) << QJsonValue(3) << qint64(1000) << 3;
        // The two kinds of number differ: the time drops its fraction, so 1000.9 becomes 1000,
        // while an int that is not whole falls back to 0, so 3.5 gives 0 and not 3.
        QTest::newRow("fractions") << QJsonValue(1000.9) << QJsonValue(3.5) << qint64(1000) << 0;
        // Dropping the fraction goes towards zero: -1000.9 becomes -1000, not -1001.
        QTest::newRow("negative fraction") << QJsonValue(-1000.9) << QJsonValue(-3) << qint64(-1000) << -3;
        QTest::newRow("texts") << QJsonValue("1000") << QJsonValue("3") << qint64(0) << 0;
        // 3e10 exceeds the int range, whose top is 2147483647, and gives 0 rather than a cut-off
        // value.
        QTest::newRow("counter beyond int") << QJsonValue(0) << QJsonValue(3e10) << qint64(0) << 0;
    }
    void numbers()
    {
        QFETCH(QJsonValue, expireTime);
        QFETCH(QJsonValue, counter);
        Backend::DoGood page;
        // Counter and high score get the same input, as both must follow the same rule.
        page.fromJson(QJsonObject{{"expireTime", expireTime}, {"counter", counter}, {"highscore", counter}});
        QTEST(page.expireTime(), "expectedExpireTime");
        QTEST(page.counter(), "expectedCounter");
        QTEST(page.highscore(), "expectedCounter");
    }

    void itemsThatAreNoArray()
    {
        Backend::DoGood page;
        // An object in place of the array counts as no items, and the rest of the page is still
        // read.
        page.fromJson(QJsonObject{{"items", QJsonObject{{"id", "x"}}}, {"counter", 2}});
        QVERIFY(!page.hasItems());
        QCOMPARE(page.counter(), 2);
    }
};

NUVV_TEST_GUILESS_MAIN(TestDoGood)
#include "tst_dogood.moc"
