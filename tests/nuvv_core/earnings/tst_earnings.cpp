/*
 * Checks how the paged earnings history and the combined earnings block turn service JSON into
 * typed values and back. The tests fill records from a fixture or a small hand-built object, then
 * compare the getters and toJson(); the round trips also fill a second record from the binary form
 * of the first. No test leaves state for another, so their order doesn't matter. The expected
 * values mirror the contents of the two JSON fixtures, so an edit to a fixture has to be matched
 * here.
 */
#include "testmain.h"
#include "jsonfixture.h"
#include "logcapture.h"
#include "backend/combinedearnings.h"
#include "backend/earningshistory.h"

#include <QJsonArray>

using HistoryItem = Backend::EarningsHistoryItem;
using CombinedItem = Backend::CombinedEarningItem;

namespace {

QJsonObject historyFixture()
{
    return NuvvTest::jsonFixture(QStringLiteral("earningshistory.json")).object();
}

QJsonObject combinedFixture()
{
    return NuvvTest::jsonFixture(QStringLiteral("combinedearnings.json")).object();
}

// Flattens the block to its ids in the order items() gives them, so that one list comparison
// checks the content and the sort order together.
QStringList ids(const Backend::CombinedEarnings& block)
{
    QStringList result;
    for (const CombinedItem& item : block.items())
        result << item.id();
    return result;
}

// Carries the one block id that the record takes in; with another id the items would never be
// read.
QJsonObject blockWithItems(const QJsonArray& items)
{
    return QJsonObject{{"id", "COMBINED_EARNINGS_TAB"}, {"items", items}};
}

} // namespace

class TestEarnings : public QObject
{
    Q_OBJECT

private slots:
    void emptyHistory()
    {
        const Backend::EarningsHistory page;
        // The paging numbers of a record never filled are -1, which tells "no page yet" from a
        // page that really counts zero elements.
        QCOMPARE(page.type(), 53);
        QCOMPARE(page.pageNumber(), -1);
        QCOMPARE(page.pageSize(), -1);
        QCOMPARE(page.totalElementsNr(), -1);
        QCOMPARE(page.totalPagesNr(), -1);
        QVERIFY(page.earnings().isEmpty());
        // The defaults stay out of the JSON form: an unfilled record writes an empty object, not
        // one with -1 in it.
        QCOMPARE(page.toJson(), QJsonObject());
    }

    void readsHistoryPage()
    {
        Backend::EarningsHistory page;
        page.fromJson(historyFixture());
        QCOMPARE(page.pageNumber(), 2);
        QCOMPARE(page.pageSize(), 20);
        // Numbers must come as decimal texts.
        QCOMPARE(page.totalElementsNr(), 0);
        QCOMPARE(page.totalPagesNr(), 0);

        // Held in a named local because the items below are bound by reference and need a list
        // that outlives them.
        const QList<HistoryItem> earnings = page.earnings();
        QCOMPARE(earnings.size(), 4);
        const HistoryItem& first = earnings[0];
        QCOMPARE(first.accountId(), QStringLiteral("acc-7"));
        QCOMPARE(first.id(), QStringLiteral("e-1"));
        QCOMPARE(first.profileCountry(), QStringLiteral("DE"));
        QCOMPARE(first.countryCode(), QStringLiteral("AT"));
        QCOMPARE(first.amount(), 1.25);
        QCOMPARE(first.autodonationAmount(), 0.05);
        QCOMPARE(first.earningDate(), Q_INT64_C(1798675200000));
        QCOMPARE(first.reportedDate(), Q_INT64_C(1798761600000));
        QCOMPARE(int(first.type()), 1931);
        QCOMPARE(first.level(), 3);
        QVERIFY(first.onHold());

        const HistoryItem& second = earnings[1];
        QCOMPARE(second.countryCode(), QStringLiteral("GLOBAL"));
        QCOMPARE(second.amount(), 0.0);
        QCOMPARE(second.type(), HistoryItem::ZUBBCAST);
        QCOMPARE(second.level(), 0);
        QVERIFY(!second.onHold());

        const HistoryItem& third = earnings[2];
        QCOMPARE(third.countryCode(), QStringLiteral("GLOBAL"));
        QCOMPARE(int(third.type()), -1);
        QCOMPARE(third.earningDate(), Q_INT64_C(0));

        QCOMPARE(earnings[3].type(), HistoryItem::UNKNOWN);
        QCOMPARE(earnings[3].countryCode(), QStringLiteral("GLOBAL"));
    }

    void clearKeepsJsonForm()
    {
        Backend::EarningsHistory page;
        page.fromJson(historyFixture());
        Backend::EarningsHistory kept = page;
        // Resets the parsed values only. The getters fall back to the unfilled state, while
        // toJson() still returns all that was read; an empty JSON form needs a new record.
        page.clear();
        QCOMPARE(page.pageNumber(), -1);
        QCOMPARE(page.pageSize(), -1);
        QCOMPARE(page.totalElementsNr(), -1);
        QCOMPARE(page.totalPagesNr(), -1);
        QVERIFY(page.earnings().isEmpty());
        QCOMPARE(page.toJson(), historyFixture());
        // A copy taken before keeps its page.
        QCOMPARE(kept.pageNumber(), 2);
        QCOMPARE(kept.earnings().size(), 4);
    }

    void historyStoredFormRoundTrip()
    {
        Backend::EarningsHistory page;
        page.fromJson(historyFixture());
        Backend::EarningsHistory again;
        // The stored form has to carry the whole JSON, since toJson() of the second record must
        // equal the fixture. The getters then show that reading it back parses it as well.
        again.fromBinaryData(page.toBinaryData());
        QCOMPARE(again.toJson(), historyFixture());
        QCOMPARE(again.pageNumber(), 2);
        QCOMPARE(again.earnings().size(), 4);
        QCOMPARE(int(again.earnings().first().type()), 1931);
    }

    void historyEarningsThatAreNoArray()
    {
        Backend::EarningsHistory page;
        // A field of the wrong kind costs just that field: the text in place of the array gives an
        // empty list, and the page number is still read.
        page.fromJson(QJsonObject{{"pageNumber", "1"}, {"earnings", "none"}});
        QCOMPARE(page.pageNumber(), 1);
        QVERIFY(page.earnings().isEmpty());
    }

    void readsCombinedBlock()
    {
        Backend::CombinedEarnings block;
        block.fromJson(combinedFixture());
        QCOMPARE(block.type(), 50);
        QVERIFY(block.isValid());
        QCOMPARE(block.id(), QStringLiteral("COMBINED_EARNINGS_TAB"));
        QCOMPARE(block.date(), Q_INT64_C(1798675200000));
        QCOMPARE(block.expireTime(), Q_INT64_C(1798675500000));
        QCOMPARE(block.refreshInterval(), Q_INT64_C(60000));
        QCOMPARE(block.toJson(), combinedFixture());

        // By group, then order: key group x 10 + order.
        QCOMPARE(ids(block), (QStringList{"bare", "g1o3", "g2o0", "g2o1", "g1o12"}));
        const QList<CombinedItem> items = block.items();
        QCOMPARE(items[0].valueType(), CombinedItem::NONE);
        QCOMPARE(items[0].groupId(), 0);
        QCOMPARE(items[0].order(), 0);
        QCOMPARE(items[0].defaultLabel(), QString());
        QCOMPARE(items[1].valueType(), CombinedItem::PERCENTAGE);
        QCOMPARE(items[1].defaultLabel(), QStringLiteral("Share"));
        QCOMPARE(items[1].value(), QStringLiteral("40"));
        QCOMPARE(items[2].valueType(), CombinedItem::ZUBB_COIN);
        QCOMPARE(items[3].valueType(), CombinedItem::STRING);
        QCOMPARE(items[4].valueType(), CombinedItem::NONE);
    }

    void otherBlockIdLeavesRecordUnchanged_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::newRow("other id") << QJsonValue("EARNINGS_TAB");
        // The id is matched with regard to case.
        QTest::newRow("lower case") << QJsonValue("combined_earnings_tab");
        // Undefined marks the row without an id; the test body turns it into a removed key.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("number") << QJsonValue(1);
    }
    void otherBlockIdLeavesRecordUnchanged()
    {
        QFETCH(QJsonValue, id);
        QJsonObject json = combinedFixture();
        if (id.isUndefined())
            json.remove(QLatin1String("id"));
        else
            json.insert(QLatin1String("id"), id);

        // Two records show both halves of the rule: one that never held a block stays unfilled,
        // and one that holds a good block keeps it in full.
        Backend::CombinedEarnings fresh;
        Backend::CombinedEarnings earlier;
        earlier.fromJson(combinedFixture());
        // Starts after the good fixture was read, so the two captured messages belong to the two
        // refused blocks, one each.
        NuvvTest::LogCapture log;
        fresh.fromJson(json);
        earlier.fromJson(json);
        QCOMPARE(log.messages(), (QStringList{"debug: Invalid Combined Earning", "debug: Invalid Combined Earning"}));

        QVERIFY(!fresh.isValid());
        QCOMPARE(fresh.id(), QString());
        QVERIFY(fresh.items().isEmpty());
        QCOMPARE(fresh.date(), Q_INT64_C(0));
        QCOMPARE(fresh.refreshInterval(), Q_INT64_C(-1));
        QCOMPARE(fresh.toJson(), QJsonObject());
        QCOMPARE(fresh.type(), 50);

        QVERIFY(earlier.isValid());
        QCOMPARE(earlier.items().size(), 5);
        QCOMPARE(earlier.toJson(), combinedFixture());
    }

    void blockWithoutItemsIsKeptButNotValid_data()
    {
        QTest::addColumn<QJsonValue>("items");
        QTest::newRow("empty array") << QJsonValue(QJsonArray());
        // An object in place of the array counts as no items, just like a missing key.
        QTest::newRow("not an array") << QJsonValue(QJsonObject{{"id", "x"}});
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    }
    void blockWithoutItemsIsKeptButNotValid()
    {
        QFETCH(QJsonValue, items);
        QJsonObject json{{"id", "COMBINED_EARNINGS_TAB"}, {"date", 5}, {"expireTime", 10}};
        if (!items.isUndefined())
            json.insert(QLatin1String("items"), items);
        Backend::CombinedEarnings block;
        block.fromJson(json);
        // The right id alone doesn't make a block valid, it needs an item too. The id and the
        // times can be read all the same.
        QVERIFY(!block.isValid());
        QCOMPARE(block.id(), QStringLiteral("COMBINED_EARNINGS_TAB"));
        QCOMPARE(block.date(), Q_INT64_C(5));
        QCOMPARE(block.expireTime(), Q_INT64_C(10));
        // A block that was taken in reads a missing interval as 0.
        QCOMPARE(block.refreshInterval(), Q_INT64_C(0));
        QCOMPARE(block.toJson(), json);
    }

    // Keys of far-apart groups must not wrap around.
    void largeGroupNumbersSortLast()
    {
        Backend::CombinedEarnings block;
        // In 32 bits the keys 3000000000 and -3000000000 would wrap to -1294967296 and 1294967296,
        // which gives exactly the reverse order: far, near, below.
        block.fromJson(blockWithItems({QJsonObject{{"id", "far"}, {"groupId", 300000000}, {"order", 0}},
            QJsonObject{{"id", "near"}, {"groupId", 1}, {"order", 0}},
            QJsonObject{{"id", "below"}, {"groupId", -300000000}, {"order", 0}}}));
        QCOMPARE(ids(block), (QStringList{"below", "near", "far"}));
    }

    void itemsThatAreNoObjects()
    {
        Backend::CombinedEarnings block;
        block.fromJson(blockWithItems({1, "two", QJsonValue()}));
        // Elements that are no objects are kept as empty items instead of being dropped, so three
        // come back and the block still counts as valid.
        QVERIFY(block.isValid());
        QCOMPARE(block.items().size(), 3);
        for (const CombinedItem& item : block.items()) {
            QCOMPARE(item.id(), QString());
            QCOMPARE(item.valueType(), CombinedItem::NONE);
        }
    }

    void combinedStoredFormRoundTrip()
    {
        Backend::CombinedEarnings block;
        block.fromJson(combinedFixture());
        Backend::CombinedEarnings again;
        again.fromBinaryData(block.toBinaryData());
        QCOMPARE(again.toJson(), combinedFixture());
        // The second record sorts from its own stored form and has to reach the same order.
        QCOMPARE(ids(again), ids(block));
        QCOMPARE(again.expireTime(), block.expireTime());
    }
};

// The test class is defined in a source file, so the moc output has to be included after it, as
// done below.
NUVV_TEST_GUILESS_MAIN(TestEarnings)
#include "tst_earnings.moc"
