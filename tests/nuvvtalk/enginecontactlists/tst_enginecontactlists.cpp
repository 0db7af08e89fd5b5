/*
 * Checks how the simulated service keeps a user's contact lists: roster, waiting requests, privacy
 * items, address book, contact infos and follow-ups. A test acts through a client session, or
 * hands the service a JSON change directly, and the session turns the signals it listens to into
 * JSON objects in the order they arrive. Tests wait until enough of these have come and compare
 * them, or the service's exported state, with what is expected. Each test starts from a reset
 * world with two accounts signed in. Tests that need a nearly full list first drop both sessions,
 * since the service state is then imported afresh.
 */
#include "jsonfixture.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "nuvv/nuvvtalk.h"
#include "nuvv/sim.h"
#include "sim/addressbookitem.h"
#include "sim/contactinfo.h"
#include "sim/contactitems.h"
#include "sim/contactlists.h"
#include "sim/framebudget.h"
#include "sim/service.h"
#include "sim/world.h"
#include "sim/list.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"
#include "sim/subscription.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <numeric>
#include <memory>

using namespace nuvv;
namespace items = nuvv::sim::contactitems;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString ben = QStringLiteral("ben@chat.example");
// Both accounts of init() and the sessions themselves use this one text. The world files written
// further down have to spell the same password, or the sessions opened on their accounts would not
// sign in.
const QString password = QStringLiteral("secret");

// A signed-in session that keeps every list and change it receives, each as
// {"signal", "version", "item" or "items"}.
class Account : public sigslot::has_slots<>
{
public:
    // Nothing is asserted here, because a constructor cannot end the test: a login that fails
    // within five seconds leaves isSignedIn() false, and the test has to check it.
    explicit Account(const QString& jid)
    {
        CreateNuvvTalk(&m_talk);
        // The slots are connected before login(), so that nothing the service sends during the
        // login is missed or arrives half observed.
        m_talk->rosterReceived.connect(this, &Account::onRoster);
        m_talk->rosterItemChanged.connect(this, &Account::onRosterItem);
        m_talk->subscriptionChanged.connect(this, &Account::onSubscription);
        m_talk->privacyListReceived.connect(this, &Account::onPrivacyList);
        m_talk->privacyListChanged.connect(this, &Account::onPrivacyChange);
        m_talk->contactInfoListReceived.connect(this, &Account::onContactInfos);
        m_talk->contactInfoChanged.connect(this, &Account::onContactInfo);
        m_talk->addressBookReceived.connect(this, &Account::onAddressBook);
        m_talk->addressBookItemChanged.connect(this, &Account::onAddressBookItem);
        m_talk->followupsReceived.connect(this, &Account::onFollowups);
        m_talk->followupChanged.connect(this, &Account::onFollowup);
        m_talk->itemRefused.connect(this, &Account::onRefused);
        m_talk->listChangeRefused.connect(this, &Account::onChangeRefused);
        m_talk->listChangeAnswered.connect(this, &Account::onChangeAnswered);
        m_talk->login(jid.toUtf8().constData(), password.toUtf8().constData());
        // The lists of the login are not asked for here; whatever the service sent is let pass.
        m_signedIn = QTest::qWaitFor([this] { return m_talk->isLoggedIn(); }, 5000)
            && NuvvTest::EngineRoundTrip(m_talk).pass();
        // From here counts start at zero: waitFor(1) means the first message after the sign-in,
        // and received.at(0) is the answer to the test's first action.
        received.clear();
    }
    // The body of the destructor runs before the members go, so a signal raised during release()
    // still finds `received` alive. The has_slots base disconnects what remains afterwards.
    ~Account() { m_talk->release(); }

    bool isSignedIn() const { return m_signedIn; }
    ITalk* talk() const { return m_talk; }

    // `count` is the total since the record was last cleared, not a number of further messages.
    // After two messages, waitFor(3) waits for one more. It is satisfied by more messages than
    // asked, so a test that must show that nothing else came adds a round trip and then compares
    // the size.
    bool waitFor(int count)
    {
        return QTest::qWaitFor([this, count] { return received.size() >= count; }, 5000);
    }
    // The last message received that came from `signal`.
    QJsonObject last(const QString& signal) const
    {
        // Walks back from the newest entry. With nothing recorded, i starts at -1 and the loop
        // does not run.
        for (int i = received.size() - 1; i >= 0; --i) {
            if (received.at(i).value("signal").toString() == signal)
                return received.at(i);
        }
        // Without a match the object is empty, so texts read from it are empty and numbers 0.
        // Tests use this both to poll for a signal with isEmpty() and to show that one did not
        // come.
        return QJsonObject();
    }

    QList<QJsonObject> received;

private:
    // Every slot records through here, so that the entries share one shape. Signals that bring no
    // version pass 0.
    void add(const char* signal, uint64_t version, const char* key, const QJsonValue& value)
    {
        // The version is kept as text because a JSON number is a double in Qt and exact only up to
        // 2^53, while a version has 64 bits. versionOf() turns it back.
        received.append({{"signal", signal}, {"version", QString::number(version)}, {key, value}});
    }
    // The roster signal brings three lists; the second is not recorded. The third holds the
    // requests waiting for this account's answer.
    void onRoster(const IList* roster, const IList*, const IList* requests, uint64_t version)
    {
        add("rosterReceived", version, "items", items::fromList<IRosterItem>(roster, items::fromRosterItem));
        // The requests are put on the entry add() has just appended, so both lists of one signal
        // stay in one message and count once for waitFor().
        received.last().insert("subscriptions", items::fromList<ISubscription>(requests, items::fromSubscription));
    }
    void onRosterItem(const IRosterItem* item, uint64_t version)
    {
        add("rosterItemChanged", version, "item", items::fromRosterItem(item));
    }
    void onSubscription(const ISubscription* subscription, uint64_t version)
    {
        add("subscriptionChanged", version, "item", items::fromSubscription(subscription));
    }
    void onPrivacyList(const IList* list, uint64_t version)
    {
        add("privacyListReceived", version, "items", items::fromList<IPrivacyListItem>(list, items::fromPrivacyItem));
    }
    // A change brings a list and not a single item, so tests read "items" here, as they do for the
    // whole list.
    void onPrivacyChange(const IList* list, uint64_t version)
    {
        add("privacyListChanged", version, "items", items::fromList<IPrivacyListItem>(list, items::fromPrivacyItem));
    }
    void onContactInfos(const IList* list, uint64_t version)
    {
        add("contactInfoListReceived", version, "items", items::fromList<IContactInfo>(list, items::fromContactInfo));
    }
    void onContactInfo(const IContactInfo* contact, uint64_t version)
    {
        add("contactInfoChanged", version, "item", items::fromContactInfo(contact));
    }
    void onAddressBook(const IList* list, uint64_t version)
    {
        add("addressBookReceived", version, "items",
            items::fromList<IAddressBookItem>(list, items::fromAddressBookItem));
    }
    void onAddressBookItem(const IAddressBookItem* item, uint64_t version)
    {
        add("addressBookItemChanged", version, "item", items::fromAddressBookItem(item));
    }
    void onFollowups(const IList* list, uint64_t version)
    {
        add("followupsReceived", version, "items", items::fromList<IFollowup>(list, items::fromFollowup));
    }
    void onFollowup(const IFollowup* followup, uint64_t version)
    {
        add("followupChanged", version, "item", items::fromFollowup(followup));
    }
    void onRefused(const IJid* conversation, const char*)
    {
        // A null conversation is recorded as an empty text instead of being read.
        add("itemRefused", 0, "item", conversation ? QString::fromUtf8(conversation->bare()) : QString());
    }

    // A refusal names the kind of change, the entry it was about, the reason and the id the sender
    // gave. Tests compare these to tell which of several changes was not taken.
    void onChangeRefused(NUVV_LIST_CHANGE change, const char* key, const char* reason, const char* changeId)
    {
        add("listChangeRefused", 0, "item", QString::fromUtf8(key));
        // The three members go onto the entry just appended; a refusal is therefore one message,
        // not four.
        received.last().insert("change", int(change));
        received.last().insert("reason", QString::fromUtf8(reason));
        received.last().insert("changeId", QString::fromUtf8(changeId));
    }

    // The answer to a change that carried an id. It comes beside the signal of the change itself,
    // so tests that mark their changes look for it by name and not by its position.
    void onChangeAnswered(const char* changeId)
    {
        add("listChangeAnswered", 0, "changeId", QString::fromUtf8(changeId));
    }

    // Filled by CreateNuvvTalk() and given back by release() in the destructor; talk() lends it
    // out, so the pointer must not be kept beyond the life of the Account.
    ITalk* m_talk = nullptr;
    bool m_signedIn = false;
};

// `type` is 1 to ask, 2 to accept and 4 to turn down. Asking someone whose own request is waiting
// counts as accepting it: the tests answer a request with type 1 and see it reported as 2.
void sendRequest(ITalk* talk, const QString& to, int type, const char* message)
{
    sim::Subscription request;
    request.setJid(sim::jid(to).get());
    request.setSubscriptionType(type);
    request.setMessage(message);
    talk->sendSubscription(&request);
}

// Sends a list edit with one entry. State 3 keeps the contact and moves it to `group`; state 4
// removes it. Such an edit works on an entry the roster already holds and does not create one.
void updateRoster(ITalk* talk, const QString& jid, const char* group, int state)
{
    sim::List list;
    auto* item = new sim::RosterItem;
    item->setJid(sim::jid(jid).get());
    item->setGroup(group);
    item->setSubscriptionState(state);
    list.append(item);
    talk->updateRosterItems(&list);
}

// The whole JSON form of a roster entry. Tests compare complete objects with it, so a member added
// to or missing from what the service sends fails them too. A request not yet answered is state 1
// with `pending` true, a friend state 3 with it false.
QJsonObject rosterEntry(const QString& jid, const char* group, int state, bool pending)
{
    return {{"jid", jid}, {"group", group}, {"subscriptionState", state}, {"pending", pending}};
}

// The one field the tests put on contact items. nameFields() is the same field as JSON; type and
// code must be changed in both together.
sim::Field nameField(const char* value)
{
    sim::Field field;
    field.setId("name");
    field.setValue(value);
    field.setType(1);
    field.setCode(4);
    return field;
}

QJsonArray nameFields(const char* value)
{
    // "name" is null because nameField() sets an id but no name, and the comparison is of whole
    // objects.
    return {QJsonObject{{"id", "name"}, {"name", QJsonValue()}, {"value", value}, {"type", 1}, {"code", 4}}};
}

// The i-th entry of a list as the service stores it, its text `padding` characters longer.
QJsonObject listEntry(const QString& list, int i, int padding)
{
    // The letter p takes one byte in UTF-8 and needs no escape in JSON, so a padding of n makes
    // the entry exactly n bytes longer. listShortOfItsBound() counts on this.
    const QString pad(padding, QLatin1Char('p'));
    const QString jid = QStringLiteral("c%1@chat.example").arg(i);
    if (list == QLatin1String("roster"))
        return {{"jid", jid}, {"group", "Friends" + pad}, {"subscriptionState", 3}, {"pending", false}};
    // A privacy item has no text but its JID, so the padding goes there: entry 3 with a padding of
    // 2 is for "c3pp". In the other lists the JID stays short and another text grows. The number i
    // keeps the entries of one list apart in every case.
    if (list == QLatin1String("privacyLists"))
        return {{"jid", QStringLiteral("c%1%2@chat.example").arg(i).arg(pad)}, {"action", 2}};
    if (list == QLatin1String("subscriptions"))
        return {{"jid", jid}, {"subscriptionType", 1}, {"message", "hi" + pad}, {"timestamp", 1.0}};
    // Address book, contact info and follow-ups share this form, so any list name not handled
    // above ends here.
    return {{"id", jid}, {"fields", nameFields(qPrintable("C" + pad))}};
}

// Sends one change about `contact` marked with an id and the moment it was made: "block",
// "unblock", "favourite", "removal", "phone book" (an entry named Fred filed under the
// contact) or "follow-up".
void sendMarkedChange(ITalk* talk, const QString& kind, const QString& contact, const QString& changeId, qint64 madeAt)
{
    // The mark belongs to the next change sent, so it is set directly before the one change this
    // call makes. Each branch below must send exactly one change, or the id would end up on a
    // different one.
    talk->markNextListChange(changeId.toUtf8().constData(), madeAt);
    // Declared ahead of the items because they are given its address: it has to outlive them and
    // the call that sends them.
    const sim::Field name = nameField("Fred");
    if (kind == QLatin1String("block") || kind == QLatin1String("unblock")) {
        NuvvTest::setBlocked(talk, contact, kind == QLatin1String("block"));
    } else if (kind == QLatin1String("favourite")) {
        // A favourite is a move to another group that keeps the relation (state 3), a removal is
        // the same edit with state 4.
        updateRoster(talk, contact, "Favorites", 3);
    } else if (kind == QLatin1String("removal")) {
        updateRoster(talk, contact, "Friends", 4);
    } else if (kind == QLatin1String("phone book")) {
        sim::AddressBookItem item;
        item.setId(contact.toUtf8().constData());
        item.addField(&name);
        talk->updateAddressBookItem(&item);
    } else {
        sim::Followup item;
        item.setJid(sim::jid(contact).get());
        item.addField(&name);
        talk->updateFollowup(&item);
    }
}

// A message without a version, such as the empty object last() gives when nothing matched, reads
// as 0.
quint64 versionOf(const QJsonObject& message)
{
    return message.value("version").toString().toULongLong();
}

// Entries of a list whose texts are each shorter than a name, together `missing` bytes short
// of the list's bound in bytes.
QJsonArray listShortOfItsBound(const QString& list, qint64 missing)
{
    constexpr int padding = 3000;
    QJsonArray entries;
    qint64 left = sim::ContactLists::maxListBytes - missing;
    // The loop needs no end condition of its own: each round takes more than 3000 bytes off
    // `left`, so the test for the last entry is met at some point.
    for (int i = 0;; ++i) {
        // Measured anew for each entry, as the number in its JID grows: c9 is a byte shorter than
        // c10.
        const qint64 bare = sim::framebudget::jsonSize(listEntry(list, i, 0));
        const qint64 whole = bare + padding;
        // The last entry takes what is left, so that it stays shorter than a name.
        if (left < whole + bare + 8) {
            entries.append(listEntry(list, i, int(left - bare)));
            return entries;
        }
        entries.append(listEntry(list, i, padding));
        left -= whole;
    }
}

} // namespace

class TestEngineContactLists : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again for each data row, so rows do not see
    // one another's lists. A check that fails here keeps that test from running.
    void init()
    {
        // The order matters: the world is emptied, then the accounts are made, then the sessions
        // sign in to them.
        sim::resetWorld();
        sim::addAccount(anna, password);
        sim::addAccount(ben, password);
        m_anna = std::make_unique<Account>(anna);
        m_ben = std::make_unique<Account>(ben);
        QVERIFY(m_anna->isSignedIn());
        QVERIFY(m_ben->isSignedIn());
    }
    // Runs after a failed test as well. The sessions go before the next init() resets the world,
    // so none is still signed in while that happens. A pointer already empty, as Ben's is after
    // holdingList(), is left as it is.
    void cleanup()
    {
        m_anna.reset();
        m_ben.reset();
    }

    // A request reaches the contact with its message, the asker's roster shows the
    // contact as pending; the answer makes both see each other.
    void requestAndAnswer()
    {
        sendRequest(m_anna->talk(), ben, 1, "Hi, Ben");
        QVERIFY(m_ben->waitFor(1));
        const QJsonObject request = m_ben->last("subscriptionChanged").value("item").toObject();
        QCOMPARE(request.value("jid").toString(), anna);
        QCOMPARE(request.value("subscriptionType").toInt(), 1);
        QCOMPARE(request.value("message").toString(), QStringLiteral("Hi, Ben"));
        // Only its presence is checked, as the moment itself comes from the service.
        QVERIFY(request.contains("timestamp"));
        QVERIFY(m_anna->waitFor(1));
        QCOMPARE(m_anna->last("rosterItemChanged").value("item").toObject(), rosterEntry(ben, "Friends", 1, true));

        // Ben's roster, asked for anew, holds the request.
        m_ben->talk()->requestRoster(0);
        // Counts are totals: the request was Ben's first message, the roster he asks for is the
        // second.
        QVERIFY(m_ben->waitFor(2));
        const QJsonArray requests = m_ben->last("rosterReceived").value("subscriptions").toArray();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).toObject().value("jid").toString(), anna);

        // Ben asks Anna in turn while her request waits, which accepts it. Two messages follow for
        // him, the request now as accepted (type 2) and the new roster entry, which makes four in
        // all.
        sendRequest(m_ben->talk(), anna, 1, "");
        QVERIFY(m_ben->waitFor(4));
        QCOMPARE(m_ben->last("subscriptionChanged").value("item").toObject().value("subscriptionType").toInt(), 2);
        QCOMPARE(m_ben->last("rosterItemChanged").value("item").toObject(), rosterEntry(anna, "Friends", 3, false));
        QVERIFY(m_anna->waitFor(2));
        QCOMPARE(m_anna->last("rosterItemChanged").value("item").toObject(), rosterEntry(ben, "Friends", 3, false));
    }

    // Asked again before answering, the contact still holds one request, the first as it
    // came, and hears of it once; the asker gets its entry back each time as the confirmation.
    void aRepeatedRequestWaitsOnce()
    {
        sendRequest(m_anna->talk(), ben, 1, "Hi, Ben");
        QVERIFY(m_ben->waitFor(1));
        const QJsonObject first = m_ben->last("subscriptionChanged").value("item").toObject();
        // Waiting for Anna's first confirmation here makes her count below plain: three requests,
        // three entries.
        QVERIFY(m_anna->waitFor(1));
        sendRequest(m_anna->talk(), ben, 1, "Hi again");
        sendRequest(m_anna->talk(), ben, 1, "Hi again");
        QVERIFY(m_anna->waitFor(3));
        QCOMPARE(m_anna->last("rosterItemChanged").value("item").toObject(), rosterEntry(ben, "Friends", 1, true));
        // Waiting for a number of messages cannot show that none came. The round trip goes through
        // Ben's own session after the repeats were confirmed to Anna, so a second request would be
        // in his record by now.
        QVERIFY(NuvvTest::EngineRoundTrip(m_ben->talk()).pass());
        QCOMPARE(m_ben->received.size(), 1);

        m_ben->talk()->requestRoster(0);
        QVERIFY(m_ben->waitFor(2));
        // The whole object is compared, timestamp included: the repeats neither replaced the
        // message nor renewed its moment.
        QCOMPARE(m_ben->last("rosterReceived").value("subscriptions").toArray(), QJsonArray{first});
        QCOMPARE(first.value("message").toString(), QStringLiteral("Hi, Ben"));

        // Answered, the pair are friends; a request after that asks nothing.
        sendRequest(m_ben->talk(), anna, 1, "");
        QVERIFY(m_anna->waitFor(4));
        m_anna->received.clear();
        sendRequest(m_anna->talk(), ben, 1, "Hi");
        // Anna's round trip goes first, so that her request has been handled, and Ben's second, so
        // that whatever it caused has reached him.
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        QVERIFY(NuvvTest::EngineRoundTrip(m_ben->talk()).pass());
        // Ben's latest request message is still the one from his own acceptance, with type 2. A
        // new request from Anna would have shown here as type 1.
        QCOMPARE(m_ben->last("subscriptionChanged").value("item").toObject().value("subscriptionType").toInt(), 2);
    }

    // `signal` is the message the sender must get. `detail` is the reason if that is a refusal,
    // and otherwise the expected type or state as text, so that one column serves both.
    void everyRequestIsAnswered_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("friends");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("detail");
        QTest::newRow("to no account") << "nobody@chat.example" << 1 << false << "listChangeRefused"
                                       << sim::ContactLists::noAccountReason;
        QTest::newRow("to oneself") << anna << 1 << false << "listChangeRefused" << sim::ContactLists::noAccountReason;
        QTest::newRow("of no known type")
            << ben << 3 << false << "listChangeRefused" << sim::ContactLists::noRequestReason;
        QTest::newRow("accepting no request")
            << ben << 2 << false << "listChangeRefused" << sim::ContactLists::noRequestReason;
        // Turning down a request that does not exist asks for what is already so; it is confirmed
        // with type 4 and not refused.
        QTest::newRow("turning down no request") << ben << 4 << false << "subscriptionChanged"
                                                 << "4";
        QTest::newRow("to a friend") << ben << 1 << true << "rosterItemChanged"
                                     << "3";
    }
    // A request the service takes no action on is still answered, so that its sender stops
    // sending it: refused, or told how things stand. The contact hears nothing.
    void everyRequestIsAnswered()
    {
        QFETCH(QString, to);
        QFETCH(int, type);
        QFETCH(bool, friends);
        QFETCH(QString, signal);
        QFETCH(QString, detail);
        // Making the two friends sends them messages of its own. The round trips let these arrive
        // and the record is emptied, so that at(0) below is the answer to the request.
        if (friends) {
            sim::addContacts(anna, ben);
            QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass()
                    && NuvvTest::EngineRoundTrip(m_ben->talk()).pass());
            m_anna->received.clear();
            m_ben->received.clear();
        }
        sendRequest(m_anna->talk(), to, type, "hi");
        QVERIFY(m_anna->waitFor(1));
        const QJsonObject answer = m_anna->received.at(0);
        QCOMPARE(answer.value("signal").toString(), signal);
        if (signal == QLatin1String("listChangeRefused")) {
            QCOMPARE(answer.value("reason").toString(), detail);
        } else {
            const QJsonObject item = answer.value("item").toObject();
            // Rows that are not refused are all addressed to Ben, so his JID can be expected here.
            QCOMPARE(item.value("jid").toString(), ben);
            // The same check reads the request type from one signal and the roster state from the
            // other.
            QCOMPARE(QString::number(item.value(signal == QLatin1String("subscriptionChanged") ? "subscriptionType"
                                                                                               : "subscriptionState")
                                         .toInt()),
                     detail);
        }
        QVERIFY(NuvvTest::EngineRoundTrip(m_ben->talk()).pass());
        QVERIFY(m_ben->received.isEmpty());
    }

    // Ben's refusal is confirmed to him, shows on Anna's roster as state 4 and takes the request
    // off his list.
    void requestTurnedDown()
    {
        sendRequest(m_anna->talk(), ben, 1, "Hi");
        QVERIFY(m_ben->waitFor(1));
        // Anna's pending entry is awaited first, so that her second message below is the one
        // caused by the refusal.
        QVERIFY(m_anna->waitFor(1));
        sendRequest(m_ben->talk(), anna, 4, "");
        QVERIFY(m_ben->waitFor(2));
        QCOMPARE(m_ben->last("subscriptionChanged").value("item").toObject().value("subscriptionType").toInt(), 4);
        QVERIFY(m_anna->waitFor(2));
        QCOMPARE(m_anna->last("rosterItemChanged").value("item").toObject().value("subscriptionState").toInt(), 4);
        m_ben->talk()->requestRoster(0);
        QVERIFY(m_ben->waitFor(3));
        QVERIFY(m_ben->last("rosterReceived").value("subscriptions").toArray().isEmpty());
    }

    // Every change moves the list to a newer version; the whole list at that version
    // holds the change, and a session that holds that version is sent nothing.
    void rosterChangesAndVersions()
    {
        sendRequest(m_anna->talk(), ben, 1, "");
        QVERIFY(m_ben->waitFor(1));
        sendRequest(m_ben->talk(), anna, 1, "");
        // Anna's two messages are the pending entry and the friend's entry. Once both are there
        // the record can be emptied, and the counts below start with the move.
        QVERIFY(m_anna->waitFor(2));
        m_anna->received.clear();

        updateRoster(m_anna->talk(), ben, "Favorites", 3);
        QVERIFY(m_anna->waitFor(1));
        const QJsonObject moved = m_anna->last("rosterItemChanged");
        QCOMPARE(moved.value("item").toObject(), rosterEntry(ben, "Favorites", 3, false));
        // The version in the signal is the one the service itself holds for the list after the
        // change, so a client that stores it can ask from there later.
        QCOMPARE(versionOf(moved), sim::listVersion(anna, sim::EngineList::Roster));

        updateRoster(m_anna->talk(), ben, "Favorites", 4);
        QVERIFY(m_anna->waitFor(2));
        const QJsonObject removed = m_anna->last("rosterItemChanged");
        QCOMPARE(removed.value("item").toObject().value("subscriptionState").toInt(), 4);
        QVERIFY(versionOf(removed) > versionOf(moved));

        // The first request names the version just reached and gets no answer; the second names
        // the older one and gets the whole list. One list answer for two requests makes three
        // messages with the move and the removal.
        m_anna->talk()->requestRoster(versionOf(removed));
        m_anna->talk()->requestRoster(versionOf(moved));
        QVERIFY(m_anna->waitFor(3));
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        // The round trip before this line gives a wrong second list time to arrive; waitFor(3)
        // alone would also accept four messages.
        QCOMPARE(m_anna->received.size(), 3);
        // Empty, because the roster's only contact was the one removed, and the list carries the
        // version of that removal.
        QVERIFY(m_anna->last("rosterReceived").value("items").toArray().isEmpty());
        QCOMPARE(versionOf(m_anna->last("rosterReceived")), versionOf(removed));
    }

    // Blocking keeps a privacy item, allowing takes it away; the change goes out as sent.
    void privacyItems()
    {
        sim::List block;
        auto* item = new sim::PrivacyListItem;
        item->setJid(ben.toUtf8().constData());
        // Action 2 blocks the JID and action 1, sent further down, allows it again.
        item->setAction(2);
        block.append(item);
        m_anna->talk()->updatePrivacyItems(&block);
        QVERIFY(m_anna->waitFor(1));
        const QJsonArray blocked{QJsonObject{{"jid", ben}, {"action", 2}}};
        QCOMPARE(m_anna->last("privacyListChanged").value("items").toArray(), blocked);
        m_anna->talk()->requestPrivacyLists(0);
        QVERIFY(m_anna->waitFor(2));
        QCOMPARE(m_anna->last("privacyListReceived").value("items").toArray(), blocked);

        // The item is changed through the pointer kept from above: the list holds this very
        // object, so sending the list again now sends action 1.
        item->setAction(1);
        m_anna->talk()->updatePrivacyItems(&block);
        QVERIFY(m_anna->waitFor(3));
        m_anna->talk()->requestPrivacyLists(0);
        QVERIFY(m_anna->waitFor(4));
        QVERIFY(m_anna->last("privacyListReceived").value("items").toArray().isEmpty());
        QVERIFY(m_ben->received.isEmpty());
    }

    // Anna blocked Ben: his request never reaches her, not even later, while to him it
    // waits as any request does. Once she lifts the block his next request arrives.
    void aBlockedAccountsRequestIsWithheld()
    {
        NuvvTest::setBlocked(m_anna->talk(), ben, true);
        // The block must be confirmed before Ben asks, since the two sessions send independently
        // and his request might otherwise come first.
        QVERIFY(m_anna->waitFor(1));
        m_anna->received.clear();

        sendRequest(m_ben->talk(), anna, 1, "Hi, Anna");
        QVERIFY(m_ben->waitFor(1));
        // Ben's entry is the one any unanswered request gives, so he cannot tell from it that he
        // is blocked.
        QCOMPARE(m_ben->last("rosterItemChanged").value("item").toObject(), rosterEntry(anna, "Friends", 1, true));
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        QVERIFY(m_anna->received.isEmpty());
        m_anna->talk()->requestRoster(0);
        QVERIFY(m_anna->waitFor(1));
        // The request was dropped for Anna and not put aside: a freshly fetched roster does not
        // list it either.
        QVERIFY(m_anna->last("rosterReceived").value("subscriptions").toArray().isEmpty());

        NuvvTest::setBlocked(m_anna->talk(), ben, false);
        // Since the record was emptied Anna has had the roster and now the change of the block;
        // the request that follows is her third message.
        QVERIFY(m_anna->waitFor(2));
        sendRequest(m_ben->talk(), anna, 1, "Hi again");
        QVERIFY(m_anna->waitFor(3));
        const QJsonObject request = m_anna->last("subscriptionChanged").value("item").toObject();
        QCOMPARE(request.value("jid").toString(), ben);
        // It is the second request that arrives; the text of the one sent during the block does
        // not reappear.
        QCOMPARE(request.value("message").toString(), QStringLiteral("Hi again"));
    }

    // Contact infos, address-book items and follow-ups are kept with their fields; one
    // without fields goes.
    void contacts_data()
    {
        // The list kind travels as an int, a type Qt Test's columns know without registration, and
        // is turned back into the enum in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("list");
        QTest::newRow("contact info") << int(sim::EngineList::ContactInfo) << "contactInfoChanged"
                                      << "contactInfoListReceived";
        QTest::newRow("address book") << int(sim::EngineList::AddressBook) << "addressBookItemChanged"
                                      << "addressBookReceived";
        QTest::newRow("follow-up") << int(sim::EngineList::Followups) << "followupChanged" << "followupsReceived";
    }
    void contacts()
    {
        QFETCH(int, kind);
        QFETCH(QString, changed);
        QFETCH(QString, list);
        // Sends one item about Ben to the list under test, with or without the name field. The
        // branches return the result of their update call, so those calls must share one return
        // type or the lambda does not compile.
        const auto send = [&](bool withName) {
            // Lives outside the switch because the items hold its address until they are sent.
            const sim::Field name = nameField("Ben");
            switch (sim::EngineList(kind)) {
            case sim::EngineList::AddressBook: {
                sim::AddressBookItem item;
                item.setId(ben.toUtf8().constData());
                if (withName)
                    item.addField(&name);
                return m_anna->talk()->updateAddressBookItem(&item);
            }
            case sim::EngineList::Followups: {
                sim::Followup item;
                item.setJid(sim::jid(ben).get());
                if (withName)
                    item.addField(&name);
                return m_anna->talk()->updateFollowup(&item);
            }
            default: {
                sim::ContactInfo item;
                item.setJid(sim::jid(ben).get());
                if (withName)
                    item.addField(&name);
                return m_anna->talk()->updateContactInfo(&item);
            }
            }
        };
        // Version 0 stands for a client that holds nothing yet, so the list comes whole, even when
        // it is empty.
        const auto requestList = [&] {
            switch (sim::EngineList(kind)) {
            case sim::EngineList::AddressBook:
                return m_anna->talk()->requestAddressBook(0);
            case sim::EngineList::Followups:
                return m_anna->talk()->requestFollowups(0);
            default:
                return m_anna->talk()->requestContactInfo(0);
            }
        };
        // The three kinds share this JSON form. The contact is under "id" for all of them, though
        // two are addressed by a JID object and one by a plain id.
        const QJsonObject stored{{"id", ben}, {"fields", nameFields("Ben")}};

        send(true);
        QVERIFY(m_anna->waitFor(1));
        QCOMPARE(m_anna->last(changed).value("item").toObject(), stored);
        QCOMPARE(versionOf(m_anna->last(changed)), sim::listVersion(anna, sim::EngineList(kind)));
        requestList();
        QVERIFY(m_anna->waitFor(2));
        QCOMPARE(m_anna->last(list).value("items").toArray(), QJsonArray{stored});

        // An item without fields is the way to delete: the change goes out with an empty field
        // list, and the list fetched after it no longer has the entry.
        send(false);
        QVERIFY(m_anna->waitFor(3));
        QVERIFY(m_anna->last(changed).value("item").toObject().value("fields").toArray().isEmpty());
        requestList();
        QVERIFY(m_anna->waitFor(4));
        QVERIFY(m_anna->last(list).value("items").toArray().isEmpty());
    }

    void listPastItsBoundIsRefused_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("inBytes");
        // The roster grows by requests alone: a list edit never makes an entry.
        const QList<QPair<const char*, NUVV_LIST_CHANGE>> lists{{"roster", NUVV_LIST_CHANGE_SUBSCRIPTION},
                                                                {"privacyLists", NUVV_LIST_CHANGE_PRIVACY},
                                                                {"addressBook", NUVV_LIST_CHANGE_ADDRESS_BOOK},
                                                                {"contactInfo", NUVV_LIST_CHANGE_CONTACT_INFO},
                                                                {"followups", NUVV_LIST_CHANGE_FOLLOWUP},
                                                                {"subscriptions", NUVV_LIST_CHANGE_SUBSCRIPTION}};
        // Each list is tried at both bounds, which gives twelve rows. The change kind is the one
        // the refusal has to name.
        for (const auto& list : lists) {
            QTest::addRow("%s, entries", list.first) << QString::fromLatin1(list.first) << int(list.second) << false;
            QTest::addRow("%s, bytes", list.first) << QString::fromLatin1(list.first) << int(list.second) << true;
        }
    }
    // A list at its bound, in entries or in bytes, takes no further entry: the sender is
    // told, and every list stays as it was. Requests count against the list of the one asked.
    void listPastItsBoundIsRefused()
    {
        QFETCH(QString, list);
        QFETCH(int, change);
        QFETCH(bool, inBytes);
        // holdingList() puts a new state into the service, so the sessions signed in to the
        // present one go first. It signs in Anna alone; Ben stays signed out through this test.
        m_anna.reset();
        m_ben.reset();
        // A waiting request is stored with the account that was asked, so for this row the full
        // list is Ben's while Anna is still the one who sends.
        const QString holder = list == QLatin1String("subscriptions") ? ben : anna;
        QJsonArray full;
        if (inBytes) {
            // A few bytes short of the bound: less than any new entry.
            full = listShortOfItsBound(list, 16);
        } else {
            for (int i = 0; i < sim::ContactLists::maxEntries; ++i)
                full.append(listEntry(list, i, 0));
        }
        holdingList(holder, list, full);
        // A failed check inside a helper only returns from the helper. Without this test the code
        // below would go on and use a session that may not be there.
        if (QTest::currentTestFailed())
            return;
        // Taken from the service after the import and covering the lists of all accounts, so a
        // change on either side of a refused request would show.
        const QJsonValue before = sim::exportServiceState().value("lists");

        const QString dora = QStringLiteral("dora@chat.example");
        const sim::Field name = nameField("Dora");
        if (list == QLatin1String("roster")) {
            // A request adds the contact to the asker's own roster as pending, and here that
            // roster is the full one.
            sendRequest(m_anna->talk(), ben, 1, "hello");
        } else if (list == QLatin1String("privacyLists")) {
            NuvvTest::setBlocked(m_anna->talk(), dora, true);
        } else if (list == QLatin1String("subscriptions")) {
            // The same call as for the roster, but the list it would overflow is Ben's list of
            // requests.
            sendRequest(m_anna->talk(), ben, 1, "hello");
        } else if (list == QLatin1String("addressBook")) {
            sim::AddressBookItem item;
            item.setId(dora.toUtf8().constData());
            item.addField(&name);
            m_anna->talk()->updateAddressBookItem(&item);
        } else if (list == QLatin1String("contactInfo")) {
            sim::ContactInfo item;
            item.setJid(sim::jid(dora).get());
            item.addField(&name);
            m_anna->talk()->updateContactInfo(&item);
        } else {
            sim::Followup item;
            item.setJid(sim::jid(dora).get());
            item.addField(&name);
            m_anna->talk()->updateFollowup(&item);
        }
        QVERIFY(m_anna->waitFor(1));
        // The sender is told which change of which entry was not taken, and why.
        const QJsonObject refusal = m_anna->received.at(0);
        QCOMPARE(refusal.value("signal").toString(), QStringLiteral("listChangeRefused"));
        const bool toBen = list == QLatin1String("subscriptions") || list == QLatin1String("roster");
        // Requests name the contact asked, which is Ben; the other changes are about Dora, who is
        // on no list yet.
        QCOMPARE(refusal.value("item").toString(), toBen ? ben : dora);
        QCOMPARE(refusal.value("change").toInt(), change);
        QCOMPARE(refusal.value("reason").toString(), sim::ContactLists::tooManyReason);
        QCOMPARE(sim::exportServiceState().value("lists"), before);
    }

    void entryGrownPastItsListsBoundIsRefused_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("change");
        QTest::newRow("roster") << QStringLiteral("roster") << int(NUVV_LIST_CHANGE_ROSTER);
        QTest::newRow("privacyLists") << QStringLiteral("privacyLists") << int(NUVV_LIST_CHANGE_PRIVACY);
    }
    // A list a few bytes short of its bound: a change that only makes an entry it holds
    // longer is refused as one that adds an entry, and the list stays as it was.
    void entryGrownPastItsListsBoundIsRefused()
    {
        QFETCH(QString, list);
        QFETCH(int, change);
        m_anna.reset();
        m_ben.reset();
        // Five bytes are left. The change below has to need at least six more to be over the
        // bound.
        const QJsonArray full = listShortOfItsBound(list, 5);
        holdingList(anna, list, full);
        if (QTest::currentTestFailed())
            return;
        const QJsonValue before = sim::exportServiceState().value("lists");

        const QJsonObject entry = full.first().toObject();
        const QString jid = entry.value("jid").toString();
        if (list == QLatin1String("roster")) {
            // "longer" adds six bytes to the group, one more than the list has left. JID and state
            // stay as they are, so the text alone makes the difference.
            const QString group = entry.value("group").toString() + QStringLiteral("longer");
            updateRoster(m_anna->talk(), jid, group.toUtf8().constData(), 3);
        } else {
            sim::List items;
            auto* item = new sim::PrivacyListItem;
            item->setJid(jid.toUtf8().constData());
            // The largest int is written with ten digits where the stored action 2 has one: the
            // entry grows by nine bytes, more than the five that are left.
            item->setAction(std::numeric_limits<int>::max());
            items.append(item);
            m_anna->talk()->updatePrivacyItems(&items);
        }
        QVERIFY(m_anna->waitFor(1));
        const QJsonObject refusal = m_anna->received.at(0);
        QCOMPARE(refusal.value("signal").toString(), QStringLiteral("listChangeRefused"));
        QCOMPARE(refusal.value("item").toString(), jid);
        QCOMPARE(refusal.value("change").toInt(), change);
        QCOMPARE(refusal.value("reason").toString(), sim::ContactLists::tooManyReason);
        QCOMPARE(sim::exportServiceState().value("lists"), before);
    }

    // Entries of 60 KB one after another: the address book stops at its bound in bytes, far
    // below its bound in entries, and keeps what it took.
    void addressBookStopsAtItsBoundInBytes()
    {
        const QByteArray text(60 * 1024, 'e');
        // One field of 61440 one-byte letters, sent again and again under a new id, so that each
        // round adds an entry and replaces none.
        const sim::Field field = nameField(text.constData());
        int taken = 0;
        // 200 such entries would be about 12 million bytes. The limit only keeps the loop finite;
        // reaching it means that nothing was refused, and the check after the loop fails.
        for (; taken < 200; ++taken) {
            sim::AddressBookItem item;
            item.setId(QByteArray("e" + QByteArray::number(taken)).constData());
            item.addField(&field);
            m_anna->talk()->updateAddressBookItem(&item);
            // One message comes for each entry, whether it is taken or refused, so the n-th round
            // waits for n messages.
            QVERIFY(m_anna->waitFor(taken + 1));
            // Leaving before the increment keeps `taken` at the number of entries accepted: if e0
            // to e2 are taken and e3 is refused, it is 3.
            if (m_anna->received.last().value("signal").toString() == QLatin1String("listChangeRefused"))
                break;
        }
        QVERIFY(taken < 200);
        QJsonArray kept;
        // The exported lists are one object per account; Anna's is picked by its "account" member.
        for (const QJsonValue& entry : sim::exportServiceState().value("lists").toArray()) {
            if (entry.toObject().value("account").toString() == anna)
                kept = entry.toObject().value("addressBook").toArray();
        }
        QCOMPARE(kept.size(), taken);
        // Adds up the entries with the service's own measure, so that the sum can be held against
        // maxListBytes.
        const qint64 bytes = std::accumulate(kept.begin(), kept.end(), qint64(0), [](qint64 sum, const QJsonValue& item) {
            return sum + sim::framebudget::jsonSize(item.toObject());
        });
        QVERIFY(bytes <= sim::ContactLists::maxListBytes);
        // Shows that the list did not stop early. A further entry is its text plus a short frame,
        // which is well under two texts, so less than 122880 bytes may be left free.
        QVERIFY(bytes + 2 * text.size() > sim::ContactLists::maxListBytes);
    }

    // A contact's address is a name: one longer than a name is refused, not stored.
    void rosterAddressLongerThanANameIsRefused()
    {
        const QJsonValue before = sim::exportServiceState().value("lists");
        updateRoster(m_anna->talk(), QString(5000, QLatin1Char('a')) + QStringLiteral("@chat.example"), "Friends", 3);
        QVERIFY(m_anna->waitFor(1));
        QCOMPARE(m_anna->received.at(0).value("signal").toString(), QStringLiteral("listChangeRefused"));
        QCOMPARE(sim::exportServiceState().value("lists"), before);
    }

    // At its bound the roster still moves and removes entries; a list edit adds none.
    void rosterAtItsBoundMovesAndRemoves()
    {
        m_anna.reset();
        m_ben.reset();
        QJsonArray full;
        for (int i = 0; i < sim::ContactLists::maxEntries; ++i)
            full.append(rosterEntry(QStringLiteral("c%1@chat.example").arg(i), "Friends", 3, false));
        holdingList(anna, QStringLiteral("roster"), full);
        if (QTest::currentTestFailed())
            return;

        sim::List list;
        // One update carries both edits: c0 is removed by state 4 and c1 moves to the new group
        // with state 3. The group given for c0 has no effect on the result.
        for (const auto& [jid, entryState] : {std::pair<const char*, int>{"c0@chat.example", 4},
                                              std::pair<const char*, int>{"c1@chat.example", 3}}) {
            auto* item = new sim::RosterItem;
            item->setJid(sim::jid(QString::fromLatin1(jid)).get());
            item->setGroup("Favorites");
            item->setSubscriptionState(entryState);
            list.append(item);
        }
        m_anna->talk()->updateRosterItems(&list);
        // Once the round trip is back the whole update has been handled, so the exported state can
        // be read without counting messages.
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        // Keyed by JID, so that the size counts contacts and the value tells each one's group.
        QMap<QString, QString> kept;
        for (const QJsonValue& entry : sim::exportServiceState().value("lists").toArray()) {
            if (entry.toObject().value("account").toString() != anna)
                continue;
            for (const QJsonValue& item : entry.toObject().value("roster").toArray())
                kept.insert(item.toObject().value("jid").toString(), item.toObject().value("group").toString());
        }
        // One contact fewer than the bound: the removal took one away and the move added none.
        QCOMPARE(kept.size(), sim::ContactLists::maxEntries - 1);
        QCOMPARE(kept.value(QStringLiteral("c1@chat.example")), QStringLiteral("Favorites"));
        QVERIFY(!kept.contains(QStringLiteral("c0@chat.example")));
    }

    // A privacy item is kept and passed on as its JID and action: whatever else its sender
    // put in it is dropped.
    void privacyItemKeepsItsJidAndActionAlone()
    {
        // Handed to the service as JSON instead of through a session, because the item has to
        // carry a member that the setters used in these tests do not write.
        sim::World::instance()->service()->contactLists().change(
            anna, {{"op", "updatePrivacy"},
                   {"items", QJsonArray{QJsonObject{{"jid", ben}, {"action", 2}, {"padding", QString(1000, 'z')}}}}});
        QVERIFY(m_anna->waitFor(1));
        const QJsonArray kept{QJsonObject{{"jid", ben}, {"action", 2}}};
        QCOMPARE(m_anna->last("privacyListChanged").value("items").toArray(), kept);
        // The whole state is searched, not only the privacy list, so the padding may not have been
        // kept under any other key. A thousand letters z contain "zzzz" wherever they are stored.
        QVERIFY(!QJsonDocument(sim::exportServiceState()).toJson().contains("zzzz"));
    }

    // A row is a valid message, the path to one value in it, the value put there instead and the
    // reason expected. In a path, array positions are written as text: "items", "0", "jid" is the
    // JID of the first item.
    void contactValueThatIsNoTextIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("reason");
        const QJsonObject roster{{"op", "updateRoster"},
                                 {"items", QJsonArray{QJsonObject{{"jid", ben}, {"group", "Family"}, {"subscriptionState", 3}}}}};
        // Builds the valid message for any of the lists made of items with fields; only the list
        // kind differs.
        const auto contact = [](sim::EngineList list) {
            return QJsonObject{{"op", "updateContact"},
                               {"listKind", int(list)},
                               {"item", QJsonObject{{"id", ben}, {"fields", nameFields("Ben")}}}};
        };
        const QJsonObject privacy{{"op", "updatePrivacy"}, {"items", QJsonArray{QJsonObject{{"jid", ben}, {"action", 2}}}}};
        QTest::newRow("blocked JID a number")
            << privacy << QStringList{"items", "0", "jid"} << QJsonValue(7) << QString(sim::framebudget::notTextReason);
        // One-byte letters make characters and bytes the same here, so this is exactly one byte
        // over the bound. The rows for a group and for a field value are built alike.
        QTest::newRow("blocked JID too long")
            << privacy << QStringList{"items", "0", "jid"}
            << QJsonValue(QString(int(sim::framebudget::maxNameBytes) + 1, QLatin1Char('j')))
            << QString(sim::framebudget::tooLongReason);
        QTest::newRow("roster group a list")
            << roster << QStringList{"items", "0", "group"} << QJsonValue(QJsonArray{"Family"})
            << QString(sim::framebudget::notTextReason);
        QTest::newRow("roster group too long")
            << roster << QStringList{"items", "0", "group"}
            << QJsonValue(QString(int(sim::framebudget::maxNameBytes) + 1, QLatin1Char('g')))
            << QString(sim::framebudget::tooLongReason);
        QTest::newRow("address book value a list")
            << contact(sim::EngineList::AddressBook) << QStringList{"item", "fields", "0", "value"}
            << QJsonValue(QJsonArray{"Ben"}) << QString(sim::framebudget::notTextReason);
        QTest::newRow("contact info value a number")
            << contact(sim::EngineList::ContactInfo) << QStringList{"item", "fields", "0", "value"} << QJsonValue(5)
            << QString(sim::framebudget::notTextReason);
        // The path stops at the field itself: the whole object is replaced by a text, where the
        // other rows replace a value inside it.
        QTest::newRow("follow-up field a text")
            << contact(sim::EngineList::Followups) << QStringList{"item", "fields", "0"} << QJsonValue("Ben")
            << QString(sim::framebudget::notTextReason);
        // The value of a field is measured against the bound for texts, not the one for names that
        // holds for a JID or a group.
        QTest::newRow("contact info too long")
            << contact(sim::EngineList::ContactInfo) << QStringList{"item", "fields", "0", "value"}
            << QJsonValue(QString(int(sim::framebudget::maxTextBytes) + 1, QLatin1Char('b')))
            << QString(sim::framebudget::tooLongReason);
    }

    // A list change with another kind of value (or a longer one) where a text belongs is
    // refused to the sender and changes nothing; with a text there it is taken.
    void contactValueThatIsNoTextIsRefused()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QStringList, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, reason);
        // A roster edit moves an entry the roster holds.
        if (message.value("op").toString() == QLatin1String("updateRoster")) {
            sim::addContacts(anna, ben);
            QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
            m_anna->received.clear();
        }
        const QJsonValue before = sim::exportServiceState().value("lists");
        // The service is not started again in this test, so the reference stays good for both
        // calls.
        sim::ContactLists& lists = sim::World::instance()->service()->contactLists();

        lists.change(anna, NuvvTest::editedJson(message, path, value).toObject());
        QVERIFY(m_anna->waitFor(1));
        QCOMPARE(m_anna->received.at(0).value("signal").toString(), QStringLiteral("listChangeRefused"));
        QCOMPARE(m_anna->received.at(0).value("reason").toString(), reason);
        QCOMPARE(sim::exportServiceState().value("lists"), before);

        // The message without the edit is taken. This shows that the refusal above came from the
        // replaced value and not from something else in the message.
        lists.change(anna, message);
        QVERIFY(m_anna->waitFor(2));
        QVERIFY(m_anna->received.at(1).value("signal").toString() != QLatin1String("listChangeRefused"));
        QVERIFY(sim::exportServiceState().value("lists") != before);
    }

    void changeIdIsAppliedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"block", "favourite", "removal", "phone book", "follow-up"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    // A change that comes again with its id (its answer was lost) changes nothing more and is
    // answered again; the service's lists and versions stay as the first one left them.
    void changeIdIsAppliedOnce()
    {
        QFETCH(QString, kind);
        // The favourite and the removal need an entry to act on; the other kinds do not mind it.
        sim::addContacts(anna, ben);
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        m_anna->received.clear();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();

        sendMarkedChange(m_anna->talk(), kind, ben, QStringLiteral("change-1"), now);
        // Waits for the answer by name, since the change also sends its own signal and the count
        // until the answer is not the same thing as one message.
        QVERIFY(QTest::qWaitFor([this] { return !m_anna->last("listChangeAnswered").isEmpty(); }, 5000));
        QCOMPARE(m_anna->last("listChangeAnswered").value("changeId").toString(), QStringLiteral("change-1"));
        const QJsonValue applied = sim::exportServiceState().value("lists");
        m_anna->received.clear();

        // Same id, same moment, same content, as a client sends it that never saw the answer.
        sendMarkedChange(m_anna->talk(), kind, ben, QStringLiteral("change-1"), now);
        QVERIFY(m_anna->waitFor(1));
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        // The only message is the answer: the repeat sends no second change signal. The state
        // compared below includes the list versions, so these did not move either.
        QCOMPARE(m_anna->received.size(), 1);
        QCOMPARE(m_anna->received.at(0).value("signal").toString(), QStringLiteral("listChangeAnswered"));
        QCOMPARE(m_anna->received.at(0).value("changeId").toString(), QStringLiteral("change-1"));
        QCOMPARE(sim::exportServiceState().value("lists"), applied);
    }

    // `later` is sent first but has the later moment. `older` is sent twice after it, once with an
    // earlier moment and once with a newer one.
    void olderChangeThanTheEntrysLatestIsRefused_data()
    {
        QTest::addColumn<QString>("later");
        QTest::addColumn<QString>("older");
        // Why the same change made after the later one is refused; empty where it is taken.
        QTest::addColumn<QString>("newestRefusal");
        QTest::newRow("block after a later unblock") << "unblock" << "block" << QString();
        QTest::newRow("unblock after a later block") << "block" << "unblock" << QString();
        // The one row where even the newest change is refused: the removal took the contact off
        // the roster, and a move cannot bring it back.
        QTest::newRow("favourite after a later removal") << "removal" << "favourite" << sim::ContactLists::notListedReason;
        QTest::newRow("removal after a later favourite") << "favourite" << "removal" << QString();
        QTest::newRow("phone book entry after a later edit") << "phone book" << "phone book" << QString();
        QTest::newRow("follow-up after a later one") << "follow-up" << "follow-up" << QString();
    }
    // Another device's change made after this one (its moment later) stands: the older
    // change is refused to its sender with its id, and the lists stay as the later left them.
    // One made after the later one is taken, where the entry is there to change.
    void olderChangeThanTheEntrysLatestIsRefused()
    {
        QFETCH(QString, later);
        QFETCH(QString, older);
        QFETCH(QString, newestRefusal);
        sim::addContacts(anna, ben);
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        sendMarkedChange(m_anna->talk(), later, ben, QStringLiteral("later"), now);
        QVERIFY(QTest::qWaitFor([this] { return !m_anna->last("listChangeAnswered").isEmpty(); }, 5000));
        const QJsonValue afterLater = sim::exportServiceState().value("lists");
        m_anna->received.clear();

        // It reaches the service second but was made a minute earlier. The order of the moments
        // decides, not the order of arrival.
        sendMarkedChange(m_anna->talk(), older, ben, QStringLiteral("older"), now - 60000);
        QVERIFY(m_anna->waitFor(1));
        QCOMPARE(m_anna->received.at(0).value("signal").toString(), QStringLiteral("listChangeRefused"));
        QCOMPARE(m_anna->received.at(0).value("changeId").toString(), QStringLiteral("older"));
        QCOMPARE(m_anna->received.at(0).value("reason").toString(), sim::ContactLists::laterChangeReason);
        QCOMPARE(sim::exportServiceState().value("lists"), afterLater);

        m_anna->received.clear();
        // A single millisecond after the later change is enough to come after it.
        sendMarkedChange(m_anna->talk(), older, ben, QStringLiteral("newest"), now + 1);
        QVERIFY(m_anna->waitFor(1));
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        // Covers both outcomes: if no refusal came, last() gives an empty object, whose reason is
        // the empty text the row expects.
        QCOMPARE(m_anna->last("listChangeRefused").value("reason").toString(), newestRefusal);
        if (newestRefusal.isEmpty())
            QCOMPARE(m_anna->last("listChangeAnswered").value("changeId").toString(), QStringLiteral("newest"));
    }

    // The rows try zero and negative moments, on different kinds of change.
    void changeWithoutAMomentIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("madeAt");
        QTest::newRow("block at 0") << "block" << qint64(0);
        QTest::newRow("favourite before the epoch") << "favourite" << qint64(-60000);
        QTest::newRow("removal before the epoch") << "removal" << qint64(-1);
    }
    // A change whose moment is none would skip the order of the account's changes: after a
    // change of the entry, it is refused with its reason and leaves the lists as they were.
    void changeWithoutAMomentIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, madeAt);
        sim::addContacts(anna, ben);
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        // Gives Ben's entry a proper moment first, so that there is an order which the change
        // without one would get round.
        sendMarkedChange(m_anna->talk(), QStringLiteral("unblock"), ben, QStringLiteral("first"),
                         QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QTest::qWaitFor([this] { return !m_anna->last("listChangeAnswered").isEmpty(); }, 5000));
        const QJsonValue before = sim::exportServiceState().value("lists");
        m_anna->received.clear();

        sendMarkedChange(m_anna->talk(), kind, ben, QStringLiteral("timeless"), madeAt);
        QVERIFY(QTest::qWaitFor([this] { return !m_anna->last("listChangeRefused").isEmpty(); }, 5000));
        QCOMPARE(m_anna->last("listChangeRefused").value("changeId").toString(), QStringLiteral("timeless"));
        QCOMPARE(m_anna->last("listChangeRefused").value("reason").toString(), sim::ContactLists::noMomentReason);
        // The state is compared only after a further round trip, so that anything the refused
        // change might still have set off would be seen.
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        QCOMPARE(sim::exportServiceState().value("lists"), before);
    }

    // A device whose clock runs far ahead cannot lock an entry against the account's other
    // devices: its change counts as made when the service took it.
    void changeMadeInTheFutureLocksNothing()
    {
        sim::addContacts(anna, ben);
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // 9e12 milliseconds are about 285 years. The sum is computed as a double, which holds
        // whole numbers of this size exactly, and goes back to an integer.
        sendMarkedChange(m_anna->talk(), QStringLiteral("block"), ben, QStringLiteral("ahead"), now + 9e12);
        QVERIFY(QTest::qWaitFor([this] { return !m_anna->last("listChangeAnswered").isEmpty(); }, 5000));
        m_anna->received.clear();

        // The first change counts from the moment the service took it. A few milliseconds make
        // sure that the second is later and does not fall on the same one.
        QTest::qWait(5);
        sendMarkedChange(m_anna->talk(), QStringLiteral("unblock"), ben, QStringLiteral("later"),
                         QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QTest::qWaitFor([this] { return !m_anna->last("listChangeAnswered").isEmpty(); }, 5000));
        QVERIFY(m_anna->last("listChangeRefused").isEmpty());
        QCOMPARE(m_anna->last("listChangeAnswered").value("changeId").toString(), QStringLiteral("later"));
    }

    // The contact's removal of the account is the service's latest of the entry: a move the
    // account made before it is refused and makes no friend of the contact again.
    void moveMadeBeforeTheContactsRemovalIsRefused()
    {
        sim::addContacts(anna, ben);
        QVERIFY(NuvvTest::EngineRoundTrip(m_anna->talk()).pass());
        const qint64 before = QDateTime::currentMSecsSinceEpoch() - 60000;
        // Ben's removal carries neither an id nor a moment from him; the service's own time of it
        // has to be enough to order Anna's move against it.
        updateRoster(m_ben->talk(), anna, "Friends", 4);
        // Asks the world itself instead of counting signals: the relation must be gone before Anna
        // sends her move.
        QVERIFY(QTest::qWaitFor([] { return !sim::friendsOf(anna).contains(ben); }, 5000));
        m_anna->received.clear();

        sendMarkedChange(m_anna->talk(), QStringLiteral("favourite"), ben, QStringLiteral("move"), before);
        // Looks for the refusal by name, because the message about Ben's removal may still arrive
        // after the record was emptied.
        QVERIFY(QTest::qWaitFor([this] { return !m_anna->last("listChangeRefused").isEmpty(); }, 5000));
        QCOMPARE(m_anna->last("listChangeRefused").value("reason").toString(), sim::ContactLists::laterChangeReason);
        // Both directions are checked, as a friendship is held on each side.
        QVERIFY(!sim::friendsOf(anna).contains(ben));
        QVERIFY(!sim::friendsOf(ben).contains(anna));
    }

    // A list edit never makes a relation: a move of a contact the roster does not hold is
    // refused, and the contact hears nothing.
    void moveOfAContactNotListedMakesNoFriend()
    {
        m_ben->received.clear();
        // No contacts were added in this test, so Anna's roster is empty and the move finds no
        // entry.
        sendMarkedChange(m_anna->talk(), QStringLiteral("favourite"), ben, QStringLiteral("move"),
                         QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_anna->waitFor(1));
        QCOMPARE(m_anna->received.at(0).value("signal").toString(), QStringLiteral("listChangeRefused"));
        QCOMPARE(m_anna->received.at(0).value("reason").toString(), sim::ContactLists::notListedReason);
        // Gives a request or a roster change for Ben time to arrive before his record is expected
        // to be empty.
        QVERIFY(NuvvTest::EngineRoundTrip(m_ben->talk()).pass());
        QVERIFY(m_ben->received.isEmpty());
        QVERIFY(sim::friendsOf(anna).isEmpty());
    }

    // Changes are the signed-in user's own: a signed-out session sends none.
    void signedOutSendsNothing()
    {
        m_anna->talk()->logout();
        sendRequest(m_anna->talk(), ben, 1, "Hi");
        // Sent first within the process, a request would be handled before Ben's round trip.
        QVERIFY(NuvvTest::EngineRoundTrip(m_ben->talk()).pass());
        QVERIFY(m_ben->received.isEmpty());
    }

    // Contacts a world file names see each other, whichever of the two lists the other.
    void worldFileMakesContactsSeeEachOther()
    {
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        // Only Carl names Dora. Her account lists no one, and the loop below still expects each of
        // them to have the other.
        writeWorld(world, R"({"accounts": [{"jid": "carl@chat.example", "password": "secret",
                                            "contacts": ["dora@chat.example"]},
                                           {"jid": "dora@chat.example", "password": "secret"}]})");
        QVERIFY(sim::loadWorld(world));
        for (const QString& jid : {QStringLiteral("carl@chat.example"), QStringLiteral("dora@chat.example")}) {
            // Made anew in each round and released at its end, so the two sign in one after the
            // other.
            Account account(jid);
            QVERIFY(account.isSignedIn());
            account.talk()->requestRoster(0);
            QVERIFY(account.waitFor(1));
            const QJsonArray roster = account.last("rosterReceived").value("items").toArray();
            QCOMPARE(roster.size(), 1);
            const QString contact = jid.startsWith(QLatin1String("carl")) ? QStringLiteral("dora@chat.example")
                                                                          : QStringLiteral("carl@chat.example");
            QCOMPARE(roster.at(0).toObject(), rosterEntry(contact, "Friends", 3, false));
        }

        // A contact that is no account of the service spoils the file.
        writeWorld(world, R"({"accounts": [{"jid": "erik@chat.example", "password": "secret",
                                            "contacts": ["nobody@chat.example"]}]})");
        QVERIFY(!sim::loadWorld(world));
    }

    // A world file's address-book entry reaches the account as an item with coded name
    // and number fields, in the order the file gives them.
    void worldFileFillsAddressBook()
    {
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        // Dora has no account in this file and the file still loads: unlike a contact info, an
        // address-book entry need not belong to an account. The second number has blanks around it
        // to show that they are trimmed.
        writeWorld(world, R"({"accounts": [{"jid": "carl@chat.example", "password": "secret",
            "addressBook": [{"id": "dora@chat.example", "firstName": "Dora", "lastName": "Dorn",
                             "phones": [{"kind": "mobile", "number": "+49 160 1000003"},
                                        {"kind": "office", "number": " +43 316 1000013 "}]}]}]})");
        QVERIFY(sim::loadWorld(world));
        Account carl(QStringLiteral("carl@chat.example"));
        QVERIFY(carl.isSignedIn());
        carl.talk()->requestAddressBook(0);
        QVERIFY(carl.waitFor(1));
        const QJsonArray book = carl.last("addressBookReceived").value("items").toArray();
        QCOMPARE(book.size(), 1);
        const QJsonObject item = book.at(0).toObject();
        QCOMPARE(item.value("id").toString(), QStringLiteral("dora@chat.example"));
        // First name, last name, then the numbers as listed. Both numbers have type 7, and the
        // code tells their kind: 8 for mobile, 14 for office.
        QCOMPARE(codedFields(item), (QStringList{"1/1/Dora", "3/1/Dorn", "8/7/+49 160 1000003", "14/7/+43 316 1000013"}));
    }

    // A world file's contact info reaches the account as the item of that contact, with
    // coded e-mail, number and notes fields in the file's order.
    void worldFileFillsContactInfo()
    {
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        // Dora's JID is given with a resource, "/desk", but the item is expected under her bare
        // JID. She has an account of her own here, which a contact info requires.
        writeWorld(world, R"({"accounts": [{"jid": "carl@chat.example", "password": "secret",
            "contactInfo": [{"jid": "dora@chat.example/desk", "emails": [{"kind": "office", "address": "dora@work.example"}],
                             "phones": [{"kind": "home", "number": "+43 316 1000013"}], "notes": "Met at the choir"}]},
            {"jid": "dora@chat.example", "password": "secret"}]})");
        QVERIFY(sim::loadWorld(world));
        Account carl(QStringLiteral("carl@chat.example"));
        QVERIFY(carl.isSignedIn());
        carl.talk()->requestContactInfo(0);
        QVERIFY(carl.waitFor(1));
        const QJsonArray infos = carl.last("contactInfoListReceived").value("items").toArray();
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.at(0).toObject().value("id").toString(), QStringLiteral("dora@chat.example"));
        // E-mails come first, then numbers, then the notes. The home number has the type 7 of the
        // other numbers and its own code, 13.
        QCOMPARE(codedFields(infos.at(0).toObject()),
                 (QStringList{"23/1/dora@work.example", "13/7/+43 316 1000013", "41/1/Met at the choir"}));
    }

    // The demo accounts keep contact infos of one another, so that a contact's profile shows them.
    void demoWorldHasContactInfos()
    {
        // The path of the demo world is a string literal the build defines.
        QVERIFY(sim::loadWorld(QStringLiteral(ZUBB_DEMO_WORLD)));
        // The demo accounts have passwords of their own, while a session signs in with the one of
        // this file; the checker accepts it for them.
        sim::setPasswordChecker([](const QString&, const QString&) { return true; });
        Account alice(QStringLiteral("alice@talk.zubbapp.example"));
        QVERIFY(alice.isSignedIn());
        alice.talk()->requestContactInfo(0);
        QVERIFY(alice.waitFor(1));
        const QJsonArray infos = alice.last("contactInfoListReceived").value("items").toArray();
        // An entry for Carol alone is not enough: without at least one field her profile would
        // have nothing to show.
        QVERIFY(std::any_of(infos.begin(), infos.end(), [](const QJsonValue& info) {
            return info.toObject().value("id").toString() == QLatin1String("carol@talk.zubbapp.example")
                   && !codedFields(info.toObject()).isEmpty();
        }));
    }

    // A malformed contact info spoils the file, as a malformed address-book entry does.
    void worldFileRefusesBrokenContactInfo_data()
    {
        // Each row breaks one thing, so a file that loads points at the one rule that was not
        // applied.
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("no jid") << QByteArray(R"({"notes": "x"})");
        QTest::newRow("not an account") << QByteArray(R"({"jid": "nobody@chat.example", "notes": "x"})");
        QTest::newRow("unknown e-mail kind")
            << QByteArray(R"({"jid": "dora@chat.example", "emails": [{"kind": "fax", "address": "a@b.example"}]})");
        QTest::newRow("blank address")
            << QByteArray(R"({"jid": "dora@chat.example", "emails": [{"kind": "home", "address": " "}]})");
        QTest::newRow("notes not text") << QByteArray(R"({"jid": "dora@chat.example", "notes": 7})");
        // A JID alone gives no field, and an item without fields is how an entry is deleted, so it
        // is refused and not stored.
        QTest::newRow("nothing to hold") << QByteArray(R"({"jid": "dora@chat.example"})");
    }
    void worldFileRefusesBrokenContactInfo()
    {
        QFETCH(QByteArray, entry);
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        // Both accounts exist and the rest of the file is well formed, so the entry put in between
        // is the only cause for a refusal.
        writeWorld(world, R"({"accounts": [{"jid": "dora@chat.example", "password": "secret"},
            {"jid": "carl@chat.example", "password": "secret", "contactInfo": [)" + entry + "]}]}");
        QVERIFY(!sim::loadWorld(world));
    }

    // The demo world gives the paid-call menu a contact with two numbers.
    void demoWorldHasContactWithTwoNumbers()
    {
        QVERIFY(sim::loadWorld(QStringLiteral(ZUBB_DEMO_WORLD)));
        sim::setPasswordChecker([](const QString&, const QString&) { return true; });
        Account alice(QStringLiteral("alice@talk.zubbapp.example"));
        QVERIFY(alice.isSignedIn());
        alice.talk()->requestAddressBook(0);
        QVERIFY(alice.waitFor(1));
        const QJsonArray book = alice.last("addressBookReceived").value("items").toArray();
        // Finds the first entry with exactly two fields of type 7, the type of telephone numbers.
        // Names and other texts have another type and do not count.
        const auto twoNumbers = std::find_if(book.begin(), book.end(), [](const QJsonValue& item) {
            const QJsonArray fields = item.toObject().value("fields").toArray();
            return std::count_if(fields.begin(), fields.end(), [](const QJsonValue& field) {
                       return field.toObject().value("type").toInt() == 7;
                   }) == 2;
        });
        QVERIFY(twoNumbers != book.end());
    }

    // A malformed entry spoils the file rather than leave a contact without its numbers.
    void worldFileRefusesBrokenAddressBook_data()
    {
        // As with contact infos, each row has one mistake. "x" is a good enough id, because the
        // address book takes ids that are no accounts.
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("no id") << QByteArray(R"({"phones": [{"kind": "home", "number": "+43 1 234"}]})");
        QTest::newRow("unknown kind") << QByteArray(R"({"id": "x", "phones": [{"kind": "fax", "number": "+43 1 2"}]})");
        QTest::newRow("blank number") << QByteArray(R"({"id": "x", "phones": [{"kind": "home", "number": "  "}]})");
        QTest::newRow("number not text") << QByteArray(R"({"id": "x", "phones": [{"kind": "home", "number": 431}]})");
        QTest::newRow("name not text") << QByteArray(R"({"id": "x", "firstName": 7})");
        QTest::newRow("nothing to hold") << QByteArray(R"({"id": "x"})");
    }
    void worldFileRefusesBrokenAddressBook()
    {
        QFETCH(QByteArray, entry);
        QTemporaryDir folder;
        const QString world = folder.filePath(QStringLiteral("world.json"));
        writeWorld(world, R"({"accounts": [{"jid": "carl@chat.example", "password": "secret", "addressBook": [)"
                              + entry + "]}]}");
        QVERIFY(!sim::loadWorld(world));
    }

private:
    // The service started again with `holder` keeping `entries` in `list`, and anna signed in.
    void holdingList(const QString& holder, const QString& list, const QJsonArray& entries)
    {
        // Starts from the present state and not from an empty one, so that the accounts made by
        // init() are still known after the import.
        QJsonObject state = sim::exportServiceState();
        QJsonArray lists = state.value("lists").toArray();
        // Appended as it is, not merged with an entry the account may already have. `list` is the
        // key, so it must be the exact name the service uses in its state.
        lists.append(QJsonObject{{"account", holder}, {"versions", QJsonObject{{"roster", 2}}}, {list, entries}});
        state.insert("lists", lists);
        QString error;
        QVERIFY2(sim::importServiceState(state, &error), qPrintable(error));
        // Set after the import, so that Anna can sign in whatever the imported state says about
        // her password.
        sim::setPasswordChecker([](const QString&, const QString&) { return true; });
        m_anna = std::make_unique<Account>(anna);
        QVERIFY(m_anna->isSignedIn());
    }

    // An item's fields as "code/type/value", in their order.
    static QStringList codedFields(const QJsonObject& item)
    {
        QStringList fields;
        for (const QJsonValue& value : item.value("fields").toArray()) {
            const QJsonObject field = value.toObject();
            // The text goes in last on purpose: arg() fills the lowest marker left, so a "%2"
            // inside a value would be replaced if the value came earlier. Missing members read as
            // 0 or an empty text.
            fields << QStringLiteral("%1/%2/%3")
                          .arg(field.value("code").toInt())
                          .arg(field.value("type").toInt())
                          .arg(field.value("value").toString());
        }
        return fields;
    }

    // Overwrites what the file held, so a test can use one path for several worlds. If the file
    // cannot be opened the test is marked as failed, but the caller goes on.
    static void writeWorld(const QString& path, const QByteArray& json)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed, and its content written out, when `file` goes at the end of this
        // function. loadWorld() can therefore read it directly afterwards.
        file.write(json);
    }

    // Filled by init() and empty between cleanup() and the next init(), and also in the tests that
    // reset the sessions to import a state.
    std::unique_ptr<Account> m_anna;
    std::unique_ptr<Account> m_ben;
};

// Makes the program's main function. The moc file is included after it because the Q_OBJECT class
// is defined in a source file and not in a header.
NUVV_TEST_GUILESS_MAIN(TestEngineContactLists)
#include "tst_enginecontactlists.moc"
