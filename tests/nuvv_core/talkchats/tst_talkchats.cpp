/*
 * Drives talk::Talk against the simulated service and checks both ends: the signals the wrapper
 * emits, and what the engine was asked to do or the service holds. init() builds a fresh world
 * with anna as a contact and signs in m_factory; tests that play a restart destroy and replace it.
 * Outgoing events enter through sendEvent(), storeEvent() or deleteEvents(), while many incoming
 * ones are fed straight to the session from engineOf(). Unfinished messages and deletions outlive
 * the client in files under the data root, so the client has to be gone before a test replaces or
 * removes them.
 */
#include "servicecopies.h"
#include "notafile.h"
#include "testmain.h"
#include "signedin.h"
#include "support/talk/enginedevice.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/historyfetch.h"

#include "storage/callevent.h"
#include "storage/chatstateevent.h"
#include "storage/cloudfileevent.h"
#include "storage/filetransferevent.h"
#include "storage/messageevent.h"
#include "storage/request.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/encryptedfile.h"
#include "util/textsanitizing.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/chatstate.h"
#include "sim/cloudfile.h"
#include "sim/historyitem.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/onlineitem.h"
#include "sim/privatesessionnotification.h"
#include "sim/seen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

using EventStorage::Event;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString echo = QStringLiteral("echo@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// The session that signed in last, whoever's it is. A test that signs in a second account must not
// use this to reach the first one's connection.
nuvv::ITalk* engineOf()
{
    return NuvvTest::newestEngineSession();
}

// Counts the calls of the newest session only, so the count starts again from 0 after a restart.
// It depends on the recording that initTestCase() switches on.
int callCount(const QString& operation)
{
    return nuvv::sim::engineCalls(engineOf(), operation).size();
}

// An outgoing message as a client would hand it to sendEvent(). No id is set here: the event
// already has its own, and the tests follow the message by it through signals, history and service
// copies.
EventStorage::MessageEvent message(const QString& conversation, const QString& body)
{
    EventStorage::MessageEvent event;
    event.setConversationId(conversation);
    event.setBody(body);
    event.setDeliveryStatus(Event::BeingSent);
    return event;
}

// Tells the wrapper that the conversation's private session is in `state`, started
// from this very client.
void reportPrivateSession(talk::Talk* talk, const QString& conversation, int state)
{
    nuvv::sim::PrivateSessionNotification notification;
    notification.setId("session-1");
    notification.setConversation(nuvv::sim::jid(conversation).get());
    notification.setAuthor(nuvv::sim::jid(talk->ownFullJid()).get());
    notification.setRecipient(nuvv::sim::jid(conversation + QStringLiteral("/phone")).get());
    notification.setTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
    // The tests use two states: 1 holds sending, receiving and fetching back, while 2 keeps
    // finished events out of the engine's history and makes messages fail when the connection is
    // lost.
    notification.setState(state);
    engineOf()->privateSessionNotification(&notification);
}

// An item of anna's in her chat: a message of `text`, or a cloud file named `text` at `url`.
template <class Item>
Item* annasItem(const QString& kind, const QString& text, const QString& url)
{
    auto* item = new Item;
    // Envelope and payload get the same id, conversation, author and time, so the two cannot
    // disagree about whose item it is.
    const auto fill = [](auto* part) {
        part->setId("from-anna");
        part->setConversation(nuvv::sim::jid(anna).get());
        part->setAuthor(nuvv::sim::jid(anna + QStringLiteral("/laptop")).get());
        part->setTime(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
    };
    fill(item);
    if (kind == QLatin1String("message")) {
        item->setType(nuvv::ITEM_MESSAGE);
        auto* message = new nuvv::sim::Message;
        fill(message);
        message->setBody(text.toUtf8().constData());
        item->setMessage(message);
    } else {
        // Any kind but "message" ends up here. Size and dimensions are always filled in, so only
        // the name and the address decide whether the file shows.
        item->setType(nuvv::ITEM_CLOUD_FILE);
        auto* file = new nuvv::sim::CloudFile;
        fill(file);
        file->setName(text.toUtf8().constData());
        file->setUrl(url.toUtf8().constData());
        file->setMimeType("image/png");
        file->setSize(10);
        file->setWidth(64);
        file->setHeight(48);
        item->setCloudFile(file);
    }
    return item;
}

// The inserted, fetched and deleted signals share one layout: argument 0 is the conversation,
// argument 1 the list of events. The index must be below the spy's count, so compare the count
// first; a failed QCOMPARE then leaves the test before this reads out of range.
QList<Event> eventsAt(const QSignalSpy& spy, int index)
{
    return spy.at(index).at(1).value<QList<Event>>();
}

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around each test function and each
// of its data rows, so no row sees the chats of another.
class TestTalkChats : public QObject
{
    Q_OBJECT

private:
    // The wrapper belongs to the factory: fetch it anew after m_factory is replaced, and do not
    // call this while m_factory is null.
    talk::Talk* talk() const { return m_factory->talk(); }

    // The connection drops; the session has not come back yet.
    void goOffline()
    {
        // The wrapper learns of the drop through the event loop, hence the polling. The session
        // comes back by itself later, so whatever has to happen offline must follow at once.
        nuvv::sim::dropConnection(engineOf(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
    }

    // Fetches a conversation's history and waits for the empty list that ends it;
    // every event delivered before it. A fetch that never ends, or delivers for another
    // conversation, fails the test.
    QList<Event> fetchAll(const QString& conversation)
    {
        // Stands before the fetch starts so that it sees each delivery, also those for a wrong
        // conversation that the helper's answer might not show.
        QSignalSpy fetched(talk(), &talk::Talk::fetchedEventsReceived);
        const NuvvTest::FetchedHistory answer = NuvvTest::fetchHistory(talk(), conversation);
        for (int i = 0; i < fetched.count(); ++i) {
            if (fetched.at(i).at(0).toString() != conversation)
                QTest::qFail("history of another conversation", __FILE__, __LINE__);
        }
        // QVERIFY leaves with a bare return, which a function returning a list cannot have.
        // qFail() records the failure instead, and the events that did arrive are still returned.
        if (!answer.ended)
            QTest::qFail("history fetch without end", __FILE__, __LINE__);
        return answer.events;
    }

private slots:
    void initTestCase()
    {
        // Once is enough: the recording stays on through the resetWorld() that init() does before
        // each test.
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        // The reset has to come first, as it would also wipe the account and the contact added
        // below. The sign-in comes last, so the client starts with both in place.
        nuvv::sim::resetWorld();
        // The service keeps chats with its own accounts only.
        nuvv::sim::addAccount(anna, QStringLiteral("secret"));
        nuvv::sim::addContacts(me, anna);
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }
    // A message or deletion whose confirmation had not come back yet would go out in the
    // next test.
    void cleanup()
    {
        // The client goes before its files: while it lives it could write them again after they
        // were removed.
        m_factory.reset();
        for (const QString& name : {QStringLiteral("me.outbox"), QStringLiteral("me.deletions")})
            QFile::remove(QDir(Util::appPath(Util::DataRoot)).filePath(name));
    }

    void messageToTheScriptedPeerComesBackAsReceived()
    {
        // The scripted peer sends back the text it receives. The accented letter therefore has to
        // survive the way out and the way in.
        nuvv::sim::addScriptedPeer(echo);
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        const EventStorage::MessageEvent sent = message(echo, QStringLiteral("ping \u00e9"));

        talk()->sendEvent(sent);

        // No event loop runs between sendEvent() and these checks: the message is shown and handed
        // to the engine within the call itself.
        QCOMPARE(inserted.count(), 1);
        const Event shown = eventsAt(inserted, 0).value(0);
        QCOMPARE(shown.id(), sent.id());
        QCOMPARE(shown.deliveryStatus(), int(Event::BeingSent));
        QVERIFY(shown.isOutgoing());
        QCOMPARE(callCount(QStringLiteral("sendMessage")), 1);

        // The service's copy settles it, then the peer answers.
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 3, 5000);
        const Event confirmed = eventsAt(inserted, 1).value(0);
        // The same id tells a view to replace the bubble it already has; a new id would show the
        // message twice.
        QCOMPARE(confirmed.id(), sent.id());
        QCOMPARE(confirmed.deliveryStatus(), int(Event::Settled));
        QVERIFY(confirmed.isOutgoing());
        QCOMPARE(inserted.at(2).at(0).toString(), echo);
        const EventStorage::MessageEvent answer(eventsAt(inserted, 2).value(0));
        QCOMPARE(answer.type(), 1);
        QVERIFY(answer.isIncoming());
        QVERIFY(answer.isNew());
        QCOMPARE(answer.authorId(), echo);
        QCOMPARE(answer.body(), QStringLiteral("ping \u00e9"));
    }

    // A message that cannot reach the engine is never shown as on its way.
    void unsentMessageOffersAResend_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("no engine") << "none";
        QTest::newRow("logged out") << "logged out";
    }

    void unsentMessageOffersAResend()
    {
        QFETCH(QString, engine);
        // Declared before the spy, so the spy is destroyed first and never outlives the wrapper it
        // watches.
        std::unique_ptr<talk::Talk> own;
        talk::Talk* wrapper = talk();
        if (engine == QLatin1String("none")) {
            own = std::make_unique<talk::Talk>();
            wrapper = own.get();
        } else {
            // Here the engine exists but its session has ended, which must look the same to the
            // user as having no engine.
            wrapper->logout();
        }
        QSignalSpy inserted(wrapper, &talk::Talk::eventsInserted);

        wrapper->sendEvent(message(echo, QStringLiteral("lost?")));

        QCOMPARE(inserted.count(), 1);
        QCOMPARE(eventsAt(inserted, 0).value(0).deliveryStatus(), int(Event::NotDelivered));
        // In the "none" row this counts the fixture's own session, as the separate wrapper has no
        // session to count.
        QCOMPARE(callCount(QStringLiteral("sendMessage")), 0);
    }

    // Sent while the connection is down, a message waits on its way and goes out once
    // the session is back; the service's copy settles it.
    void messageSentOfflineGoesOutOnceConnected()
    {
        goOffline();
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        const EventStorage::MessageEvent sent = message(anna, QStringLiteral("when you can"));

        talk()->sendEvent(sent);

        QCOMPARE(inserted.count(), 1);
        QCOMPARE(eventsAt(inserted, 0).value(0).deliveryStatus(), int(Event::BeingSent));
        // Shown as on its way, yet the engine has not been asked: the wrapper itself holds the
        // message while offline.
        QCOMPARE(callCount(QStringLiteral("sendMessage")), 0);
        // The test does nothing to reconnect. The wait covers the session's return as well as the
        // service's copy, hence the longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 2, 10000);
        QCOMPARE(eventsAt(inserted, 1).value(0).id(), sent.id());
        QCOMPARE(eventsAt(inserted, 1).value(0).deliveryStatus(), int(Event::Settled));
        // Exactly one copy: going out after the reconnect must not send the message twice.
        QCOMPARE(NuvvTest::serviceCopies(anna, sent.id()), 1);
    }

    // A message of a private session sent just before the connection went cannot wait
    // for the next one: it is not delivered. Others wait.
    void theLostConnectionFailsOnlyPrivateMessages()
    {
        // Only the chat with echo is private. The one with anna stays ordinary, so the same lost
        // connection must treat the two messages differently.
        reportPrivateSession(talk(), echo, 2);
        QSignalSpy notDelivered(talk(), &talk::Talk::eventNotDelivered);
        const EventStorage::MessageEvent secret = message(echo, QStringLiteral("between us"));
        talk()->sendEvent(secret);
        const EventStorage::MessageEvent later = message(anna, QStringLiteral("for later"));
        // Both messages are sent in one go, without a turn of the event loop, so neither can be
        // confirmed before the connection drops.
        talk()->sendEvent(later);

        // Before the service could answer.
        nuvv::sim::dropConnection(engineOf(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_COMPARE_WITH_TIMEOUT(notDelivered.count(), 1, 5000);
        QCOMPARE(notDelivered.at(0), (QVariantList{echo, secret.id()}));
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, later.id()), 1, 10000);
        // Compared again once anna's message has arrived: a late failure report for the ordinary
        // message would make this 2.
        QCOMPARE(notDelivered.count(), 1);
    }

    // A message that waits when the client ends goes out after its next sign-in.
    void aWaitingMessageOutlivesTheClient()
    {
        goOffline();
        const EventStorage::MessageEvent sent = message(anna, QStringLiteral("after the restart"));
        talk()->sendEvent(sent);
        // Ends the client with the message still waiting. From here on it exists only in what the
        // client has written to disk.
        m_factory.reset();
        // Nothing slipped out during the shutdown, so the copy found later must come from the next
        // start.
        QCOMPARE(NuvvTest::serviceCopies(anna, sent.id()), 0);

        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(anna, sent.id()), 1, 10000);
    }

    void startingPrivateSessionHoldsEverythingBack()
    {
        // Has to come before the spies and the traffic: all that follows is judged by the state
        // the conversation is in at that moment.
        reportPrivateSession(talk(), anna, 1);
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        QSignalSpy fetched(talk(), &talk::Talk::fetchedEventsReceived);

        talk()->sendEvent(message(anna, QStringLiteral("hidden")));
        // A live message from anna, given to the engine session directly. It would normally appear
        // through eventsInserted, as the scripted peer's answer does.
        nuvv::sim::OnlineItem live;
        live.setType(nuvv::ITEM_MESSAGE);
        live.setConversation(nuvv::sim::jid(anna).get());
        live.setAuthor(nuvv::sim::jid(anna).get());
        auto* payload = new nuvv::sim::Message;
        payload->setConversation(nuvv::sim::jid(anna).get());
        payload->setAuthor(nuvv::sim::jid(anna).get());
        payload->setBody("from anna");
        live.setMessage(payload);
        engineOf()->onlineItemReceived(&live);
        talk()->fetchEvents(anna);

        // Absence cannot be polled for, so the event loop runs for a short while to let queued
        // signals arrive before the counts are compared with 0.
        QTest::qWait(50);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(fetched.count(), 0);
        QCOMPARE(callCount(QStringLiteral("sendMessage")), 0);
        QCOMPARE(callCount(QStringLiteral("fetchEvents")), 0);
    }

    void itemsThatShowNothingAreNotShown_data()
    {
        QTest::addColumn<QString>("kind");
        // The body of a message or the name of a cloud file, depending on `kind`; `url` matters
        // for files only.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("shown");
        const QString url = QStringLiteral("https://files.example/f1");
        QTest::newRow("message") << "message" << "hello" << QString() << true;
        QTest::newRow("empty message") << "message" << QString() << QString() << false;
        // Trimming white space is not enough here: U+200B and U+2060 have no width but are no
        // spaces, and U+3164 is classed as a letter although it looks blank.
        QTest::newRow("message of blanks and zero-width characters")
            << "message" << QString::fromUtf8(" \u200b\u2060\n\u3164") << QString() << false;
        // These lie above U+FFFF and take two UTF-16 units each in a QString: U+E0020 is stored as
        // DB40 DC20. A check of single QChars would see surrogates, not the invisible characters.
        QTest::newRow("message of tags and format characters past the first plane")
            << "message" << QString::fromUtf8("\U000E0020\U000E0001\U0001BCA0\U0001D173") << QString() << false;
        // Combining marks and variation selectors need a character to sit on. Alone they count as
        // nothing, though the string is not empty.
        QTest::newRow("message of marks without a base")
            << "message" << QString::fromUtf8("\u0301\u034f\ufe0f\u17b4") << QString() << false;
        // The counterpart of the row above: the same U+0301 after an "e" is ordinary text, so
        // marks must not make a message disappear.
        QTest::newRow("message of an accented letter")
            << "message" << QString::fromUtf8("e\u0301") << QString() << true;
        QTest::newRow("cloud file") << "file" << "photo.png" << url << true;
        QTest::newRow("cloud file without an address") << "file" << "photo.png" << QString() << false;
        // A good address does not save a file whose name shows nothing; both are needed.
        QTest::newRow("cloud file of a blank name") << "file" << QString::fromUtf8("\u200b ") << url << false;
    }

    // What the service should have refused but let through is no empty bubble or card,
    // live or in the history.
    void itemsThatShowNothingAreNotShown()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(bool, shown);
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        QSignalSpy fetched(talk(), &talk::Talk::fetchedEventsReceived);
        // ignoreMessage() also fails the test when the warning never comes, so a hidden item must
        // be logged and not just dropped.
        if (!shown)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("shows nothing")));

        // The same content takes both routes, first as a live item and then as a history answer,
        // since each could let it through on its own.
        const std::unique_ptr<nuvv::sim::OnlineItem> live(annasItem<nuvv::sim::OnlineItem>(kind, text, url));
        engineOf()->onlineItemReceived(live.get());
        nuvv::sim::List history;
        history.append(annasItem<nuvv::sim::HistoryItem>(kind, text, url));
        NuvvTest::playFetchAnswer(talk(), engineOf(), anna, &history);

        QCOMPARE(inserted.count(), shown ? 1 : 0);
        // A batch in which nothing is left to show gives no signal at all; an empty list would
        // read as the end of the fetch.
        QCOMPARE(fetched.count(), shown ? 1 : 0);
    }

    void historyFetchEndsWithAnEmptyList()
    {
        // Even a chat without any event asks the engine once and still gets the closing empty
        // list, or a caller would wait forever.
        QVERIFY(fetchAll(anna).isEmpty());
        QCOMPARE(callCount(QStringLiteral("fetchEvents")), 1);

        nuvv::sim::addScriptedPeer(echo);
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        talk()->sendEvent(message(echo, QStringLiteral("one")));
        // sendEvent() has already emitted the first signal, before this line. wait() looks for one
        // more, which can only come from the service.
        QVERIFY(inserted.wait(5000));

        const QList<Event> events = fetchAll(echo);
        QCOMPARE(events.size(), 2);
        QCOMPARE(EventStorage::MessageEvent(events.at(0)).body(), QStringLiteral("one"));
        QVERIFY(events.at(0).isOutgoing());
        QVERIFY(events.at(1).isIncoming());
        // The same answer is new when it arrives live, but not when it is read from the history.
        QVERIFY(!events.at(1).isNew());

        // Takes the last request, the one for echo; the first was for anna's empty chat.
        const QList<nuvv::sim::EngineCall> requests = nuvv::sim::engineCalls(engineOf(), QStringLiteral("fetchEvents"));
        const QVariantMap request = requests.last().arguments.value(0).toMap();
        // A plain fetch asks for 40 items and leaves both ends of the range open.
        QCOMPARE(request.value(QStringLiteral("limit")).toInt(), 40);
        QVERIFY(request.value(QStringLiteral("from")).isNull());
        QVERIFY(request.value(QStringLiteral("to")).isNull());
    }

    void finishedEventsAreStoredUnlessPrivate()
    {
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        QSignalSpy updated(talk(), &talk::Talk::conversationUpdated);
        EventStorage::CallEvent call;
        call.setConversationId(anna);
        talk()->storeEvent(call);
        // storeEvent() is for finished events such as calls and file transfers. A message given to
        // it is neither shown nor stored, so the counts below stay at 1.
        talk()->storeEvent(message(anna, QStringLiteral("not storable")));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(callCount(QStringLiteral("storeHistoryEvent")), 1);
        // The first call with anna opens her conversation, the call its last activity.
        QCOMPARE(updated.count(), 1);
        const auto opened = updated.first().first().value<talk::Conversation>();
        QCOMPARE(opened.jid(), anna);
        QCOMPARE(opened.lastActivity().id(), call.id());

        const QList<Event> history = fetchAll(anna);
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.at(0).type(), 7);
        QCOMPARE(history.at(0).id(), call.id());

        // From here the chat with anna is private: the transfer still appears, taking the inserted
        // count from 1 to 2, but the store count stays at 1.
        reportPrivateSession(talk(), anna, 2);
        EventStorage::FileTransferEvent transfer;
        transfer.setConversationId(anna);
        talk()->storeEvent(transfer);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(callCount(QStringLiteral("storeHistoryEvent")), 1);
    }

    // Another device of the account knows these events only from the engine's history: they
    // must come back as the same party's events, in the same words.
    void storedEventsReadBackAsTheirAuthors_data()
    {
        // Type 6 is a file transfer, 7 a call and 12 a cloud file. The numbers travel through the
        // history, so an event has to come back with the one it was stored with.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("author");
        QTest::newRow("received file") << 6 << anna;
        QTest::newRow("sent file") << 6 << me;
        QTest::newRow("missed call") << 7 << anna;
        QTest::newRow("received cloud file") << 12 << anna;
        QTest::newRow("sent cloud file") << 12 << me;
    }

    void storedEventsReadBackAsTheirAuthors()
    {
        QFETCH(int, type);
        QFETCH(QString, author);
        // Event::create() picks the kind by number. The subclass objects below are built from this
        // event to set their fields, and assigning them back to `stored` keeps those fields.
        Event stored = Event::create(type);
        stored.setId(QStringLiteral("file-1"));
        stored.setConversationId(anna);
        stored.setAuthorId(author);
        if (type == 6) {
            EventStorage::FileTransferEvent transfer(stored);
            transfer.setName(QStringLiteral("notes.txt"));
            transfer.setSize(5);
            transfer.setStatus(4);
            stored = transfer;
        } else if (type == 12) {
            // A file in the cloud has its address and name.
            EventStorage::CloudFileEvent file(stored);
            file.setName(QStringLiteral("photo.png"));
            file.setUrl(QUrl(QStringLiteral("https://files.example/file-1")));
            stored = file;
        }
        talk()->storeEvent(stored);

        const QList<Event> history = fetchAll(anna);
        QCOMPARE(history.size(), 1);
        const Event read = history.at(0);
        QCOMPARE(read.type(), type);
        QCOMPARE(read.id(), stored.id());
        QCOMPARE(read.conversationId(), anna);
        QCOMPARE(read.authorId(), author);
        // The direction is not stored by the test; it has to follow from the author being the
        // account's own JID.
        QCOMPARE(read.isOutgoing(), author == me);
        // The same sentence on both sides, although the reader has nothing but what the history
        // carried.
        QCOMPARE(read.displayText(), stored.displayText());
        if (type != 6)
            return;
        // Names are wrapped by isolatedName() before they go into a sentence, so the expected text
        // has to be built from the wrapped form too.
        const QString annaName = Util::isolatedName(m_factory->conversationDisplayName(anna));
        QVERIFY(!annaName.isEmpty());
        // The wording depends on the author: my own file names the recipient, a received one names
        // the sender.
        QCOMPARE(read.displayText(), author == me ? QStringLiteral("You sent a file to a user %1.").arg(annaName)
                                                  : QStringLiteral("%1 sent a file.").arg(annaName));
        const EventStorage::FileTransferEvent transfer(read);
        QCOMPARE(transfer.name(), QStringLiteral("notes.txt"));
        QCOMPARE(transfer.size(), qint64(5));
        QCOMPARE(transfer.status(), 4);
    }

    // A deleted event leaves at once, before the service confirms it, and stays gone.
    void deletedEventsLeaveTheTimeline()
    {
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        const EventStorage::MessageEvent kept = message(anna, QStringLiteral("keep"));
        const EventStorage::MessageEvent dropped = message(anna, QStringLiteral("drop"));
        talk()->sendEvent(kept);
        talk()->sendEvent(dropped);
        // Both messages must be in the history first, or the later count of 1 would prove nothing.
        QCOMPARE(fetchAll(anna).size(), 2);
        QSignalSpy deleted(talk(), &talk::Talk::eventsDeleted);

        talk()->deleteEvents(anna, {dropped});

        // Checked without running the event loop, so the signal must come from within
        // deleteEvents() and not from the service's answer.
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(deleted.at(0).at(0).toString(), anna);
        const QList<Event> gone = eventsAt(deleted, 0);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone.at(0).id(), dropped.id());
        // Asks the history again instead of relying on the signal: a fetch right after the
        // deletion must not bring the event back.
        const QList<Event> left = fetchAll(anna);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.at(0).id(), kept.id());
    }

    // A deletion the service refuses (more items than one deletion may name) puts the
    // events back and says so; the service still holds them.
    void aRefusedDeletionPutsTheEventsBack()
    {
        const EventStorage::MessageEvent dropped = message(anna, QStringLiteral("drop"));
        talk()->sendEvent(dropped);
        QCOMPARE(fetchAll(anna).size(), 1);
        QList<Event> deletion{dropped};
        // With the real message this makes 5001 items, above what the service accepts in one
        // deletion. The made-up ids exist nowhere in the service, so only `dropped` can turn up in
        // the history afterwards.
        for (int i = 0; i < 5000; ++i) {
            EventStorage::MessageEvent other = message(anna, QString());
            other.setId(QStringLiteral("never-sent-%1").arg(i));
            deletion.append(other);
        }
        QSignalSpy deleted(talk(), &talk::Talk::eventsDeleted);
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        QSignalSpy notDeleted(talk(), &talk::Talk::eventsNotDeleted);

        talk()->deleteEvents(anna, deletion);
        QCOMPARE(deleted.count(), 1);
        // All 5001 leave the timeline at first, as the refusal is not known yet.
        QCOMPARE(eventsAt(deleted, 0).size(), deletion.size());
        // The failure is reported once per event, so 5001 signals are awaited and not one for the
        // whole deletion.
        QTRY_COMPARE_WITH_TIMEOUT(notDeleted.count(), deletion.size(), 10000);
        // Events come back through eventsInserted, mixed in with those of the made-up items. The
        // search looks at the first event of each signal and stops at the one with the real id.
        const auto back = std::find_if(inserted.cbegin(), inserted.cend(), [&dropped](const QList<QVariant>& signal) {
            return signal.at(1).value<QList<Event>>().value(0).id() == dropped.id();
        });
        QVERIFY(back != inserted.cend());
        QCOMPARE(back->at(1).value<QList<Event>>().value(0).displayText(), dropped.displayText());
        const QList<Event> left = fetchAll(anna);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.at(0).id(), dropped.id());
        // Still the one signal from the start: putting the events back and fetching again must not
        // remove them a second time.
        QCOMPARE(deleted.count(), 1);
    }

    // "Delete chat" made while the connection is down waits for it, through restarts of
    // the client too, and goes out at the next sign-in until the service has confirmed
    // it. What the chat received after the deletion stays; the peer keeps everything.
    void aWholeChatDeletionWaitsUntilTheServiceHasIt()
    {
        // A second engine client, signed in as anna beside the wrapper under test. Messages sent
        // from it truly pass through the service and land in the history of both accounts.
        NuvvTest::EngineDevice annasDevice;
        QVERIFY(annasDevice.signIn(anna, QStringLiteral("secret")));
        // Sends from anna and returns only after a round trip to the service. The order of
        // "earlier", the deletion and "later" is thus fixed and not left to timing.
        const auto annaSays = [&annasDevice](const char* id) {
            nuvv::sim::Message said;
            said.setConversation(nuvv::sim::jid(me).get());
            said.setId(id);
            said.setBody("from anna");
            annasDevice.talk()->sendMessage(&said);
            return NuvvTest::EngineRoundTrip(annasDevice.talk()).pass();
        };
        QVERIFY(annaSays("earlier"));
        const EventStorage::MessageEvent before = message(anna, QStringLiteral("before"));
        talk()->sendEvent(before);
        // The service must hold the message in my history before the connection goes, or it would
        // be waiting itself instead of being there to delete.
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, before.id()), 1, 5000);
        // Anna's session is the newest now: the connection of mine goes by its account.
        nuvv::sim::dropAccountConnections(me, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        // An empty list stands for the whole chat; a list with events deletes just those.
        talk()->deleteEvents(anna, {});
        m_factory.reset();
        // The deletion was still waiting when the client ended: the service has kept its copy, so
        // its loss later is the work of the next start.
        QCOMPARE(NuvvTest::serviceCopies(me, before.id()), 1);
        // Arrives after the deletion was made but before it goes out. It may only be spared if the
        // deletion covers what was there when the user asked, not what is there when it is sent.
        QVERIFY(annaSays("later"));

        for (int start = 0; start < 2; ++start) {
            // My session becomes the newest again with this, so callCount() below counts the calls
            // of this start and not those of anna's device.
            m_factory = NuvvTest::signedInFactory(me);
            QVERIFY(m_factory);
            QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, before.id()), 0, 10000);
            QCOMPARE(NuvvTest::serviceCopies(me, QStringLiteral("earlier")), 0);
            const QList<Event> left = fetchAll(anna);
            QCOMPARE(left.size(), 1);
            QCOMPARE(left.at(0).id(), QStringLiteral("later"));
            // The first argument picks whose history is counted: mine has lost both messages,
            // anna's still has them.
            QCOMPARE(NuvvTest::serviceCopies(anna, before.id()), 1);
            QCOMPARE(NuvvTest::serviceCopies(anna, QStringLiteral("earlier")), 1);
            // Confirmed at the first start: the second sends nothing.
            QCOMPARE(callCount(QStringLiteral("deleteEvents")), 1 - start);
            // The client ends here at the end of each round, so the second one has to go by what
            // is left on disk.
            m_factory.reset();
        }
    }

    // "Delete for me" made while the connection is down waits for it through restarts of
    // the client, as "Delete chat" does; the deleted message never comes back, the other
    // stays, and the peer keeps both.
    void aDeletionOfChosenItemsWaitsUntilTheServiceHasIt()
    {
        const EventStorage::MessageEvent kept = message(anna, QStringLiteral("kept"));
        const EventStorage::MessageEvent dropped = message(anna, QStringLiteral("dropped"));
        talk()->sendEvent(kept);
        talk()->sendEvent(dropped);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, dropped.id()), 1, 5000);
        nuvv::sim::dropAccountConnections(me, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isOffline(), 5000);
        // One chosen event this time, so the message "kept" must survive in the same chat.
        talk()->deleteEvents(anna, {dropped});
        m_factory.reset();
        // Proves that the deletion did not reach the service before the client ended.
        QCOMPARE(NuvvTest::serviceCopies(me, dropped.id()), 1);

        for (int start = 0; start < 2; ++start) {
            m_factory = NuvvTest::signedInFactory(me);
            QVERIFY(m_factory);
            QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, dropped.id()), 0, 10000);
            const QList<Event> left = fetchAll(anna);
            QCOMPARE(left.size(), 1);
            // Checks which one is left and not just how many: deleting the wrong message would
            // also leave one.
            QCOMPARE(left.at(0).id(), kept.id());
            QCOMPARE(NuvvTest::serviceCopies(anna, dropped.id()), 1);
            // Confirmed at the first start: the second sends nothing.
            QCOMPARE(callCount(QStringLiteral("deleteEvents")), 1 - start);
            m_factory.reset();
        }
    }

    // A kept file of the account that does not read is set aside whole at the start, each
    // one beside those of earlier starts, the user hears of it once, and the start goes on.
    void damagedKeptFilesAreKeptAside_data()
    {
        QTest::addColumn<QString>("name");
        // The files carry the account's name in front. Each row damages one of them and leaves the
        // others to the client.
        QTest::newRow("deletions") << "me.deletions";
        QTest::newRow("sent") << "me.outbox";
        QTest::newRow("shown") << "me.shown";
        QTest::newRow("calls") << "me.calls";
    }

    void damagedKeptFilesAreKeptAside()
    {
        QFETCH(QString, name);
        const QDir data(Util::appPath(Util::DataRoot));
        const QString path = data.filePath(name);
        // Runs also when a comparison leaves the test early. Files left behind would shift the
        // numbering the test expects, as cleanup() does not remove them.
        const auto cleaned = qScopeGuard([&data, &name] {
            for (const QString& aside : data.entryList({name + QLatin1String(".damaged*")}, QDir::Files))
                QFile::remove(data.filePath(aside));
        });
        for (const QByteArray& junk : {QByteArrayLiteral("first junk"), QByteArrayLiteral("second junk")}) {
            // The client has to be gone before its file is overwritten, or it could write over the
            // junk or hold an older state.
            m_factory.reset();
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(junk);
            file.close();
            // Held by pointer because the wrapper to watch does not exist until the new factory is
            // made.
            std::unique_ptr<QSignalSpy> lost;
            // The callback gets the factory while it is still being started, so the spy is in
            // place when the damaged file is found. Attached after signedInFactory() returns, it
            // could miss the signal.
            m_factory = NuvvTest::signedInFactory(me, [&lost](Factory& factory) {
                lost = std::make_unique<QSignalSpy>(factory.talk(), &talk::Talk::keptChangesLost);
            });
            QVERIFY(m_factory);
            // Moved away and not merely copied, so the next start does not meet the same damage
            // again.
            QVERIFY(!QFile::exists(path));
            // The user hears of it once.
            QTRY_COMPARE_WITH_TIMEOUT(lost->count(), 1, 5000);
        }
        // The first round's junk must be in .damaged and the second's in .damaged-2, byte for
        // byte: a later set-aside never overwrites an earlier one.
        for (const auto& [aside, junk] : {std::pair<QString, QByteArray>{name + ".damaged", "first junk"},
                                          std::pair<QString, QByteArray>{name + ".damaged-2", "second junk"}}) {
            QFile file(data.filePath(aside));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(aside));
            QCOMPARE(file.readAll(), junk);
        }
        // The chat works on.
        const EventStorage::MessageEvent sent = message(anna, QStringLiteral("after"));
        talk()->sendEvent(sent);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, sent.id()), 1, 5000);
    }

    // What stands at a kept file's name and is no file that reads (a link to a folder or to
    // an endless device, a pipe nobody writes) neither stops the start nor is told at every
    // start: it goes aside once, and the user hears of it once.
    void keptNamesThatAreNoFilesGoAsideOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder") << "folder link";
        QTest::newRow("link to an endless device") << "zero link";
        QTest::newRow("pipe") << "fifo";
    }

    void keptNamesThatAreNoFilesGoAsideOnce()
    {
        QFETCH(QString, kind);
        const QDir data(Util::appPath(Util::DataRoot));
        const QStringList names{QStringLiteral("me.outbox"), QStringLiteral("me.deletions"), QStringLiteral("me.shown"),
                                QStringLiteral("me.calls")};
        const auto cleaned = qScopeGuard([&data] {
            // QDir::System is needed to list pipes, which AllEntries alone passes over. Removing a
            // link takes away the link itself and leaves its target alone.
            const QStringList asides =
                data.entryList({QStringLiteral("me.*.damaged*")}, QDir::AllEntries | QDir::System);
            for (const QString& aside : asides)
                QFile::remove(data.filePath(aside));
        });
        // All four names are replaced together while no client is running, so a single start has
        // to deal with all of them.
        m_factory.reset();
        for (const QString& name : names)
            QVERIFY2(NuvvTest::placeNoFile(kind, data.filePath(name), data.path()), qPrintable(name));
        for (int start = 0; start < 2; ++start) {
            m_factory.reset();
            std::unique_ptr<QSignalSpy> lost;
            m_factory = NuvvTest::signedInFactory(me, [&lost](Factory& factory) {
                lost = std::make_unique<QSignalSpy>(factory.talk(), &talk::Talk::keptChangesLost);
            });
            QVERIFY(m_factory);
            // The first start waits for the signal; the second has nothing to wait for and passes
            // at once.
            QTRY_VERIFY_WITH_TIMEOUT(start > 0 || lost->count() == 1, 5000);
            // Gives a second signal the chance to arrive before the exact count is compared: 1 for
            // four names at the first start, 0 at the second.
            QCoreApplication::processEvents();
            QCOMPARE(lost->count(), start == 0 ? 1 : 0);
            for (const QString& name : names) {
                // exists() follows links and says no for one whose target is gone, so the link
                // itself is asked about separately.
                QVERIFY2(!QFileInfo(data.filePath(name)).isSymLink(), qPrintable(name));
                QVERIFY2(!QFileInfo::exists(data.filePath(name)), qPrintable(name));
                const QFileInfo aside(data.filePath(name + QLatin1String(".damaged")));
                // For the same reason a link set aside counts as present even if its target does
                // not.
                QVERIFY2(aside.isSymLink() || aside.exists(), qPrintable(name));
            }
        }
        const EventStorage::MessageEvent sent = message(anna, QStringLiteral("after"));
        talk()->sendEvent(sent);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, sent.id()), 1, 5000);
        // Sending may have created the outbox again, but it must not be a link that would carry
        // the writes somewhere else.
        QVERIFY(!QFileInfo(data.filePath(QStringLiteral("me.outbox"))).isSymLink());
    }

    // A waiting deletion that reads goes out although another entry of its file does not;
    // the whole file is kept beside it first, as the next write keeps only what reads.
    void aDeletionFileEntryThatDoesNotReadLeavesTheRest()
    {
        const EventStorage::MessageEvent dropped = message(anna, QStringLiteral("dropped"));
        talk()->sendEvent(dropped);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, dropped.id()), 1, 5000);
        // The deletions file is written by hand below, so the client must not be running: it reads
        // the file when it starts.
        m_factory.reset();
        const QDir data(Util::appPath(Util::DataRoot));
        const QString path = data.filePath(QStringLiteral("me.deletions"));
        // cleanup() removes the deletions file itself but not the copy kept beside it.
        const auto cleaned = qScopeGuard([&data] { QFile::remove(data.filePath(QStringLiteral("me.deletions.damaged"))); });
        // A JSON array of two entries: an object that is no event, then the message to delete in
        // the form toJson() gives it. The bad one stands first, so reading must not stop there.
        const QByteArray written = "[{\"from a later version\": true}, " + QJsonDocument(dropped.toJson()).toJson() + "]";
        EncryptedFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.writeEncrypted(written) >= 0);
        // Closed before the client starts, so the whole content is on disk when it is read.
        file.close();

        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        QTRY_COMPARE_WITH_TIMEOUT(NuvvTest::serviceCopies(me, dropped.id()), 0, 10000);
        EncryptedFile aside(data.filePath(QStringLiteral("me.deletions.damaged")));
        // The reader has to be told the direction and the cipher, unlike the writer above, which
        // works with what the class sets by itself.
        aside.setEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The copy is the whole file, with the entry that did not read, and not just the part that
        // was dropped.
        QCOMPARE(aside.readAllDecrypted(), written);
    }

    void liveReceiptsAndStatesHaveTheirOwnSignals()
    {
        QSignalSpy seen(talk(), &talk::Talk::seenReceived);
        QSignalSpy states(talk(), &talk::Talk::chatStateMessageReceived);
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);

        // A typing notice through the live route. The conversation is set on the envelope and on
        // the payload, as in a real item.
        nuvv::sim::OnlineItem typing;
        typing.setType(nuvv::ITEM_CHAT_STATE);
        typing.setConversation(nuvv::sim::jid(anna).get());
        auto* state = new nuvv::sim::ChatState;
        state->setConversation(nuvv::sim::jid(anna).get());
        state->setAuthor(nuvv::sim::jid(anna).get());
        state->setState(EventStorage::ChatStateEvent::Composing);
        typing.setChatState(state);
        engineOf()->onlineItemReceived(&typing);

        // The receipt takes the other entry, the one for pending items, so the two routes are both
        // seen to reach the right signal.
        nuvv::sim::OnlineItem receipt;
        receipt.setType(nuvv::ITEM_SEEN);
        receipt.setConversation(nuvv::sim::jid(anna).get());
        receipt.setSeen(new nuvv::sim::Seen);
        engineOf()->pendingOnlineItemReceived(&receipt);

        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<EventStorage::ChatStateEvent>().state(),
                 int(EventStorage::ChatStateEvent::Composing));
        QCOMPARE(seen.count(), 1);
        // Neither is an event of the timeline: a typing notice or a receipt must not show as an
        // entry in the chat.
        QCOMPARE(inserted.count(), 0);
    }

    void chatStatesAndScreenshotNoticesGoOut()
    {
        EventStorage::ChatStateEvent typing;
        typing.setConversationId(anna);
        typing.setState(EventStorage::ChatStateEvent::Composing);
        talk()->sendChatState(typing);
        talk()->sendScreenshotNotification(anna);

        // Read straight after the calls, so both must have reached the engine without waiting for
        // the event loop.
        const QList<nuvv::sim::EngineCall> states = nuvv::sim::engineCalls(engineOf(), QStringLiteral("sendChatState"));
        QCOMPARE(states.size(), 1);
        // Composing goes to the engine as 2. The number is written out, so a changed enum value in
        // the client shows up here.
        QCOMPARE(states.at(0).arguments.value(0).toMap().value(QStringLiteral("state")).toInt(), 2);
        const QList<nuvv::sim::EngineCall> notices =
            nuvv::sim::engineCalls(engineOf(), QStringLiteral("sendScreenshotNotification"));
        QCOMPARE(notices.size(), 1);
        // The notice carries only the conversation's JID as its first argument.
        QCOMPARE(notices.at(0).arguments.value(0).toString(), anna);
    }

private:
    // The running client. Resetting it plays the end of the program and assigning a new one its
    // next start; in between it is null.
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_GUILESS_MAIN(TestTalkChats)

#include "tst_talkchats.moc"
