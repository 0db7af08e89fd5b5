/*
 * Exercises the simulated chat service through its clients and checks what they hear, what history
 * and conversation lists hold, and what the service exports as its state. A Party is an ordinary
 * session whose Listener turns engine callbacks into Qt signals for spies; a RawPeer sends the
 * service's JSON directly, for requests a session would not form. init() starts a test from a new
 * world with two contacts. Answers arrive through the event loop, so spies are made before the
 * request, and a check that nothing arrived follows a round trip.
 */
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/rawpeer.h"
#include "testmain.h"

#include "nuvv/imediaengine.h"
#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/chatservice.h"
#include "sim/chatstate.h"
#include "sim/conversationchange.h"
#include "sim/conversationrename.h"
#include "sim/datetime.h"
#include "sim/eventreference.h"
#include "sim/historyrequest.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/message.h"
#include "sim/participant.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <tuple>

using namespace nuvv;

namespace {

// After init() the world has anna and bob. A test that needs carl or echo as an account adds it
// first, and trip exists once loadTrip() or a world file of the test has made it. The shared
// password keeps signedIn() down to one argument.
const QString anna = QStringLiteral("anna@chat.example");
const QString bob = QStringLiteral("bob@chat.example");
const QString carl = QStringLiteral("carl@chat.example");
const QString echo = QStringLiteral("echo@chat.example");
const QString trip = QStringLiteral("trip@conference.chat.example");
const QString password = QStringLiteral("secret");

// A long item crosses the engine's socket twice in many reads, each waiting for its turn
// on a busy machine: with eight suites on two cores one took up to 5.4 s.
constexpr int longItemWaitMs = 20000;

// Copies an engine object into plain values while the callback that delivered it is running. Spies
// and tests then work on the copy and do not depend on how long the engine keeps the object.
QVariantMap described(const IObject* object)
{
    return sim::describeObject(object).toMap();
}

QVariantList describedList(const IList* list)
{
    return sim::describeObject(list).toList();
}

// Cuts an address at its first slash, so "user@host/device" gives "user@host" and an address
// without a slash stays as it is. Two sessions of one account differ in the part behind the slash,
// and tests that ask whose item it is must not depend on it.
QString bareOf(const QVariant& jid)
{
    return jid.toString().section(QLatin1Char('/'), 0, 0);
}

// Turns a session's chat signals into Qt signals with the objects described as maps.
class Listener : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    // Connects the session's signals for the life of the listener. The sigslot base class drops
    // the connections when the listener is destroyed, so the session may outlive it. The slots
    // below pass on copies in maps and strings, because a QSignalSpy keeps the values after the
    // callback has returned.
    explicit Listener(ITalk* talk)
    {
        talk->loginCompleted.connect(this, &Listener::onLoginCompleted);
        talk->onlineItemReceived.connect(this, &Listener::onOnlineItem);
        talk->historyReceived.connect(this, &Listener::onHistory);
        talk->historyRequestFinished.connect(this, &Listener::onHistoryFinished);
        talk->conversationsReceived.connect(this, &Listener::onConversations);
        talk->conversationCreatedOrRemoved.connect(this, &Listener::onCreatedOrRemoved);
        talk->conversationRenamed.connect(this, &Listener::onRenamed);
        talk->conversationParticipantsChanged.connect(this, &Listener::onParticipantsChanged);
        talk->conversationInfoReceived.connect(this, &Listener::onInfo);
        talk->unreadCountChanged.connect(this, &Listener::onUnreadCount);
        talk->conversationUpdated.connect(this, &Listener::onReadUpTo);
        talk->itemRefused.connect(this, &Listener::onRefused);
        talk->listChangeAnswered.connect(this, &Listener::onAnswered);
    }

    void onLoginCompleted(const IJid*) { emit loggedIn(); }
    void onAnswered(const char* id) { emit answered(QString::fromUtf8(id)); }
    void onOnlineItem(const IOnlineItem* item) { emit online(described(item)); }
    void onHistory(const IHistoryRequest* request, const IList* items)
    {
        emit history(described(request), describedList(items));
    }
    // The reason for the end is dropped. A test learns that the request is over, not whether it
    // brought anything, and has to look at the pages for that.
    void onHistoryFinished(const IHistoryRequest* request, NUVV_HISTORY_END) { emit historyFinished(described(request)); }
    void onConversations(const char* id, const IList* list, uint64_t version)
    {
        // A missing list and an empty one could look the same once described, so the last argument
        // keeps them apart: it is false when no list came at all.
        emit conversations(describedList(list), version, QString::fromUtf8(id), list != nullptr);
    }
    void onCreatedOrRemoved(const IConversation* conversation, bool created, const IJid* jid, uint64_t version)
    {
        // A null address becomes an empty string. In groupsAreCreatedRenamedAndLeft() the maker of
        // the group hears its address here, while the member who was added hears an empty one.
        emit createdOrRemoved(described(conversation), created, jid ? QString::fromUtf8(jid->full()) : QString(),
                              version);
    }
    void onRenamed(const IConversation* conversation, uint64_t version) { emit renamed(described(conversation), version); }
    void onParticipantsChanged(const IConversation* conversation, uint64_t version)
    {
        emit participantsChanged(described(conversation), version);
    }
    void onInfo(const IConversation* conversation) { emit info(described(conversation)); }
    void onUnreadCount(uint64_t count) { emit unreadCount(count); }
    void onRefused(const IJid* conversation, const char* id)
    {
        emit refused(QString::fromUtf8(conversation->bare()), QString::fromUtf8(id));
    }
    void onReadUpTo(const IDateTime* time, uint64_t version)
    {
        // Joins the two parts into milliseconds, so 12 s and 345 ms give 12345, a number that can
        // be compared with the "time" of an item. Without a time the value is -1, which no moment
        // after the epoch has.
        emit readUpTo(time ? time->seconds() * 1000 + time->milliseconds() : -1, version);
    }

signals:
    // Tests read the spies by position, so the order of the arguments matters as much as their
    // types. In conversations, 0 is the list, 1 the version, 2 the request's id and 3 the answered
    // flag; in createdOrRemoved, 1 is the flag, 2 the address and 3 the version.
    void loggedIn();
    void online(const QVariantMap& item);
    void history(const QVariantMap& request, const QVariantList& items);
    void historyFinished(const QVariantMap& request);
    // `answered` false: the request was not answered.
    void conversations(const QVariantList& list, quint64 version, const QString& id, bool answered);
    void createdOrRemoved(const QVariantMap& conversation, bool created, const QString& jid, quint64 version);
    void renamed(const QVariantMap& conversation, quint64 version);
    void participantsChanged(const QVariantMap& conversation, quint64 version);
    void info(const QVariantMap& conversation);
    void unreadCount(quint64 count);
    void readUpTo(qint64 msecs, quint64 version);
    void refused(const QString& conversation, const QString& id);
    void answered(const QString& changeId);
};

// Gives a session back through release() instead of delete. unique_ptr calls its deleter for a
// non-null pointer, so an empty SessionPtr needs no special care.
struct SessionReleaser
{
    void operator()(ITalk* talk) const { talk->release(); }
};
using SessionPtr = std::unique_ptr<ITalk, SessionReleaser>;

struct Party
{
    // Members are destroyed in reverse order, so the listener goes first and disconnects, and the
    // session is released after it. Assigning a new Party works in declaration order instead: the
    // old session is released while its listener still exists to take a last callback.
    SessionPtr talk;
    std::unique_ptr<Listener> listener;
    // Passes calls on to the session, as in a->deleteEvents(). It returns null when signedIn()
    // failed, which is why tests verify `talk` before they use the arrow.
    ITalk* operator->() const { return talk.get(); }
};

// The caller picks the id, and the service goes by it: the same id and text again count as a
// repeat, while a different text under the id of a posted message is refused. No modified time is
// set, and that makes this a new item rather than a version of one.
void sendText(ITalk* talk, const QString& to, const char* id, const char* body)
{
    sim::Message message;
    message.setConversation(sim::jid(to).get());
    message.setId(id);
    message.setBody(body);
    talk->sendMessage(&message);
}

// A later version of message `id`: the new text, or none for a deletion for all; made
// `laterMs` after now.
void sendVersion(ITalk* talk, const QString& to, const char* id, const char* body, qint64 laterMs = 0)
{
    sim::Message message;
    message.setConversation(sim::jid(to).get());
    message.setId(id);
    message.setBody(body);
    // The modified time is what makes the message a version of an earlier one. A laterMs of 1000
    // stamps it a second ahead of the clock and -1000 a second behind, so a test can separate when
    // a change was made from when it arrives.
    message.setModifiedTime(sim::time(QDateTime::currentDateTimeUtc().addMSecs(laterMs)).get());
    talk->sendMessage(&message);
}

// The part of an item that belongs to its kind sits in a nested map under `key`. A missing key
// gives an empty map, and a field read from that is an empty value, so an item of another kind
// fails the comparison that follows without further checks.
QVariantMap payload(const QVariantMap& item, const char* key)
{
    return item.value(QLatin1String(key)).toMap();
}

} // namespace

class TestEngineChats : public QObject
{
    Q_OBJECT

private:
    // Returns a party whose `talk` is set after a completed login and null otherwise. A QVERIFY
    // here would not end the calling test, so the caller has to check `talk` itself before going
    // on.
    static Party signedIn(const QString& jid)
    {
        Party party;
        ITalk* talk = nullptr;
        if (!CreateNuvvTalk(&talk))
            return party;
        party.talk.reset(talk);
        party.listener = std::make_unique<Listener>(talk);
        // Listening starts before login() is called. A spy made afterwards could miss the signal
        // and would then wait out the whole timeout.
        QSignalSpy loggedIn(party.listener.get(), &Listener::loggedIn);
        talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        // A login that does not finish in time gives up the session, so the caller sees the same
        // null as when no session could be created.
        if (!loggedIn.wait(5000))
            party.talk.reset();
        return party;
    }

    // Fetches a page of history and waits for its end; the pages that came before it.
    static QVariantList fetch(const Party& party, const QString& conversation, int limit,
                              const QDateTime& to = QDateTime())
    {
        // Both spies exist before the request goes out, as an answer may need no more than one
        // turn of the event loop. The history may come in several pages, and waiting for the end
        // signal instead of the first page is what makes the result complete.
        QSignalSpy history(party.listener.get(), &Listener::history);
        QSignalSpy finished(party.listener.get(), &Listener::historyFinished);
        // With a limit of 0 the tests get the whole chat; a limit of 2 gives the newest two items,
        // still in time order. `to` is an upper bound that leaves out an item at exactly that
        // time. The request is a local variable that lives until the function returns, so it is
        // still there when the answer comes.
        const sim::HistoryRequest request(sim::jid(conversation).get(), nullptr, sim::time(to).get(), limit, 0, "page");
        party->fetchEvents(&request);
        // A request that did not end must not look like a chat without items. This list has one
        // entry, so the tests that compare the result with an empty QVariantList fail on it
        // instead of passing by accident.
        if (!finished.wait(5000))
            return {QStringLiteral("no end")};
        QVariantList items;
        for (const QList<QVariant>& page : qAsConst(history))
            items += page.at(1).toList();
        return items;
    }

    // The group "Trip" of `members`.
    static bool loadTrip(const QJsonArray& members)
    {
        // The file's account list is empty because the group builds on accounts made earlier with
        // addAccount(). A member without an account spoils the file, so a test that wants carl in
        // the group adds him before this call. The first member becomes the owner, which decides
        // who may remove whom.
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        QFile file(world);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(QJsonObject{{"accounts", QJsonArray()},
                                             {"groups", QJsonArray{QJsonObject{
                                                            {"jid", trip},
                                                            {"name", "Trip"},
                                                            {"members", members}}}}})
                       .toJson());
        // Closing writes out the buffered data before loadWorld() opens the same path. The
        // temporary folder goes when the function returns, so the world has to be read inside it.
        file.close();
        return sim::loadWorld(world);
    }

    // Gives one text per item, in the order of the items. An item without a message payload, such
    // as a call's, gives an empty string instead of being left out, so the length of the list
    // still tells how many items there are.
    static QStringList bodies(const QVariantList& items)
    {
        QStringList texts;
        for (const QVariant& item : items)
            texts.append(payload(item.toMap(), "message").value(QStringLiteral("body")).toString());
        return texts;
    }

private slots:
    void init()
    {
        // Qt Test runs this before each test and each data row. The reset comes first, or
        // accounts, groups and chats of the previous row would still be there and ids such as "m1"
        // would already be taken. The two accounts are made contacts because the service refuses
        // one-to-one messages from strangers.
        sim::resetWorld();
        sim::addAccount(anna, password);
        sim::addAccount(bob, password);
        sim::addContacts(anna, bob);
    }

    // groupsAnAccountMakesAreBounded() sets a low bound that would make later tests fail when they
    // create groups. Qt Test runs cleanup() after a failed test too, which a line at the end of
    // that test would not be.
    void cleanup() { sim::ChatService::setMaxOwnedGroups(0); }

    // The peer gets the message; the sending session gets the service's copy, which
    // tells it that the service accepted it.
    void messageReachesThePeerAndComesBackToItsSender()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        QSignalSpy bobUnread(b.listener.get(), &Listener::unreadCount);

        // The bytes c3 a9 are the UTF-8 form of U+00E9, and the peer's text is compared with that
        // character. A step on the way that read the body as Latin-1 would deliver two characters
        // instead of one.
        sendText(a.talk.get(), bob, "m1", "hello \xc3\xa9");

        QVERIFY(bobOnline.wait(5000));
        const QVariantMap item = bobOnline.at(0).at(0).toMap();
        QCOMPARE(item.value(QStringLiteral("type")).toInt(), int(ITEM_MESSAGE));
        QCOMPARE(item.value(QStringLiteral("id")).toString(), QStringLiteral("m1"));
        // In a one-to-one chat either side names the conversation after the other. For Bob both
        // the conversation and the author are Anna; in Anna's own copy, checked further down, the
        // conversation is Bob.
        QCOMPARE(bareOf(item.value(QStringLiteral("conversation"))), anna);
        QCOMPARE(bareOf(item.value(QStringLiteral("author"))), anna);
        QCOMPARE(payload(item, "message").value(QStringLiteral("body")).toString(), QStringLiteral("hello \u00e9"));
        // The count may have arrived while the test was waiting for the item. wait() looks for a
        // new signal, so it is called when none has been recorded yet; calling it after the signal
        // would run into the timeout. The same pattern appears in other tests with two spies.
        QVERIFY(bobUnread.count() || bobUnread.wait(5000));
        QCOMPARE(bobUnread.last().at(0).toULongLong(), 1u);
        QVERIFY(annaOnline.count() || annaOnline.wait(5000));
        const QVariantMap own = annaOnline.at(0).at(0).toMap();
        QCOMPARE(own.value(QStringLiteral("id")).toString(), QStringLiteral("m1"));
        QCOMPARE(bareOf(own.value(QStringLiteral("conversation"))), bob);
        QCOMPARE(own.value(QStringLiteral("time")), item.value(QStringLiteral("time")));
    }

    // An item sent again because its confirmation was lost is confirmed again and kept
    // once; the peer does not get it twice.
    void aRepeatedPostIsConfirmedOnly()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        sendText(a.talk.get(), bob, "m1", "once");
        // The first post has to be confirmed and delivered before it is repeated. Otherwise the
        // counts of 1 and 2 could not tell the first confirmation from the second.
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(bobOnline.count(), 1, 5000);

        sendText(a.talk.get(), bob, "m1", "once");
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 2, 5000);
        // The second confirmation carries the time of the first, so it speaks of the item already
        // kept. A new item would have got a later time or shown up twice in the histories below.
        QCOMPARE(annaOnline.at(1).at(0).toMap().value(QStringLiteral("time")),
                 annaOnline.at(0).at(0).toMap().value(QStringLiteral("time")));
        QCOMPARE(bodies(fetch(a, bob, 0)), QStringList{"once"});
        QCOMPARE(bodies(fetch(b, anna, 0)), QStringList{"once"});
        // Checked last on purpose: Bob's session has by now had the answer to a fetch made after
        // the repeated post, so a second copy for him would have been recorded.
        QCOMPARE(bobOnline.count(), 1);
    }

    // A changed item under an id the chat holds is no repeat and no edit: it is refused to
    // its author with the reason, the others keep the first text with one unread item,
    // and an edit of it still goes, marked as one.
    void aNewItemUnderATakenIdIsRefused_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::newRow("one-to-one") << bob;
        QTest::newRow("group") << trip;
    }

    void aNewItemUnderATakenIdIsRefused()
    {
        QFETCH(QString, conversation);
        QVERIFY(loadTrip({anna, bob}));
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy annaRefused(a.listener.get(), &Listener::refused);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        // A one-to-one chat has a different name on either side, a group the same one. Bob's
        // history therefore has to be asked for under Anna's address in the first row and under
        // the group's in the second.
        const QString seenByBob = conversation == bob ? anna : conversation;
        sendText(a.talk.get(), conversation, "m1", "Train leaves 9:00");
        QVERIFY(bobOnline.wait(5000));

        // A second connection of Anna's own account that speaks JSON to the service. Its post has
        // the id "m1" and a new text but no modified time, so it is neither a repeat nor an edit,
        // and the service has to decide by the id.
        NuvvTest::RawPeer forger(anna, password);
        QVERIFY(forger.heard("loginCompleted"));
        forger.send({{"op", "chatPost"},
                     {"item", QJsonObject{{"type", ITEM_MESSAGE},
                                          {"id", "m1"},
                                          {"conversation", conversation},
                                          {"body", "Train CANCELLED"}}}});
        QVERIFY(forger.heard("chatRefused"));
        const QJsonObject refusal = forger.heardOf("chatRefused").constFirst();
        QCOMPARE(refusal.value("id").toString(), QStringLiteral("m1"));
        QCOMPARE(refusal.value("reason").toString(), QStringLiteral("an id another item of the chat has"));
        // The refusal reaches Anna's ordinary session as well, although the post came from the
        // other connection: the account is told, not just the sender's socket.
        QTRY_COMPARE_WITH_TIMEOUT(annaRefused.count(), 1, 5000);
        // No signal says that Bob hears nothing. A round trip through Anna's session and then
        // through Bob's gives a stray second message time to arrive, so a count of 1 afterwards
        // means that none was sent.
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(bobOnline.count(), 1);
        QCOMPARE(bodies(fetch(b, seenByBob, 0)), QStringList{"Train leaves 9:00"});
        QCOMPARE(bodies(fetch(a, conversation, 0)), QStringList{"Train leaves 9:00"});
        // The unread number is read from the service's state, which holds an entry per account.
        // Bob's still says 1, so the refused post did not count as another unread item.
        for (const QJsonValue& entry : sim::exportServiceState().value("conversations").toArray()) {
            if (entry.toObject().value("account").toString() == bob)
                QCOMPARE(entry.toObject().value("chats").toArray().at(0).toObject().value("unread").toInt(), 1);
        }

        sendVersion(a.talk.get(), conversation, "m1", "Train leaves 9:30");
        QVERIFY(bobOnline.wait(5000));
        // The edit comes to Bob as his second online item, hence index 1. It has the id of the
        // first, a new text and the modified mark, and the history below still has one entry.
        const QVariantMap edited = bobOnline.at(1).at(0).toMap();
        QCOMPARE(payload(edited, "message").value(QStringLiteral("body")).toString(), QStringLiteral("Train leaves 9:30"));
        QVERIFY(payload(edited, "message").value(QStringLiteral("modified")).toBool());
        QCOMPARE(bodies(fetch(b, seenByBob, 0)), QStringList{"Train leaves 9:30"});
    }

    // Both parties' conversation lists follow a message: the conversation comes with the
    // message as its last item, the recipient's with one unread item.
    void messageUpdatesBothPartiesConversations()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy annaChanged(a.listener.get(), &Listener::createdOrRemoved);
        QSignalSpy bobChanged(b.listener.get(), &Listener::createdOrRemoved);

        sendText(a.talk.get(), bob, "m1", "first");
        sendText(a.talk.get(), bob, "m2", "second");

        // Two messages change the list twice on both sides. first() is then the state after
        // "first" and last() the state after "second".
        QTRY_COMPARE_WITH_TIMEOUT(bobChanged.count(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(annaChanged.count(), 2, 5000);
        // One loop checks both sides with their own expectations: for Anna the chat is Bob's and
        // nothing is unread, as she wrote the messages herself; for Bob the chat is Anna's and
        // both messages are unread.
        for (const auto& [spy, peer, unread] : {std::make_tuple(&annaChanged, bob, 0), std::make_tuple(&bobChanged, anna, 2)}) {
            const QVariantMap conversation = spy->last().at(0).toMap();
            QCOMPARE(bareOf(conversation.value(QStringLiteral("jid"))), peer);
            QCOMPARE(conversation.value(QStringLiteral("unreadCount")).toInt(), unread);
            const QVariantMap lastItem = conversation.value(QStringLiteral("lastItem")).toMap();
            QCOMPARE(payload(lastItem, "message").value(QStringLiteral("body")).toString(), QStringLiteral("second"));
            QVERIFY(spy->last().at(1).toBool());
            // The version has to grow from one change to the next, so that a client can tell which
            // of two states of its list is the newer one.
            QVERIFY(spy->last().at(3).toULongLong() > spy->first().at(3).toULongLong());
        }
    }

    // A world file's chats are in both parties' history, in time order, unread where it says.
    void worldFileChatsAreInBothHistories()
    {
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        QFile file(world);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file lists the message of 5 minutes ago before the one of 60 minutes ago. Both
        // histories still begin with the older, so the service orders by time and not by position
        // in the file. The two times lie 60 - 5 = 55 minutes apart, which is checked below in
        // whole minutes.
        file.write(R"({"accounts": [{"jid": "anna@chat.example", "password": "secret", "chats": [
                          {"with": "bob@chat.example", "messages": [
                              {"from": "bob@chat.example", "text": "later", "minutesAgo": 5, "unread": true},
                              {"from": "anna@chat.example", "text": "earlier", "minutesAgo": 60}]}]}]})");
        file.close();
        QVERIFY(sim::loadWorld(world));
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);

        QCOMPARE(bodies(fetch(a, bob, 0)), (QStringList{"earlier", "later"}));
        const QVariantList bobsHistory = fetch(b, anna, 0);
        QCOMPARE(bodies(bobsHistory), (QStringList{"earlier", "later"}));
        QCOMPARE(bareOf(bobsHistory.at(0).toMap().value(QStringLiteral("author"))), anna);
        const qint64 minutes = (bobsHistory.at(1).toMap().value(QStringLiteral("time")).toLongLong()
                                - bobsHistory.at(0).toMap().value(QStringLiteral("time")).toLongLong())
            / 60000;
        QCOMPARE(minutes, 55);

        QSignalSpy conversations(a.listener.get(), &Listener::conversations);
        // Asks for up to 40 conversations. The one chat of the file comes back with one unread
        // item, as the file marks a single message as unread.
        a->fetchConversations(nullptr, nullptr, 40, 0, 0, "list");
        QVERIFY(conversations.wait(5000));
        const QVariantList list = conversations.at(0).at(0).toList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).toMap().value(QStringLiteral("unreadCount")).toInt(), 1);

        // A message from someone outside the conversation spoils the file.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same path is emptied and written again. The sender here is neither the account that
        // owns the chat nor the one it is held with, and loadWorld() has to report that by
        // returning false.
        file.write(R"({"accounts": [{"jid": "anna@chat.example", "password": "secret", "chats": [
                          {"with": "bob@chat.example", "messages": [{"from": "echo@chat.example", "text": "?"}]}]}]})");
        file.close();
        QVERIFY(!sim::loadWorld(world));
    }

    // A world file's groups are group chats owned by their first member; one naming an
    // account the world does not have spoils the file.
    void worldFileGroupsAreGroupChats()
    {
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        QFile file(world);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file gives an account for Anna and none for Bob, who may still be a member because
        // init() has made him. The group is checked in the exported state, so no session has to
        // sign in for this test.
        file.write(R"({"accounts": [{"jid": "anna@chat.example", "password": "secret"}],
                       "groups": [{"jid": "trip@conference.chat.example", "name": "Trip",
                                   "members": ["anna@chat.example", "bob@chat.example"]}]})");
        file.close();
        QVERIFY(sim::loadWorld(world));
        const QJsonArray groups = sim::exportServiceState().value(QStringLiteral("groups")).toArray();
        QCOMPARE(groups.size(), 1);
        const QJsonObject group = groups.at(0).toObject();
        QCOMPARE(group.value(QStringLiteral("jid")).toString(), QStringLiteral("trip@conference.chat.example"));
        QCOMPARE(group.value(QStringLiteral("name")).toString(), QStringLiteral("Trip"));
        // A participant is a pair of address and affiliation. The first one in the file has
        // affiliation 1, the owner's, and the second has 2, a plain member's.
        QCOMPARE(group.value(QStringLiteral("participants")).toArray(),
                 (QJsonArray{QJsonArray{anna, 1}, QJsonArray{bob, 2}}));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"accounts": [], "groups": [{"jid": "other@conference.chat.example",
                       "members": ["anna@chat.example", "nobody@chat.example"]}]})");
        file.close();
        QVERIFY(!sim::loadWorld(world));
    }

    void scriptedPeerAnswersWithTheSameText()
    {
        // The scripted peer is played by the service and needs no session: it sends the text it
        // receives back as a message of its own. Anna therefore hears two items for one post, her
        // own copy and the answer.
        sim::addScriptedPeer(echo);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy online(a.listener.get(), &Listener::online);

        sendText(a.talk.get(), echo, "m1", "ping");

        // The service's copy of the own message comes first.
        QTRY_COMPARE_WITH_TIMEOUT(online.count(), 2, 5000);
        QCOMPARE(online.at(0).at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("m1"));
        const QVariantMap answer = online.at(1).at(0).toMap();
        QCOMPARE(bareOf(answer.value(QStringLiteral("conversation"))), echo);
        QCOMPARE(bareOf(answer.value(QStringLiteral("author"))), echo);
        // The answer needs an id of its own. With "m1" it would collide with the message it
        // answers, and the history could not hold the two as separate items, as the last check
        // expects.
        QVERIFY(answer.value(QStringLiteral("id")).toString() != QStringLiteral("m1"));
        QCOMPARE(payload(answer, "message").value(QStringLiteral("body")).toString(), QStringLiteral("ping"));
        QCOMPARE(bodies(fetch(a, echo, 0)), (QStringList{"ping", "ping"}));
    }

    // Covers the limit, the upper time bound and the empty result of a history request. The body
    // of a message serves as its id too, so the three items have different ids without a second
    // list.
    void historyPagesEndWithTheRequestFinished()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        for (const char* body : {"one", "two", "three"})
            sendText(a.talk.get(), bob, body, body);
        QTRY_COMPARE_WITH_TIMEOUT(bobOnline.count(), 3, 5000);

        QCOMPARE(bodies(fetch(a, bob, 2)), (QStringList{"two", "three"}));
        QCOMPARE(bodies(fetch(b, anna, 0)), (QStringList{"one", "two", "three"}));
        // Older than the second message.
        const QVariantMap second = bobOnline.at(1).at(0).toMap();
        // The item's time is in milliseconds since the epoch and becomes the upper bound of the
        // next fetch. The bound leaves out its own moment: with the time of "two", neither "two"
        // nor "three" comes back and "one" remains.
        const auto secondTime =
            QDateTime::fromMSecsSinceEpoch(second.value(QStringLiteral("time")).toLongLong(), Qt::UTC);
        QCOMPARE(bodies(fetch(b, anna, 10, secondTime)), QStringList{"one"});
        // Nothing to give: only the end arrives.
        QCOMPARE(fetch(a, QStringLiteral("nobody@chat.example"), 10), QVariantList());
    }

    void offlineFetchOnlyFinishes()
    {
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        // The test waits until the session itself reports that it is offline, since the drop takes
        // effect later. fetch() must still receive the end of its request: the result is an empty
        // list and not the "no end" marker, so a client that asks while offline is not left
        // waiting.
        sim::dropConnection(a.talk.get(), NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(a->isOffline(), 5000);
        QCOMPARE(fetch(a, bob, 10), QVariantList());
    }

    // Offline no one answers a request for the conversation list: it ends unanswered, with
    // no list, naming the request.
    void offlineConversationsAreNotAnswered()
    {
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        sim::dropConnection(a.talk.get(), NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(a->isOffline(), 5000);
        QSignalSpy pages(a.listener.get(), &Listener::conversations);
        a->fetchConversations(nullptr, nullptr, 40, 0, 0, "offline");
        QVERIFY(pages.wait(5000));
        QCOMPARE(pages.size(), 1);
        // The id tells which request has ended without an answer. The flag in position 3 is what a
        // client goes by, as an account without chats would give an empty list too, but an
        // answered one.
        QCOMPARE(pages.at(0).at(2).toString(), QStringLiteral("offline"));
        QVERIFY(!pages.at(0).at(3).toBool());
    }

    // A stored item carries the payload its type promises, with the item's id, conversation
    // and author, so that a reader without the data's origin knows whose event it is.
    void storedEventsComeBackWithTheirData_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("payloadKey");
        // The call's row has no payload key, so its test ends after the fields common to stored
        // items. The two file rows differ in the author, which shows that the author given with
        // the event is reported and not simply the account that stored it.
        QTest::newRow("call") << int(ITEM_CALL) << anna << QString();
        QTest::newRow("sent file") << int(ITEM_FILE_TRANSFER) << anna << QStringLiteral("fileShareInfo");
        QTest::newRow("received file") << int(ITEM_FILE_TRANSFER) << bob << QStringLiteral("fileShareInfo");
        QTest::newRow("cloud file") << int(ITEM_CLOUD_FILE) << anna << QStringLiteral("cloudFile");
    }

    void storedEventsComeBackWithTheirData()
    {
        QFETCH(int, type);
        QFETCH(QString, author);
        QFETCH(QString, payloadKey);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        // The client's data goes in as JSON, compressed and then written as base64, which turns
        // the bytes into plain text. The service has to give back the same characters, and the
        // customData comparison below checks this for each row.
        const QByteArray data = qCompress(QJsonDocument(QJsonObject{{"type", type}, {"id", "c1"}}).toJson())
                                    .toBase64();
        a->storeHistoryEvent(sim::jid(bob).get(), sim::jid(author).get(), "c1", 0, data.constData(),
                             std::size_t(data.size()));

        const QVariantList items = fetch(a, bob, 10);
        QCOMPARE(items.size(), 1);
        const QVariantMap item = items.at(0).toMap();
        QCOMPARE(item.value(QStringLiteral("type")).toInt(), type);
        QCOMPARE(item.value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
        QCOMPARE(item.value(QStringLiteral("customData")).toByteArray(), data);
        if (payloadKey.isEmpty())
            return;
        // The stored JSON held just a type and an id. Conversation, author and time in the payload
        // must therefore have been filled in from the item around it, which is what a reader of
        // the payload alone depends on.
        const QVariantMap stored = payload(item, payloadKey.toLatin1().constData());
        QCOMPARE(stored.value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
        QCOMPARE(bareOf(stored.value(QStringLiteral("conversation"))), bob);
        QCOMPARE(bareOf(stored.value(QStringLiteral("author"))), author);
        QCOMPARE(stored.value(QStringLiteral("time")), item.value(QStringLiteral("time")));
    }

    // What the client shows while a file uploads is stored under the id it is sent with
    // later: the sender's history keeps one item, the one sent, with the stored data.
    void sentItemTakesTheStoredOnesPlace()
    {
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        const QByteArray data = qCompress(QJsonDocument(QJsonObject{{"type", ITEM_MESSAGE}, {"id", "x1"}}).toJson())
                                    .toBase64();
        a->storeHistoryEvent(sim::jid(bob).get(), sim::jid(anna).get(), "x1", 0, data.constData(),
                             std::size_t(data.size()));
        sendText(a.talk.get(), bob, "m1", "between");
        sendText(a.talk.get(), bob, "x1", "sent");

        const QVariantList items = fetch(a, bob, 0);
        // Three calls leave two items: "x1" is stored, "between" is sent, and then "x1" is sent.
        // The sent message takes over the stored item, stands behind "between" because that is
        // where it was sent, and keeps the stored data. A second item under "x1", or one left in
        // the old place, would fail here.
        QCOMPARE(bodies(items), (QStringList{"between", "sent"}));
        QCOMPARE(items.at(1).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("x1"));
        QCOMPARE(items.at(1).toMap().value(QStringLiteral("customData")).toByteArray(), data);
        // Bob signs in after everything was sent and finds the two messages in the same order. The
        // event that Anna stored for herself adds nothing to his side.
        Party b = signedIn(bob);
        QVERIFY(b.talk);
        QCOMPARE(bodies(fetch(b, anna, 0)), (QStringList{"between", "sent"}));
    }

    // A name no account has on the sender's domain: the item is refused back to its
    // sender, and neither it, a stored event nor a call leaves a chat. Another domain's
    // names are not the service's to judge.
    void itemsToAnUnknownAccountAreRefused()
    {
        const QString nobody = QStringLiteral("nobody@chat.example");
        const QString elsewhere = QStringLiteral("carl@elsewhere.example");
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy refused(a.listener.get(), &Listener::refused);
        QSignalSpy conversations(a.listener.get(), &Listener::createdOrRemoved);

        sendText(a.talk.get(), nobody, "n1", "anyone?");
        QVERIFY(refused.wait(5000));
        // A refusal names the conversation and the id as they were sent, so the client can find
        // the message it has to mark as failed.
        QCOMPARE(refused.at(0), (QVariantList{nobody, QStringLiteral("n1")}));
        const QByteArray data = qCompress(QJsonDocument(QJsonObject{{"type", ITEM_FILE_TRANSFER}, {"id", "n2"}}).toJson())
                                    .toBase64();
        a->storeHistoryEvent(sim::jid(nobody).get(), sim::jid(anna).get(), "n2", 0, data.constData(),
                             std::size_t(data.size()));
        // The engine accepts the call although no such account exists; what the test is after is
        // that the service writes no item for it.
        QVERIFY(a->mediaEngine()->placeCall(sim::jid(nobody).get(), false));
        // The call starts on a later turn, its item with it; the fetch comes after both.
        QTRY_COMPARE_WITH_TIMEOUT(a->mediaEngine()->callCount(), 1, 5000);
        // The fetch follows the refused text, the stored event and the call on the same session,
        // so any of the three would show up here if the service had kept it. The conversation spy
        // confirms that no chat appeared in the list either.
        QCOMPARE(fetch(a, nobody, 0), QVariantList());
        QCOMPARE(conversations.size(), 0);

        // For an address on another domain the service does not decide whether the account exists.
        // The message stays in Anna's history, and the number of refusals remains at the one from
        // the first text.
        sendText(a.talk.get(), elsewhere, "e1", "hello there");
        QCOMPARE(bodies(fetch(a, elsewhere, 0)), QStringList{"hello there"});
        QCOMPARE(refused.size(), 1);
    }

    // Bob blocked Anna: her message, its edit and her typing reach none of his sessions
    // and stay out of his history and his conversation list; she is not told, the message
    // is hers as sent. Nothing of it comes later. Once he lifts the block her next
    // message arrives.
    void aBlockedAuthorReachesNobody()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        // The block and Anna's messages travel on different connections. The round trip makes sure
        // that the service has handled the block before she sends; without it her first message
        // could get through and the test would fail from time to time.
        NuvvTest::setBlocked(b.talk.get(), anna, true);
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy annaRefused(a.listener.get(), &Listener::refused);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        QSignalSpy bobChanged(b.listener.get(), &Listener::createdOrRemoved);
        QSignalSpy bobUnread(b.listener.get(), &Listener::unreadCount);

        sendText(a.talk.get(), bob, "m1", "are you there?");
        sendVersion(a.talk.get(), bob, "m1", "are you there??");
        sim::ChatState typing;
        typing.setConversation(sim::jid(bob).get());
        typing.setState(1);
        a->sendChatState(&typing);
        // Anna gets the service's copy of the message and of its edit, just as if both had been
        // delivered. The typing notice brings her no online item, so the count stays at 2.
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 2, 5000);
        QCOMPARE(bodies(fetch(a, bob, 0)), QStringList{"are you there??"});
        // Bob's session makes a round trip before the zeros are checked. Anything the service had
        // sent him about the message would have come before the answer, so the empty spies do mean
        // that he was told nothing.
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());
        QCOMPARE(bobOnline.count(), 0);
        QCOMPARE(bobChanged.count(), 0);
        QCOMPARE(bobUnread.count(), 0);
        QCOMPARE(annaRefused.count(), 0);
        QCOMPARE(fetch(b, anna, 0), QVariantList());

        // Signed in again, Bob finds nothing waiting.
        b = Party();
        // The previous session and its listener are gone at this point, so this message would have
        // to wait for Bob. Sending it shows that the block also holds for an account without a
        // session.
        sendText(a.talk.get(), bob, "m2", "while you were away");
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 3, 5000);
        b = signedIn(bob);
        QVERIFY(b.talk);
        QCOMPARE(fetch(b, anna, 0), QVariantList());

        NuvvTest::setBlocked(b.talk.get(), anna, false);
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());
        // The sign-in made a new listener, so a new spy is needed; the ones from the beginning of
        // the test watched the old one.
        QSignalSpy online(b.listener.get(), &Listener::online);
        sendText(a.talk.get(), bob, "m3", "hello again");
        QVERIFY(online.wait(5000));
        QCOMPARE(online.at(0).at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("m3"));
        // Of three messages Bob's history has the one sent after the block was lifted. What was
        // held back before is not delivered later.
        QCOMPARE(bodies(fetch(b, anna, 0)), QStringList{"hello again"});
    }

    // Carl is no contact of Anna's: his one-to-one message is refused back to him, kept
    // nowhere and never reaches her. Once she has accepted him it goes through.
    void aStrangersItemIsRefused()
    {
        // Carl gets an account but no addContacts() call, which is what makes him a stranger to
        // Anna. Bob, whom init() made her contact, plays no part in this test.
        sim::addAccount(carl, password);
        Party a = signedIn(anna);
        Party c = signedIn(carl);
        QVERIFY(a.talk && c.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy carlRefused(c.listener.get(), &Listener::refused);

        sendText(c.talk.get(), anna, "s1", "hi, remember me?");
        QVERIFY(carlRefused.wait(5000));
        QCOMPARE(carlRefused.at(0), (QVariantList{anna, QStringLiteral("s1")}));
        // Her session makes a round trip before the count is read, so a message on its way to her
        // would have arrived. The two fetches then show that neither side has kept the text, the
        // sender included.
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        QCOMPARE(annaOnline.count(), 0);
        QCOMPARE(fetch(a, carl, 0), QVariantList());
        QCOMPARE(fetch(c, anna, 0), QVariantList());

        // Anna asked in his own roster does not make him hers.
        NuvvTest::sendRequest(c.talk.get(), anna, 1);
        sendText(c.talk.get(), anna, "s2", "still me");
        // The request is one-sided, and what counts is whether the recipient has the sender as a
        // contact. The second message is therefore refused like the first.
        QTRY_COMPARE_WITH_TIMEOUT(carlRefused.count(), 2, 5000);

        // From here on the two are contacts on both sides. The third message arrives, the two
        // refused ones stay away, and the number of refusals does not grow.
        sim::addContacts(anna, carl);
        sendText(c.talk.get(), anna, "s3", "friends now");
        QVERIFY(annaOnline.wait(5000));
        QCOMPARE(bodies(fetch(a, carl, 0)), QStringList{"friends now"});
        QCOMPARE(carlRefused.count(), 2);
    }

    void deletedItemsAreHiddenAndGone()
    {
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy online(a.listener.get(), &Listener::online);
        sendText(a.talk.get(), bob, "m1", "keep");
        sendText(a.talk.get(), bob, "m2", "drop");
        // The fetch doubles as a barrier: its answer comes after the service's copies of both
        // messages, so the spy must hold two items by now.
        QCOMPARE(fetch(a, bob, 0).size(), 2);
        // The service's copies of both came before the history.
        QCOMPARE(online.count(), 2);
        // With the earlier copies removed, the next online item is the one the deletion brings,
        // and it can be read at index 0.
        online.clear();

        sim::List references;
        references.append(new sim::EventReference("m2", nullptr));
        // The service answers with an item of its own kind that lists what has been hidden. The
        // client is expected to drop those items, and the history that is fetched afterwards no
        // longer has them.
        a->deleteEvents(sim::jid(bob).get(), &references);

        QVERIFY(online.wait(5000));
        const QVariantMap hide = online.at(0).at(0).toMap();
        QCOMPARE(hide.value(QStringLiteral("type")).toInt(), int(ITEM_HIDE_MESSAGE));
        const QVariantList hidden = hide.value(QStringLiteral("hiddenMessages")).toList();
        QCOMPARE(hidden.size(), 1);
        QCOMPARE(hidden.at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("m2"));
        QCOMPARE(bodies(fetch(a, bob, 0)), QStringList{"keep"});
    }

    // A deletion sent again after its answer was lost (the sender quit before it came) is
    // answered too, naming each item, so that its sender stops sending it; nothing else changes.
    void aDeletionOfItemsAlreadyGoneIsAnsweredNamingThem_data()
    {
        // The columns name the chat, the id to delete, whether the same deletion has already gone
        // through once, and the texts that are left in the chat with Bob. In the rows where
        // nothing matches, both texts stay.
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<bool>("deletedBefore");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("deleted before") << bob << QByteArray("m2") << true << QStringList{"keep"};
        QTest::newRow("never in the chat") << bob << QByteArray("m9") << false << QStringList{"keep", "drop"};
        QTest::newRow("chat without items") << QStringLiteral("nobody@chat.example") << QByteArray("m2") << false
                                            << QStringList{"keep", "drop"};
    }

    void aDeletionOfItemsAlreadyGoneIsAnsweredNamingThem()
    {
        QFETCH(QString, chat);
        QFETCH(QByteArray, id);
        QFETCH(bool, deletedBefore);
        QFETCH(QStringList, left);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy online(a.listener.get(), &Listener::online);
        sendText(a.talk.get(), bob, "m1", "keep");
        sendText(a.talk.get(), bob, "m2", "drop");
        QTRY_COMPARE_WITH_TIMEOUT(online.count(), 2, 5000);
        // Clears the spy before it sends, so that the wait and index 0 afterwards belong to this
        // deletion and not to the messages or to an earlier run. It returns false when no answer
        // comes in time. The first row runs it twice.
        const auto deleteIt = [&] {
            online.clear();
            sim::List references;
            references.append(new sim::EventReference(id.constData(), nullptr));
            a->deleteEvents(sim::jid(chat).get(), &references);
            return online.wait(5000);
        };
        if (deletedBefore)
            QVERIFY(deleteIt());

        QVERIFY(deleteIt());
        const QVariantMap hide = online.at(0).at(0).toMap();
        QCOMPARE(hide.value(QStringLiteral("type")).toInt(), int(ITEM_HIDE_MESSAGE));
        const QVariantList hidden = hide.value(QStringLiteral("hiddenMessages")).toList();
        QCOMPARE(hidden.size(), 1);
        // The answer repeats the requested id and conversation even if the service has no such
        // item. A sender that waits for its deletion to be confirmed can match them and stop
        // asking.
        QCOMPARE(hidden.at(0).toMap().value(QStringLiteral("id")).toString(), QString::fromLatin1(id));
        QCOMPARE(hidden.at(0).toMap().value(QStringLiteral("conversation")).toString(), chat);
        QCOMPARE(bodies(fetch(a, bob, 0)), left);
    }

    // A deletion that names more items than the service takes, or an id that is no text, is
    // refused whole: each named item is refused back to its sender, and all of them stay.
    void aDeletionPastItsBoundIsRefusedWhole_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<QJsonValue>("odd");
        // The test adds "m1" to the `extra` references, so this row names one item more than the
        // bound allows. The second row stays below the bound but has an array where the service
        // expects an id as text.
        QTest::newRow("past the bound") << int(sim::ChatService::maxDeletedItems) << QJsonValue();
        QTest::newRow("id no text") << 0 << QJsonValue(QJsonArray{"m1"});
    }
    void aDeletionPastItsBoundIsRefusedWhole()
    {
        QFETCH(int, extra);
        QFETCH(QJsonValue, odd);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        sendText(a.talk.get(), bob, "m1", "stays");
        QCOMPARE(fetch(a, bob, 0).size(), 1);
        QSignalSpy refused(a.listener.get(), &Listener::refused);
        QSignalSpy online(a.listener.get(), &Listener::online);

        // References in a session hold ids as text, so the request with the odd id has to go
        // through a RawPeer. A null value in the `odd` column chooses the ordinary path.
        if (odd.isUndefined() || odd.isNull()) {
            sim::List references;
            references.append(new sim::EventReference("m1", nullptr));
            for (int i = 0; i < extra; ++i)
                references.append(
                    new sim::EventReference(QStringLiteral("x%1").arg(i).toLatin1().constData(), nullptr));
            a->deleteEvents(sim::jid(bob).get(), &references);
        } else {
            NuvvTest::RawPeer raw(anna, password);
            raw.send({{"op", "chatDelete"}, {"conversation", bob}, {"ids", QJsonArray{"m1", odd}}});
            QVERIFY(raw.heard("chatRefused"));
            // Of the two ids sent, "m1" and an array, the refusal lists the one that is a text. An
            // entry that is no text cannot be named back to the sender.
            QCOMPARE(raw.heardOf("chatRefused").at(0).value("ids").toArray(), QJsonArray{"m1"});
        }
        if (extra > 0) {
            // The refusal of a long list reaches the session as one signal per item: `extra`
            // made-up ids and "m1", which makes extra + 1. The order of the request is kept, so
            // "m1" is first.
            QTRY_COMPARE_WITH_TIMEOUT(refused.count(), extra + 1, 10000);
            QCOMPARE(refused.at(0), (QVariantList{bob, QStringLiteral("m1")}));
        }
        QCOMPARE(bodies(fetch(a, bob, 0)), QStringList{"stays"});
        // A hide item would mean that part of the deletion had been carried out. None came, and
        // the message is still in the history.
        QCOMPARE(online.count(), 0);
    }

    // A deletion of the history up to a time takes the items it names besides, later ones
    // too (what its sender sent before choosing it, taken after): the others stay, and the
    // peer keeps all.
    void aDeletionUpToATimeTakesTheItemsItNames()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        // The bound lies a minute before both messages, so by itself it would delete neither of
        // them. What disappears below goes because its id was named.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
        sendText(a.talk.get(), bob, "a1", "named");
        sendText(a.talk.get(), bob, "a2", "not named");
        QTRY_COMPARE(fetch(a, bob, 0).size(), 2);

        sim::List references;
        // A reference with an empty id and a time stands for the history up to that time; one with
        // an id and no time stands for a single item. Both kinds travel in the same list.
        references.append(new sim::EventReference("", sim::time(before).get()));
        references.append(new sim::EventReference("a1", nullptr));
        a->deleteEvents(sim::jid(bob).get(), &references);
        // "a1" is younger than the bound and still goes, while "a2" of about the same age stays.
        // Bob's history has both, as a deletion of this kind concerns the deleter's own copy.
        QTRY_COMPARE(bodies(fetch(a, bob, 0)), QStringList{"not named"});
        QCOMPARE(bodies(fetch(b, anna, 0)), (QStringList{"named", "not named"}));
    }

    // A deletion up to a time goes by the time the chat shows an item at: a transfer that
    // started before it and was stored after goes with it, as the chat showed it there;
    // what the peer sends after the time stays.
    void aDeletionUpToATimeTakesItemsShownBeforeIt()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        sendText(a.talk.get(), bob, "m1", "before");
        QTRY_COMPARE(fetch(a, bob, 0).size(), 1);
        const qint64 sent = qint64(fetch(a, bob, 0).at(0).toMap().value(QStringLiteral("time")).toDouble());
        // One millisecond after the message, so the bound used later lies behind "m1". The same
        // value serves as the file's timestamp and as the bound, which shows that an item shown at
        // exactly the bound goes too.
        const qint64 shown = sent + 1;
        // Lets the clock move on, so that the service stores the transfer later than the time it
        // claims to have been shown at. Without the pause both could fall on the same millisecond
        // and the check below would fail.
        QTest::qWait(20);
        const QByteArray data =
            qCompress(
                QJsonDocument(QJsonObject{{"type", ITEM_FILE_TRANSFER}, {"id", "f1"}, {"timestamp", double(shown)}})
                    .toJson())
                .toBase64();
        a->storeHistoryEvent(sim::jid(bob).get(), sim::jid(anna).get(), "f1", 0, data.constData(),
                             std::size_t(data.size()));
        QTRY_COMPARE(fetch(a, bob, 0).size(), 2);
        // The item's own time is later than `shown`. If the deletion went by this time the
        // transfer would stay; it has to go by the timestamp inside the stored data.
        QVERIFY(qint64(fetch(a, bob, 0).at(1).toMap().value(QStringLiteral("time")).toDouble()) > shown);
        sendText(b.talk.get(), anna, "b1", "after");
        QTRY_COMPARE(fetch(a, bob, 0).size(), 3);

        sim::List references;
        references.append(new sim::EventReference("", sim::time(QDateTime::fromMSecsSinceEpoch(shown, Qt::UTC)).get()));
        a->deleteEvents(sim::jid(bob).get(), &references);
        // Say the message was sent at 1000: the bound and the file's timestamp are 1001, and the
        // file was stored at 1020 or later. The message goes by its time, the file by its
        // timestamp, and Bob's later message stays.
        QTRY_COMPARE(bodies(fetch(a, bob, 0)), QStringList{"after"});
        QCOMPARE(fetch(a, bob, 0).size(), 1);
    }

    void deletingTheWholeChatLeavesThePeersHistory_data()
    {
        // The chat as anna and as bob name it; whether anna's list keeps it.
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("peersChat");
        QTest::addColumn<bool>("listed");
        const QString trip = QStringLiteral("trip@conference.chat.example");
        // A one-to-one chat has a name for each side, a group one name for both. The last column
        // is the difference in outcome: the emptied one-to-one chat leaves Anna's list, the group
        // stays in it.
        QTest::newRow("one-to-one leaves the list") << bob << anna << false;
        QTest::newRow("group stays listed, empty") << trip << trip << true;
    }

    // No list at all deletes the account's whole history of the chat, in each of its
    // sessions and in the service's saved state; the peer keeps all of it. An empty list
    // deletes nothing.
    void deletingTheWholeChatLeavesThePeersHistory()
    {
        QFETCH(QString, chat);
        QFETCH(QString, peersChat);
        QFETCH(bool, listed);
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        QFile file(world);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"accounts": [{"jid": "anna@chat.example", "password": "secret"},
                                    {"jid": "bob@chat.example", "password": "secret"}],
                       "groups": [{"jid": "trip@conference.chat.example", "name": "Trip",
                                   "members": ["anna@chat.example", "bob@chat.example"]}]})");
        file.close();
        QVERIFY(sim::loadWorld(world));
        Party a = signedIn(anna);
        // A second session of Anna's account, which does not ask for the deletion itself. It shows
        // that the account's other devices are told.
        Party other = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && other.talk && b.talk);
        // One at a time: over sockets of their own, the parties' posts may overtake each other.
        sendText(b.talk.get(), peersChat, "b1", "one");
        QTRY_COMPARE(fetch(a, chat, 0).size(), 1);
        sendText(a.talk.get(), chat, "a1", "two");
        QTRY_COMPARE(fetch(a, chat, 0).size(), 2);
        sendText(b.talk.get(), peersChat, "b2", "three");
        QTRY_COMPARE(fetch(a, chat, 0).size(), 3);

        sim::List none;
        // An empty list and no list mean different things here: the first names no items and
        // deletes nothing. The fetch behind it finds all three messages and, by its answer, shows
        // that the request has been handled.
        a->deleteEvents(sim::jid(chat).get(), &none);
        QCOMPARE(fetch(a, chat, 0).size(), 3);

        QSignalSpy otherOnline(other.listener.get(), &Listener::online);
        QSignalSpy otherChanges(other.listener.get(), &Listener::createdOrRemoved);
        QSignalSpy unread(a.listener.get(), &Listener::unreadCount);
        // A null pointer in place of the list asks for the whole chat. The spies are made just
        // before it, so the messages sent above are not in them.
        a->deleteEvents(sim::jid(chat).get(), nullptr);

        QTRY_COMPARE(otherChanges.count(), 1);
        // The flag that tells creation from removal is true for the group, which is announced
        // again without a last item, and false for the one-to-one chat, which is taken out of the
        // list.
        QCOMPARE(otherChanges.at(0).at(1).toBool(), listed);
        QCOMPARE(bareOf(otherChanges.at(0).at(0).toMap().value(QStringLiteral("jid"))), chat);
        QVERIFY(!otherChanges.at(0).at(0).toMap().contains(QStringLiteral("lastItem"))
                || otherChanges.at(0).at(0).toMap().value(QStringLiteral("lastItem")).isNull());
        QCOMPARE(otherOnline.count(), 1);
        const QVariantMap hide = otherOnline.at(0).at(0).toMap();
        QCOMPARE(hide.value(QStringLiteral("type")).toInt(), int(ITEM_HIDE_MESSAGE));
        // The hide item lists the three messages one by one, so a session can remove them without
        // knowing that the whole chat was meant.
        QCOMPARE(hide.value(QStringLiteral("hiddenMessages")).toList().size(), 3);
        QTRY_VERIFY(!unread.isEmpty());
        // Bob's two messages had left the chat unread for Anna. With the items gone no unread chat
        // remains, and her session is told so.
        QCOMPARE(unread.last().at(0).toULongLong(), 0u);
        QVERIFY(fetch(a, chat, 0).isEmpty());
        QVERIFY(fetch(other, chat, 0).isEmpty());
        QCOMPARE(bodies(fetch(b, peersChat, 0)), (QStringList{"one", "two", "three"}));

        QSignalSpy pages(a.listener.get(), &Listener::conversations);
        a->fetchConversations(nullptr, nullptr, 40, 0, 0, "list");
        QVERIFY(pages.wait(5000));
        QStringList jids;
        for (const QVariant& conversation : pages.at(0).at(0).toList())
            jids.append(bareOf(conversation.toMap().value(QStringLiteral("jid"))));
        QCOMPARE(jids.contains(chat), listed);

        // The saved state holds none of anna's items of the chat, and all of bob's.
        QHash<QString, int> savedItems;
        // Collects the number of saved items under the key "account chat". A key that is missing
        // reads as 0, so the first check below accepts both a chat that has gone and a chat that
        // is listed but empty.
        for (const QJsonValue& entry : sim::exportServiceState().value(QStringLiteral("conversations")).toArray()) {
            const QString account = entry.toObject().value(QStringLiteral("account")).toString();
            for (const QJsonValue& saved : entry.toObject().value(QStringLiteral("chats")).toArray())
                savedItems[account + QLatin1Char(' ') + saved.toObject().value(QStringLiteral("jid")).toString()] =
                    saved.toObject().value(QStringLiteral("items")).toArray().size();
        }
        QCOMPARE(savedItems.value(anna + QLatin1Char(' ') + chat), 0);
        QCOMPARE(savedItems.value(bob + QLatin1Char(' ') + peersChat), 3);
    }

    // An edit and a deletion for all replace the item in both histories where it stands,
    // with its time, and add nothing unread; only the author changes it.
    void versionsReplaceTheItemInPlace()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);
        QSignalSpy bobChanged(b.listener.get(), &Listener::createdOrRemoved);
        QSignalSpy bobRefused(b.listener.get(), &Listener::refused);
        sendText(a.talk.get(), bob, "m1", "first");
        sendText(a.talk.get(), bob, "m2", "second");
        QTRY_COMPARE_WITH_TIMEOUT(bobOnline.count(), 2, 5000);
        // The time of the first delivery is kept, as the versions below have to arrive with the
        // same one.
        const QVariant time = bobOnline.at(0).at(0).toMap().value(QStringLiteral("time"));

        // An edit first and then a deletion for all, which is a version with an empty text. The
        // second column gives the history expected after the step; the item keeps its place before
        // "second" in both.
        const QList<std::pair<const char*, QStringList>> versions{{"edited", {"edited", "second"}},
                                                                  {"", {"", "second"}}};
        for (const auto& [body, histories] : versions) {
            sendVersion(a.talk.get(), bob, "m1", body);
            QVERIFY(bobOnline.wait(5000));
            const QVariantMap item = bobOnline.last().at(0).toMap();
            QCOMPARE(item.value(QStringLiteral("id")).toString(), QStringLiteral("m1"));
            QCOMPARE(item.value(QStringLiteral("time")), time);
            QCOMPARE(payload(item, "message").value(QStringLiteral("body")).toString(), QString::fromUtf8(body));
            QCOMPARE(bodies(fetch(a, bob, 0)), histories);
            QCOMPARE(bodies(fetch(b, anna, 0)), histories);
            // Two new messages made two unread items. The versions arrive as online items as well,
            // but the number stays at 2 after either of them.
            QTRY_COMPARE_WITH_TIMEOUT(bobChanged.last().at(0).toMap().value(QStringLiteral("unreadCount")).toInt(), 2,
                                      5000);
        }

        // Bob sends a version of an item that Anna wrote. He gets the refusal under his own name
        // for the chat, and Anna's history keeps the state of her last version.
        sendVersion(b.talk.get(), anna, "m1", "not yours");
        QVERIFY(bobRefused.wait(5000));
        QCOMPARE(bobRefused.at(0), (QVariantList{anna, QStringLiteral("m1")}));
        QCOMPARE(bodies(fetch(a, bob, 0)), (QStringList{"", "second"}));
    }

    // A deletion for everyone is final, whichever arrives first: an edit made before or after
    // it, from another device of the author, changes nothing once it stands.
    void aDeletionForEveryoneIsFinal_data()
    {
        QTest::addColumn<bool>("deletionFirst");
        QTest::addColumn<bool>("deletionMadeFirst");
        QTest::newRow("deletion made and arriving first") << true << true;
        QTest::newRow("deletion made first, arriving after a later edit") << false << true;
        QTest::newRow("deletion made after an edit that arrived first") << false << false;
    }

    void aDeletionForEveryoneIsFinal()
    {
        QFETCH(bool, deletionFirst);
        QFETCH(bool, deletionMadeFirst);
        Party a = signedIn(anna);
        Party other = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && other.talk && b.talk);
        sendText(a.talk.get(), bob, "m1", "first");
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        // The deletion is stamped with the current time. 1000 puts the edit's stamp a second
        // later, so the deletion counts as made first; -1000 puts it a second earlier. The order
        // of arrival is set separately below.
        const qint64 edited = deletionMadeFirst ? 1000 : -1000;
        const auto deleteIt = [&] { sendVersion(a.talk.get(), bob, "m1", ""); };
        const auto editIt = [&] { sendVersion(other.talk.get(), bob, "m1", "edited", edited); };
        if (deletionFirst) {
            deleteIt();
            // The two devices use connections of their own, so the order of the calls does not fix
            // the order of arrival. The round trip ends after the service has taken the first
            // version, and the second one is sent after that.
            QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
            editIt();
        } else {
            editIt();
            QVERIFY(NuvvTest::EngineRoundTrip(other.talk.get()).pass());
            deleteIt();
        }
        // Both connections are drained before the result is read. In the middle row the edit
        // carries the later stamp and arrived first, yet the text is empty, so the deletion wins
        // whatever the times say.
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        QVERIFY(NuvvTest::EngineRoundTrip(other.talk.get()).pass());
        QCOMPARE(bodies(fetch(b, anna, 0)), QStringList{QString()});
        QCOMPARE(bodies(fetch(a, bob, 0)), QStringList{QString()});
    }

    // A recipient signed out meets only the newest version of what waited for it, and learns
    // on signing in how many chats are unread.
    void aSignedOutRecipientGetsTheNewestVersionAndTheUnreadCount()
    {
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        sendText(a.talk.get(), bob, "m1", "first");
        sendVersion(a.talk.get(), bob, "m1", "");
        QCOMPARE(bodies(fetch(a, bob, 0)), QStringList{""});

        // The session is put together by hand because signedIn() logs in before it returns. The
        // spies and the extra connection for waiting items have to exist before the login, or what
        // the service sends at sign-in would be missed.
        Party b;
        ITalk* talk = nullptr;
        QVERIFY(CreateNuvvTalk(&talk));
        b.talk.reset(talk);
        b.listener = std::make_unique<Listener>(talk);
        QSignalSpy unread(b.listener.get(), &Listener::unreadCount);
        QSignalSpy online(b.listener.get(), &Listener::online);
        // Items that waited for the account come through a signal of their own. It is led into the
        // slot for live items, so one spy counts both kinds.
        b->pendingOnlineItemReceived.connect(b.listener.get(), &Listener::onOnlineItem);
        b->login(bob.toUtf8().constData(), password.toUtf8().constData());
        QVERIFY(unread.wait(5000));
        // One chat is unread although its message has been deleted for all in the meantime: the
        // number counts chats, and the item is still there with an empty text.
        QCOMPARE(unread.first().at(0).toULongLong(), 1u);
        QTRY_COMPARE_WITH_TIMEOUT(online.count(), 1, 5000);
        // Gives a second item, such as the first version of the message, the time to arrive. The
        // count stays at 1, so the recipient does not see the text that was taken back.
        QVERIFY(NuvvTest::EngineRoundTrip(b.talk.get()).pass());
        QCOMPARE(online.count(), 1);
        QCOMPARE(payload(online.at(0).at(0).toMap(), "message").value(QStringLiteral("body")).toString(), QString());
    }

    // Round trips through the sender, then the recipient, come back after what the sender
    // sent before them has arrived, and bring no page of their own; a signed-out session
    // makes none, as it would answer by itself.
    void roundTripsComeBackAfterWhatWasSentBefore()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy online(b.listener.get(), &Listener::online);
        QSignalSpy pages(b.listener.get(), &Listener::history);
        sendText(a.talk.get(), bob, "r1", "before the trip");
        // The order of the two sessions matters: the first trip ends after the service has handled
        // the message, the second after Bob's session has received what the service sent him. In
        // reverse, Bob's trip could be over before the message was on its way.
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(online.count(), 1);
        QCOMPARE(pages.count(), 0);

        b->logout();
        // Offline requests are finished by the session itself, as offlineFetchOnlyFinishes()
        // shows. An answer of that kind proves nothing about the service, so pass() has to return
        // false here.
        QVERIFY(!NuvvTest::EngineRoundTrip(b.talk.get()).pass());
    }

    void readingClearsTheUnreadCount()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy unread(b.listener.get(), &Listener::unreadCount);
        sendText(a.talk.get(), bob, "m1", "one");
        sendText(a.talk.get(), bob, "m2", "two");
        // Each message brings a report of the number, even when it has not changed. The value
        // itself counts conversations with something unread, not items.
        QTRY_COMPARE_WITH_TIMEOUT(unread.count(), 2, 5000);
        // Two messages, one conversation.
        QCOMPARE(unread.last().at(0).toULongLong(), 1u);

        b->markConversationRead(sim::jid(anna).get());
        QVERIFY(unread.wait(5000));
        QCOMPARE(unread.last().at(0).toULongLong(), 0u);
    }

    void readingReachesTheAccountsOtherSessions()
    {
        // This time echo is an ordinary account with a session and not a scripted peer, so it
        // sends no answers that would disturb the counts.
        sim::addAccount(echo, password);
        sim::addContacts(echo, bob);
        Party a = signedIn(anna);
        Party e = signedIn(echo);
        Party reader = signedIn(bob);
        Party other = signedIn(bob);
        QVERIFY(a.talk && e.talk && reader.talk && other.talk);
        QSignalSpy online(other.listener.get(), &Listener::online);
        sendText(e.talk.get(), bob, "e1", "older, stays unread");
        // Waiting here fixes the order: echo's message is older than Anna's. Reading up to Anna's
        // message then covers the time of the other chat too, which must nevertheless stay unread.
        QVERIFY(online.wait(5000));
        sendText(a.talk.get(), bob, "a1", "read elsewhere");
        QVERIFY(online.wait(5000));
        const qint64 readItemTime = online.at(1).at(0).toMap().value(QStringLiteral("time")).toLongLong();
        QSignalSpy pages(other.listener.get(), &Listener::conversations);
        other->fetchConversations(nullptr, nullptr, 40, 0, 0, "list");
        QVERIFY(pages.wait(5000));
        // The version of the list that the second session holds before anything is read. The
        // notice has to carry a higher one, or the session could take it for old news.
        const quint64 heldVersion = pages.at(0).at(1).toULongLong();
        QSignalSpy notices(other.listener.get(), &Listener::readUpTo);
        QSignalSpy readerNotices(reader.listener.get(), &Listener::readUpTo);
        QSignalSpy unread(other.listener.get(), &Listener::unreadCount);

        reader->markConversationRead(sim::jid(anna).get());

        QVERIFY(notices.wait(5000));
        // The notice tells the other session up to which item was read, by that item's time, which
        // is the time of Anna's message.
        QCOMPARE(notices.at(0).at(0).toLongLong(), readItemTime);
        QVERIFY(notices.at(0).at(1).toULongLong() > heldVersion);
        // The count follows the notice, which cleared every conversation on its own.
        QVERIFY(unread.count() || unread.wait(5000));
        QCOMPARE(unread.last().at(0).toULongLong(), 1u);
        // The session that did the reading knows about it already and gets no notice of its own.
        QCOMPARE(readerNotices.count(), 0);

        other->fetchConversations(nullptr, nullptr, 40, 0, 0, "list");
        QVERIFY(pages.wait(5000));
        QMap<QString, quint64> unreadBy;
        for (const QVariant& conversation : pages.at(1).at(0).toList()) {
            const QVariantMap map = conversation.toMap();
            unreadBy.insert(bareOf(map.value(QStringLiteral("jid"))), map.value(QStringLiteral("unreadCount")).toULongLong());
        }
        // The list fetched afterwards is the service's view: Anna's chat is read and echo's still
        // has one unread item. A client that went by the notice alone would have cleared both.
        QCOMPARE(unreadBy, (QMap<QString, quint64>{{anna, 0}, {echo, 1}}));
        // The list has the same version as the notice, so the two describe the same state and
        // nothing else has changed in between.
        QCOMPARE(pages.at(1).at(1).toULongLong(), notices.at(0).at(1).toULongLong());
    }

    void readingAnEmptyConversationSendsNoNotice()
    {
        Party reader = signedIn(bob);
        Party other = signedIn(bob);
        QVERIFY(reader.talk && other.talk);
        QSignalSpy notices(other.listener.get(), &Listener::readUpTo);
        QSignalSpy unread(other.listener.get(), &Listener::unreadCount);

        reader->markConversationRead(sim::jid(anna).get());

        // The unread number is sent even when there was nothing to read, and serves as the sign
        // that the request has been handled. As the notice would come before it, the empty spy can
        // be checked right away.
        QVERIFY(unread.wait(5000));
        QCOMPARE(notices.count(), 0);
    }

    void conversationPagesComeNewestFirstWithAVersion()
    {
        sim::addAccount(echo, password);
        sim::addContacts(anna, echo);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        // Bob's chat gets its message before echo's, so echo's is the newer conversation and leads
        // the page. Both chats exist because Anna has written in them.
        sendText(a.talk.get(), bob, "m1", "first");
        sendText(a.talk.get(), echo, "m2", "second");
        QSignalSpy pages(a.listener.get(), &Listener::conversations);

        a->fetchConversations(nullptr, nullptr, 40, 0, 0, "list");
        QVERIFY(pages.wait(5000));
        const QVariantList page = pages.at(0).at(0).toList();
        QCOMPARE(page.size(), 2);
        QCOMPARE(bareOf(page.at(0).toMap().value(QStringLiteral("jid"))), echo);
        QCOMPARE(bareOf(page.at(1).toMap().value(QStringLiteral("jid"))), bob);
        const QVariantMap last = page.at(1).toMap().value(QStringLiteral("lastItem")).toMap();
        QCOMPARE(payload(last, "message").value(QStringLiteral("body")).toString(), QStringLiteral("first"));
        const quint64 version = pages.at(0).at(1).toULongLong();

        // A limit of 1 cuts the page to the newest chat. The version stays the same, since it
        // belongs to the list as a whole and asking for it changes nothing.
        a->fetchConversations(nullptr, nullptr, 1, 0, 0, "one");
        QVERIFY(pages.wait(5000));
        QCOMPARE(pages.at(1).at(0).toList().size(), 1);
        QCOMPARE(pages.at(1).at(1).toULongLong(), version);
        // Each answer names the request it answers.
        QCOMPARE(pages.at(0).at(2).toString(), QStringLiteral("list"));
        QCOMPARE(pages.at(1).at(2).toString(), QStringLiteral("one"));

        sendText(a.talk.get(), bob, "m3", "third");
        a->fetchConversations(nullptr, nullptr, 40, 0, 0, "list");
        QVERIFY(pages.wait(5000));
        // The third message goes to the older chat: the version rises and that chat moves to the
        // front. Message and request use the same session, so the page already includes the
        // message.
        QVERIFY(pages.at(2).at(1).toULongLong() > version);
        QCOMPARE(bareOf(pages.at(2).at(0).toList().at(0).toMap().value(QStringLiteral("jid"))), bob);
    }

    // Items close to the longest the service takes, more than one frame's worth (the
    // frame lowered here): a chat's history and the conversation list bring every one of
    // them whole, the short ones too. A longer item is refused to its sender and kept
    // nowhere.
    void longItemsArriveOverSeveralFramesAndLongerOnesAreRefused()
    {
        const QString carl = QStringLiteral("carl@chat.example");
        const QString dora = QStringLiteral("dora@chat.example");
        sim::addAccount(carl, password);
        sim::addAccount(dora, password);
        sim::addContacts(anna, carl);
        sim::addContacts(anna, dora);
        // The numbers make paging necessary: a text has 900 KiB and a frame 1536 KiB, so one text
        // fits and two, at 1800 KiB, do not. The limit is lowered before the sessions sign in.
        sim::setFrameLimit(1536 * 1024);
        const QByteArray longText(900 * 1024, 'x');
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        Party c = signedIn(carl);
        Party d = signedIn(dora);
        QVERIFY(a.talk && b.talk && c.talk && d.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        sendText(b.talk.get(), anna, "l1", longText.constData());
        // Each message has arrived before the next one is sent. This keeps the order fixed
        // although they come from three connections, and gives a long text the longer timeout.
        QVERIFY(annaOnline.wait(longItemWaitMs));
        sendText(b.talk.get(), anna, "l2", longText.constData());
        QVERIFY(annaOnline.wait(longItemWaitMs));
        sendText(b.talk.get(), anna, "s1", "short");
        QVERIFY(annaOnline.wait(5000));
        sendText(c.talk.get(), anna, "l3", longText.constData());
        QVERIFY(annaOnline.wait(longItemWaitMs));
        sendText(d.talk.get(), anna, "l4", longText.constData());
        QVERIFY(annaOnline.wait(longItemWaitMs));

        QSignalSpy history(a.listener.get(), &Listener::history);
        const QStringList chat = bodies(fetch(a, bob, 0));
        QCOMPARE(chat.size(), 3);
        // A plain QVERIFY is used here, so that a failure prints the expression and not texts of
        // nearly a million characters.
        QVERIFY(chat == (QStringList{longText, longText, QStringLiteral("short")}));
        // The history came in more than one page, which shows that the frame limit took effect.
        // fetch() has put the pages together again in their order.
        QVERIFY(history.size() > 1);

        QSignalSpy pages(a.listener.get(), &Listener::conversations);
        a->fetchConversations(nullptr, nullptr, 40, 0, 0, "list");
        QVERIFY(pages.wait(5000));
        // The list of conversations needs more than one frame as well, but reaches the client as a
        // single signal with the request's id. Its order is newest first: the two long messages of
        // the later senders, then the short one.
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.at(0).at(2).toString(), QStringLiteral("list"));
        const QVariantList page = pages.at(0).at(0).toList();
        QCOMPARE(page.size(), 3);
        QStringList lastBodies;
        for (const QVariant& entry : page)
            lastBodies.append(payload(entry.toMap().value(QStringLiteral("lastItem")).toMap(), "message")
                                  .value(QStringLiteral("body"))
                                  .toString());
        QVERIFY(lastBodies == (QStringList{longText, longText, QStringLiteral("short")}));

        QSignalSpy refused(b.listener.get(), &Listener::refused);
        // 1100 KiB is over the longest item the service takes, while the 900 KiB above were within
        // it. The sender is told, and both histories still have the three items from before.
        sendText(b.talk.get(), anna, "huge", QByteArray(1100 * 1024, 'y').constData());
        QVERIFY(refused.wait(5000));
        QCOMPARE(refused.at(0), (QVariantList{anna, QStringLiteral("huge")}));
        QCOMPARE(fetch(a, bob, 0).size(), 3);
        QCOMPARE(fetch(b, anna, 0).size(), 3);
    }

    void groupsAreCreatedRenamedAndLeft()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy annaCreated(a.listener.get(), &Listener::createdOrRemoved);
        QSignalSpy bobCreated(b.listener.get(), &Listener::createdOrRemoved);

        sim::List members;
        members.append(new sim::Participant(new sim::Jid(bob.toUtf8().constData()), 2));
        // The change names Anna's own address, which means a group that starts from nothing.
        // Naming a contact or an existing group has another effect, shown in
        // groupsMadeFromAChatOrAGroup().
        const sim::ConversationChange change(sim::jid(anna).get(), &members);
        const IJid* created = a->createConversation(&change, "Team");
        // The address is returned at once, before the service has answered. The notice that
        // follows has to carry the same one, so a client can open the chat right away and match
        // the two later.
        QVERIFY(created && created->isValid());
        const QString group = QString::fromUtf8(created->bare());
        QVERIFY(group.endsWith(QLatin1String("@conference.chat.example")));
        // Nobody can guess a new group's address and take it first: it is random, not counted.
        QVERIFY2(QRegularExpression(QStringLiteral("^group-[0-9a-f]{32}@")).match(group).hasMatch(), qPrintable(group));

        QVERIFY(annaCreated.wait(5000));
        QVERIFY(bobCreated.count() || bobCreated.wait(5000));
        QCOMPARE(annaCreated.at(0).at(2).toString(), group);
        QVERIFY(annaCreated.at(0).at(1).toBool());
        // Bob did not ask for the group, so his notice has no address beside the conversation.
        // Anna's has, and that is how she recognises the answer to her own request.
        QCOMPARE(bobCreated.at(0).at(2).toString(), QString());
        const QVariantMap conversation = annaCreated.at(0).at(0).toMap();
        QCOMPARE(conversation.value(QStringLiteral("name")).toString(), QStringLiteral("Team"));
        const QVariantList participants = conversation.value(QStringLiteral("participants")).toList();
        QCOMPARE(participants.size(), 2);
        QCOMPARE(bareOf(participants.at(0).toMap().value(QStringLiteral("jid"))), anna);
        // The maker comes first among the participants and has affiliation 1, the owner's; the
        // person she added was listed with 2.
        QCOMPARE(participants.at(0).toMap().value(QStringLiteral("affiliation")).toInt(), 1);

        QSignalSpy bobRenamed(b.listener.get(), &Listener::renamed);
        const sim::ConversationRename rename(sim::jid(group).get(), "Crew");
        a->renameConversation(&rename);
        QVERIFY(bobRenamed.wait(5000));
        QCOMPARE(bobRenamed.at(0).at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Crew"));

        QSignalSpy annaChanged(a.listener.get(), &Listener::participantsChanged);
        sim::List leaving;
        leaving.append(new sim::Participant(new sim::Jid(bob.toUtf8().constData()), 2));
        const sim::ConversationChange leave(sim::jid(group).get(), &leaving);
        // Naming someone who is in the group takes him out of it, whatever affiliation the entry
        // gives. Here Bob names himself and leaves: Anna hears of a change of members with one
        // left.
        b->changeConversation(&leave);
        QVERIFY(annaChanged.wait(5000));
        QCOMPARE(annaChanged.at(0).at(0).toMap().value(QStringLiteral("participants")).toList().size(), 1);
        QVERIFY(bobCreated.count() == 2 || bobCreated.wait(5000));
        // Bob's second notice has the flag false: for him the group is removed from the list,
        // while it goes on for Anna.
        QVERIFY(!bobCreated.at(1).at(1).toBool());
    }

    // A group change marked with an id is applied once and answered each time it comes: sent
    // again after a later change undid it, it changes nothing, whether it made the group,
    // renamed it or took a member out. One the service does not take is refused naming it.
    void aMarkedGroupChangeIsAppliedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        // The kind is the whole row. The test branches on it, because the four cases share the
        // same course: make a change, undo it, send the change again and compare.
        for (const char* kind : {"creation", "rename", "removal", "refused rename"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void aMarkedGroupChangeIsAppliedOnce()
    {
        QFETCH(QString, kind);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy created(a.listener.get(), &Listener::createdOrRemoved);
        QSignalSpy answered(a.listener.get(), &Listener::answered);
        QSignalSpy refused(a.listener.get(), &Listener::refused);
        // Looks the group up in the service's own state, so the check does not depend on what has
        // reached a session. An unknown address gives an empty object, whose fields read as empty.
        const auto groupOf = [](const QString& jid) {
            for (const QJsonValue& entry : sim::exportServiceState().value(QStringLiteral("groups")).toArray()) {
                if (entry.toObject().value(QStringLiteral("jid")).toString() == jid)
                    return entry.toObject();
            }
            return QJsonObject();
        };
        const auto hasBob = [&groupOf](const QString& jid) {
            for (const QJsonValue& member : groupOf(jid).value(QStringLiteral("participants")).toArray()) {
                if (member.toArray().at(0).toString() == bob)
                    return true;
            }
            return false;
        };
        // Returns a list that the caller owns. A ConversationChange is given a plain pointer to
        // it, so the list has to stay alive until the call that uses the change is over.
        const auto bobOnly = [] {
            auto* members = new sim::List;
            members->append(new sim::Participant(new sim::Jid(bob.toUtf8().constData()), 2));
            return std::unique_ptr<sim::List>(members);
        };
        // Turns Bob's membership round: if he is in the group this takes him out, otherwise it
        // adds him. The test uses it both as the change under test and as the one that undoes it.
        const auto changeBob = [&](const QString& jid) {
            const auto members = bobOnly();
            const sim::ConversationChange change(sim::jid(jid).get(), members.get());
            a->changeConversation(&change);
        };

        const auto members = bobOnly();
        const sim::ConversationChange making(sim::jid(anna).get(), members.get());
        // The mark belongs to the next change of the list, so it has to come directly before it.
        // In the other cases the group is made without a mark, and "change-1" stays free for the
        // change that is tested.
        if (kind == QLatin1String("creation"))
            a->markNextListChange("change-1", QDateTime::currentMSecsSinceEpoch());
        const IJid* made = a->createConversation(&making, "Team");
        QVERIFY(made && made->isValid());
        const QString group = QString::fromUtf8(made->bare());
        QVERIFY(created.wait(5000));

        const QString name = kind == QLatin1String("refused rename") ? QString(5000, QLatin1Char('x')) : QStringLiteral("Crew");
        // Sends the change of the row under the same id again and again. For "creation" the
        // repeated request names the finished group with Bob as a member; taken as a new request
        // it would bring him back after he was removed.
        const auto send = [&] {
            a->markNextListChange("change-1", QDateTime::currentMSecsSinceEpoch());
            if (kind == QLatin1String("creation")) {
                const auto again = bobOnly();
                const sim::ConversationChange change(sim::jid(group).get(), again.get());
                a->createConversation(&change, "Team");
            } else if (kind == QLatin1String("removal")) {
                changeBob(group);
            } else {
                const sim::ConversationRename rename(sim::jid(group).get(), name.toUtf8().constData());
                a->renameConversation(&rename);
            }
        };
        // The marked creation has been sent above already. The other kinds send their change for
        // the first time here.
        if (kind != QLatin1String("creation"))
            send();
        if (kind == QLatin1String("refused rename")) {
            QVERIFY(refused.wait(5000));
            // A name of 5000 characters is longer than the service takes. The refusal carries the
            // id of the change where one of a message would carry the message's id, and no
            // confirmation comes besides.
            QCOMPARE(refused.at(0), (QList<QVariant>{group, QStringLiteral("change-1")}));
            QVERIFY(answered.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 5000);
        QCOMPARE(answered.at(0).at(0).toString(), QStringLiteral("change-1"));
        // Undone by a later change of the group.
        if (kind == QLatin1String("rename")) {
            const sim::ConversationRename rename(sim::jid(group).get(), "Band");
            a->renameConversation(&rename);
        } else {
            changeBob(group);
        }
        // Bob's place after the undoing: the creation brought him in and he is taken out; the
        // removal took him out and he is brought back; a rename does not touch him.
        const bool bobStays = kind != QLatin1String("creation");
        // Both waits are needed before the change is repeated, as the undoing has to be in force
        // by then. The second one also holds for the kinds without a rename, where the name is not
        // "Band" from the beginning.
        QTRY_COMPARE_WITH_TIMEOUT(hasBob(group), bobStays, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(groupOf(group).value(QStringLiteral("name")).toString() == QLatin1String("Band"),
                                  kind == QLatin1String("rename"), 5000);

        send();
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 2, 5000);
        QCOMPARE(answered.at(1).at(0).toString(), QStringLiteral("change-1"));
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk.get()).pass());
        // The repeated change was answered, but the state is the one after the undoing. For
        // "rename" the name went from "Team" to "Crew" to "Band" and must not return to "Crew".
        QCOMPARE(hasBob(group), bobStays);
        QCOMPARE(groupOf(group).value(QStringLiteral("name")).toString(),
                 kind == QLatin1String("rename") ? QStringLiteral("Band") : QStringLiteral("Team"));
        QVERIFY(refused.isEmpty());
    }

    // An account makes a bounded number of groups: past it a new group is refused with the
    // reason and nothing is made. A group it left still counts against it while others are in
    // it (else making and leaving groups would have no end); one nobody is in any more is gone.
    // The friend made owner of the groups it left is not kept from making her own.
    void groupsAnAccountMakesAreBounded()
    {
        sim::ChatService::setMaxOwnedGroups(2);
        NuvvTest::RawPeer peer(anna, password);
        NuvvTest::RawPeer other(bob, password);
        QVERIFY(peer.heard("loginCompleted") && other.heard("loginCompleted"));
        const auto address = [](int i) { return QStringLiteral("g%1@conference.chat.example").arg(i); };
        const auto participant = [](const QString& jid) {
            QJsonArray participants;
            participants.append(QJsonArray{jid, 2});
            return participants;
        };
        const auto create = [&](NuvvTest::RawPeer& maker, int i) {
            maker.send({{"op", "chatCreateGroup"},
                        {"conversation", address(i)},
                        {"name", "Trip"},
                        {"participants", participant(bob)}});
        };
        const auto groupsMade = [] { return sim::exportServiceState().value("groups").toArray().size(); };
        // With a bound of 2, g0 and g1 are made and g2 is refused. The posts share one connection
        // and are handled in order, so it is known which of the three is refused.
        for (int i = 0; i < 3; ++i)
            create(peer, i);
        QVERIFY(peer.heard("chatRefused"));
        const QJsonObject refusal = peer.heardOf("chatRefused").constFirst();
        QCOMPARE(refusal.value("conversation").toString(), address(2));
        QCOMPARE(refusal.value("reason").toString(), sim::ChatService::tooManyGroupsReason);
        QCOMPARE(groupsMade(), 2);

        // Anna leaves: bob owns g0 now, and makes his own groups all the same.
        peer.send({{"op", "chatChangeGroup"}, {"conversation", address(0)}, {"participants", participant(anna)}});
        // Finds the participant with affiliation 1. The result is an empty string as long as the
        // group has no owner or does not exist, so the wait below simply goes on.
        const auto ownerOf = [](const QString& group) {
            for (const QJsonValue& entry : sim::exportServiceState().value("groups").toArray()) {
                if (entry.toObject().value("jid").toString() != group)
                    continue;
                for (const QJsonValue& member : entry.toObject().value("participants").toArray()) {
                    if (member.toArray().at(1).toInt() == 1)
                        return member.toArray().at(0).toString();
                }
            }
            return QString();
        };
        QTRY_COMPARE(ownerOf(address(0)), bob);
        create(peer, 3);
        // The second refusal on this connection: g3 is refused although g0 now belongs to Bob,
        // because Anna made it and he is still in it.
        QVERIFY(peer.heard("chatRefused", 2));
        create(other, 10);
        create(other, 11);
        // The groups are now g0, g1, g10 and g11. Bob has made two himself, and g0, which was
        // handed to him, does not count towards his bound.
        QTRY_COMPARE(groupsMade(), 4);
        QVERIFY(other.heardOf("chatRefused").isEmpty());

        // Started again from what it saved, the service still counts g0 against anna.
        QString error;
        // Exporting and importing stands for a restart. The peers sign in anew afterwards, and the
        // refusal of g4 shows that the maker of a group is part of the saved state, not just its
        // present owner.
        QVERIFY2(sim::importServiceState(sim::exportServiceState(), &error), qPrintable(error));
        sim::addAccount(anna, password);
        sim::addAccount(bob, password);
        NuvvTest::RawPeer again(anna, password);
        NuvvTest::RawPeer bobAgain(bob, password);
        QVERIFY(again.heard("loginCompleted") && bobAgain.heard("loginCompleted"));
        create(again, 4);
        QVERIFY(again.heard("chatRefused"));

        // Bob leaves g0 too: nobody is in it, and anna makes a group again.
        bobAgain.send({{"op", "chatChangeGroup"}, {"conversation", address(0)}, {"participants", participant(bob)}});
        // g0 disappears with its last participant, which leaves g1, g10 and g11. Anna is down to
        // one group of her own, so g5 is accepted and the total is 4 again.
        QTRY_COMPARE(groupsMade(), 3);
        create(again, 5);
        QTRY_COMPARE(groupsMade(), 4);
        QCOMPARE(again.heardOf("chatRefused").size(), 1);
    }

    // A member leaves a group by himself; only its owner removes others. Whatever else
    // asks for a removal is refused with the reason and changes nothing: nobody leaves,
    // no notice is written, and the group stays in everyone's list.
    void onlyTheOwnerRemovesOthers_data()
    {
        const QString dora = QStringLiteral("dora@chat.example");
        const QString notOwner = QStringLiteral("only the group's owner removes others");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("remaining");
        // The rows vary who asks and who is to go. The third one mixes something allowed with
        // something that is not: Bob may leave but not remove Carl, and neither happens, since a
        // request is carried out as a whole or refused.
        QTest::newRow("a member removes the owner") << bob << QStringList{anna} << notOwner
                                                    << QStringList{anna, bob, carl};
        QTest::newRow("a member removes a member") << bob << QStringList{carl} << notOwner
                                                   << QStringList{anna, bob, carl};
        QTest::newRow("a member leaves and removes another") << bob << QStringList{bob, carl} << notOwner
                                                             << QStringList{anna, bob, carl};
        QTest::newRow("an outsider removes a member") << dora << QStringList{carl}
                                                      << QStringLiteral("not a member of the group")
                                                      << QStringList{anna, bob, carl};
        QTest::newRow("the owner removes a member") << anna << QStringList{carl} << QString()
                                                    << QStringList{anna, bob};
        QTest::newRow("a member leaves") << bob << QStringList{bob} << QString() << QStringList{anna, carl};
    }

    void onlyTheOwnerRemovesOthers()
    {
        QFETCH(QString, actor);
        QFETCH(QStringList, removed);
        QFETCH(QString, reason);
        QFETCH(QStringList, remaining);
        // The accounts come before the group, as loadTrip() fails for a member without one. The
        // outsider gets an account too, because he has to sign in to ask.
        sim::addAccount(carl, password);
        sim::addAccount(QStringLiteral("dora@chat.example"), password);
        QVERIFY(loadTrip({anna, bob, carl}));
        NuvvTest::RawPeer peer(actor, password);
        QVERIFY(peer.heard("loginCompleted"));
        QJsonArray participants;
        for (const QString& jid : removed)
            participants.append(QJsonArray{jid, 0});
        peer.send({{"op", "chatChangeGroup"}, {"conversation", trip}, {"participants", participants}});
        // A refusal, or the change reaching the owner's list.
        const auto groupMembers = [] {
            QStringList jids;
            const QJsonObject group = sim::exportServiceState().value("groups").toArray().at(0).toObject();
            for (const QJsonValue& entry : group.value("participants").toArray())
                jids.append(entry.toArray().at(0).toString());
            return jids;
        };
        // An accepted change is awaited in the service's state. In the row where the owner removes
        // a member and in the one where a member leaves, no refusal may have come either.
        if (reason.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(groupMembers(), remaining, 5000);
            QVERIFY(peer.heardOf("chatRefused").isEmpty());
            return;
        }
        QVERIFY(peer.heard("chatRefused"));
        const QJsonObject refusal = peer.heardOf("chatRefused").constFirst();
        QCOMPARE(refusal.value("conversation").toString(), trip);
        QCOMPARE(refusal.value("reason").toString(), reason);
        QCOMPARE(groupMembers(), remaining);
        for (const QJsonValue& entry : sim::exportServiceState().value("conversations").toArray()) {
            const QJsonObject account = entry.toObject();
            const bool member = remaining.contains(account.value("account").toString());
            const QJsonArray chats = account.value("chats").toArray();
            // Members have the group as their one chat and the outsider has none. The chats hold
            // no items, so the refused request has not left a notice in the timeline.
            QCOMPARE(chats.size(), member ? 1 : 0);
            for (const QJsonValue& chat : chats)
                QVERIFY(chat.toObject().value("items").toArray().isEmpty());
        }
        for (const char* op : {"chatCreatedOrRemoved", "chatParticipantsChanged", "chatOnline"})
            QVERIFY2(peer.heardOf(QLatin1String(op)).isEmpty(), op);
    }

    // A change of a group: an outsider's is refused with the reason; one that changes
    // nothing tells no member; the owner leaving hands the group to the member who joined
    // first. Members as "jid affiliation", in the order they joined.
    void groupChangesAndTheirNotices_data()
    {
        const QString dora = QStringLiteral("dora@chat.example");
        const QString notMember = QStringLiteral("not a member of the group");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("members");
        // The state before the change, in the order of joining, with 1 for the owner. Rows in
        // which nothing may change expect this list again.
        const QStringList all{anna + " 1", bob + " 2", carl + " 2"};
        const auto rename = [](const QString& name) {
            return QJsonObject{{"op", "chatRenameGroup"}, {"conversation", trip}, {"name", name}};
        };
        const auto change = [](const QStringList& jids) {
            QJsonArray participants;
            for (const QString& jid : jids)
                participants.append(QJsonArray{jid, 2});
            return QJsonObject{{"op", "chatChangeGroup"}, {"conversation", trip}, {"participants", participants}};
        };
        QTest::newRow("an outsider renames") << dora << rename("Taken") << notMember << QString() << "Trip" << all;
        QTest::newRow("a member renames") << bob << rename("Crew") << QString() << "chatRenamed" << "Crew" << all;
        QTest::newRow("a member renames to the same name")
            << bob << rename("Trip") << QString() << QString() << "Trip" << all;
        // The two rows sit on either side of the bound: a name of exactly the greatest length is
        // accepted, one character more is refused and the old name stays.
        const QString longest(sim::ChatService::maxGroupNameLength, QLatin1Char('n'));
        QTest::newRow("a member renames to the longest name")
            << bob << rename(longest) << QString() << "chatRenamed" << longest << all;
        QTest::newRow("a member renames to a longer name")
            << bob << rename(longest + QLatin1Char('n')) << QStringLiteral("longer than the service takes") << QString()
            << "Trip" << all;
        // Bob has no contact with this account. He gets no refusal, but the person is not added
        // and no member hears of it, which sets this case apart from the outsider's.
        QTest::newRow("a member adds someone he may not add")
            << bob << change({dora}) << QString() << QString() << "Trip" << all;
        QTest::newRow("a member changes no one") << bob << change({}) << QString() << QString() << "Trip" << all;
        // When Anna leaves, Bob is next in the order of joining and turns from 2 into 1. In the
        // following row an ordinary member leaves and the owner stays the same.
        QTest::newRow("the owner leaves") << anna << change({anna}) << QString() << "chatParticipantsChanged"
                                          << "Trip" << QStringList{bob + " 1", carl + " 2"};
        QTest::newRow("a member leaves") << bob << change({bob}) << QString() << "chatParticipantsChanged" << "Trip"
                                         << QStringList{anna + " 1", carl + " 2"};
    }

    void groupChangesAndTheirNotices()
    {
        QFETCH(QString, actor);
        QFETCH(QJsonObject, request);
        QFETCH(QString, reason);
        QFETCH(QString, notice);
        QFETCH(QString, name);
        QFETCH(QStringList, members);
        sim::addAccount(carl, password);
        sim::addAccount(QStringLiteral("dora@chat.example"), password);
        QVERIFY(loadTrip({anna, bob, carl}));
        NuvvTest::RawPeer peer(actor, password);
        NuvvTest::RawPeer member(carl, password);
        QVERIFY(peer.heard("loginCompleted") && member.heard("loginCompleted"));
        // Drops what came with the sign-in, so that the notices collected below are the ones the
        // change caused.
        member.forget();

        peer.send(request);
        // Each hears an answer sent after everything the change sent it.
        peer.send({{"op", "chatRequestInfo"}, {"conversation", trip}});
        QVERIFY(peer.heard("chatInfo"));
        // Carl's request goes out after the peer has had its answer, so the change has been
        // handled by then. His own answer comes behind the notices that were sent to him, and
        // their absence can be checked without a pause.
        member.send({{"op", "chatRequestInfo"}, {"conversation", trip}});
        QVERIFY(member.heard("chatInfo"));

        QStringList reasons;
        for (const QJsonObject& refusal : peer.heardOf("chatRefused"))
            reasons.append(refusal.value("reason").toString());
        QCOMPARE(reasons, reason.isEmpty() ? QStringList() : QStringList(reason));
        QStringList notices;
        // Asks for three kinds of message in a fixed order and collects the ones Carl has heard.
        // The resulting list follows this loop and not the order of arrival.
        for (const char* op : {"chatRenamed", "chatParticipantsChanged", "chatOnline"}) {
            if (!member.heardOf(QLatin1String(op)).isEmpty())
                notices.append(QLatin1String(op));
        }
        // A notice goes with its item in the timeline.
        const QStringList expected = notice.isEmpty() ? QStringList() : QStringList{notice, "chatOnline"};
        QCOMPARE(notices, expected);
        const QJsonObject group = sim::exportServiceState().value("groups").toArray().at(0).toObject();
        QCOMPARE(group.value("name").toString(), name);
        QStringList listed;
        for (const QJsonValue& entry : group.value("participants").toArray())
            listed.append(QStringLiteral("%1 %2").arg(entry.toArray().at(0).toString()).arg(entry.toArray().at(1).toInt()));
        QCOMPARE(listed, members);
    }

    // "Add people": made from a chat with a contact, the new group holds the contact too;
    // made from a group, the people join that group (one listed twice, or a member, changes
    // nothing more) and no group is made.
    void groupsMadeFromAChatOrAGroup()
    {
        const QString carl = QStringLiteral("carl@chat.example");
        const QString dora = QStringLiteral("dora@chat.example");
        sim::addAccount(carl, password);
        sim::addAccount(dora, password);
        // Only a friend adds someone to a group.
        sim::addContacts(anna, carl);
        sim::addContacts(anna, dora);
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy annaCreated(a.listener.get(), &Listener::createdOrRemoved);
        QSignalSpy bobCreated(b.listener.get(), &Listener::createdOrRemoved);
        const auto memberList = [](const QVariantMap& conversation) {
            QStringList members;
            for (const QVariant& participant : conversation.value(QStringLiteral("participants")).toList())
                members << bareOf(participant.toMap().value(QStringLiteral("jid")));
            return members;
        };

        sim::List withCarl;
        withCarl.append(new sim::Participant(new sim::Jid(carl.toUtf8().constData()), 2));
        // The change names the chat with Bob, and Bob becomes a member although the list has Carl
        // alone. The participants are Anna as the maker, then Bob, then Carl.
        const sim::ConversationChange fromChat(sim::jid(bob).get(), &withCarl);
        const IJid* created = a->createConversation(&fromChat, "Trip");
        QVERIFY(created && created->isValid());
        const QString group = QString::fromUtf8(created->bare());
        QVERIFY(annaCreated.wait(5000));
        QCOMPARE(annaCreated.at(0).at(2).toString(), group);
        QCOMPARE(memberList(annaCreated.at(0).at(0).toMap()), (QStringList{anna, bob, carl}));
        QVERIFY(bobCreated.count() || bobCreated.wait(5000));

        QSignalSpy bobChanged(b.listener.get(), &Listener::participantsChanged);
        sim::List joining;
        // One person is listed twice and another is in the group already. One new member is the
        // whole effect, and naming Carl does not take him out, as it would in a change of the
        // group.
        for (const QString& member : {dora, dora, carl})
            joining.append(new sim::Participant(new sim::Jid(member.toUtf8().constData()), 2));
        const sim::ConversationChange fromGroup(sim::jid(group).get(), &joining);
        const IJid* grown = a->createConversation(&fromGroup, "Dora Dorn");
        QVERIFY(grown);
        // The address that comes back is the existing group's. The name given with the call is not
        // used either: the group is still called "Trip".
        QCOMPARE(QString::fromUtf8(grown->bare()), group);
        QVERIFY(bobChanged.wait(5000));
        // The three entries arrive as a single change of members. The same count is checked again
        // after the round trips, when a second notice would have arrived.
        QCOMPARE(bobChanged.count(), 1);
        const QVariantMap changed = bobChanged.at(0).at(0).toMap();
        QCOMPARE(memberList(changed), (QStringList{anna, bob, carl, dora}));
        QCOMPARE(changed.value(QStringLiteral("name")).toString(), QStringLiteral("Trip"));
        QVERIFY(NuvvTest::passRoundTrips({a.talk.get(), b.talk.get()}));
        QCOMPARE(bobChanged.count(), 1);
        // Whatever else the change brought concerns that group: no other was made.
        for (const QSignalSpy* spy : {&annaCreated, &bobCreated}) {
            for (const QList<QVariant>& notice : *spy)
                QCOMPARE(bareOf(notice.at(0).toMap().value(QStringLiteral("jid"))), group);
        }
    }

    // The caller's item reaches both timelines, the caller's own session too; the
    // caller's stored event completes it in the caller's history only, and reaches the
    // caller's sessions live with its data.
    void callStartIsWrittenForBothParties()
    {
        Party a = signedIn(anna);
        Party b = signedIn(bob);
        QVERIFY(a.talk && b.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy bobOnline(b.listener.get(), &Listener::online);

        sim::CallSpec script;
        script.id = QStringLiteral("c1");
        script.remoteJid = bob;
        // An outgoing call of Anna's session makes the service write an item for both parties,
        // just as a message would. Its id is the service's own, so the checks compare the two
        // items instead of expecting a fixed id.
        QVERIFY(sim::createCall(a.talk.get(), script));
        QVERIFY(annaOnline.wait(5000));
        QVERIFY(bobOnline.count() || bobOnline.wait(5000));
        const QVariantMap own = annaOnline.at(0).at(0).toMap();
        const QVariantMap theirs = bobOnline.at(0).at(0).toMap();
        QCOMPARE(own.value(QStringLiteral("type")).toInt(), int(ITEM_CALL));
        QCOMPARE(own.value(QStringLiteral("author")).toString(), QString::fromUtf8(a->ownJid()->full()));
        QCOMPARE(bareOf(own.value(QStringLiteral("conversation"))), bob);
        QCOMPARE(theirs.value(QStringLiteral("id")), own.value(QStringLiteral("id")));
        // Both items name the caller as the author. The conversation differs, since either side
        // names it after the other.
        QCOMPARE(theirs.value(QStringLiteral("author")), own.value(QStringLiteral("author")));
        QCOMPARE(bareOf(theirs.value(QStringLiteral("conversation"))), anna);

        // A replacing call continues the same call.
        sim::CallSpec replacing = script;
        replacing.id = QStringLiteral("c2");
        replacing.replacedCallId = QStringLiteral("c1");
        // The second call replaces the first, so it must not write an item of its own. This is
        // checked further down, where both histories have one entry.
        QVERIFY(sim::createCall(a.talk.get(), replacing));

        const QByteArray id = own.value(QStringLiteral("id")).toString().toUtf8();
        const QByteArray data = qCompress(QJsonDocument(QJsonObject{{"type", ITEM_CALL}, {"id", QString(id)}}).toJson())
                                    .toBase64();
        // The event is stored under the id of the call's item. It therefore completes that item
        // instead of adding another, and the time remains the one at which the call began.
        a->storeHistoryEvent(sim::jid(bob).get(), sim::jid(anna).get(), id.constData(), 0, data.constData(),
                             std::size_t(data.size()));
        const QVariantList annaHistory = fetch(a, bob, 0);
        QCOMPARE(annaHistory.size(), 1);
        const QVariantMap stored = annaHistory.at(0).toMap();
        QCOMPARE(stored.value(QStringLiteral("id")), own.value(QStringLiteral("id")));
        QCOMPARE(stored.value(QStringLiteral("time")), own.value(QStringLiteral("time")));
        QCOMPARE(stored.value(QStringLiteral("customData")).toByteArray(), data);
        const QVariantList bobHistory = fetch(b, anna, 0);
        QCOMPARE(bobHistory.size(), 1);
        // Bob's item has no data: what Anna's client stores is meant for her history. The last
        // count confirms that his session was not told of it either.
        QCOMPARE(bobHistory.at(0).toMap().value(QStringLiteral("customData")).toByteArray(), QByteArray());
        QTRY_COMPARE(annaOnline.count(), 2);
        const QVariantMap end = annaOnline.at(1).at(0).toMap();
        QCOMPARE(end.value(QStringLiteral("id")), own.value(QStringLiteral("id")));
        QCOMPARE(end.value(QStringLiteral("time")), own.value(QStringLiteral("time")));
        QCOMPARE(end.value(QStringLiteral("customData")).toByteArray(), data);
        QCOMPARE(bobOnline.count(), 1);
    }

    // An incoming call is the remote party's; without a sign-in no item is written.
    void incomingCallIsTheCallers()
    {
        Party b = signedIn(bob);
        QVERIFY(b.talk);
        QSignalSpy online(b.listener.get(), &Listener::online);
        sim::CallSpec script;
        script.id = QStringLiteral("c1");
        script.remoteJid = anna;
        // The script runs in Bob's session, but the call comes from Anna. She is the author of the
        // item and the name of the conversation, although her account has no session here.
        script.incoming = true;
        QVERIFY(sim::createCall(b.talk.get(), script));
        QVERIFY(online.wait(5000));
        const QVariantMap item = online.at(0).at(0).toMap();
        QCOMPARE(bareOf(item.value(QStringLiteral("author"))), anna);
        QCOMPARE(bareOf(item.value(QStringLiteral("conversation"))), anna);

        // A session that has not signed in has no account in whose name the service could write.
        // The call itself is created all the same, and Bob's history stays at one item.
        SessionPtr idle;
        ITalk* raw = nullptr;
        QVERIFY(CreateNuvvTalk(&raw));
        idle.reset(raw);
        // The call is announced at once; within the process the fetch is a round trip after it.
        QVERIFY(sim::createCall(idle.get(), script));
        QCOMPARE(fetch(b, anna, 0).size(), 1);
    }

    // A session posts what a person writes: an item of a kind only the service writes
    // (notices of group changes and calls, deletions, receipts, ...) is refused to its
    // sender with the reason and reaches nobody, whatever fields it carries.
    void itemsOfTheServicesKindsAreRefused_data()
    {
        QTest::addColumn<QJsonValue>("type");
        QTest::addColumn<QJsonObject>("fields");
        // Names a message that Anna really sends in the test, so the hide row has a target that
        // exists. The rows together give the service kinds their usual fields, to show that
        // well-formed fields do not help.
        const QJsonObject annasItem{{"type", ITEM_MESSAGE}, {"id", "a1"}, {"conversation", bob}, {"author", anna}};
        QTest::newRow("hide") << QJsonValue(ITEM_HIDE_MESSAGE) << QJsonObject{{"hidden", QJsonArray{annasItem}}};
        QTest::newRow("group change") << QJsonValue(ITEM_CONVERSATION_CHANGE)
                                      << QJsonObject{{"participants", QJsonArray{QJsonArray{carl, 2}}}};
        QTest::newRow("group rename") << QJsonValue(ITEM_CONVERSATION_RENAME) << QJsonObject{{"name", "Trip"}};
        QTest::newRow("call") << QJsonValue(ITEM_CALL) << QJsonObject();
        QTest::newRow("chat state") << QJsonValue(ITEM_CHAT_STATE) << QJsonObject{{"state", 1}};
        QTest::newRow("friend request") << QJsonValue(ITEM_FRIEND_REQUEST) << QJsonObject();
        QTest::newRow("file transfer") << QJsonValue(ITEM_FILE_TRANSFER) << QJsonObject();
        QTest::newRow("seen") << QJsonValue(ITEM_SEEN) << QJsonObject{{"seenBy", QJsonArray{QJsonArray{bob, 0}}}};
        QTest::newRow("unknown") << QJsonValue(ITEM_UNKNOWN) << QJsonObject();
        QTest::newRow("screenshot") << QJsonValue(ITEM_PRIVATE_SCREENSHOT) << QJsonObject();
        QTest::newRow("group picture") << QJsonValue(ITEM_CONVERSATION_ICON_CHANGE) << QJsonObject();
        // The kind has to be a whole number from the list. The text "1" and the number 1.5 are
        // refused although 1 by itself is accepted, so the value is not converted or rounded
        // first.
        QTest::newRow("no kind") << QJsonValue(0) << QJsonObject{{"body", "x"}};
        QTest::newRow("kind past the list") << QJsonValue(99) << QJsonObject{{"body", "x"}};
        QTest::newRow("kind as text") << QJsonValue("1") << QJsonObject{{"body", "x"}};
        QTest::newRow("fractional kind") << QJsonValue(1.5) << QJsonObject{{"body", "x"}};
    }

    void itemsOfTheServicesKindsAreRefused()
    {
        QFETCH(QJsonValue, type);
        QFETCH(QJsonObject, fields);
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        sendText(a.talk.get(), bob, "a1", "mine");
        QVERIFY(annaOnline.wait(5000));
        NuvvTest::RawPeer b(bob, password);
        QVERIFY(b.heard("loginCompleted"));

        // The row's fields go in first and the common ones after them. Inserting replaces a field
        // of the same name, so kind, id and conversation are the ones the checks expect.
        QJsonObject forged = fields;
        forged.insert("type", type);
        forged.insert("id", "forged");
        forged.insert("conversation", anna);
        b.send({{"op", "chatPost"}, {"item", forged}});
        QVERIFY(b.heard("chatRefused"));
        const QJsonObject refusal = b.heardOf("chatRefused").constFirst();
        QCOMPARE(refusal.value("id").toString(), QStringLiteral("forged"));
        QCOMPARE(refusal.value("conversation").toString(), anna);
        QCOMPARE(refusal.value("reason").toString(), QStringLiteral("an item of a kind only the service writes"));

        // What a person writes still goes, and is the first thing anna hears after her own.
        b.send({{"op", "chatPost"},
                {"item", QJsonObject{{"type", ITEM_MESSAGE}, {"id", "b1"}, {"conversation", anna}, {"body", "after"}}}});
        // Anna's first item is her own message, and the second is the one Bob sent after the
        // refused item. Nothing lies between them, so the refused one did not reach her; the
        // history agrees.
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 2, 5000);
        QCOMPARE(annaOnline.at(1).at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("b1"));
        QCOMPARE(bodies(fetch(a, bob, 0)), (QStringList{"mine", "after"}));
    }

    // An item reaches others only with the fields of its kind in their proper types: texts
    // where texts belong, numbers that are whole and in range. A hostile peer's item of
    // another shape is refused to it with the reason and reaches nobody; the same item of
    // a proper shape goes.
    void itemsOfNoProperShapeReachNobody_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("taken");
        const QJsonObject message{{"type", ITEM_MESSAGE}};
        // Takes the item by value and returns it with the fields of `more` added or replaced. The
        // base items stay unchanged for the following rows, which then differ from a valid item in
        // the field they are about.
        const auto with = [](QJsonObject item, const QJsonObject& more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                item.insert(it.key(), it.value());
            return item;
        };
        QTest::newRow("message") << with(message, {{"body", "hi"}}) << true;
        QTest::newRow("message without a body") << message << false;
        // The next rows are bodies that show nothing: empty, spaces, characters without width,
        // fillers and marks without a letter. A new message needs something to see; taking a text
        // away is left to a version.
        QTest::newRow("message with an empty body") << with(message, {{"body", ""}}) << false;
        QTest::newRow("message of blanks") << with(message, {{"body", " \n\t"}}) << false;
        QTest::newRow("message of wide blanks") << with(message, {{"body", QString::fromUtf8("\u3000\u00a0\u2003")}})
                                                << false;
        QTest::newRow("message of zero-width characters")
            << with(message, {{"body", QString::fromUtf8("\u200b\u200c\u200d\u2060\ufeff\u200e")}}) << false;
        QTest::newRow("message of fillers") << with(message, {{"body", QString::fromUtf8("\u3164 \u2800")}}) << false;
        QTest::newRow("message of tags") << with(message, {{"body", QString::fromUtf8("\U000E0020\U000E0001")}})
                                         << false;
        QTest::newRow("message of format characters past the first plane")
            << with(message, {{"body", QString::fromUtf8("\U0001BCA0\U0001D173")}}) << false;
        QTest::newRow("message of a lone accent") << with(message, {{"body", QString::fromUtf8("\u0301")}}) << false;
        QTest::newRow("message of joiners and selectors")
            << with(message, {{"body", QString::fromUtf8("\u034f\ufe0f\u17b4\u17b5\u20dd")}}) << false;
        QTest::newRow("message of a lone surrogate") << with(message, {{"body", QString(QChar(0xd800))}}) << false;
        QTest::newRow("message of a lone low surrogate")
            << with(message, {{"body", QString(QChar(0xdc00)) + QLatin1Char(' ')}}) << false;
        // The pair to the lone accent above: the same combining mark is accepted when it follows a
        // letter. Characters without a shape of their own are not refused as such, a text of
        // nothing else is.
        QTest::newRow("message of an accented letter")
            << with(message, {{"body", QString::fromUtf8("e\u0301")}}) << true;
        // This letter lies beyond U+FFFF and is stored as two surrogates. It is accepted, while a
        // single surrogate in the rows above is refused, so the check has to look at whole
        // characters.
        QTest::newRow("message of a letter past the first plane")
            << with(message, {{"body", QString::fromUtf8("\U0001D400")}}) << true;
        QTest::newRow("message of an emoji and its selector")
            << with(message, {{"body", QString::fromUtf8("\u2764\ufe0f")}}) << true;
        QTest::newRow("message of joined emoji")
            << with(message, {{"body", QString::fromUtf8("\U0001F469\u200d\U0001F4BB")}}) << true;
        QTest::newRow("message with a null body") << with(message, {{"body", QJsonValue()}}) << false;
        QTest::newRow("message with only html") << with(message, {{"htmlBody", "<b>hi</b>"}}) << false;
        // An edit may take the text away (versionsReplaceTheItemInPlace), but holds a text.
        QTest::newRow("edit without a body") << with(message, {{"modifiedTime", 5.0}}) << false;
        const QJsonObject sticker{{"type", ITEM_STICKER}, {"categoryId", 2}, {"stickerId", 5}};
        QTest::newRow("sticker") << sticker << true;
        QTest::newRow("sticker of category 1e300") << with(sticker, {{"categoryId", 1e300}}) << false;
        QTest::newRow("sticker of id -5") << with(sticker, {{"stickerId", -5}}) << false;
        // A GIF is in no catalogue; a sticker is in one or none.
        QTest::newRow("GIF") << with(sticker, {{"categoryId", -1}, {"stickerId", -1}}) << true;
        // The sides of a picture travel as texts in a list of name and value pairs, not as
        // numbers. "120" and "-1" are accepted, the latter for a side that is not given; "-2", a
        // word and an empty text are refused.
        const auto gifOf = [&](const QString& side) {
            QJsonArray attributes{QJsonArray{"type", "giphy"}, QJsonArray{"hi_url", "https://gifs.example/g1.gif"}};
            for (const char* key : {"lo_width", "lo_height", "hi_width", "hi_height"})
                attributes.append(QJsonArray{key, side});
            return with(sticker, {{"attributes", attributes}});
        };
        QTest::newRow("GIF with its sides") << gifOf("120") << true;
        QTest::newRow("GIF of sides not given") << gifOf("-1") << true;
        QTest::newRow("GIF of sides below -1") << gifOf("-2") << false;
        QTest::newRow("GIF of sides not numbers") << gifOf("wide") << false;
        QTest::newRow("GIF of sides none") << gifOf("") << false;
        // -1 is accepted when category and id both have it. Here the category is 2, so the id has
        // to be a real one.
        QTest::newRow("sticker of id -1 in a catalogue") << with(sticker, {{"stickerId", -1}}) << false;
        QTest::newRow("sticker of id 2.5") << with(sticker, {{"stickerId", 2.5}}) << false;
        // 2147483648 is one more than the largest 32-bit int, so the number is whole but would not
        // fit.
        QTest::newRow("sticker of id past int") << with(sticker, {{"stickerId", 2147483648.0}}) << false;
        QTest::newRow("sticker without category") << QJsonObject{{"type", ITEM_STICKER}, {"stickerId", 5}} << false;
        const QJsonObject file{{"type", ITEM_CLOUD_FILE}, {"url", "https://files.example/f1"}, {"name", "f1.png"},
                               {"size", 10}, {"width", 64}, {"height", 48}, {"duration", 0}};
        QTest::newRow("cloud file") << file << true;
        QTest::newRow("cloud file of size \"big\"") << with(file, {{"size", "big"}}) << false;
        // -1 for both sides marks a file that is no picture. In the next row one side is -1 and
        // the other 48, which says both things at once and is refused.
        QTest::newRow("cloud file that is no picture") << with(file, {{"width", -1}, {"height", -1}}) << true;
        QTest::newRow("cloud file of width -1") << with(file, {{"width", -1}}) << false;
        QTest::newRow("cloud file of sides -2") << with(file, {{"width", -2}, {"height", -2}}) << false;
        QTest::newRow("cloud file of height 1e20") << with(file, {{"height", 1e20}}) << false;
        // JSON numbers are held as doubles, which are exact for whole numbers up to 2^53, about
        // 9.007e15. 1e17 lies beyond that, so the size could not be relied on to the last byte.
        QTest::newRow("cloud file of size past exact numbers") << with(file, {{"size", 1e17}}) << false;
        QTest::newRow("cloud file of duration true") << with(file, {{"duration", true}}) << false;
        QTest::newRow("cloud file of null width") << with(file, {{"width", QJsonValue()}}) << false;
        QTest::newRow("cloud file of empty url") << with(file, {{"url", ""}}) << false;
        QJsonObject withoutUrl = file;
        withoutUrl.remove("url");
        QTest::newRow("cloud file without url") << withoutUrl << false;
        QTest::newRow("cloud file of empty name") << with(file, {{"name", ""}}) << false;
        QTest::newRow("cloud file of blank name") << with(file, {{"name", QString::fromUtf8(" \u200b")}}) << false;
    }

    void itemsOfNoProperShapeReachNobody()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(bool, taken);
        NuvvTest::RawPeer a(anna, password);
        NuvvTest::RawPeer b(bob, password);
        QVERIFY(a.heard("loginCompleted") && b.heard("loginCompleted"));
        QJsonObject item = fields;
        // The id and the conversation are the same for all rows, and the checks use them to
        // recognise the refusal.
        item.insert("id", "b1");
        item.insert("conversation", anna);
        b.send({{"op", "chatPost"}, {"item", item}});
        // Each hears an answer sent after everything the post sent it.
        b.send({{"op", "chatRequestInfo"}, {"conversation", anna}});
        QVERIFY(b.heard("chatInfo"));
        a.send({{"op", "chatRequestInfo"}, {"conversation", bob}});
        QVERIFY(a.heard("chatInfo"));

        // Exactly one of the two things happens: the item reaches Anna, or Bob gets a refusal. Two
        // RawPeers are used so that the test sees the messages as the service sends them.
        QCOMPARE(a.heardOf("chatOnline").size(), taken ? 1 : 0);
        const QList<QJsonObject> refusals = b.heardOf("chatRefused");
        QCOMPARE(refusals.size(), taken ? 0 : 1);
        if (!taken) {
            QCOMPARE(refusals.first().value("id").toString(), QStringLiteral("b1"));
            QCOMPARE(refusals.first().value("reason").toString(), QStringLiteral("a value the item's kind does not hold"));
            // A refused item leaves no conversation on either side, not even an empty one in the
            // list of the person who sent it.
            QVERIFY(sim::exportServiceState().value("conversations").toArray().isEmpty());
        }
    }

    // A message carries what a person writes in one and nothing else: data a client
    // stores for itself or a list of items to hide does not travel with it.
    void aPostKeepsOnlyTheFieldsOfItsKind()
    {
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        NuvvTest::RawPeer b(bob, password);
        QVERIFY(b.heard("loginCompleted"));
        // Data in the form a client uses for its own stored events, here pretending to be a
        // rename. If it travelled with the message, the recipient's client could read it as one of
        // its own.
        const QByteArray stored =
            qCompress(QJsonDocument(QJsonObject{{"type", ITEM_CONVERSATION_RENAME}, {"authorId", bob}}).toJson())
                .toBase64();
        b.send({{"op", "chatPost"},
                {"item", QJsonObject{{"type", ITEM_MESSAGE},
                                     {"id", "b1"},
                                     {"conversation", anna},
                                     {"body", "hello"},
                                     {"customData", QString::fromLatin1(stored)},
                                     {"hidden", QJsonArray{QJsonObject{{"id", "a1"}}}},
                                     {"callOpen", true}}}});
        QVERIFY(annaOnline.wait(5000));
        const QVariantMap item = annaOnline.at(0).at(0).toMap();
        QCOMPARE(payload(item, "message").value(QStringLiteral("body")).toString(), QStringLiteral("hello"));
        QVERIFY(item.value(QStringLiteral("customData")).toByteArray().isEmpty());
        // Looks into the service's state as well, since a field could be kept there without being
        // sent on. Bob's post is the one message in this world, so the first item of the first
        // chat is that message.
        const QJsonObject kept = sim::exportServiceState()
                                     .value("conversations").toArray().at(0).toObject()
                                     .value("chats").toArray().at(0).toObject()
                                     .value("items").toArray().at(0).toObject();
        QCOMPARE(kept.value("id").toString(), QStringLiteral("b1"));
        for (const char* key : {"customData", "hidden", "callOpen"})
            QVERIFY2(!kept.contains(QLatin1String(key)), key);
    }

    // Nobody makes anyone else's items vanish: a hide item naming others' items is refused
    // in a group as in a one-to-one chat, a version of someone else's item or of another
    // kind is refused, and a deletion takes items from the deleter's history only.
    void aDeletionHidesOnlyItsAuthorsItems()
    {
        sim::addAccount(carl, password);
        QVERIFY(loadTrip({anna, bob, carl}));
        Party a = signedIn(anna);
        Party c = signedIn(carl);
        QVERIFY(a.talk && c.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        sendText(c.talk.get(), trip, "c1", "carl's");
        sendText(a.talk.get(), trip, "a1", "anna's");
        sendText(a.talk.get(), bob, "a2", "to bob");
        // Three items reach Anna: Carl's message in the group and the copies of her own two. From
        // here on Bob acts, and the total is compared again at the end.
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 3, 5000);
        NuvvTest::RawPeer b(bob, password);
        QVERIFY(b.heard("loginCompleted"));
        // Builds a hide item for the given ids. Its own id is made from them, "h-c1-a1" for c1 and
        // a1, so the refusals further down can be told apart.
        const auto hideOf = [](const QString& conversation, const QStringList& ids) {
            QJsonArray hidden;
            for (const QString& id : ids)
                hidden.append(QJsonObject{{"type", ITEM_MESSAGE}, {"id", id}, {"conversation", conversation}});
            return QJsonObject{{"op", "chatPost"},
                               {"item", QJsonObject{{"type", ITEM_HIDE_MESSAGE},
                                                    {"id", "h-" + ids.join('-')},
                                                    {"conversation", conversation},
                                                    {"hidden", hidden}}}};
        };
        b.send(hideOf(trip, {"c1", "a1"}));
        b.send(hideOf(anna, {"a2"}));
        b.send({{"op", "chatPost"},
                {"item", QJsonObject{{"type", ITEM_MESSAGE},
                                     {"id", "c1"},
                                     {"conversation", trip},
                                     {"body", ""},
                                     {"modifiedTime", 1.0}}}});
        // An ordinary message between the refused ones. It goes through, which shows that the
        // refusals concern the single item and not the connection.
        b.send({{"op", "chatPost"},
                {"item", QJsonObject{{"type", ITEM_MESSAGE}, {"id", "b1"}, {"conversation", trip}, {"body", "bob's"}}}});
        // Nor does a new item of his take the id of someone else's.
        b.send({{"op", "chatPost"},
                {"item", QJsonObject{{"type", ITEM_MESSAGE}, {"id", "a1"}, {"conversation", trip}, {"body", "mine now"}}}});
        // His own call's item stays a call's: a version turning it into a message is refused.
        b.send({{"op", "chatCallStart"}, {"conversation", trip}, {"id", "call1"}, {"incoming", false}});
        QString callItem;
        // The service picks the id of the call's item, so the test has to read it from what Bob
        // hears before it can send a version of that item.
        QVERIFY(QTest::qWaitFor([&] {
            for (const QJsonObject& message : b.heardOf("chatOnline")) {
                if (message.value("item").toObject().value("type").toInt() == ITEM_CALL)
                    callItem = message.value("item").toObject().value("id").toString();
            }
            return !callItem.isEmpty();
        }, 5000));
        b.send({{"op", "chatPost"},
                {"item", QJsonObject{{"type", ITEM_MESSAGE},
                                     {"id", callItem},
                                     {"conversation", trip},
                                     {"body", "no call"},
                                     {"modifiedTime", 1.0}}}});
        // Waits for the fifth refusal: two hide items, the version of Carl's message, the taken id
        // and the version of the call. The service handles one connection in order, so the ids can
        // be compared as a list.
        QVERIFY(b.heard("chatRefused", 5));
        QStringList refused;
        for (const QJsonObject& refusal : b.heardOf("chatRefused"))
            refused.append(refusal.value("id").toString());
        QCOMPARE(refused, (QStringList{"h-c1-a1", "h-a2", "c1", "a1", callItem}));

        // His own deletion leaves everyone else's history as it was.
        b.send({{"op", "chatDelete"}, {"conversation", trip}, {"ids", QJsonArray{"c1", "a1"}}});
        // The hide item that answers Bob's deletion shows that the service has carried it out. The
        // other histories are fetched after that, so a deletion that went too far would be visible
        // in them.
        QVERIFY(QTest::qWaitFor([&] {
            const QList<QJsonObject> items = b.heardOf("chatOnline");
            return std::any_of(items.cbegin(), items.cend(), [](const QJsonObject& message) {
                return message.value("item").toObject().value("type").toInt() == ITEM_HIDE_MESSAGE;
            });
        }, 5000));
        // The call's item has no text.
        QCOMPARE(bodies(fetch(a, trip, 0)), (QStringList{"carl's", "anna's", "bob's", ""}));
        QCOMPARE(bodies(fetch(c, trip, 0)), (QStringList{"carl's", "anna's", "bob's", ""}));
        QCOMPARE(bodies(fetch(a, bob, 0)), QStringList{"to bob"});
        // Two more items than before: Bob's message and his call. The loop then looks at the
        // kinds, as a hide item would be the one thing that removes something on Anna's side.
        QTRY_COMPARE_WITH_TIMEOUT(annaOnline.count(), 5, 5000);
        for (const QList<QVariant>& heard : qAsConst(annaOnline)) {
            const int type = heard.at(0).toMap().value(QStringLiteral("type")).toInt();
            QVERIFY2(type == ITEM_MESSAGE || type == ITEM_CALL, qPrintable(QString::number(type)));
        }
    }

    // A group's chat is its members': whatever someone outside it asks or sends about it is
    // refused or told nothing, and nothing of it lands in the outsider's list. The same goes
    // for a group's address that no group has.
    void aGroupIsNothingToAnOutsider_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("a group") << trip;
        QTest::newRow("an address no group has") << QStringLiteral("none@conference.chat.example");
    }

    void aGroupIsNothingToAnOutsider()
    {
        QFETCH(QString, group);
        // Carl has an account but is not among the members, so he can sign in and ask, and is an
        // outsider to the group in both rows.
        sim::addAccount(carl, password);
        QVERIFY(loadTrip({anna, bob}));
        Party a = signedIn(anna);
        QVERIFY(a.talk);
        QSignalSpy annaOnline(a.listener.get(), &Listener::online);
        QSignalSpy annaChanges(a.listener.get(), &Listener::participantsChanged);
        sendText(a.talk.get(), trip, "a1", "members only");
        QVERIFY(annaOnline.wait(5000));
        NuvvTest::RawPeer outsider(carl, password);
        QVERIFY(outsider.heard("loginCompleted"));
        const QByteArray data =
            qCompress(QJsonDocument(QJsonObject{{"type", ITEM_CLOUD_FILE}, {"id", "s1"}}).toJson()).toBase64();

        outsider.send({{"op", "chatStore"},
                       {"conversation", group},
                       {"author", carl},
                       {"id", "s1"},
                       {"data", QString::fromLatin1(data)}});
        outsider.send({{"op", "chatPost"},
                       {"item", QJsonObject{{"type", ITEM_MESSAGE}, {"id", "p1"}, {"conversation", group}, {"body", "hi"}}}});
        // At an address no group has, making a group is making one's own.
        const bool taken = group == trip;
        if (taken) {
            outsider.send({{"op", "chatCreateGroup"},
                           {"conversation", group},
                           {"participants", QJsonArray{QJsonArray{carl, 2}}}});
        }
        outsider.send({{"op", "chatCallStart"}, {"conversation", group}, {"id", "call1"}, {"incoming", false}});
        outsider.send({{"op", "chatChangeGroup"}, {"conversation", group}, {"participants", QJsonArray{QJsonArray{carl, 2}}}});
        outsider.send({{"op", "chatState"}, {"item", QJsonObject{{"type", ITEM_CHAT_STATE}, {"id", "t1"},
                                                                 {"conversation", group}, {"state", 1}}}});
        outsider.send({{"op", "chatRequestInfo"}, {"conversation", group}});
        outsider.send({{"op", "chatFetchConversations"}, {"request", QJsonObject{{"limit", 40}}}});
        // The list of conversations was asked for last. Its answer means that the requests before
        // it have been handled, and the refusals can be read without a further wait.
        QVERIFY(outsider.heard("chatConversations"));
        QVERIFY(outsider.heard("chatInfo"));
        QStringList refused;
        for (const QJsonObject& refusal : outsider.heardOf("chatRefused")) {
            QCOMPARE(refusal.value("conversation").toString(), group);
            QCOMPARE(refusal.value("reason").toString(), QStringLiteral("not a member of the group"));
            refused.append(refusal.value("id").toString());
        }
        // Without an id: the group made again, the call's item and the change of members.
        const QStringList expected = taken ? QStringList{"s1", "p1", "", "", ""} : QStringList{"s1", "p1", "", ""};
        QCOMPARE(refused, expected);
        QVERIFY(outsider.heardOf("chatConversations").constFirst().value("items").toArray().isEmpty());
        const QJsonObject info = outsider.heardOf("chatInfo").constFirst().value("conversation").toObject();
        // The answer says nothing about the group: neither a name nor members. It looks the same
        // for an address that no group has, so an outsider cannot find out which groups exist.
        QVERIFY(!info.contains("name"));
        QVERIFY(info.value("participants").toArray().isEmpty());
        for (const char* op : {"chatOnline", "chatCreatedOrRemoved", "chatParticipantsChanged", "chatRenamed"})
            QVERIFY2(outsider.heardOf(QLatin1String(op)).isEmpty(), op);

        const QJsonObject state = sim::exportServiceState();
        for (const QJsonValue& entry : state.value("conversations").toArray()) {
            if (entry.toObject().value("account").toString() == carl)
                QVERIFY(entry.toObject().value("chats").toArray().isEmpty());
        }
        // The group still has its two members, and Anna has heard nothing but her own message. The
        // failed attempts have left no trace for the members either.
        QCOMPARE(state.value("groups").toArray().at(0).toObject().value("participants").toArray().size(), 2);
        QCOMPARE(bodies(fetch(a, trip, 0)), QStringList{"members only"});
        QCOMPARE(annaOnline.count(), 1);
        QCOMPARE(annaChanges.count(), 0);
    }

    // A state saved while outsiders could store into a group may list the group for them:
    // restored, it is gone from their lists and kept for the members.
    void aRestoredStateListsAGroupForItsMembersOnly()
    {
        sim::addAccount(carl, password);
        QVERIFY(loadTrip({anna, bob}));
        QJsonObject state = sim::exportServiceState();
        QJsonArray conversations = state.value("conversations").toArray();
        // Adds to the exported state what such an old one might contain: an entry for Carl with
        // the group he is not in, and with a group that does not exist. Both have to be gone after
        // the import.
        conversations.append(QJsonObject{
            {"account", carl},
            {"chats", QJsonArray{QJsonObject{{"jid", trip}, {"unread", 0}, {"items", QJsonArray()}},
                                 QJsonObject{{"jid", QStringLiteral("none@conference.chat.example")},
                                             {"unread", 0},
                                             {"items", QJsonArray()}}}}});
        state.insert("conversations", conversations);
        QString error;
        QVERIFY2(sim::importServiceState(state, &error), qPrintable(error));

        QStringList listed;
        for (const QJsonValue& entry : sim::exportServiceState().value("conversations").toArray()) {
            for (const QJsonValue& chat : entry.toObject().value("chats").toArray())
                listed.append(entry.toObject().value("account").toString() + ' ' + chat.toObject().value("jid").toString());
        }
        // The order in which accounts are exported is not what this test is about, so the lines
        // are sorted before they are compared.
        listed.sort();
        QCOMPARE(listed, (QStringList{anna + ' ' + trip, bob + ' ' + trip}));
    }

    void notLoggedInCreatesNoGroup()
    {
        SessionPtr talk;
        ITalk* raw = nullptr;
        QVERIFY(CreateNuvvTalk(&raw));
        talk.reset(raw);
        sim::List none;
        const sim::ConversationChange change(sim::jid(anna).get(), &none);
        // Without a login there is no account to own the group. The call returns a null address at
        // once, where a session that is signed in gets the address of the new group.
        QVERIFY(!talk->createConversation(&change, "Team"));
    }
};

NUVV_TEST_GUILESS_MAIN(TestEngineChats)

#include "tst_enginechats.moc"
