/*
 * Checks how a MessageEvent is filled from an engine message, from JSON or by its setters, and how
 * it behaves when merged with another event or copied. Several tests compare the complete toJson()
 * result before and after a step, so that a change in any exported field shows up. A new message
 * takes its author from the signed-in account, so a factory is signed in before every test and
 * dropped after it. Rows of data-driven tests are built outside that span.
 */
#include "testmain.h"
#include "signedin.h"
#include "storage/messageevent.h"
#include "storage/unknownevent.h"

#include "sim/message.h"

using EventStorage::Event;
using EventStorage::MessageEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
// The 125 milliseconds make a conversion that cuts the time to whole seconds fail the comparison.
const QDateTime sent = QDateTime(QDate(2026, 5, 31), QTime(9, 30, 0, 125), Qt::UTC);

MessageEvent messageWith(const QString& body, const QString& htmlBody, bool modified)
{
    MessageEvent message;
    message.setBody(body);
    message.setHtmlBody(htmlBody);
    message.setWasModified(modified);
    return message;
}

// An incoming reply with every text and replied-to field filled, so that tests can tell a cleared
// field from one that was never set. The edit mark and delivery status are left at their defaults.
MessageEvent replyFromAnna()
{
    MessageEvent message;
    message.setId(QStringLiteral("m1"));
    message.setConversationId(anna);
    message.setAuthorId(anna);
    message.setTimestamp(sent);
    message.setBody(QStringLiteral("first"));
    message.setHtmlBody(QStringLiteral("<p>first</p>"));
    message.setRepliedToId(QStringLiteral("m0"));
    message.setRepliedToAuthorId(me);
    message.setRepliedToBody(QStringLiteral("question"));
    return message;
}

} // namespace

class TestMessageEvent : public QObject
{
    Q_OBJECT

private slots:
    // Runs for every data row as well, so each row gets its own factory. The _data functions are
    // called before it and have no factory to rely on.
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void fromEngineMessage()
    {
        nuvv::sim::Message engine;
        engine.setId("m1");
        engine.setConversation(nuvv::sim::jid(anna).get());
        // The author and the replied-to author are given with a resource, "/desk" and "/laptop".
        // The event must keep only the bare address; otherwise comparing the author with the
        // signed-in account could not tell incoming from outgoing.
        engine.setAuthor(nuvv::sim::jid(anna + QStringLiteral("/desk")).get());
        engine.setTime(nuvv::sim::time(sent).get());
        engine.setBody("sch\xc3\xb6n");
        engine.setHtmlBody("<i>sch\xc3\xb6n</i>");
        engine.setModified(true);
        engine.setReplyTo("m0", nuvv::sim::jid(me + QStringLiteral("/laptop")).get(), "question");

        const MessageEvent message(&engine);
        QCOMPARE(message.type(), 1);
        QCOMPARE(message.id(), QStringLiteral("m1"));
        QCOMPARE(message.conversationId(), anna);
        QCOMPARE(message.authorId(), anna);
        QCOMPARE(message.timestamp(), sent);
        QCOMPARE(message.body(), QStringLiteral("schön"));
        QCOMPARE(message.htmlBody(), QStringLiteral("<i>schön</i>"));
        QVERIFY(message.wasModified());
        QCOMPARE(message.repliedToId(), QStringLiteral("m0"));
        QCOMPARE(message.repliedToAuthorId(), me);
        QCOMPARE(message.repliedToBody(), QStringLiteral("question"));
        QCOMPARE(message.deliveryStatus(), 1);
        QVERIFY(message.isNew());
        QVERIFY(message.isIncoming());
    }

    // An engine message with nothing set reads as empty texts and an invalid time.
    void engineMessageWithoutTexts()
    {
        const nuvv::sim::Message engine;
        const MessageEvent message(&engine);
        QCOMPARE(message.id(), QString());
        QCOMPARE(message.authorId(), QString());
        QVERIFY(!message.timestamp().isValid());
        QCOMPARE(message.body(), QString());
        QCOMPARE(message.repliedToAuthorId(), QString());
        QVERIFY(!message.wasModified());
        QVERIFY(!message.isEditable());
        // Both texts are empty here, but a message counts as removed only if it was also modified.
        QVERIFY(!message.isRemoved());
    }

    void withoutPayload()
    {
        const MessageEvent message;
        QCOMPARE(message.type(), 1);
        // Without an engine message the event is treated as one being written by the signed-in
        // user: it gets that author and an id of its own, and can be edited.
        QCOMPARE(message.authorId(), me);
        QVERIFY(message.isOutgoing());
        QVERIFY(message.isEditable());
        QVERIFY(!message.id().isEmpty());
    }

    void jsonOfFreshMessage()
    {
        const QJsonObject json = MessageEvent().toJson();
        // A field added to the JSON changes this count and has to be added here too.
        QCOMPARE(json.size(), 12);
        QCOMPARE(json.value("wasModified"), QJsonValue(false));
        // The keys must be present with empty strings. A missing key would read as an undefined
        // value, which is not equal to an empty string.
        for (const char* key : {"body", "htmlBody", "repliedToId", "repliedToAuthorId", "repliedToBody"})
            QCOMPARE(json.value(QLatin1String(key)), QJsonValue(QString()));
        QCOMPARE(json.value("type"), QJsonValue(1));
    }

    void jsonRoundTrip()
    {
        MessageEvent original = replyFromAnna();
        original.setWasModified(true);
        // Starts with its own id and with the signed-in user as author, so equal JSON also proves
        // that fromJson() replaces both.
        MessageEvent read;
        read.fromJson(original.toJson());
        QCOMPARE(read.toJson(), original.toJson());
        QCOMPARE(read.repliedToAuthorId(), me);
        QVERIFY(read.wasModified());
    }

    void jsonWithWrongValueTypes()
    {
        // Starts from a filled message to show that fromJson() resets fields instead of keeping
        // old values. The number 5 is not turned into text, the string "true" is not taken as a
        // boolean, and the absent repliedToBody is cleared from "question" to empty.
        MessageEvent read = replyFromAnna();
        read.fromJson(QJsonObject{{"type", 1}, {"body", 5}, {"htmlBody", QJsonValue::Null}, {"wasModified", "true"},
                                  {"repliedToId", QJsonObject()}});
        QCOMPARE(read.body(), QString());
        QCOMPARE(read.htmlBody(), QString());
        QCOMPARE(read.repliedToId(), QString());
        QCOMPARE(read.repliedToBody(), QString());
        QVERIFY(!read.wasModified());
    }

    void removedAndDescription_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("htmlBody");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("description");
        QTest::newRow("plain") << false << "hi" << "<b>hi</b>" << false << "hi";
        QTest::newRow("edited") << true << "hi again" << "" << false << "hi again";
        // Removal takes three things together: the edit mark, an empty body and an empty HTML
        // body. The next two rows each miss one of them and show an empty text instead of the
        // notice, as HTML is not used to fill in for a missing body.
        QTest::newRow("edited to nothing") << true << "" << "" << true << "This message was removed.";
        QTest::newRow("edited, only HTML left") << true << "" << "<b>x</b>" << false << "";
        QTest::newRow("empty, not edited") << false << "" << "" << false << "";
    }
    void removedAndDescription()
    {
        QFETCH(bool, modified);
        QFETCH(QString, body);
        QFETCH(QString, htmlBody);
        QFETCH(bool, removed);
        QFETCH(QString, description);
        // Held as a plain Event, so the results have to come from the data it carries and not from
        // the MessageEvent type.
        const Event message = messageWith(body, htmlBody, modified);
        QCOMPARE(message.wasModified(), modified);
        QCOMPARE(message.isRemoved(), removed);
        QCOMPARE(message.displayText(), description);
    }

    // An edit replaces every text, the replied-to fields too, even with empty ones.
    void mergeEditedVersion()
    {
        MessageEvent shown = replyFromAnna();
        MessageEvent edit;
        // Id, author and conversation differ on purpose: a merge must leave the identity of the
        // shown message alone and take over only its content, time, edit mark and delivery status.
        edit.setId(QStringLiteral("another id"));
        edit.setAuthorId(me);
        edit.setConversationId(me);
        edit.setTimestamp(sent.addSecs(30));
        edit.setBody(QStringLiteral("first, corrected"));
        edit.setWasModified(true);
        edit.setDeliveryStatus(2);
        shown.updateFrom(edit);

        QCOMPARE(shown.body(), QStringLiteral("first, corrected"));
        QCOMPARE(shown.htmlBody(), QString());
        QCOMPARE(shown.repliedToId(), QString());
        QCOMPARE(shown.repliedToAuthorId(), QString());
        QCOMPARE(shown.repliedToBody(), QString());
        QVERIFY(shown.wasModified());
        QCOMPARE(shown.timestamp(), sent.addSecs(30));
        QCOMPARE(shown.deliveryStatus(), 2);
        QCOMPARE(shown.id(), QStringLiteral("m1"));
        QCOMPARE(shown.authorId(), anna);
        QCOMPARE(shown.conversationId(), anna);
        QVERIFY(shown.isNew());
    }

    // The engine's copy of a message being sent settles it.
    void mergeSettlesPendingMessage()
    {
        MessageEvent pending = replyFromAnna();
        // 0 stands for a message still being sent. The merge must raise it to 1 without marking
        // the message as edited, since the texts are the same.
        pending.setDeliveryStatus(0);
        MessageEvent engineCopy = replyFromAnna();
        engineCopy.setDeliveryStatus(1);
        pending.updateFrom(engineCopy);
        QCOMPARE(pending.deliveryStatus(), 1);
        QVERIFY(!pending.wasModified());
    }

    void mergeIgnoresOtherTypes_data()
    {
        // The rows hold JSON and the test body creates the events, because the factory does not
        // exist yet while rows are built.
        QTest::addColumn<QJsonObject>("other");
        // Each row carries a delivery status of 2, which would show up in the JSON if the merge
        // took fields before checking the type. The last row has no type at all.
        QTest::newRow("unknown event") << QJsonObject{{"type", 13}, {"deliveryStatus", 2}};
        QTest::newRow("call event") << QJsonObject{{"type", 7}, {"deliveryStatus", 2}, {"timestamp", 1000}};
        QTest::newRow("invalid event") << QJsonObject{{"deliveryStatus", 2}};
    }
    void mergeIgnoresOtherTypes()
    {
        QFETCH(QJsonObject, other);
        MessageEvent message = replyFromAnna();
        const QJsonObject before = message.toJson();
        message.updateFrom(Event::createFromJson(other));
        QCOMPARE(message.toJson(), before);
    }

    void messageMergedIntoOtherTypeKeepsItsFields()
    {
        // The timestamp 1000 is far from that of the message, so a merge that copied even the
        // common fields would be noticed.
        Event call = Event::createFromJson(QJsonObject{{"type", 7}, {"timestamp", 1000}});
        const QJsonObject before = call.toJson();
        MessageEvent message = replyFromAnna();
        // The call event's merge ignores events of another type.
        call.updateFrom(message);
        QCOMPARE(call.toJson(), before);
        QCOMPARE(call.type(), 7);
    }

    void settersCopyOnWrite()
    {
        const MessageEvent original = replyFromAnna();
        MessageEvent copy = original;
        // Both calls set the value already there, "first" and false, so the data stays shared.
        // Only the changed replied-to body below forces a copy of its own, which leaves the
        // original untouched.
        copy.setBody(QStringLiteral("first"));
        copy.setWasModified(false);
        QVERIFY(copy.isSharedWith(original));
        copy.setRepliedToBody(QStringLiteral("changed"));
        QVERIFY(!copy.isSharedWith(original));
        QCOMPARE(original.repliedToBody(), QStringLiteral("question"));
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestMessageEvent)
#include "tst_messageevent.moc"
