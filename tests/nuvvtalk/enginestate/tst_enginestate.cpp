/*
 * Runs a simulated chat service in process and checks that its lasting state survives export,
 * reset and import, and that a host can keep it by storing only the changes. Before a test a small
 * world of four accounts and a scripted peer is built; fillWorld() adds traffic where a test needs
 * it, and restartService() plays a stop and start. EntryMirror acts as the host: it applies taken
 * changes in order and must end up equal to the export. BadState rows damage a good export in one
 * place to show that a refused import leaves the service alone. Sessions work through the event
 * loop, so results are waited for, while settle() serves to show that nothing more happens.
 */
#include "jsonfixture.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "nuvv/sim.h"
#include "sim/conversationrename.h"
#include "sim/privatesession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMultiMap>
#include <QSet>

#include <memory>

using namespace nuvv;
using NuvvTest::EngineAccount;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString ben = QStringLiteral("ben@chat.example");
const QString carol = QStringLiteral("carol@chat.example");
const QString dan = QStringLiteral("dan@chat.example");
const QString echo = QStringLiteral("echo@chat.example");
const QString password = QStringLiteral("secret");

// Turns of the event loop, so that what was queued has run.
void settle()
{
    // One pass may queue work for the next, so a single call could return with follow-up events
    // still waiting. There is no waiting for time to pass: what depends on a timer or a later
    // arrival needs a QTRY check instead.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What a host storing by entries keeps: each part's entries by key, each account's
// waiting items by place, conversation entries and chats without items (from the export
// after a whole take, as a host stores them).
struct EntryMirror
{
    // The inner QMap gives a part's values in key order, and part() is compared with the export as
    // an array, where order counts. The outer hash is only looked up by part name, so its order
    // does not matter.
    QHash<QString, QMap<QString, QJsonValue>> entries;
    // Places are kept as numbers, so place 10 comes after place 9; as text it would come before.
    QMap<QString, QMap<int, QJsonObject>> waiting;
    QMap<QString, QJsonObject> conversations;
    // By account, then by the chat's JID. They are kept apart from the conversation entries
    // because a change can name an entry without its chats, and inserting that entry must not wipe
    // them.
    QMap<QString, QMap<QString, QJsonObject>> chats;

    // The order of the steps matters: a whole take empties the mirror first, and removals of an
    // account or a queue come before additions for it. Takes have to be applied in the order they
    // were taken, without leaving one out, since a take holds only what changed after the one
    // before.
    void apply(const sim::ServiceStateChanges& changes)
    {
        // Nothing from before may survive a whole take, or entries deleted in the meantime would
        // stay. Entries and waiting items are filled again from the same take further down;
        // conversations and chats are read from the export.
        if (changes.whole) {
            entries.clear();
            waiting.clear();
            conversations.clear();
            chats.clear();
            for (const QJsonValue& value : sim::exportServiceState().value("conversations").toArray()) {
                // A copy, because take() removes the chats from it: the conversation is then
                // stored without them, and part() puts them back from the chats map.
                QJsonObject entry = value.toObject();
                for (const QJsonValue& chat : entry.take("chats").toArray())
                    chats[entry.value("account").toString()].insert(chat.toObject().value("jid").toString(),
                                                                    chat.toObject());
                conversations.insert(entry.value("account").toString(), entry);
            }
        }
        for (auto it = changes.conversations.cbegin(); it != changes.conversations.cend(); ++it) {
            // An empty object means that the account's conversations are gone. Its chats go with
            // it, so none of them turn up again if the account gets a new entry later.
            if (it->isEmpty()) {
                conversations.remove(it.key());
                chats.remove(it.key());
            } else {
                conversations.insert(it.key(), it.value());
            }
        }
        // Follows the conversation entries, so an account dropped above can still receive chats
        // from the same take. An empty object removes the one chat named.
        for (const sim::ServiceStateChanges::Chat& chat : changes.chats) {
            if (chat.chat.isEmpty())
                chats[chat.account].remove(chat.jid);
            else
                chats[chat.account].insert(chat.jid, chat.chat);
        }
        // Here null is the mark for a removed entry, not an empty object as with chats, because
        // entries need not be objects: a scripted peer is a plain text.
        for (auto part = changes.entries.cbegin(); part != changes.entries.cend(); ++part) {
            for (auto it = part->cbegin(); it != part->cend(); ++it) {
                if (it.value().isNull())
                    entries[part.key()].remove(it.key());
                else
                    entries[part.key()].insert(it.key(), it.value());
            }
        }
        // Must come before the new items are added. If Carol's queue is handed to her session and
        // "m6" then waits for her within one take, the old items go and "m6" stays; the other way
        // round "m6" would be lost.
        for (const QString& account : changes.waitingTaken)
            waiting.remove(account);
        for (const sim::ServiceStateChanges::Waiting& item : changes.waiting)
            waiting[item.account].insert(item.place, item.item);
    }

    // Builds the array the export holds under this key, in the same order, so the two can be
    // compared with ==. A key with no entries gives an empty array.
    QJsonArray part(const QString& key) const
    {
        QJsonArray array;
        if (key == QLatin1String("conversations")) {
            // The loop variables are copies on purpose: chats and emptied items are put into them
            // for the result, while the mirror itself stays unchanged.
            for (QJsonObject entry : conversations) {
                QJsonArray list;
                for (QJsonObject chat : chats.value(entry.value("account").toString())) {
                    // Chats read from the export after a whole take still carry their history,
                    // those from later takes do not. Emptying the list on this side, as the test
                    // does on the other, makes both kinds comparable.
                    chat.insert("items", QJsonArray());
                    list.append(chat);
                }
                entry.insert("chats", list);
                array.append(entry);
            }
            return array;
        }
        if (key != QLatin1String("waiting")) {
            for (const QJsonValue& entry : entries.value(key))
                array.append(entry);
            return array;
        }
        // A taken queue was removed with its account key, so no account shows up here with an
        // empty list left behind by apply().
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
            QJsonArray items;
            for (const QJsonObject& item : it.value())
                items.append(item);
            array.append(QJsonObject{{"account", it.key()}, {"items", items}});
        }
        return array;
    }
};

// One way to spoil a good export: what is put where, and the exact message the import must give
// for it.
struct BadState
{
    const char* name;
    // Steps from the top of the state down to the value; an index into an array is written as
    // text, so {"accounts", "1", "jid"} is the JID of the second account.
    QStringList path;
    // In Qt, setting a key of an object to QJsonValue::Undefined removes the key, which is how a
    // row can ask for a missing one.
    QJsonValue value;
    QString error;
};

// Each with the first bad entry's place as the import names it. The state's accounts
// and conversations are in JID order: Anna first, her chat with Ben first.
const QList<BadState>& badStates()
{
    // The damaged place and the reported one can differ. Giving the first history item the time
    // 9e15 makes the second lie before it, so the error names items[1]; giving the second account
    // Anna's JID is reported at accounts[1], where the repetition is met.
    static const QList<BadState> cases{
        {"no format", {"format"}, QJsonValue::Undefined, "format: must be 1"},
        {"accounts not a list", {"accounts"}, "anna", "accounts: must be an array"},
        {"account not an object", {"accounts", "0"}, 5, "accounts[0]: must be an object"},
        {"disabled as text", {"accounts", "1", "disabled"}, "no", "accounts[1].disabled: must be true or false"},
        {"bad account JID", {"accounts", "0", "jid"}, "anna@@chat", "accounts[0].jid: \"anna@@chat\" is no bare JID"},
        {"full JID for an account", {"accounts", "0", "jid"}, "anna@chat.example/desk",
         "accounts[0].jid: \"anna@chat.example/desk\" is no bare JID"},
        {"account twice", {"accounts", "1", "jid"}, "anna@chat.example",
         "accounts[1]: anna@chat.example is listed twice"},
        {"unknown list kind", {"lists", "0", "versions", "stickers"}, 2,
         "lists[0].versions.stickers: unknown list kind"},
        {"unknown list", {"lists", "0", "stickers"}, QJsonArray(), "lists[0].stickers: unknown list kind"},
        {"negative version", {"lists", "0", "versions", "roster"}, -1,
         "lists[0].versions.roster: must be a whole number from 1"},
        {"fractional version", {"lists", "0", "versions", "roster"}, 2.5,
         "lists[0].versions.roster: must be a whole number from 1"},
        {"version as text", {"lists", "0", "versions", "roster"}, "7",
         "lists[0].versions.roster: must be a whole number from 1"},
        {"roster entry without JID", {"lists", "0", "roster", "0", "jid"}, 7, "lists[0].roster[0].jid: must be a text"},
        {"roster entry with a bad JID", {"lists", "0", "roster", "0", "jid"}, "ben@",
         "lists[0].roster[0].jid: \"ben@\" is no JID"},
        {"conversation version zero", {"conversations", "0", "version"}, 0,
         "conversations[0].version: must be a whole number from 1"},
        {"negative unread count", {"conversations", "0", "chats", "0", "unread"}, -1,
         "conversations[0].chats[0].unread: must be a whole number from 0"},
        {"history out of time order", {"conversations", "0", "chats", "0", "items", "0", "time"}, 9e15,
         "conversations[0].chats[0].items[1].time: lies before the item above"},
        {"item not an object", {"conversations", "0", "chats", "0", "items", "1"}, "hello",
         "conversations[0].chats[0].items[1]: must be an object"},
        {"member without affiliation", {"groups", "0", "participants", "0"}, QJsonArray{"anna@chat.example"},
         "groups[0].participants[0]: must be [JID, affiliation]"},
        {"waiting item not an object", {"waiting", "0", "items", "0"}, "x", "waiting[0].items[0]: must be an object"},
        {"private session of a stranger", {"privateSessions", "0", "requester"}, "zed@chat.example/sim1",
         "privateSessions[0].requester: is none of the parties"},
        {"scripted peer not a JID", {"scriptedPeers", "0"}, 1, "scriptedPeers[0]: this value is no bare JID"},
        {"next item zero", {"nextItem"}, 0, "nextItem: must be a whole number from 1"},
        {"unknown key", {"extra"}, 1, "extra: unknown key"},
    };
    return cases;
}

// Counts the privacy changes a session hears of.
struct PrivacyChanges : sigslot::has_slots<>
{
    // The arguments are not looked at, since the test asks only how often a change was told.
    // Deriving from has_slots ends the connection when the counter is destroyed.
    void onChange(const IList*, uint64_t) { ++count; }
    int count = 0;
};

} // namespace

// The service's lasting state: exported, imported, and the hooks of a host that keeps it.
class TestEngineState : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a test can rely on this
    // world and may change it freely. Both friendships count on both sides, which makes four
    // roster entries: two for Anna, one each for Ben and Carol.
    void init()
    {
        sim::resetWorld();
        for (const QString& jid : {anna, ben, carol, dan})
            sim::addAccount(jid, password);
        sim::addContacts(anna, ben);
        sim::addContacts(anna, carol);
        // Disabled but still listed, so the export has an account that differs from the plain ones
        // and the logins have one that must be refused.
        sim::setAccountDisabled(dan, true);
        sim::addScriptedPeer(echo);
    }

    // Called after a failed test too, so no session held here is still open when init() resets the
    // world for the next one.
    void cleanup() { m_anna.reset(); m_ben.reset(); }

    // From an empty world an import brings back exactly what was exported.
    void exportImportExportIsEqual()
    {
        fillWorld();
        const QJsonObject exported = sim::exportServiceState();
        // Looks for the password anywhere in the text of the export, not just under the accounts,
        // so it cannot slip in through another part.
        QVERIFY(!QJsonDocument(exported).toJson().contains(password.toUtf8()));
        // Accounts are in JID order, so Dan is the fourth, at index 3. Comparing the whole object
        // also shows that nothing besides these two keys is written for him.
        QCOMPARE(exported.value("accounts").toArray().at(3).toObject(),
                 (QJsonObject{{"jid", dan}, {"disabled", true}}));
        QCOMPARE(exported.value("waiting").toArray().at(0).toObject().value("account").toString(), carol);
        QCOMPARE(exported.value("groups").toArray().size(), 1);
        QCOMPARE(exported.value("privateSessions").toArray().size(), 1);
        QCOMPARE(exported.value("scriptedPeers").toArray(), QJsonArray{echo});

        // The steps of restartService() are written out here because the import's error text is
        // wanted on failure, and no login follows that would need a password checker.
        m_anna.reset();
        m_ben.reset();
        sim::resetWorld();
        QString error;
        QVERIFY2(sim::importServiceState(exported, &error), qPrintable(error));
        QCOMPARE(sim::exportServiceState(), exported);
    }

    // Sessions of a restored world find their history, unread counts, roster version,
    // groups and waiting items, and their resources take new names.
    void restoredStateServesSessions()
    {
        fillWorld();
        // Copied before the restart, which destroys the session that owns this JID.
        const QString oldAnna = m_anna->talk()->ownJid()->full();
        QVERIFY(restartService());

        EngineAccount restoredBen;
        QCOMPARE(restoredBen.signIn(ben, password), int(NUVV_TALK_ERROR_NONE));
        const QVariantList history = restoredBen.history(anna);
        QCOMPARE(history.size(), 2);
        QCOMPARE(EngineAccount::bodyOf(history.at(0)), QStringLiteral("hello"));
        QCOMPARE(EngineAccount::bodyOf(history.at(1)), QStringLiteral("hi back"));
        // Still 1 although Ben answered after "hello" arrived: sending a reply does not mark a
        // chat as read, and the restart keeps the count.
        QCOMPARE(restoredBen.conversation(anna).value("unreadCount").toInt(), 1);
        QCOMPARE(restoredBen.conversation(m_group).value("name").toString(), QStringLiteral("Trip"));

        EngineAccount restoredAnna;
        QCOMPARE(restoredAnna.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        QVERIFY(QString::fromUtf8(restoredAnna.talk()->ownJid()->full()) != oldAnna);
        // The version she holds brings nothing; the whole list carries that version.
        const QList<EngineAccount::Received> rosters = restoredAnna.requestRosters({m_rosterVersion, 0});
        // Two requests were made, with m_rosterVersion and with 0, but only the second is answered
        // with a list. A restart that lost the version would make the first bring a list as well.
        QCOMPARE(rosters.size(), 1);
        QCOMPARE(rosters.at(0).version, m_rosterVersion);
        QVERIFY(QJsonDocument::fromVariant(rosters.at(0).value).toJson().contains("Family"));
        // A group made now gets a JID of its own, not one the restored world has.
        const QString later = restoredAnna.createGroup({ben}, QStringLiteral("Later"));
        QVERIFY(!later.isEmpty());
        QVERIFY(later != m_group);

        EngineAccount restoredCarol;
        QCOMPARE(restoredCarol.signIn(carol, password), int(NUVV_TALK_ERROR_NONE));
        // Carol was signed out when the message was sent, so it comes from the restored queue. It
        // may arrive after signIn() has returned, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(restoredCarol.pending.size(), 1, 10000);
        QCOMPARE(EngineAccount::bodyOf(restoredCarol.pending.at(0)), QStringLiteral("are you there?"));
    }

    // Groups without a message tie on their activity: they are listed in the order they were
    // made, before and after a restart of the service. Ten show it: "-10" sorts before "-2".
    void emptyGroupsKeepTheirOrderOfCreation()
    {
        // Picks the group chats out of the conversation list by their JID and keeps the order in
        // which the service lists them, which is what the test compares.
        const auto listedGroups = [](EngineAccount& account) {
            QStringList groups;
            for (const QVariant& entry : account.conversations().value.toList()) {
                const QString jid = EngineAccount::bareOf(entry.toMap().value(QStringLiteral("jid")));
                if (jid.contains(QLatin1String("@conference.")))
                    groups << jid;
            }
            return groups;
        };
        m_anna = std::make_unique<EngineAccount>();
        QCOMPARE(m_anna->signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        QStringList made;
        for (int n = 1; n <= 10; ++n)
            made << m_anna->createGroup({ben}, QStringLiteral("Group %1").arg(n));
        // An empty JID stands for a group that could not be made. Without this check several
        // failures would look like a difference in order.
        QVERIFY(!made.contains(QString()));
        QCOMPARE(listedGroups(*m_anna), made);

        QVERIFY(restartService());
        EngineAccount restoredAnna;
        QCOMPARE(restoredAnna.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        QCOMPARE(listedGroups(restoredAnna), made);
        // Ben made none of the groups, so the order must come from the groups themselves and not
        // from who created them.
        EngineAccount restoredBen;
        QCOMPARE(restoredBen.signIn(ben, password), int(NUVV_TALK_ERROR_NONE));
        QCOMPARE(listedGroups(restoredBen), made);
    }

    // Rows carry just an index into badStates(), so BadState need not be known to Qt's meta type
    // system. The row's name is the one shown when it fails.
    void badStateChangesNothing_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < badStates().size(); ++i)
            QTest::newRow(badStates().at(i).name) << i;
    }

    void badStateChangesNothing()
    {
        QFETCH(int, index);
        const BadState& bad = badStates().at(index);
        // Needed anew for each row, as init() has reset the world. The paths rely on what it
        // makes: a chat with two items, a group, a waiting item and a private session.
        fillWorld();
        const QJsonObject before = sim::exportServiceState();
        const QJsonObject damaged = NuvvTest::editedJson(before, bad.path, bad.value).toObject();
        // Catches a path that hits nothing or a value that was there already; the row would then
        // import a good state and say nothing about bad ones.
        QVERIFY(damaged != before);

        QString error;
        QVERIFY(!sim::importServiceState(damaged, &error));
        QCOMPARE(error, bad.error);
        // Gives anything the refused import might have queued the chance to run before the state
        // is compared. The session must also live on, since an import that fails may not sign
        // anybody out.
        settle();
        QCOMPARE(sim::exportServiceState(), before);
        QVERIFY(m_anna->talk()->isLoggedIn());
    }

    // The handler runs after the turn, once however many changes it made, sees them, and
    // is not called for reading, for an import or after a reset.
    void changeHandlerRunsOncePerTurn()
    {
        int calls = 0;
        QJsonObject seen;
        // Exporting inside the handler shows what a host would store at that moment, and must not
        // itself count as a change. Returning true says that the changes were kept.
        sim::setServiceChangeHandler([&] {
            ++calls;
            seen = sim::exportServiceState();
            return true;
        });
        sim::addAccount(QStringLiteral("fay@chat.example"), password);
        sim::setAccountDisabled(QStringLiteral("fay@chat.example"), true);
        sim::changeList(anna, sim::EngineList::AddressBook);
        // Three changes were made and the handler has not run yet: it is called from the event
        // loop, never from within the call that changes something.
        QCOMPARE(calls, 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
        // The wait above ends at the first call, so a second one still queued would go unnoticed
        // without these extra turns.
        settle();
        QCOMPARE(calls, 1);
        QCOMPARE(seen, sim::exportServiceState());
        QVERIFY(QJsonDocument(seen).toJson().contains("fay@chat.example"));

        sim::exportServiceState();
        sim::listVersion(anna, sim::EngineList::Roster);
        settle();
        QCOMPARE(calls, 1);

        EngineAccount a;
        QCOMPARE(a.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        EngineAccount b;
        QCOMPARE(b.signIn(ben, password), int(NUVV_TALK_ERROR_NONE));
        a.sendText(ben, QStringLiteral("m1"), QStringLiteral("noted"));
        // Signing in and sending may take several turns and so several calls. Their number is not
        // fixed, and the test waits for the text to reach the host instead.
        QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument(seen).toJson().contains("noted"), 10000);

        settle();
        // Read after settling, so a call still owed for the message is counted here and not
        // mistaken for one caused by the import.
        const int before = calls;
        QVERIFY(sim::importServiceState(sim::exportServiceState()));
        settle();
        QCOMPARE(calls, before);

        // Adding an account called the handler before; after the reset the same step no longer
        // does, so a host has to set its handler again.
        sim::resetWorld();
        sim::addAccount(anna, password);
        settle();
        QCOMPARE(calls, before);
    }

    // The changes name what a message touched: its copy in each party's history and the
    // two accounts' conversation entries, without items, besides the counters. A
    // reset or an import asks for the whole state once.
    void changesNameWhatChanged()
    {
        // The reset in init() leaves a whole take due. Taking it settles that, which is why the
        // second one is no longer whole although nothing was stored in between.
        QVERIFY(sim::takeServiceStateChanges().whole);
        QVERIFY(!sim::takeServiceStateChanges().whole);
        EngineAccount a;
        QCOMPARE(a.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        EngineAccount b;
        QCOMPARE(b.signIn(ben, password), int(NUVV_TALK_ERROR_NONE));
        settle();
        // Throws away what the sign-ins changed, so the next take holds the message alone.
        sim::takeServiceStateChanges();

        a.sendText(ben, QStringLiteral("m1"), QStringLiteral("one row"));
        QTRY_COMPARE_WITH_TIMEOUT(b.history(anna).size(), 1, 10000);
        const sim::ServiceStateChanges changes = sim::takeServiceStateChanges();
        QVERIFY(!changes.whole);
        const QJsonObject state = sim::exportServiceState();
        // The counters must come with their present values, and the comparison of the whole object
        // shows that no other part of the state is named.
        QJsonObject counters;
        for (const char* key : {"format", "nextResource", "nextItem"})
            counters.insert(key, state.value(key));
        QCOMPARE(changes.parts, counters);
        // A part may be listed without entries, so each one is checked for being empty instead of
        // the hash as a whole.
        for (auto it = changes.entries.cbegin(); it != changes.entries.cend(); ++it)
            QVERIFY2(it->isEmpty(), qPrintable(it.key()));
        QVERIFY(changes.waiting.isEmpty() && changes.waitingTaken.isEmpty());
        QVERIFY(changes.listItems.isEmpty());
        // One message is stored twice under the same id: in Anna's history as part of her chat
        // with Ben, and in Ben's as part of his chat with Anna.
        QCOMPARE(changes.items.size(), 2);
        for (const sim::ServiceStateChanges::Item& item : changes.items) {
            QCOMPARE(item.id, QStringLiteral("m1"));
            QCOMPARE(item.chat, item.account == anna ? ben : anna);
            QVERIFY(QJsonDocument(item.item).toJson().contains("one row"));
        }
        QCOMPARE(QSet<QString>(changes.conversations.keyBegin(), changes.conversations.keyEnd()),
                 (QSet<QString>{anna, ben}));
        QVERIFY(!changes.conversations.value(ben).contains(QStringLiteral("chats")));
        QCOMPARE(changes.chats.size(), 2);
        for (const sim::ServiceStateChanges::Chat& chat : changes.chats) {
            QCOMPARE(chat.jid, chat.account == anna ? ben : anna);
            // The same message counts as unread for Ben, who received it, and not for Anna, who
            // sent it: 1 and 0.
            QCOMPARE(chat.chat.value(QStringLiteral("unread")).toInt(), chat.account == ben ? 1 : 0);
            QVERIFY(chat.chat.value(QStringLiteral("items")).toArray().isEmpty());
        }

        QVERIFY(sim::importServiceState(sim::exportServiceState()));
        const sim::ServiceStateChanges imported = sim::takeServiceStateChanges();
        QVERIFY(imported.whole);
        // The histories are not listed in this whole take, so a host that has to start over reads
        // them from the export.
        QVERIFY(imported.items.isEmpty());
    }

    // A host that keeps the entries, chats and waiting items of one whole take and applies
    // each take after it holds what the export holds: accounts, groups, private sessions,
    // scripted peers, waiting items and each account's chats without their items, also
    // when a waiting queue went to a session and began again in one take.
    void entryChangesReplayToTheExport()
    {
        EntryMirror mirror;
        // Passing true asks for the whole state whether or not it is due, so the mirror starts
        // from a full copy.
        mirror.apply(sim::takeServiceStateChanges(true));
        // Takes the changes since the last step, applies them and compares the mirror with a fresh
        // export. The checks inside return from the lambda only, so the name of the step in the
        // message tells where it failed.
        const auto check = [&mirror](const char* step) {
            settle();
            const sim::ServiceStateChanges changes = sim::takeServiceStateChanges();
            // A whole take would refill the mirror from the export and make the comparison prove
            // nothing about the single changes.
            QVERIFY2(!changes.whole, step);
            mirror.apply(changes);
            // The export carries the histories while the mirror does not, so the items of each
            // chat are emptied in this copy before comparing.
            QJsonObject state = sim::exportServiceState();
            QJsonArray conversations;
            for (const QJsonValue& value : state.value("conversations").toArray()) {
                QJsonObject entry = value.toObject();
                QJsonArray chats;
                for (const QJsonValue& chat : entry.value("chats").toArray())
                    chats.append(NuvvTest::editedJson(chat, {"items"}, QJsonArray()));
                entry.insert("chats", chats);
                conversations.append(entry);
            }
            state.insert("conversations", conversations);
            for (const char* key :
                 {"accounts", "groups", "privateSessions", "scriptedPeers", "waiting", "conversations"})
                QVERIFY2(mirror.part(key) == state.value(key).toArray(),
                         qPrintable(QStringLiteral("%1, %2: %3")
                                        .arg(step, key,
                                             QString::fromUtf8(
                                                 QJsonDocument(mirror.part(key)).toJson(QJsonDocument::Compact)))));
        };
        fillWorld();
        check("filled");

        // The scripted peer becomes an account as well, so the same JID is now an entry in two
        // parts and neither may replace the other.
        sim::addAccount(echo, password);
        sim::setAccountDisabled(dan, false);
        m_anna->sendText(carol, QStringLiteral("m5"), QStringLiteral("still there?"));
        const sim::ConversationRename rename(sim::jid(m_group).get(), "Trip home");
        m_anna->talk()->renameConversation(&rename);
        // The rename goes through Anna's session; once Ben sees the new name, the service has
        // handled it and the take will include it.
        QTRY_COMPARE_WITH_TIMEOUT(m_ben->conversation(m_group).value("name").toString(), QStringLiteral("Trip home"),
                                  10000);
        check("changed");

        {
            EngineAccount carolSession;
            QCOMPARE(carolSession.signIn(carol, password), int(NUVV_TALK_ERROR_NONE));
            // The queue must have reached Carol before her connection is dropped. Then the next
            // message finds her away and starts a new queue, with no check in between, so both
            // fall into one take.
            QTRY_VERIFY_WITH_TIMEOUT(!carolSession.pending.isEmpty(), 10000);
            sim::dropAccountConnections(carol, NUVV_DISCONNECT_NETWORK_ERROR);
        }
        m_anna->sendText(carol, QStringLiteral("m6"), QStringLiteral("gone again"));
        // Counts accounts with a waiting queue, not items: Carol's is the only one, as nobody else
        // is written to while signed out.
        QTRY_COMPARE_WITH_TIMEOUT(sim::exportServiceState().value("waiting").toArray().size(), 1, 10000);
        check("taken and waiting again");

        sim::removeAccount(dan);
        // Same object as in fillWorld() with another state. State 1 made the private session
        // appear in the export, and after this one it is no longer listed.
        sim::PrivateSession end(0, 0, 0);
        end.setConversation(sim::jid(ben).get());
        end.setState(4);
        m_anna->talk()->sendPrivateSessionState(&end);
        QTRY_VERIFY_WITH_TIMEOUT(sim::exportServiceState().value("privateSessions").toArray().isEmpty(), 10000);
        // Ben reads everything; Anna's chat with the peer goes with its whole history.
        m_ben->talk()->markConversationRead(nullptr);
        m_anna->talk()->deleteEvents(sim::jid(echo).get(), nullptr);
        // Neither request above has its result waited for, so a round trip on each session comes
        // before the state is read.
        QVERIFY(NuvvTest::EngineRoundTrip(m_ben->talk()).pass());
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        const QJsonObject annas = sim::exportServiceState().value("conversations").toArray().at(0).toObject();
        QCOMPARE(annas.value("account").toString(), anna);
        // The JID may not appear anywhere in Anna's entry. For the mirror this is the case of a
        // chat that arrives as an empty object and has to be removed.
        QVERIFY(!QJsonDocument(annas).toJson().contains(echo.toUtf8()));
        check("removed");
    }

    // While the host cannot keep the changes, nothing that tells of them leaves: the
    // session that would hear of a block is dropped, and the block is told once it is kept.
    void unkeptChangeIsToldToNobody()
    {
        EngineAccount a;
        QCOMPARE(a.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        QVERIFY(NuvvTest::EngineRoundTrip(a.talk()).pass());
        // The handler refers to this variable, so setting it to true later makes the same handler
        // accept changes.
        bool keeps = false;
        int calls = 0;
        sim::setServiceChangeHandler([&] {
            ++calls;
            return keeps;
        });
        PrivacyChanges changes;
        a.talk()->privacyListChanged.connect(&changes, &PrivacyChanges::onChange);

        NuvvTest::setBlocked(a.talk(), carol, true);
        QTRY_VERIFY_WITH_TIMEOUT(!a.talk()->isLoggedIn(), 10000);
        // Shows that the host was asked and refused before the session went down, so the lost
        // session is not due to something else.
        QVERIFY(calls > 0);
        QCOMPARE(changes.count, 0);

        keeps = true;
        // The slot connected before the drop still counts after this sign-in. The count therefore
        // covers both attempts, and 1 means that only the kept block was told.
        QCOMPARE(a.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        NuvvTest::setBlocked(a.talk(), carol, true);
        QTRY_COMPARE_WITH_TIMEOUT(changes.count, 1, 10000);
    }

    // A list change names the account's list versions and the items it touched, nothing
    // of the other lists or accounts; a whole take names every account's items.
    void listChangesNameTheirItems()
    {
        EngineAccount a;
        QCOMPARE(a.signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        settle();
        sim::takeServiceStateChanges();

        sim::ServiceStateChanges changes;
        NuvvTest::setBlocked(a.talk(), carol, true);
        // Each try takes the changes and so uses them up. The last take is kept in the outer
        // variable, and the loop ends with the first one that names list items; earlier ones
        // without any are of no interest here.
        QVERIFY(QTest::qWaitFor([&changes] { return !(changes = sim::takeServiceStateChanges()).listItems.isEmpty(); }, 10000));
        QCOMPARE(changes.listVersions.keys(), QList<QString>{anna});
        QCOMPARE(changes.listVersions.value(anna).value(QStringLiteral("privacyLists")).toInt(),
                 int(sim::listVersion(anna, sim::EngineList::PrivacyLists)));
        // The item, and the moment of its latest change beside it.
        const auto byList = [](const sim::ServiceStateChanges& taken) {
            // Several items can belong to one list, so a map with single values would hide
            // duplicates; size() counts all of them, and uniqueKeys() gives the list names sorted.
            QMultiMap<QString, sim::ServiceStateChanges::ListItem> lists;
            for (const sim::ServiceStateChanges::ListItem& item : taken.listItems)
                lists.insert(item.list, item);
            return lists;
        };
        QMultiMap<QString, sim::ServiceStateChanges::ListItem> lists = byList(changes);
        QCOMPARE(lists.uniqueKeys(), (QList<QString>{QStringLiteral("listStamps"), QStringLiteral("privacyLists")}));
        QCOMPARE(lists.size(), 2);
        const sim::ServiceStateChanges::ListItem blocked = lists.value(QStringLiteral("privacyLists"));
        QCOMPARE(blocked.account, anna);
        QCOMPARE(blocked.id, carol);
        QCOMPARE(blocked.item.value(QStringLiteral("action")).toInt(), 2);
        QCOMPARE(lists.value(QStringLiteral("listStamps")).id, QStringLiteral("privacyLists ") + carol);

        NuvvTest::setBlocked(a.talk(), carol, false);
        QVERIFY(QTest::qWaitFor([&changes] { return !(changes = sim::takeServiceStateChanges()).listItems.isEmpty(); }, 10000));
        lists = byList(changes);
        QCOMPARE(lists.values(QStringLiteral("privacyLists")).size(), 1);
        QCOMPARE(lists.value(QStringLiteral("privacyLists")).id, carol);
        // Unblocking names the item again with an empty object, which tells the host to delete
        // what it stored under that id.
        QVERIFY(lists.value(QStringLiteral("privacyLists")).item.isEmpty());

        // Whole: the rosters of the three friends, each item once, and the moments.
        const sim::ServiceStateChanges whole = sim::takeServiceStateChanges(true);
        QVERIFY(whole.whole);
        // Dan is missing because he has no contacts and no list of his was changed, so there is no
        // version to tell.
        QCOMPARE(QSet<QString>(whole.listVersions.keyBegin(), whole.listVersions.keyEnd()),
                 (QSet<QString>{anna, ben, carol}));
        lists = byList(whole);
        QCOMPARE(lists.uniqueKeys(), (QList<QString>{QStringLiteral("listStamps"), QStringLiteral("roster")}));
        // Anna has Ben and Carol, and each of them has Anna: 2 + 1 + 1. The privacy list is absent
        // as its only item was removed again.
        QCOMPARE(lists.values(QStringLiteral("roster")).size(), 4);
    }

    // Restored accounts have no passwords: only the host's checker opens them, and a
    // disabled or unknown account stays closed whatever it says.
    void passwordCheckerDecidesLogins()
    {
        // Importing the service's own export changes nothing except that the passwords are gone,
        // as they are not part of it.
        QVERIFY(sim::importServiceState(sim::exportServiceState()));
        EngineAccount a;
        QCOMPARE(a.signIn(anna, password), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        QCOMPARE(sim::checkPassword(anna, password), NUVV_TALK_ERROR_AUTHENTICATION_FAILED);

        QStringList asked;
        sim::setPasswordChecker([&asked](const QString& jid, const QString& given) {
            asked.append(jid);
            return given == QLatin1String("right");
        });
        QCOMPARE(a.signIn(anna, QStringLiteral("wrong")), int(NUVV_TALK_ERROR_AUTHENTICATION_FAILED));
        QCOMPARE(a.signIn(anna + QStringLiteral("/desk"), QStringLiteral("right")), int(NUVV_TALK_ERROR_NONE));
        // Asked once per attempt, with the bare JID even where "/desk" was given, so a checker can
        // look accounts up by it directly.
        QCOMPARE(asked, (QStringList{anna, anna}));
        QCOMPARE(sim::checkPassword(dan, QStringLiteral("right")), NUVV_TALK_ERROR_ACCOUNT_DISABLED);
        QCOMPARE(sim::checkPassword(QStringLiteral("zed@chat.example"), QStringLiteral("right")),
                 NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        // Two more logins were tried but only one more question was asked: either Dan or the
        // unknown account is refused without the checker. Its answer "right" helps neither of
        // them.
        QCOMPARE(asked.size(), 3);

        // Without it, an account added with a password opens with that one again.
        sim::setPasswordChecker(nullptr);
        // Ben exists already, so this gives the restored account a password again. Anna gets none
        // and stays closed once the checker is gone.
        sim::addAccount(ben, password);
        QCOMPARE(sim::checkPassword(ben, password), NUVV_TALK_ERROR_NONE);
        QCOMPARE(sim::checkPassword(anna, QStringLiteral("right")), NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
    }

private:
    // The service stops with its sessions and starts again from the state it exported.
    bool restartService()
    {
        const QJsonObject exported = sim::exportServiceState();
        m_anna.reset();
        m_ben.reset();
        sim::resetWorld();
        // Restored accounts have no passwords, so without a checker no test could sign in after
        // the restart. All test accounts share one password, hence the JID is ignored.
        sim::setPasswordChecker([](const QString&, const QString& given) { return given == password; });
        return sim::importServiceState(exported);
    }

    // Anna and Ben signed in: a message each way, Ben's unread; Anna files Ben under
    // "Family", makes a group with Ben and Carol, writes to Carol (signed out: it waits)
    // and to the scripted peer (which answers), and asks Ben for a private session.
    void fillWorld()
    {
        // Both sign in before anything is sent, or "hello" would end up waiting for Ben. Each
        // later step is waited for where the next depends on it, so the histories have the same
        // order in every run.
        m_anna = std::make_unique<EngineAccount>();
        m_ben = std::make_unique<EngineAccount>();
        QCOMPARE(m_anna->signIn(anna, password), int(NUVV_TALK_ERROR_NONE));
        QCOMPARE(m_ben->signIn(ben, password), int(NUVV_TALK_ERROR_NONE));
        m_anna->sendText(ben, QStringLiteral("m1"), QStringLiteral("hello"));
        // Ben replies only after he has the first message, which puts "hello" before "hi back" in
        // both histories.
        QTRY_COMPARE_WITH_TIMEOUT(m_ben->history(anna).size(), 1, 10000);
        m_ben->sendText(anna, QStringLiteral("m2"), QStringLiteral("hi back"));
        QTRY_COMPARE_WITH_TIMEOUT(m_anna->history(ben).size(), 2, 10000);
        m_rosterVersion = m_anna->moveToGroup(ben, QStringLiteral("Family"));
        QVERIFY(m_rosterVersion > 1);
        m_group = m_anna->createGroup({ben, carol}, QStringLiteral("Trip"));
        QVERIFY(!m_group.isEmpty());
        m_anna->sendText(carol, QStringLiteral("m3"), QStringLiteral("are you there?"));
        m_anna->sendText(echo, QStringLiteral("m4"), QStringLiteral("ping"));
        // Two items: the "ping" and the peer's answer. Without the wait, the answer could arrive
        // after a test has taken its export and make a later one differ.
        QTRY_COMPARE_WITH_TIMEOUT(m_anna->history(echo).size(), 2, 10000);
        sim::PrivateSession step(0, 0, 0);
        step.setConversation(sim::jid(ben).get());
        step.setState(1);
        m_anna->talk()->sendPrivateSessionState(&step);
        // The request has no result to look at here, so the test waits until the export lists the
        // private session.
        QTRY_COMPARE_WITH_TIMEOUT(sim::exportServiceState().value("privateSessions").toArray().size(), 1, 10000);
    }

    // Held by pointer so that restartService() and cleanup() can end a session at a chosen moment.
    // Both are empty in tests that use neither fillWorld() nor a session of their own here.
    std::unique_ptr<EngineAccount> m_anna;
    std::unique_ptr<EngineAccount> m_ben;
    // Version of Anna's roster after she moved Ben to "Family"; like m_group it is set by
    // fillWorld() and outlives a restart.
    quint64 m_rosterVersion = 0;
    QString m_group;
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its moc file has to be
// included after it.
NUVV_TEST_GUILESS_MAIN(TestEngineState)
#include "tst_enginestate.moc"
