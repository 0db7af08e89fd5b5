/*
 * Checks how PrivateSessionEvent derives session state, peer and device from a simulated engine
 * notification, and how it encrypts and decrypts through the signed-in engine. Test data flows
 * from a NotificationSpec through notification() into an event, or straight into the engine to
 * reach the Talk wrapper. Events depend on the live factory without being handed it, so init()
 * signs in before each test and some tests drop the factory midway. Where a test needs a different
 * factory, it resets the old one before creating the next, so that two do not exist together. The
 * encryption tests also arm one-shot failures in the simulator.
 */
#include "testmain.h"
#include "signedin.h"
#include "logcapture.h"
#include "storage/privatesessionevent.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "sim/privatesessionnotification.h"

#include <QRandomGenerator>

using EventStorage::PrivateSessionEvent;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// Filled by position in braces, so the field order matters: conversation, author, recipient,
// state, mode. Swapping two of the strings would still compile.
struct NotificationSpec
{
    QString conversation;
    QString author;
    QString recipient;
    int state = 0;
    int mode = 0;
};

// The id and time are fixed because fromNotification() checks them. The caller owns the result and
// passes item.get() to the event, so the item must outlive that call.
std::unique_ptr<nuvv::sim::PrivateSessionNotification> notification(const NotificationSpec& fields)
{
    auto item = std::make_unique<nuvv::sim::PrivateSessionNotification>();
    item->setId("session-1");
    item->setConversation(nuvv::sim::jid(fields.conversation).get());
    item->setAuthor(nuvv::sim::jid(fields.author).get());
    item->setRecipient(nuvv::sim::jid(fields.recipient).get());
    item->setTime(nuvv::sim::time(QDateTime(QDate(2026, 5, 31), QTime(9, 30), Qt::UTC)).get());
    item->setState(fields.state);
    item->setMode(fields.mode);
    return item;
}

// Sets the conversation and state without a notification, which leaves the peer empty and the
// reason at 0. That is enough for the encryption tests.
PrivateSessionEvent sessionWithAnna(int state)
{
    PrivateSessionEvent event;
    event.setConversationId(anna);
    event.setState(state);
    return event;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // bounded(256) yields 0 to 255, so the data contains zero bytes and would expose code that
    // treats it as text. Each call gives new data, so a test must keep its input to compare
    // against.
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

class TestPrivateSessionEvent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    void cleanup() { m_factory.reset(); }

    void states_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<bool>("isStarting");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<bool>("usesPrivateStorage");
        // A session exists when the state is not 0; state 1 is starting, 2 and 3 are active.
        // Private storage needs both a session and mode 14: state 0 with mode 14 gives false, and
        // so does state 2 with mode 13.
        QTest::newRow("none") << 0 << 0 << false << false << false << false;
        QTest::newRow("none, media mode") << 0 << 14 << false << false << false << false;
        QTest::newRow("requested") << 1 << 0 << true << true << false << false;
        QTest::newRow("requested, media mode") << 1 << 14 << true << true << false << true;
        QTest::newRow("accepted") << 2 << 0 << true << false << true << false;
        QTest::newRow("other running state") << 3 << 14 << true << false << true << true;
        QTest::newRow("other mode") << 2 << 13 << true << false << true << false;
    }
    void states()
    {
        QFETCH(int, state);
        QFETCH(int, mode);
        const auto item = notification({anna, anna + "/phone", me + "/desktop", state, mode});
        const PrivateSessionEvent event(item.get());
        QCOMPARE(event.type(), 34);
        QCOMPARE(event.state(), state);
        // QTEST compares the value with the current row's column of that name, so these strings
        // must match the columns in states_data().
        QTEST(event.hasSession(), "hasSession");
        QTEST(event.isStarting(), "isStarting");
        QTEST(event.isActive(), "isActive");
        QTEST(event.usesPrivateStorage(), "usesPrivateStorage");
    }

    void withoutNotification()
    {
        const PrivateSessionEvent event;
        QCOMPARE(event.type(), 34);
        QVERIFY(event.isValid());
        QCOMPARE(event.state(), 0);
        QVERIFY(!event.hasSession());
        QVERIFY(!event.isStarting());
        QVERIFY(!event.isActive());
        QVERIFY(!event.usesPrivateStorage());
        QVERIFY(!event.isOnThisDevice());
        QCOMPARE(event.peerJid(), QString());
        // With no notification to name an author, the event falls back to the signed-in account,
        // so this line depends on the factory made in init().
        QCOMPARE(event.authorId(), me);
        QCOMPARE(event.displayText(), QString());
    }

    void fromNotification()
    {
        const auto item = notification({anna, anna + "/phone", me + "/desktop", 1, 14});
        const PrivateSessionEvent event(item.get());
        QCOMPARE(event.id(), QStringLiteral("session-1"));
        QCOMPARE(event.conversationId(), anna);
        // The notification's author was a full JID ending in /phone, and the event's author is the
        // bare account. The device part shows up in peerJid() instead.
        QCOMPARE(event.authorId(), anna);
        QCOMPARE(event.timestamp(), QDateTime(QDate(2026, 5, 31), QTime(9, 30), Qt::UTC));
        // Session fields are not part of the JSON form.
        QCOMPARE(event.toJson().keys(),
                 (QStringList{"authorId", "conversationId", "deliveryStatus", "id", "timestamp", "type"}));
    }

    // The peer is the contact's device, and this device is the own side when its full JID
    // is the signed-in one.
    void peerAndThisDevice_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("onThisDevice");
        // "own" stands for the signed-in full JID.
        const QString ownFull = QStringLiteral("own");
        // The peer is whichever side is not the signed-in account: the author when the contact
        // asks, the recipient when an own device asks. The device check compares full JIDs, so
        // /tablet belongs to the account and still gives false.
        QTest::newRow("contact asks this device") << anna + "/phone" << ownFull << anna + "/phone" << true;
        QTest::newRow("contact asks another device") << anna + "/phone" << me + "/tablet" << anna + "/phone" << false;
        QTest::newRow("this device asks") << ownFull << anna + "/phone" << anna + "/phone" << true;
        QTest::newRow("another own device asks") << me + "/tablet" << anna + "/laptop" << anna + "/laptop" << false;
    }
    void peerAndThisDevice()
    {
        QFETCH(QString, author);
        QFETCH(QString, recipient);
        // The full JID exists only after sign-in, and QTest calls the data function before init(),
        // so the rows carry a placeholder that is filled in here.
        const QString ownFull = m_factory->talk()->ownFullJid();
        QVERIFY(ownFull.startsWith(me + "/"));
        // This replaces the text wherever it occurs, so a new row must not use an account or
        // device name that contains "own".
        author.replace(QStringLiteral("own"), ownFull);
        recipient.replace(QStringLiteral("own"), ownFull);
        const auto item = notification({anna, author, recipient, 2, 0});
        const PrivateSessionEvent event(item.get());
        QTEST(event.peerJid(), "peer");
        QTEST(event.isOnThisDevice(), "onThisDevice");
    }

    void withoutEngineWrapper()
    {
        const auto item = notification({anna, anna + "/phone", me + "/desktop", 2, 14});
        // The notification is built first and the factory dropped before the event is made.
        // Without an engine the event cannot count as on this device, and encrypt() has to fail
        // without touching the caller's buffer.
        m_factory.reset();
        const PrivateSessionEvent event(item.get());
        QVERIFY(!event.isOnThisDevice());
        QByteArray output("kept");
        QVERIFY(!event.encrypt("plain", output));
        QCOMPARE(output, QByteArray("kept"));
    }

    void setters()
    {
        PrivateSessionEvent event = sessionWithAnna(1);
        // The copy is taken before the setters run and must keep state 1, reason 0 and an empty
        // peer, so a change to one event must not show through in another.
        const PrivateSessionEvent copy = event;
        event.setState(4);
        event.setReason(13);
        event.setPeerJid(anna + "/phone");
        QCOMPARE(event.state(), 4);
        QCOMPARE(event.reason(), 13);
        QCOMPARE(event.peerJid(), anna + "/phone");
        QCOMPARE(copy.state(), 1);
        QCOMPARE(copy.reason(), 0);
        QCOMPARE(copy.peerJid(), QString());
    }

    // Both sides share the session's key: what one encrypts the other decrypts, appended
    // to what the buffers held.
    void encryptionRoundTrip()
    {
        // 24676 bytes make three full chunks of 8192 and a tail of 100, so the round trip crosses
        // chunk borders and ends on a partial chunk.
        const QByteArray plain = randomBytes(3 * 8192 + 100);
        const PrivateSessionEvent event = sessionWithAnna(2);
        QByteArray cipher("head");
        QVERIFY(event.encrypt(plain, cipher));
        // The cipher adds no padding or header: 4 bytes of "head" plus 24676 of data give 24680.
        QCOMPARE(cipher.size(), 4 + plain.size());
        QVERIFY(cipher.startsWith("head"));
        QVERIFY(cipher.mid(4) != plain);

        std::unique_ptr<Factory> annaFactory;
        // The first factory has to go before the second account signs in; from here on, events
        // work as anna.
        m_factory.reset();
        annaFactory = NuvvTest::signedInFactory(anna);
        QVERIFY(annaFactory);
        PrivateSessionEvent annaSide;
        // Seen from her side the conversation is with `me`. No state is set on her event, so
        // decrypting does not require an active session.
        annaSide.setConversationId(me);
        QByteArray decrypted;
        QVERIFY(annaSide.decrypt(cipher.mid(4), decrypted));
        QCOMPARE(decrypted, plain);
    }

    void emptyInputOnlyFinishes()
    {
        const PrivateSessionEvent event = sessionWithAnna(2);
        QByteArray output("kept");
        // The armed update failure is not hit, because empty input goes straight to the finishing
        // step. The second call then fails there, which shows that finishing does run for empty
        // input.
        nuvv::sim::failNextStreamUpdate();
        QVERIFY(event.encrypt(QByteArray(), output));
        QCOMPARE(output, QByteArray("kept"));
        nuvv::sim::failNextStreamFinish();
        QVERIFY(!event.encrypt(QByteArray(), output));
        QCOMPARE(output, QByteArray("kept"));
    }

    // A failure keeps what the cipher produced before it, whole 8192-byte chunks.
    void failures_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<int>("goodUpdates");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("logged");
        const int size = 3 * 8192 + 100;
        const QStringList encryptingUpdate{"debug: Failed encrypting input data!",
                                           "debug: Failed completing encryption of the input data!"};
        const QStringList decryptingUpdate{"debug: Failed decrypting input data!",
                                           "debug: Failed completing decryption of the input data!"};
        // `goodUpdates` counts the updates that succeed before the failing one, and -1 makes the
        // finishing step fail instead. Two good updates keep 2 * 8192 = 16384 bytes. A failed
        // finish keeps the full size, since the chunks were already written. A failed update also
        // logs the completion message, hence two lines.
        QTest::newRow("first update") << true << 0 << 0 << encryptingUpdate;
        QTest::newRow("third update") << true << 2 << 2 * 8192 << encryptingUpdate;
        QTest::newRow("decrypting, last update") << false << 3 << 3 * 8192 << decryptingUpdate;
        QTest::newRow("finish") << true << -1 << size
                                << QStringList{"debug: Failed completing encryption of the input data!"};
        QTest::newRow("decrypting, finish") << false << -1 << size
                                            << QStringList{"debug: Failed completing decryption of the input data!"};
    }
    void failures()
    {
        QFETCH(bool, encrypt);
        QFETCH(int, goodUpdates);
        QFETCH(int, kept);
        const QByteArray input = randomBytes(3 * 8192 + 100);
        const PrivateSessionEvent event = sessionWithAnna(2);
        QByteArray expected;
        // A clean run over the same input supplies the expected bytes, which works because the
        // same key and input give the same output. It has to come before a failure is armed, or it
        // would use that failure up.
        QVERIFY(encrypt ? event.encrypt(input, expected) : event.decrypt(input, expected));

        if (goodUpdates >= 0)
            nuvv::sim::failNextStreamUpdate(goodUpdates);
        else
            nuvv::sim::failNextStreamFinish();
        QByteArray output("head");
        NuvvTest::LogCapture log;
        QVERIFY(!(encrypt ? event.encrypt(input, output) : event.decrypt(input, output)));
        QTEST(log.messages().filter("Failed"), "logged");
        // The old content stays in front, followed by the part produced before the failure: for
        // the third-update row, "head" and the first 16384 expected bytes.
        QCOMPARE(output, QByteArray("head") + expected.left(kept));
    }

    // A cipher the engine cannot set up is still handed out, and then fails.
    void cipherWithoutSignedInEngine()
    {
        // Assigning alone would create the new factory while the old one still lived. The
        // replacement is initialized but not signed in, so there is an engine whose cipher setup
        // fails.
        m_factory.reset();
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        const PrivateSessionEvent event = sessionWithAnna(2);
        NuvvTest::LogCapture log;
        QByteArray output;
        QVERIFY(!event.encrypt("plain", output));
        QVERIFY2(log.messages().contains("debug: Unable to initialize stream encryption"),
                 qPrintable(log.messages().join('|')));
        QVERIFY(output.isEmpty());
    }

    // The wrapper keeps the latest state a conversation's session was reported in and
    // forgets an ended session.
    void wrapperKeepsLatestSession()
    {
        talk::Talk* talk = m_factory->talk();
        QVERIFY(!talk->privateSession(anna).hasSession());
        const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
        QVERIFY(!sessions.isEmpty());
        // The notifications are sent through the last simulated session, taken to be the one
        // behind this test's factory. The wrapper must have updated by the time the call returns,
        // since the checks follow at once.
        nuvv::ITalk* engine = sessions.last();

        const auto requested = notification({anna, anna + "/phone", talk->ownFullJid(), 1, 14});
        engine->privateSessionNotification(requested.get());
        QVERIFY(talk->privateSession(anna).isStarting());
        QVERIFY(talk->privateSession(anna).isOnThisDevice());

        // Author and recipient swap roles here, but the conversation is the same, so this replaces
        // the requested state instead of adding a second session.
        const auto accepted = notification({anna, talk->ownFullJid(), anna + "/phone", 2, 14});
        engine->privateSessionNotification(accepted.get());
        QVERIFY(talk->privateSession(anna).isActive());
        QVERIFY(talk->privateSession(anna).usesPrivateStorage());
        QVERIFY(!talk->privateSession(me).hasSession());

        const auto ended = notification({anna, anna + "/phone", talk->ownFullJid(), 4, 14});
        engine->privateSessionNotification(ended.get());
        // The ended session reads as state 0, not the reported 4, because the wrapper hands back
        // an empty event once it has forgotten the conversation.
        QCOMPARE(talk->privateSession(anna).state(), 0);
    }

private:
    // Some tests release this early, and cleanup() then resets an empty pointer, which does
    // nothing.
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestPrivateSessionEvent)
#include "tst_privatesessionevent.moc"
