/*
 * Checks how a call rate record is read from JSON, sorted by value and written back. The tests
 * feed fromJson() either a flat object, which becomes a single rate, or an object with a "rates"
 * array, and read the result through rates() and firstRate(). Values come out in ascending order
 * whether they arrive through fromJson() or setRates(), so firstRate() holds the lowest one. In
 * JSON a value travels as text, so the tests on precision and malformed input look at the written
 * string as well as the double.
 */
#include "testmain.h"
#include "jsonfixture.h"
#include "backend/callrateinfo.h"

#include <QJsonArray>
#include <QJsonDocument>

using Rate = Backend::CallRateInfo::Rate;

namespace {

// Keeps the record's own order, so one comparison covers the count and the sorting.
QList<double> values(const Backend::CallRateInfo& info)
{
    QList<double> result;
    for (const Rate& rate : info.rates())
        result.append(rate.value);
    return result;
}

Rate rateOf(double value)
{
    Rate rate;
    rate.value = value;
    return rate;
}

} // namespace

class TestCallRateInfo : public QObject
{
    Q_OBJECT

private slots:
    void flatEntryIsOneRate()
    {
        Backend::CallRateInfo info;
        // The entry has no "type" key, yet type() reads 48; the last check of this test shows that
        // toJson() leaves the key out again.
        info.fromJson(QJsonObject{{"country", "AT"}, {"value", "0.05"}});
        QCOMPARE(info.country(), QStringLiteral("AT"));
        QCOMPARE(info.type(), 48);
        QCOMPARE(info.rates().size(), 1);
        QCOMPARE(info.firstRate().value, 0.05);
        // Reading gives four rows even if the entry names none. A null and an empty QString
        // compare equal, so this fixes the number of rows, not their nullness.
        QCOMPARE(info.firstRate().disclaimerRows, (QStringList{QString(), QString(), QString(), QString()}));

        const QJsonArray written = info.toJson().value(QLatin1String("rates")).toArray();
        QCOMPARE(written.size(), 1);
        const QJsonObject rate = written.first().toObject();
        // The keys count from 1. A missing key would give an undefined QJsonValue, which differs
        // from an empty string, so this also proves that empty rows are written.
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(rate.value(QStringLiteral("disclaimerRow%1").arg(n)), QJsonValue(QString()));
        QVERIFY(!rate.contains(QLatin1String("disclaimerRow5")));
        QCOMPARE(rate.value(QLatin1String("value")), QJsonValue(QStringLiteral("0.05")));
        QVERIFY(!info.toJson().contains(QLatin1String("type")));
    }

    // How the rates request merges the flat list of one country.
    void mergedServiceListIsCheapestFirst()
    {
        // Collects the rates in file order; the sorting is left to setRates(). The country of each
        // single record is dropped here, so the merged record gets its own.
        QList<Rate> merged;
        for (const QJsonValue& entry : NuvvTest::jsonFixture(QStringLiteral("callrates.json")).array()) {
            Backend::CallRateInfo one;
            one.fromJson(entry.toObject());
            merged += one.rates();
        }
        Backend::CallRateInfo info(QStringLiteral("DE"));
        info.setRates(merged);
        QCOMPARE(values(info), (QList<double>{0.05, 0.1, 0.2}));

        // The last rate is the one with value 0.2. Checking its other fields shows that sorting
        // moves whole rates and not just their values.
        const Rate mobile = info.rates().last();
        QCOMPARE(mobile.connectionFee, QStringLiteral("0.01"));
        QCOMPARE(mobile.disclaimerRows,
            (QStringList{QStringLiteral("Per minute"), QStringLiteral("Billed per second"), QString(), QString()}));
        QCOMPARE(mobile.rateZoneName, QStringLiteral("Germany Mobile"));
        QCOMPARE(mobile.phonePrefix, 4915);
        QCOMPARE(mobile.rateZoneCode, 12);
        QCOMPARE(info.firstRate().rateZoneName, QStringLiteral("Germany Landline"));
    }

    void ratesArrayIsSortedOnReading()
    {
        Backend::CallRateInfo info;
        info.fromJson(QJsonObject{{"country", "FR"},
            {"rates", QJsonArray{QJsonObject{{"value", "0.2"}}, QJsonObject{{"value", "0.05"}}, QJsonObject{{"value", "0.1"}}}}});
        QCOMPARE(values(info), (QList<double>{0.05, 0.1, 0.2}));
        QCOMPARE(info.firstRate().value, 0.05);
    }

    void firstRateOfEmptyRecord()
    {
        // With no rates to pick from, firstRate() gives a default rate. Its list of disclaimer
        // rows is empty, unlike the four empty rows that reading an entry produces.
        const Rate rate = Backend::CallRateInfo(QStringLiteral("FR")).firstRate();
        QCOMPARE(rate.value, 0.0);
        QCOMPARE(rate.connectionFee, QString());
        QCOMPARE(rate.rateZoneName, QString());
        QVERIFY(rate.disclaimerRows.isEmpty());
        QCOMPARE(rate.phonePrefix, 0);
        QCOMPARE(rate.rateZoneCode, 0);
    }

    void value_data()
    {
        QTest::addColumn<QJsonValue>("sent");
        QTest::addColumn<double>("read");
        QTest::addColumn<QString>("written");
        QTest::newRow("small") << QJsonValue("0.0123") << 0.0123 << "0.0123";
        // Six significant digits are written, so 1234567 turns into 1.23457e+06 although the
        // double that was read is exact.
        QTest::newRow("large") << QJsonValue("1234567") << 1234567.0 << "1.23457e+06";
        QTest::newRow("seven digits") << QJsonValue("0.12345678") << 0.12345678 << "0.123457";
        QTest::newRow("exponent text") << QJsonValue("1.5e-07") << 1.5e-07 << "1.5e-07";
        // Only text is read as a value: the JSON number 0.3 counts as 0, just like text that
        // doesn't parse.
        QTest::newRow("json number") << QJsonValue(0.3) << 0.0 << "0";
        QTest::newRow("not a number") << QJsonValue("cheap") << 0.0 << "0";
        QTest::newRow("decimal comma") << QJsonValue("0,5") << 0.0 << "0";
        // NaN compares false with every number and so has no place in a list ordered by value; it
        // reads as 0, as infinity does.
        QTest::newRow("nan") << QJsonValue("nan") << 0.0 << "0";
        QTest::newRow("infinity") << QJsonValue("inf") << 0.0 << "0";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0.0 << "0";
    }
    void value()
    {
        QFETCH(QJsonValue, sent);
        QFETCH(double, read);
        QFETCH(QString, written);
        QJsonObject entry{{"country", "IT"}};
        // An undefined value stands for an absent key, so that row sends an entry with nothing but
        // its country.
        if (!sent.isUndefined())
            entry.insert(QLatin1String("value"), sent);
        Backend::CallRateInfo info;
        info.fromJson(entry);
        QCOMPARE(info.firstRate().value, read);
        QCOMPARE(info.firstRate().toJson().value(QLatin1String("value")).toString(), written);
    }

    void numericValueSortsFirst()
    {
        Backend::CallRateInfo info;
        info.fromJson(QJsonObject{{"rates", QJsonArray{QJsonObject{{"value", "0.01"}, {"rateZoneName", "text"}},
                                        QJsonObject{{"value", 0.5}, {"rateZoneName", "number"}}}}});
        // The JSON number 0.5 reads as 0, which puts its rate before the one with 0.01, even
        // though 0.5 is the larger number as sent.
        QCOMPARE(info.firstRate().rateZoneName, QStringLiteral("number"));
        QCOMPARE(info.firstRate().value, 0.0);
    }

    void mistypedKeysGiveDefaults()
    {
        Backend::CallRateInfo info;
        // Each key holds the wrong JSON type or form. Nothing is converted: the text "49" doesn't
        // become a prefix, and 1.5 isn't cut down to 1.
        info.fromJson(QJsonObject{{"country", 49}, {"connectionFee", 1}, {"disclaimerRow2", true},
            {"rateZoneName", QJsonArray()}, {"phonePrefix", "49"}, {"rateZoneCode", 1.5}});
        QCOMPARE(info.country(), QString());
        const Rate rate = info.firstRate();
        QCOMPARE(rate.connectionFee, QString());
        QCOMPARE(rate.disclaimerRows, (QStringList{QString(), QString(), QString(), QString()}));
        QCOMPARE(rate.rateZoneName, QString());
        QCOMPARE(rate.phonePrefix, 0);
        QCOMPARE(rate.rateZoneCode, 0);

        // "rates" that is no array holds no rates; elements that are no objects are default rates.
        Backend::CallRateInfo noArray;
        // The presence of "rates" decides how the record is read, so the flat "value" beside it
        // isn't used as a fallback.
        noArray.fromJson(QJsonObject{{"rates", "0.1"}, {"value", "0.1"}});
        QVERIFY(noArray.rates().isEmpty());
        Backend::CallRateInfo oddElements;
        oddElements.fromJson(QJsonObject{{"rates", QJsonArray{7, "x"}}});
        QCOMPARE(values(oddElements), (QList<double>{0.0, 0.0}));
    }

    void roundTripKeepsSixSignificantDigits()
    {
        Rate first = rateOf(0.123456789);
        first.connectionFee = QStringLiteral("0.02");
        first.disclaimerRows = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        first.rateZoneName = QStringLiteral("Mobile");
        first.phonePrefix = 331;
        first.rateZoneCode = 7;
        Backend::CallRateInfo info(QStringLiteral("FR"));
        // The larger value goes in first, so the rate named first reaches the front only through
        // the sorting.
        info.setRates({rateOf(2.5), first});

        Backend::CallRateInfo again;
        again.fromJson(info.toJson());
        QCOMPARE(again.country(), QStringLiteral("FR"));
        // 0.123456789 was written as 0.123457, and the lost digits don't come back.
        QCOMPARE(values(again), (QList<double>{0.123457, 2.5}));
        const Rate read = again.firstRate();
        QCOMPARE(read.connectionFee, first.connectionFee);
        // The two rows that were set are filled up to four on the way through JSON.
        QCOMPARE(read.disclaimerRows, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString(), QString()}));
        QCOMPARE(read.rateZoneName, first.rateZoneName);
        QCOMPARE(read.phonePrefix, 331);
        QCOMPARE(read.rateZoneCode, 7);

        Backend::CallRateInfo stored;
        stored.fromBinaryData(info.toBinaryData());
        // Compared as JSON, where both sides show 0.123457, so this doesn't tell whether the
        // binary form kept more digits.
        QCOMPARE(stored.toJson(), again.toJson());
    }

    void setRatesSortsAndCopiesOnWrite()
    {
        Backend::CallRateInfo first(QStringLiteral("ES"));
        first.setRates({rateOf(3), rateOf(1), rateOf(2)});
        QCOMPARE(values(first), (QList<double>{1, 2, 3}));

        // The copy shares its data with the first record until setRates() gives it data of its
        // own. That leaves the first record unchanged and its count back at 1.
        Backend::CallRateInfo second = first;
        second.setRates({rateOf(9), rateOf(8)});
        QCOMPARE(values(first), (QList<double>{1, 2, 3}));
        QCOMPARE(values(second), (QList<double>{8, 9}));
        QCOMPARE(first.refCount(), 1);

        Backend::CallRateInfo third = first;
        // Setting the country it already has is no change, so the copy must not detach.
        third.setCountry(QStringLiteral("ES"));
        QVERIFY(third.isSharedWith(first));
    }
};

NUVV_TEST_GUILESS_MAIN(TestCallRateInfo)
#include "tst_callrateinfo.moc"
