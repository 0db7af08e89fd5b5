/*
 * Checks CallEvent, the stored record of a call: its defaults, how it is read from live and
 * history items, its JSON form, how updateFrom() merges two records, and the text it shows. Most
 * tests build a record from plain Call values through callEvent(), while those about items fill
 * simulated ones instead. Every test gets a freshly signed-in factory, because whether a call is
 * incoming or outgoing follows from whether its author is the signed-in account.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/callevent.h"

#include "sim/historyitem.h"
#include "sim/onlineitem.h"

using EventStorage::CallEvent;
using EventStorage::Event;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// Call has no conference flag, so this conversation JID is all that makes a call a conference call
// in these tests.
const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
// The 125 ms make a timestamp cut to whole seconds fail the comparisons.
const QDateTime started = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

constexpr qint64 hour = 3600 * 1000;

// Values for callEvent(). The defaults describe a call that was created and has not ended. The
// tests fill it by position and leave out the tail, as in Call{group, me, 1}, so a new field
// belongs at the end.
struct Call
{
    QString conversation;
    QString author;
    int hangupReason = -1;
    bool inProgress = false;
    bool remotelyAnswered = false;
    // Matters for the text only with reason 13 on an outgoing one-to-one call that nobody
    // answered: negative means the other side is outdated, positive the own client, 0 unknown.
    int capabilityVersion = 0;
    // In milliseconds: 65000 is shown as 00:01:05.
    qint64 duration = 0;
};

// Starts from an empty CallEvent, so the id, time, delivery status and missed flag keep their
// defaults; tests that need them set them on the result.
CallEvent callEvent(const Call& call)
{
    CallEvent event;
    event.setConversationId(call.conversation);
    event.setAuthorId(call.author);
    event.setHangupReason(call.hangupReason);
    event.setWasCallInProgress(call.inProgress);
    event.setWasCallRemotelyAnswered(call.remotelyAnswered);
    event.setCapabilityVersion(call.capabilityVersion);
    event.setDuration(call.duration);
    return event;
}

void historyItemOfCall(nuvv::sim::HistoryItem& item)
{
    item.setType(7);
    item.setId("c1");
    item.setConversation(nuvv::sim::jid(anna).get());
    item.setAuthor(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
    item.setTime(nuvv::sim::time(started).get());
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a Call. The macro specialises a Qt template and so has to
// stand outside the unnamed namespace, before the class that uses it.
Q_DECLARE_METATYPE(Call)

class TestCallEvent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp")); }

    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void withoutItem()
    {
        const CallEvent call;
        QCOMPARE(call.type(), 7);
        QCOMPARE(call.hangupReason(), -1);
        QCOMPARE(call.duration(), 0);
        QVERIFY(!call.wasCallInProgress());
        QVERIFY(call.isStorable());
        QVERIFY(call.isSystemEvent());
        // Without an author the signed-in account is taken, so an empty event counts as the user's
        // own.
        QCOMPARE(call.authorId(), me);
    }

    // A live call item carries only the base fields and so reads as a created call.
    void fromLiveItem()
    {
        nuvv::sim::OnlineItem live;
        live.setType(7);
        live.setId("c1");
        live.setConversation(nuvv::sim::jid(anna).get());
        live.setAuthor(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
        live.setTime(nuvv::sim::time(started).get());
        const Event event = Event::createFromOnlineItem(&live);
        QCOMPARE(event.type(), 7);
        QCOMPARE(event.id(), QStringLiteral("c1"));
        // The item's author has the resource /desk; the event keeps the bare JID.
        QCOMPARE(event.authorId(), anna);
        QCOMPARE(event.timestamp(), started);
        QCOMPARE(CallEvent(event).hangupReason(), -1);
        // Called on a plain Event, the text still comes out as that of a call. U+2068 and U+2069
        // are the Unicode isolates that keep a name written in the other direction from reordering
        // the sentence around it.
        QCOMPARE(event.displayText(), QStringLiteral("\u2068anna\u2069 has created a call"));
    }

    void fromHistoryWithStoredCall()
    {
        CallEvent stored;
        stored.setAuthorId(anna);
        stored.setHangupReason(1);
        stored.setDuration(65000);
        stored.setWasCallInProgress(true);
        // Differs from the item's time, so the check below can tell that the stored time wins.
        stored.setTimestamp(started.addSecs(65));
        nuvv::sim::HistoryItem item;
        historyItemOfCall(item);
        item.setCustomData(stored.toBinaryData().constData());

        const CallEvent call(Event::createFromHistoryItem(&item));
        // The stored event was given no id, so this one comes from the item.
        QCOMPARE(call.id(), QStringLiteral("c1"));
        QCOMPARE(call.authorId(), anna);
        QCOMPARE(call.hangupReason(), 1);
        QCOMPARE(call.duration(), 65000);
        QVERIFY(call.wasCallInProgress());
        QCOMPARE(call.timestamp(), started.addSecs(65));
        QVERIFY(!call.isNew());
        QCOMPARE(call.displayText(), QStringLiteral("Call ended. Call duration: 00:01:05."));
    }

    void jsonKeys()
    {
        QStringList expected{"type", "id", "conversationId", "authorId", "timestamp", "deliveryStatus",
                             "capabilityVersion", "hangupReason", "duration", "wasCallInProgress",
                             "wasCallRemotelyAnswered", "isMissed"};
        // QJsonObject::keys() returns its keys sorted, so the expected list has to be sorted too.
        expected.sort();
        const QJsonObject json = CallEvent().toJson();
        QCOMPARE(json.keys(), expected);
        QCOMPARE(json.value("isMissed"), QJsonValue(false));
        QCOMPARE(json.value("hangupReason"), QJsonValue(-1));
        QCOMPARE(Event::create(7).toJson().keys(), expected);
    }

    void jsonRoundTrip()
    {
        CallEvent call = callEvent({group, anna, 13, false, true, -2, 12345});
        call.setIsMissed(true);
        CallEvent read;
        read.fromJson(call.toJson());
        QCOMPARE(read.toJson(), call.toJson());
        QVERIFY(read.isMissed());
        QCOMPARE(read.capabilityVersion(), -2);
    }

    void jsonBadValues_data()
    {
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<qint64>("expected");
        // No value is cut or converted to fit: 2.5 does not become 2, 2^32 is one more than 32
        // unsigned bits can hold, and text is not parsed as a number. Each of them reads as 0.
        QTest::newRow("fraction") << QJsonValue(2.5) << qint64(0);
        QTest::newRow("2^32") << QJsonValue(4294967296.0) << qint64(0);
        QTest::newRow("text") << QJsonValue("65000") << qint64(0);
        QTest::newRow("whole") << QJsonValue(65000) << qint64(65000);
    }
    void jsonBadValues()
    {
        QFETCH(QJsonValue, duration);
        QFETCH(qint64, expected);
        CallEvent call;
        call.fromJson(QJsonObject{{"type", 7}, {"authorId", me}, {"duration", duration}, {"wasCallInProgress", "true"},
                                  {"capabilityVersion", 1.5}});
        QCOMPARE(call.duration(), expected);
        QVERIFY(!call.wasCallInProgress());
        QCOMPARE(call.capabilityVersion(), 0);
        // Without a reason the call has ended: it is no longer a created call.
        QCOMPARE(call.hangupReason(), 0);
        QCOMPARE(call.displayText(), QStringLiteral("Call - No Answer"));
    }

    void mergeNeverClears()
    {
        CallEvent shown = callEvent({anna, anna, 2, true, true, 3, 5000});
        shown.setIsMissed(true);
        // An event with nothing but a time and a status. Its -1, zeros and false flags count as
        // not known and must not overwrite what is shown; nor must its author, which defaults to
        // the signed-in account.
        CallEvent other;
        other.setTimestamp(started);
        other.setDeliveryStatus(2);
        shown.updateFrom(other);
        QCOMPARE(shown.hangupReason(), 2);
        QCOMPARE(shown.duration(), 5000);
        QCOMPARE(shown.capabilityVersion(), 3);
        QVERIFY(shown.wasCallInProgress());
        QVERIFY(shown.wasCallRemotelyAnswered());
        QVERIFY(shown.isMissed());
        QCOMPARE(shown.timestamp(), started);
        QCOMPARE(shown.deliveryStatus(), 2);
        QCOMPARE(shown.authorId(), anna);

        // The other way round: 0 is a real end and replaces -1, and version -1 replaces 0, but the
        // conversation already shown stays.
        CallEvent ended = callEvent({me, me, 0, false, false, -1, 7000});
        ended.setIsMissed(true);
        CallEvent fresh = callEvent({anna, anna, -1, false, false, 0, 0});
        fresh.updateFrom(ended);
        QCOMPARE(fresh.hangupReason(), 0);
        QCOMPARE(fresh.duration(), 7000);
        QCOMPARE(fresh.capabilityVersion(), -1);
        QVERIFY(fresh.isMissed());
        QCOMPARE(fresh.conversationId(), anna);
    }

    // One who declined a group call joins it after all: the call delivered live as running
    // takes back the declined end, and the end of the joined call follows; that it runs
    // is never stored.
    void liveStartTakesBackAnEnd()
    {
        CallEvent shown = callEvent({group, anna, CallEvent::Declined});
        QCOMPARE(shown.displayText(), QStringLiteral("Conference call Declined"));
        CallEvent start = callEvent({group, anna});
        shown.updateFrom(start);
        // Without runsNow a start counts as not knowing the end, and the declined call stays
        // declined.
        QCOMPARE(shown.hangupReason(), int(CallEvent::Declined));

        start.setRunsNow(true);
        shown.updateFrom(start);
        QCOMPARE(shown.hangupReason(), int(CallEvent::NotEnded));
        QVERIFY(shown.displayText().endsWith(QStringLiteral("has created a conference call")));
        // The mark is lost on the way through JSON, so a start read back from there cannot undo an
        // end.
        QVERIFY(!CallEvent(Event::createFromJson(start.toJson())).runsNow());

        CallEvent ended = start;
        ended.setHangupReason(0);
        ended.setWasCallInProgress(true);
        ended.setDuration(5000);
        shown.updateFrom(ended);
        QCOMPARE(shown.displayText(), QStringLiteral("Conference call ended. Call duration: 00:00:05."));
    }

    void mergeIgnoresOtherTypes()
    {
        CallEvent shown = callEvent({anna, anna, -1, false, false, 0, 0});
        const QJsonObject before = shown.toJson();
        // An event of type 1 is ignored as a whole, even though it carries a duration and a reason
        // that would otherwise be merged.
        shown.updateFrom(Event::createFromJson(
            QJsonObject{{"type", 1}, {"duration", 5}, {"hangupReason", 2}, {"deliveryStatus", 0}}));
        QCOMPARE(shown.toJson(), before);
    }

    void copyKeepsCapabilityVersion()
    {
        const CallEvent call = callEvent({anna, anna, 13, false, false, -2, 0});
        // Changing the copy must neither lose its version nor reach the original, which still has
        // reason 13 at the end.
        CallEvent copy = call;
        copy.setDuration(10);
        copy.setHangupReason(1);
        QCOMPARE(copy.capabilityVersion(), -2);
        QCOMPARE(call.capabilityVersion(), -2);
        QCOMPARE(call.hangupReason(), 13);
    }

    // The cases together fix an order of precedence. A negative reason reads as created, even if
    // the call was in progress. Then a connected call reads as ended, even if answered remotely.
    // Next comes answered elsewhere, then for incoming calls declined (reason 1) or missed. Only
    // an outgoing call that never connected is told by its reason, and a conference call reads as
    // No Answer even there.
    void description_data()
    {
        QTest::addColumn<Call>("call");
        // The literals streamed in below become QStrings decoded from UTF-8, which keeps the
        // isolates around the names intact.
        QTest::addColumn<QString>("text");

        const QString outdatedPeerOut = QStringLiteral(
            "The person you're trying to call has an outdated ZubbApp version. Please ask them to update and try "
            "again.");
        const QString outdatedOwnOut = QStringLiteral(
            "Sorry, your ZubbApp version is outdated. In order to make this call, please update to the latest "
            "version.");

        // Created: the call has not ended.
        QTest::newRow("created, out") << Call{anna, me} << "You created a call";
        QTest::newRow("created, in") << Call{anna, anna} << "\u2068anna\u2069 has created a call";
        QTest::newRow("created conference, out") << Call{group, me} << "You created a conference call";
        QTest::newRow("created conference, in")
            << Call{group, anna} << "\u2068anna\u2069 has created a conference call";
        QTest::newRow("reason -5 counts as not ended")
            << Call{anna, anna, -5, true} << "\u2068anna\u2069 has created a call";

        // Ended after it was connected, whatever the reason and direction.
        QTest::newRow("ended") << Call{anna, anna, 9, true, false, 0, hour + 2 * 60000 + 5000 + 999}
                               << "Call ended. Call duration: 01:02:05.";
        QTest::newRow("ended conference") << Call{group, me, 0, true, true, 0, 65000}
                                          << "Conference call ended. Call duration: 00:01:05.";
        // Hours run on past 24 instead of turning into days or starting again at 00.
        QTest::newRow("ended after a day") << Call{anna, me, 0, true, false, 0, 25 * hour}
                                           << "Call ended. Call duration: 25:00:00.";
        QTest::newRow("ended at once") << Call{anna, me, 0, true} << "Call ended. Call duration: 00:00:00.";
        QTest::newRow("ended, negative duration") << Call{anna, me, 0, true, false, 0, -5000}
                                                  << "Call ended. Call duration: 00:00:00.";

        // Missed: incoming, never connected, not answered elsewhere; the reason does not matter.
        QTest::newRow("missed") << Call{anna, anna, 3} << "Missed call from \u2068anna\u2069";
        // Declined here, it reads as declined, a conference call too.
        QTest::newRow("declined, in") << Call{anna, anna, 1} << "Call Declined";
        QTest::newRow("declined conference, in") << Call{group, anna, 1} << "Conference call Declined";
        QTest::newRow("missed, incompatible")
            << Call{anna, anna, 13, false, false, -2} << "Missed call from \u2068anna\u2069";
        QTest::newRow("missed conference") << Call{group, anna, 2} << "Missed conference call from \u2068anna\u2069";

        // Answered on another device, in either direction.
        QTest::newRow("answered elsewhere, in") << Call{anna, anna, 1, false, true}
                                                << "Call answered from another device";
        QTest::newRow("answered elsewhere, out") << Call{group, me, 13, false, true}
                                                 << "Call answered from another device";
        QTest::newRow("answered elsewhere, conference in") << Call{group, anna, 0, false, true}
                                                           << "Call answered from another device";

        // Outgoing and never connected: the hang-up reason.
        QTest::newRow("conference, no answer") << Call{group, me, 1} << "Conference call - No Answer";
        QTest::newRow("conference, incompatible") << Call{group, me, 13, false, false, -2}
                                                  << "Conference call - No Answer";
        QTest::newRow("reason 0") << Call{anna, me, 0} << "Call - No Answer";
        QTest::newRow("reason 1") << Call{anna, me, 1} << "Call Declined";
        QTest::newRow("reason 2") << Call{anna, me, 2} << "Call - user busy";
        QTest::newRow("reason 3") << Call{anna, me, 3} << "Call - No Answer";
        QTest::newRow("reason 8") << Call{anna, me, 8}
                                  << "Call has been finished, because the number is not valid.";
        QTest::newRow("reason 9") << Call{anna, me, 9} << "Call has been finished for unknown reasons.";
        QTest::newRow("reason 11") << Call{anna, me, 11} << "Call forwarded";
        QTest::newRow("reason 12") << Call{anna, me, 12} << "Call - No Answer";
        // A reason without a text of its own falls back to No Answer.
        QTest::newRow("reason 100") << Call{anna, me, 100} << "Call - No Answer";

        // Incompatible versions, by whose client is outdated.
        QTest::newRow("13, out, peer outdated") << Call{anna, me, 13, false, false, -2} << outdatedPeerOut;
        QTest::newRow("13, out, own outdated") << Call{anna, me, 13, false, false, 4} << outdatedOwnOut;
        QTest::newRow("13, out, unknown") << Call{anna, me, 13} << "Incompatible client used for call.";
        QTest::newRow("13, in elsewhere, peer outdated") << Call{anna, anna, 13, false, true, -1}
                                                         << "Call answered from another device";
    }
    void description()
    {
        QFETCH(Call, call);
        QFETCH(QString, text);
        QCOMPARE(callEvent(call).displayText(), text);
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestCallEvent)
#include "tst_callevent.moc"
