/*
 * Drives the notice events of a chat from four sides: built from sim items, read back from JSON,
 * made by type number, and merged with a later event. The texts they show are compared in full.
 * Wording depends on who is signed in, so init signs in as "me" before each test and cleanup drops
 * that factory again. Tests with a _data partner run once per row, and the helpers above the class
 * supply the filled items and expected names.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/conversationchangeevent.h"
#include "storage/conversationiconchangeevent.h"
#include "storage/conversationrenameevent.h"
#include "storage/friendrequestevent.h"
#include "storage/privatescreenshotevent.h"
#include "storage/systemmessageevent.h"
#include "storage/unknownevent.h"

#include "sim/conversationchange.h"
#include "sim/conversationrename.h"
#include "sim/friendrequest.h"
#include "sim/historyitem.h"
#include "sim/onlineitem.h"
#include "sim/participant.h"

#include <QJsonArray>

using namespace EventStorage;
using talk::Participant;

namespace {

// The expected texts name people by the part before the @, so anna's address appears as "anna".
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString cleo = QStringLiteral("cleo@talk.zubbapp.example");
const QString group = QStringLiteral("team@conference.talk.zubbapp.example");
// The 125 milliseconds are there so that a conversion that drops fractions of a second fails the
// timestamp checks.
const QDateTime itemTime = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

// A name as the group notices show it: isolated, so that what it holds cannot turn or
// break the notice's lines.
QString shown(const char* name)
{
    // U+2068 opens a first strong isolate and U+2069 closes it, so the result for "anna" is six
    // characters long.
    return QChar(0x2068) + QString::fromUtf8(name) + QChar(0x2069);
}

// Works on both the outer item and its payload, since it needs nothing but these four setters.
// Here get() lends the converted value for the length of the statement, whereas the participants
// below take theirs through release().
template <class Item>
void fill(Item* item, const QString& conversation, const QString& author)
{
    item->setId("item-1");
    item->setConversation(nuvv::sim::jid(conversation).get());
    item->setAuthor(nuvv::sim::jid(author).get());
    item->setTime(nuvv::sim::time(itemTime).get());
}

// Sets just what the wording needs. There is no id or time, so the result is meant for text and
// setter checks rather than for comparing whole events.
ConversationChangeEvent change(const QString& author, const QList<Participant>& participants)
{
    ConversationChangeEvent event;
    event.setConversationId(group);
    event.setAuthorId(author);
    event.setParticipants(participants);
    return event;
}

} // namespace

class TestNoticeEvents : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every data row too, and skips the test body if the check here
    // fails.
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    // Runs after a failed test as well, so the old factory is gone before the next init builds
    // another.
    void cleanup() { m_factory.reset(); }

    void changeDescriptions_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QList<Participant>>("participants");
        QTest::addColumn<QString>("text");
        // Affiliation 0 stands for out of the group and 1 for in. An author listed with 0 has left
        // by themselves, and that sentence ends the text: bob's 1 adds nothing.
        QTest::newRow("contact left, loop stops")
            << anna << QList<Participant>{{anna, 0}, {bob, 1}} << shown("anna") + " has left the group";
        QTest::newRow("I left") << me << QList<Participant>{{me, 0}}
                                << "You have left the group. You need to be invited back in order to continue";
        // Each removal gets its own sentence, separated by a carriage return. As the remover, the
        // signed-in user is given by name, not as "You".
        QTest::newRow("I removed two")
            << me << QList<Participant>{{anna, 0}, {bob, 0}}
            << shown("me") + " removed " + shown("anna") + " from the group\r" + shown("me") + " removed " + shown("bob")
                   + " from the group";
        QTest::newRow("I was removed")
            << anna << QList<Participant>{{me, 0}}
            << "You have been removed from the group. You need to be invited back in order to continue";
        // When someone else removes a third person, the text leaves out who did it.
        QTest::newRow("other removed") << anna << QList<Participant>{{bob, 0}}
                                       << shown("bob") + " has been removed from the group";
        // Additions are gathered into one sentence, with commas and no spaces. Anna's own entry is
        // skipped, so four participants give three names.
        QTest::newRow("three added, author not among them")
            << anna << QList<Participant>{{bob, 1}, {anna, 1}, {cleo, 1}, {me, 1}}
            << shown("anna") + " added " + shown("bob") + "," + shown("cleo") + "," + shown("me") + " to the group";
        // Removals come before the additions, which form the last sentence.
        QTest::newRow("removed then added")
            << anna << QList<Participant>{{bob, 0}, {cleo, 1}}
            << shown("bob") + " has been removed from the group\r" + shown("anna") + " added " + shown("cleo") + " to the group";
        QTest::newRow("nobody") << anna << QList<Participant>{} << QString();
    }
    void changeDescriptions()
    {
        QFETCH(QString, author);
        QFETCH(QList<Participant>, participants);
        QTEST(change(author, participants).displayText(), "text");
    }

    void changeFromEngineAndMerge()
    {
        nuvv::sim::List participants;
        participants.append(new nuvv::sim::Participant(nuvv::sim::jid(bob).release(), 1));
        participants.append(new nuvv::sim::Participant(nuvv::sim::jid(cleo).release(), 0));
        nuvv::sim::HistoryItem item;
        item.setType(3);
        fill(&item, group, anna);
        auto* payload = new nuvv::sim::ConversationChange(nuvv::sim::jid(group).get(), &participants);
        fill(payload, group, anna);
        item.setConversationChange(payload);

        // Both affiliations are checked because the setter's own comparison looks at ids alone,
        // and a lost 1 or 0 would change the wording.
        ConversationChangeEvent event(Event::createFromHistoryItem(&item));
        QCOMPARE(event.type(), 3);
        QVERIFY(event.isSystemEvent());
        QCOMPARE(event.participants(), (QList<Participant>{{bob, 1}, {cleo, 0}}));
        QCOMPARE(event.participants().at(0).affiliation(), 1);

        // A later change without participants must not wipe the two already known, but its time
        // still replaces the old one.
        ConversationChangeEvent empty;
        empty.setTimestamp(itemTime.addSecs(5));
        event.updateFrom(empty);
        QCOMPARE(event.participants().size(), 2);
        QCOMPARE(event.timestamp(), itemTime.addSecs(5));

        // Writing the read event again must give equal JSON, which also covers members not checked
        // one by one.
        const Event read = Event::createFromJson(event.toJson());
        QCOMPARE(read.type(), 3);
        QCOMPARE(ConversationChangeEvent(read).participants().at(0).affiliation(), 1);
        QCOMPARE(read.toJson(), event.toJson());
    }

    // Same ids in the same order count as unchanged, whatever the affiliations.
    void participantsSetterComparesIds()
    {
        ConversationChangeEvent event = change(anna, {{bob, 1}});
        const ConversationChangeEvent copy = event;
        // Only the affiliation differs here, so the call has no effect: the data stays shared and
        // bob keeps his 1.
        event.setParticipants({{bob, 0}});
        QVERIFY(event.isSharedWith(copy));
        QCOMPARE(event.participants().at(0).affiliation(), 1);
        // A new id does detach the event, and the earlier copy still holds bob.
        event.setParticipants({{cleo, 0}});
        QVERIFY(!event.isSharedWith(copy));
        QCOMPARE(copy.participants().at(0).id(), bob);
    }

    void renameDescriptionsAndMerge()
    {
        auto item = std::make_unique<nuvv::sim::OnlineItem>();
        item->setType(8);
        fill(item.get(), group, anna);
        auto* payload = new nuvv::sim::ConversationRename(nuvv::sim::jid(group).get(), "Weekend");
        fill(payload, group, anna);
        item->setConversationRename(payload);
        ConversationRenameEvent rename(Event::createFromOnlineItem(item.get()));
        QCOMPARE(rename.name(), QStringLiteral("Weekend"));
        QCOMPARE(rename.displayText(), shown("anna") + " changed the group topic to " + shown("Weekend"));

        // A topic with a direction override and a line break stays one line, in its order.
        ConversationRenameEvent hostile;
        hostile.setAuthorId(anna);
        // The override character is dropped and the line break becomes a space, while the letters
        // keep their stored order.
        hostile.setName(QStringLiteral("Trip \u202Eexe.gnp\nX"));
        QCOMPARE(hostile.displayText(), shown("anna") + " changed the group topic to " + shown("Trip exe.gnp X"));

        // An empty name reads as a cleared topic in the text. In a merge it leaves "Weekend"
        // standing, though the delivery status 2 is taken over.
        ConversationRenameEvent cleared;
        cleared.setAuthorId(bob);
        cleared.setDeliveryStatus(2);
        QCOMPARE(cleared.displayText(), "Group topic was cleared by " + shown("bob"));
        rename.updateFrom(cleared);
        QCOMPARE(rename.name(), QStringLiteral("Weekend"));
        QCOMPARE(rename.deliveryStatus(), 2);

        // No status is set on this event, yet the merge brings 2 down to 1, so the higher status
        // does not win.
        ConversationRenameEvent renamed;
        renamed.setName(QStringLiteral("Holidays"));
        rename.updateFrom(renamed);
        QCOMPARE(rename.name(), QStringLiteral("Holidays"));
        QCOMPARE(rename.deliveryStatus(), 1);
        // Back to a value other than 1, so that a status wrongly taken in the next merge would
        // show.
        rename.setDeliveryStatus(2);

        // Another type changes nothing, not even the time.
        const QDateTime before = rename.timestamp();
        rename.updateFrom(SystemMessageEvent());
        QCOMPARE(rename.timestamp(), before);
        QCOMPARE(rename.deliveryStatus(), 2);
    }

    void friendRequest()
    {
        nuvv::sim::HistoryItem item;
        item.setType(5);
        fill(&item, anna, anna);
        auto* payload = new nuvv::sim::FriendRequest;
        fill(payload, anna, anna);
        payload->setSubscriptionType(3);
        item.setFriendRequest(payload);
        FriendRequestEvent event(Event::createFromHistoryItem(&item));
        QCOMPARE(event.type(), 5);
        QCOMPARE(event.subscriptionType(), 3);
        QCOMPARE(event.displayText(), QStringLiteral("\u2068anna\u2069 and you are now friends!"));

        const QJsonObject json = event.toJson();
        QCOMPARE(json.value("subscriptionType"), QJsonValue(3));
        QCOMPARE(FriendRequestEvent(Event::createFromJson(json)).subscriptionType(), 3);
        // A fraction is neither rounded nor cut to 2; the value falls back to 0.
        QJsonObject notWhole = json;
        notWhole.insert("subscriptionType", 2.5);
        QCOMPARE(FriendRequestEvent(Event::createFromJson(notWhole)).subscriptionType(), 0);
    }

    void systemMessage()
    {
        // The tags and the %0 must come out untouched: the text is neither escaped nor used as a
        // pattern for arguments.
        const Event event = Event::createFromJson(
            QJsonObject{{"type", 33}, {"id", "s-1"}, {"message", "Service <b>notice</b> %0"}});
        QCOMPARE(event.type(), 33);
        QVERIFY(event.isSystemEvent());
        QCOMPARE(event.displayText(), QStringLiteral("Service <b>notice</b> %0"));
        SystemMessageEvent target(event);
        SystemMessageEvent empty;
        // Unlike a change or a rename, an empty system message does overwrite the text held
        // before.
        target.updateFrom(empty);
        QCOMPARE(target.message(), QString());
    }

    void itemOnlyNotices_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("text");
        QTest::newRow("contact's screenshot") << 15 << anna << "\u2068anna\u2069 has saved a screenshot";
        QTest::newRow("my screenshot") << 15 << me << "You have saved a screenshot";
        QTest::newRow("group picture") << 16 << anna << "\u2068anna\u2069 changed this group's avatar";
    }
    void itemOnlyNotices()
    {
        QFETCH(int, type);
        QFETCH(QString, author);
        auto item = std::make_unique<nuvv::sim::OnlineItem>();
        item->setType(type);
        // No payload is set, so id, time and author must come from the item itself. The "/phone"
        // resource must affect neither the shown name nor the test for "me".
        fill(item.get(), anna, author + "/phone");
        const Event event = Event::createFromOnlineItem(item.get());
        QCOMPARE(event.type(), type);
        QCOMPARE(event.id(), QStringLiteral("item-1"));
        QCOMPARE(event.timestamp(), itemTime);
        QVERIFY(event.isSystemEvent());
        QTEST(event.displayText(), "text");
    }

    void createByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("madeType");
        QTest::newRow("change") << 3 << 3;
        QTest::newRow("friend request") << 5 << 5;
        QTest::newRow("rename") << 8 << 8;
        QTest::newRow("screenshot") << 15 << 15;
        QTest::newRow("group picture") << 16 << 16;
        QTest::newRow("system message") << 33 << 33;
        // This and the next three numbers do not keep their own type; create answers each with an
        // event of type 13.
        QTest::newRow("chat state") << 2 << 13;
        QTest::newRow("hide") << 10 << 13;
        QTest::newRow("seen") << 11 << 13;
        QTest::newRow("private session") << 34 << 13;
    }
    void createByType()
    {
        QFETCH(int, type);
        QTEST(Event::create(type).type(), "madeType");
    }

private:
    std::unique_ptr<Factory> m_factory;
};

// The moc file has to be included after the class, because Q_OBJECT is used in a source file and
// not in a header.
NUVV_TEST_GUILESS_MAIN(TestNoticeEvents)
#include "tst_noticeevents.moc"
