/*
 * Checks the stored form of a shared location: how it is built from engine items and JSON, written
 * out and read back, merged with an update, and described in words. The events are made by the
 * general Event factory functions and then wrapped as a GeoLocationEvent, so the tests cover that
 * conversion too. A client is signed in around each test, because an event without an author takes
 * the signed-in user as its author.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/geolocationevent.h"

#include "sim/historyitem.h"
#include "sim/onlineitem.h"

using EventStorage::Event;
using EventStorage::GeoLocationEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// The 125 milliseconds are there on purpose: a timestamp cut to whole seconds would fail the
// comparison in fromEngineItems().
const QDateTime sent = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

nuvv::sim::GeoLocation* engineLocation(double latitude, double longitude)
{
    auto* location = new nuvv::sim::GeoLocation;
    location->setId("g1");
    location->setConversation(nuvv::sim::jid(anna).get());
    // The author carries a resource, /phone, which the event has to drop: the test expects the
    // bare JID.
    location->setAuthor(nuvv::sim::jid(anna + QStringLiteral("/phone")).get());
    location->setTime(nuvv::sim::time(sent).get());
    location->setLatitude(latitude);
    location->setLongitude(longitude);
    return location;
}

// Goes through JSON, so both coordinates are set and everything else keeps its default.
GeoLocationEvent locationAt(double latitude, double longitude)
{
    return GeoLocationEvent(
        Event::createFromJson(QJsonObject{{"type", 9}, {"latitude", latitude}, {"longitude", longitude}}));
}

} // namespace

class TestGeoLocationEvent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void withoutPayload()
    {
        const GeoLocationEvent location;
        QCOMPARE(location.type(), 9);
        QCOMPARE(location.latitude(), 0.0);
        QCOMPARE(location.longitude(), 0.0);
        QCOMPARE(location.authorId(), me);
    }

    void fromEngineItems()
    {
        nuvv::sim::HistoryItem history;
        history.setType(9);
        history.setGeoLocation(engineLocation(48.2082, 16.3738));
        const GeoLocationEvent location(Event::createFromHistoryItem(&history));
        QCOMPARE(location.id(), QStringLiteral("g1"));
        QCOMPARE(location.authorId(), anna);
        QCOMPARE(location.conversationId(), anna);
        QCOMPARE(location.timestamp(), sent);
        QCOMPARE(location.latitude(), 48.2082);
        QCOMPARE(location.longitude(), 16.3738);

        // Live items take another path than history items, so the payload is checked there as
        // well, this time with a negative latitude.
        nuvv::sim::OnlineItem live;
        live.setType(9);
        live.setGeoLocation(engineLocation(-33.9, 151.2));
        QCOMPARE(GeoLocationEvent(Event::createFromOnlineItem(&live)).latitude(), -33.9);
    }

    void json()
    {
        QStringList expected{"type", "id", "conversationId", "authorId", "timestamp", "deliveryStatus",
                             "latitude", "longitude"};
        // QJsonObject::keys() comes back sorted, so the expected names must be sorted before the
        // two are compared.
        expected.sort();
        QCOMPARE(GeoLocationEvent().toJson().keys(), expected);
        QCOMPARE(Event::create(9).toJson().keys(), expected);

        // Written to binary and read back, the coordinates must survive with sign and decimals.
        const GeoLocationEvent location = locationAt(-33.8688, 151.2093);
        const GeoLocationEvent stored(Event::createFromBinaryData(location.toBinaryData()));
        QCOMPARE(stored.latitude(), -33.8688);
        QCOMPARE(stored.longitude(), 151.2093);

        // Only JSON numbers count as coordinates: the text "45.5" is not converted, and it gives
        // 0.0 just as null does.
        const GeoLocationEvent bad(
            Event::createFromJson(QJsonObject{{"type", 9}, {"latitude", "45.5"}, {"longitude", QJsonValue::Null}}));
        QCOMPARE(bad.latitude(), 0.0);
        QCOMPARE(bad.longitude(), 0.0);
    }

    void fuzzyMerge_data()
    {
        // The precision is relative to the value: a difference of one part in 1e14 keeps the shown
        // coordinate, one part in 1e11 replaces it. Zero is an ordinary value here, so a move to
        // or from it is taken over.
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("other");
        QTest::addColumn<double>("expected");
        QTest::newRow("moved") << 45.5 << 46.0 << 46.0;
        QTest::newRow("to zero") << 45.5 << 0.0 << 0.0;
        QTest::newRow("from zero") << 0.0 << 45.5 << 45.5;
        // Within the fuzzy precision the shown value stays.
        QTest::newRow("rounding noise") << 45.5 << 45.5 * (1 + 1e-14) << 45.5;
        QTest::newRow("just beyond") << 45.5 << 45.5 * (1 + 1e-11) << 45.5 * (1 + 1e-11);
    }
    void fuzzyMerge()
    {
        QFETCH(double, shown);
        QFETCH(double, other);
        QFETCH(double, expected);
        // Longitude is the negated latitude, so one data row checks both fields and both signs.
        GeoLocationEvent location = locationAt(shown, -shown);
        GeoLocationEvent update = locationAt(other, -other);
        update.setDeliveryStatus(2);
        location.updateFrom(update);
        // Exact: the test must tell a kept value from one within the precision.
        QVERIFY(location.latitude() == expected);
        QVERIFY(location.longitude() == -expected);
        // The status is taken over even in the row where the coordinates stay as they were.
        QCOMPARE(location.deliveryStatus(), 2);
    }

    void mergeIgnoresOtherTypes()
    {
        GeoLocationEvent location = locationAt(45.5, 9.2);
        const QJsonObject before = location.toJson();
        // The update has another type, so neither its latitude nor its delivery status may get in;
        // comparing the whole JSON covers the remaining fields too.
        location.updateFrom(Event::createFromJson(QJsonObject{{"type", 4}, {"latitude", 1.0}, {"deliveryStatus", 0}}));
        QCOMPARE(location.toJson(), before);
    }

    void description()
    {
        GeoLocationEvent location;
        location.setConversationId(anna);
        QCOMPARE(location.displayText(), QStringLiteral("You have shared your location"));
        // Until here the author was the signed-in user, which gives the "You" wording. Another
        // author is named between the marks U+2068 and U+2069, which keep a right-to-left name
        // from reordering the sentence.
        location.setAuthorId(anna);
        QCOMPARE(location.displayText(), QStringLiteral("\u2068anna\u2069 has shared their location with you"));
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestGeoLocationEvent)
#include "tst_geolocationevent.moc"
