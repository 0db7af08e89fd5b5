/*
 * Drives the talk wrapper from both of its ends and checks that its contact lists, its signals and
 * the simulated service agree. One group of tests calls the engine's callbacks directly with
 * hand-made lists and version numbers; another makes changes through the wrapper and lets them
 * travel to the service and back. A third group ends the client or drops its connection in
 * between, to check that unconfirmed changes are kept in a file, sent again and finally cleared.
 * The tests share one signed-in client, which is built anew for each test over a reset service.
 * Whenever a test replaces that client, it has to fetch again the wrapper and engine pointers it
 * goes on to use.
 */
#include "testmain.h"
#include "logcapture.h"
#include "signedin.h"
#include "support/talk/engineroundtrip.h"
#include "talk/keptchangesfile.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/streamcipherencryption.h"

#include "nuvv/italk.h"
#include "sim/addressbookitem.h"
#include "sim/contactinfo.h"
#include "sim/list.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"
#include "sim/subscription.h"
#include "nuvv/sim.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using talk::ContactInfo;
using talk::RosterItem;
using talk::Subscription;

namespace {

// The account signed in for the tests, followed by two contacts. Their names are in alphabetical
// order, which is why sorted key lists are compared with {anna, ben}.
const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");

// The state decides what a change means: the tests use 3 for an entry that is in the roster and 4
// for one being removed. The item is made with new, so callers either append it to a sim list or
// hold it in a unique_ptr.
nuvv::sim::RosterItem* rosterItem(const QString& jid, const char* group, int state)
{
    auto* item = new nuvv::sim::RosterItem;
    item->setJid(nuvv::sim::jid(jid).get());
    item->setGroup(group);
    item->setSubscriptionState(state);
    return item;
}

// Type 1 is a contact's open request and type 4 takes it away, as requestChanges() shows. The
// message is fixed, so a test can check that it reaches the wrapper unchanged.
nuvv::sim::Subscription* request(const QString& jid, int type)
{
    auto* subscription = new nuvv::sim::Subscription;
    subscription->setJid(nuvv::sim::jid(jid).get());
    subscription->setSubscriptionType(type);
    subscription->setMessage("hello");
    return subscription;
}

// Picks the engine callback that changeContact() uses. The value also travels through a test data
// column as an int and is cast back, so both casts have to stay in step.
enum class ContactList { AddressBook, ContactInfos, Followups };

// Hands the engine's change of one contact to the wrapper: with a name field, or
// without fields (a removal).
void changeContact(nuvv::ITalk* engine, ContactList list, const QString& jid, const char* name, quint64 version)
{
    // Filled in for a removal too, then with a null value, but in that case it is not added to the
    // item. The missing field is what makes the change a removal, not an empty name.
    nuvv::sim::Field field;
    field.setValue(name);
    field.setType(1);
    field.setCode(4);
    switch (list) {
    case ContactList::AddressBook: {
        // An address-book item is identified by a plain id string, where the other two kinds take
        // a JID object. The tests use the JID as the id, so one lookup key serves all three lists.
        nuvv::sim::AddressBookItem item;
        item.setId(jid.toUtf8().constData());
        if (name)
            item.addField(&field);
        return engine->addressBookItemChanged(&item, version);
    }
    case ContactList::ContactInfos: {
        nuvv::sim::ContactInfo item;
        item.setJid(nuvv::sim::jid(jid).get());
        if (name)
            item.addField(&field);
        return engine->contactInfoChanged(&item, version);
    }
    case ContactList::Followups: {
        nuvv::sim::Followup item;
        item.setJid(nuvv::sim::jid(jid).get());
        if (name)
            item.addField(&field);
        return engine->followupChanged(&item, version);
    }
    }
}

// The name field holds the JID itself, under the same code 4 that changeContact() uses for names.
nuvv::sim::Followup* followup(const QString& jid)
{
    auto* item = new nuvv::sim::Followup;
    item->setJid(nuvv::sim::jid(jid).get());
    nuvv::sim::Field field;
    field.setValue(jid.toUtf8().constData());
    field.setCode(4);
    item->addField(&field);
    return item;
}

// Action 2 blocks the contact and action 1 allows it. An allowed entry stays when it comes in a
// whole list, but takes the contact off the list when it comes as a change.
nuvv::sim::PrivacyListItem* privacyItem(const QString& jid, int action)
{
    auto* item = new nuvv::sim::PrivacyListItem;
    item->setJid(jid.toUtf8().constData());
    item->setAction(action);
    return item;
}

// The file where the wrapper keeps the account's changes the service has not confirmed.
QString keptChangesPath()
{
    // The file is named after the part of the account's JID before the @, so this path fits the
    // account `me` and no other. Several tests use the file's absence as the sign that nothing
    // waits for confirmation any more.
    return QDir(Util::appPath(Util::DataRoot)).filePath(QStringLiteral("me.listchanges"));
}

// The service's entry of the account's lists in its saved state.
QJsonObject serviceLists(const QString& account)
{
    // The state is exported afresh on each call, so a polling check sees the service's progress.
    // An account without an entry gives an empty object, from which a list then reads as an empty
    // array instead of failing.
    for (const QJsonValue& entry : nuvv::sim::exportServiceState().value("lists").toArray()) {
        if (entry.toObject().value("account").toString() == account)
            return entry.toObject();
    }
    return {};
}

// The JIDs of one of the account's lists as the service keeps it, with `field` of each.
QVariantMap serviceList(const QString& account, const QString& list, const QString& field)
{
    // A map keeps one value per JID, so duplicates cannot be seen here; tests that look for them
    // count the array itself. Entries identified by "id" instead of "jid", such as address-book
    // ones, would all fall under the empty key.
    QVariantMap items;
    for (const QJsonValue& item : serviceLists(account).value(list).toArray())
        items.insert(item.toObject().value("jid").toString(), item.toObject().value(field).toVariant());
    return items;
}

// Makes a comparison independent of the order in which a container hands out its keys.
QStringList sortedKeys(const QStringList& keys)
{
    QStringList sorted = keys;
    sorted.sort();
    return sorted;
}

} // namespace

// Qt Test calls init() before and cleanup() after each test, and once per row for tests with data.
// Each run therefore starts with a fresh service, a signed-in client and no kept changes, and can
// choose version numbers without regard to the others.
class TestTalkContactLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Switched on once, before the first sign-in, because some tests count what a new engine
        // sends from its very start.
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        // The service is reset before the sign-in, so that the new client finds none of the
        // accounts and lists of the test before.
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        // Has to follow the sign-in, since the newest session is then the one belonging to this
        // client.
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(m_engine);
        // Whatever the service sent at login is in; the tests start from there.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
    }
    // A change the service had not confirmed would go out in the next test.
    void cleanup()
    {
        // The client goes before the files, so that none is left to write the kept changes again
        // after they are removed.
        m_factory.reset();
        QFile::remove(keptChangesPath());
        QFile::remove(keptChangesPath() + QLatin1String(".damaged"));
    }

    void rosterList()
    {
        // The spies are made after the sign-in in init(), so they count just what this test hands
        // in.
        QSignalSpy received(m_talk, &talk::Talk::rosterReceived);
        QSignalSpy count(m_talk, &talk::Talk::subscriptionsCountChanged);
        nuvv::sim::List roster;
        roster.append(rosterItem(anna, "Favorites", 3));
        roster.append(rosterItem(ben, "Friends", 3));
        roster.append(rosterItem(ben, "favorites", 3)); // a later item of the same JID wins
        nuvv::sim::List requests;
        requests.append(request("carl@talk.zubbapp.example", 1));
        m_engine->rosterReceived(&roster, nullptr, &requests, 901);

        QCOMPARE(received.count(), 1);
        QCOMPARE(count.count(), 1);
        // The signal carries the number of open requests, here 1 for carl. The roster entries do
        // not count towards it.
        QCOMPARE(count.at(0).at(0).toULongLong(), 1u);
        // Three items went in, but two of them are ben's, so two keys remain.
        QCOMPARE(sortedKeys(m_talk->rosterItems().keys()), (QStringList{anna, ben}));
        QVERIFY(m_talk->isFavorite(anna));
        // The item that wins for ben has its group in lower case, so this shows two things: the
        // later item replaced "Friends", and the group name is matched without regard to case.
        QVERIFY(m_talk->isFavorite(ben));
        QVERIFY(!m_talk->isFavorite("carl@talk.zubbapp.example"));
        QVERIFY(m_talk->hasSubscription("carl@talk.zubbapp.example"));
        QCOMPARE(m_talk->subscription("carl@talk.zubbapp.example").message(), QStringLiteral("hello"));
        QCOMPARE(m_talk->subscriptionsCount(), 1u);
        // Asking for an unknown JID gives an item with an empty JID, so callers can tell it apart
        // without a separate lookup.
        QCOMPARE(m_talk->rosterItem("nobody@talk.zubbapp.example").jid(), QString());

        // The same version again is a repeat: nothing changes, nothing is said.
        nuvv::sim::List empty;
        m_engine->rosterReceived(&empty, nullptr, nullptr, 901);
        QCOMPARE(received.count(), 1);
        // The repeated call passed an empty roster. Had it been taken, the size would be 0 and not
        // 2.
        QCOMPARE(m_talk->rosterItems().size(), 2);
        // A new version replaces the lists; absent lists are empty ones.
        m_engine->rosterReceived(nullptr, nullptr, nullptr, 902);
        QCOMPARE(received.count(), 2);
        QVERIFY(m_talk->rosterItems().isEmpty());
        QCOMPARE(m_talk->subscriptionsCount(), 0u);
    }

    // Roster and request changes are taken whatever their version, and their version
    // becomes the roster's: the next whole roster of that version is a repeat.
    void rosterChangesTakeAnyVersion()
    {
        // Sets the roster's version to 500, so that the changes below can reuse the very number
        // that would make a whole roster a repeat.
        m_engine->rosterReceived(nullptr, nullptr, nullptr, 500);
        QSignalSpy added(m_talk, &talk::Talk::rosterItemAdded);
        QSignalSpy updated(m_talk, &talk::Talk::rosterItemUpdated);
        QSignalSpy removed(m_talk, &talk::Talk::rosterItemRemoved);

        // The change callbacks get a raw pointer while the test keeps ownership, and each reset()
        // frees the item of the step before.
        std::unique_ptr<nuvv::sim::RosterItem> item(rosterItem(anna, "Friends", 3));
        m_engine->rosterItemChanged(item.get(), 500);
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.at(0).at(0).value<RosterItem>().jid(), anna);

        item.reset(rosterItem(anna, "Favorites", 3));
        m_engine->rosterItemChanged(item.get(), 500);
        QCOMPARE(updated.count(), 1);
        // The update signal carries the old item first and the new one second. Here that shows the
        // move from Friends to Favorites.
        QCOMPARE(updated.at(0).at(0).value<RosterItem>().group(), RosterItem::Friends);
        QCOMPARE(updated.at(0).at(1).value<RosterItem>().group(), RosterItem::Favorites);
        QVERIFY(m_talk->isFavorite(anna));

        // State 4 removes the entry although its group still says Favorites. The state decides,
        // and the favourite mark goes with the entry.
        item.reset(rosterItem(anna, "Favorites", 4));
        m_engine->rosterItemChanged(item.get(), 501);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!m_talk->isInRoster(anna));
        QVERIFY(!m_talk->isFavorite(anna));

        // Removing a JID the roster never had is still said.
        item.reset(rosterItem(ben, "Friends", 4));
        m_engine->rosterItemChanged(item.get(), 502);
        QCOMPARE(removed.count(), 2);
        QCOMPARE(removed.at(1).at(0).value<RosterItem>().jid(), ben);

        std::unique_ptr<nuvv::sim::Subscription> subscription(request(ben, 1));
        // A request change moves the roster's version as well: it goes from 502 to 503, which
        // makes the whole roster of version 503 below a repeat.
        m_engine->subscriptionChanged(subscription.get(), 503);
        QSignalSpy received(m_talk, &talk::Talk::rosterReceived);
        m_engine->rosterReceived(nullptr, nullptr, nullptr, 503);
        QCOMPARE(received.count(), 0);
        // 502 is lower than the current 503 and is still taken. A repeat is recognised by an equal
        // version, not by a lower one.
        m_engine->rosterReceived(nullptr, nullptr, nullptr, 502);
        QCOMPARE(received.count(), 1);
    }

    void requestChanges()
    {
        QSignalSpy added(m_talk, &talk::Talk::subscriptionItemAdded);
        QSignalSpy removed(m_talk, &talk::Talk::subscriptionItemRemoved);
        QSignalSpy count(m_talk, &talk::Talk::subscriptionsCountChanged);
        std::unique_ptr<nuvv::sim::Subscription> subscription(request(ben, 1));
        // The same request is sent twice with the same version. Both are announced as added, but
        // they share one JID, so the number of open requests stays at 1.
        m_engine->subscriptionChanged(subscription.get(), 7);
        m_engine->subscriptionChanged(subscription.get(), 7);
        QCOMPARE(added.count(), 2);
        QCOMPARE(m_talk->subscriptionsCount(), 1u);
        subscription.reset(request(ben, 4));
        m_engine->subscriptionChanged(subscription.get(), 8);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).value<Subscription>().jid(), ben);
        QVERIFY(!m_talk->hasSubscription(ben));
        // The count is announced on every step, even where it does not change: 1 after the first
        // request, 1 after its repeat and 0 after the removal.
        QCOMPARE(count.count(), 3);
        QCOMPARE(count.last().at(0).toULongLong(), 0u);
    }

    // The address book counts once both lists of a login are known, whichever comes
    // second, and again with every later address book; a repeated version says nothing.
    void addressBookAfterBothLists_data()
    {
        // Both orders of arrival have to give the same result, so the test runs once for each.
        QTest::addColumn<bool>("rosterFirst");
        QTest::newRow("roster first") << true;
        QTest::newRow("address book first") << false;
    }
    void addressBookAfterBothLists()
    {
        QFETCH(bool, rosterFirst);
        m_talk->logout(); // both versions back to 0
        QSignalSpy received(m_talk, &talk::Talk::addressBookReceived);
        // One empty list stands in for every argument, because the test is about versions and not
        // about contents.
        nuvv::sim::List empty;
        if (rosterFirst)
            m_engine->rosterReceived(&empty, nullptr, &empty, 5);
        else
            m_engine->addressBookReceived(&empty, 6);
        // One list alone is not enough: the other's version is still 0, so the signal is held
        // back.
        QCOMPARE(received.count(), 0);
        if (rosterFirst)
            m_engine->addressBookReceived(&empty, 6);
        else
            m_engine->rosterReceived(&empty, nullptr, &empty, 5);
        QCOMPARE(received.count(), 1);

        // Version 6 again is a repeat and leaves the count at 1, while version 7 raises it to 2.
        m_engine->addressBookReceived(&empty, 6);
        QCOMPARE(received.count(), 1);
        m_engine->addressBookReceived(&empty, 7);
        QCOMPARE(received.count(), 2);
        // A new roster version sets the signal off too once the address book is known, which takes
        // the count from 2 to 3.
        m_engine->rosterReceived(&empty, nullptr, &empty, 8);
        QCOMPARE(received.count(), 3);
    }

    // A contact change with fields adds or updates the entry, one without fields
    // removes it (also when it was never there); a repeated version is ignored. The
    // contact-info signals carry only the JID.
    void contactChanges_data()
    {
        // The signals are kept as text because their argument types differ between the lists, so
        // one pointer-to-member type could not name them all. QSignalSpy accepts the text form
        // that SIGNAL() makes.
        QTest::addColumn<int>("list");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QByteArray>("updated");
        QTest::addColumn<QByteArray>("removed");
        QTest::newRow("address book") << int(ContactList::AddressBook)
                                      << QByteArray(SIGNAL(addressBookItemAdded(talk::ContactInfo)))
                                      << QByteArray(SIGNAL(addressBookItemUpdated(talk::ContactInfo)))
                                      << QByteArray(SIGNAL(addressBookItemRemoved(talk::ContactInfo)));
        QTest::newRow("contact infos") << int(ContactList::ContactInfos)
                                       << QByteArray(SIGNAL(contactInfoAdded(QString)))
                                       << QByteArray(SIGNAL(contactInfoUpdated(QString)))
                                       << QByteArray(SIGNAL(contactInfoRemoved(QString)));
        QTest::newRow("follow-ups") << int(ContactList::Followups)
                                    << QByteArray(SIGNAL(followupItemAdded(talk::ContactInfo)))
                                    << QByteArray(SIGNAL(followupItemUpdated(talk::ContactInfo)))
                                    << QByteArray(SIGNAL(followupItemRemoved(talk::ContactInfo)));
    }
    void contactChanges()
    {
        QFETCH(int, list);
        QFETCH(QByteArray, added);
        QFETCH(QByteArray, updated);
        QFETCH(QByteArray, removed);
        const auto kind = ContactList(list);
        // Asks the wrapper's lookup for the list under test, so that the steps below can be the
        // same for all three lists.
        const auto holds = [&](const QString& jid) {
            switch (kind) {
            case ContactList::AddressBook:
                return m_talk->isInAddressBook(jid);
            case ContactList::ContactInfos:
                return m_talk->hasContactInfo(jid);
            case ContactList::Followups:
                return m_talk->isFollowup(jid);
            }
            // Reached for no named value of the enum; it gives the lambda a result on every path.
            return false;
        };
        QSignalSpy addedSpy(m_talk, added.constData());
        QSignalSpy updatedSpy(m_talk, updated.constData());
        QSignalSpy removedSpy(m_talk, removed.constData());
        // Compares all three counts at once, so each step also proves that the other two signals
        // stayed silent.
        const auto counts = [&] { return QList<int>{addedSpy.count(), updatedSpy.count(), removedSpy.count()}; };

        changeContact(m_engine, kind, anna, "Anna", 10);
        QCOMPARE(counts(), (QList<int>{1, 0, 0}));
        QVERIFY(holds(anna));
        changeContact(m_engine, kind, anna, "Anna B.", 11);
        QCOMPARE(counts(), (QList<int>{1, 1, 0}));
        // Version 11 was used by the step before, so this rename is dropped: no signal comes, and
        // the name stays "Anna B.".
        changeContact(m_engine, kind, anna, "Anna C.", 11);
        QCOMPARE(counts(), (QList<int>{1, 1, 0}));
        if (kind == ContactList::ContactInfos)
            QCOMPARE(m_talk->contactInfo(anna).displayName(), QStringLiteral("Anna B."));
        if (kind == ContactList::AddressBook)
            QCOMPARE(m_talk->addressBookItem(anna).displayName(), QStringLiteral("Anna B."));

        changeContact(m_engine, kind, anna, nullptr, 12);
        QCOMPARE(counts(), (QList<int>{1, 1, 1}));
        QVERIFY(!holds(anna));
        // ben was never in the list, yet his removal is announced, which raises the last count
        // from 1 to 2.
        changeContact(m_engine, kind, ben, nullptr, 13);
        QCOMPARE(counts(), (QList<int>{1, 1, 2}));
        // The contact-info signal carries a bare JID string and the other two a ContactInfo, so
        // the identity is read in two ways.
        const QVariant last = removedSpy.last().at(0);
        QCOMPARE(kind == ContactList::ContactInfos ? last.toString() : last.value<ContactInfo>().id(), ben);
    }

    void followupList()
    {
        QSignalSpy received(m_talk, &talk::Talk::followupReceived);
        QSignalSpy count(m_talk, &talk::Talk::followupCountChanged);
        nuvv::sim::List list;
        // ben goes in before anna on purpose. The signal has to keep the engine's order, which a
        // sorted result would not.
        list.append(followup(ben));
        list.append(followup(anna));
        m_engine->followupsReceived(&list, 40);
        QCOMPARE(received.count(), 1);
        const auto followups = received.at(0).at(0).value<QList<ContactInfo>>();
        QCOMPARE(followups.size(), 2);
        QCOMPARE(followups.at(0).id(), ben);
        QCOMPARE(followups.at(1).id(), anna);
        QCOMPARE(count.last().at(0).toULongLong(), 2u);
        QVERIFY(m_talk->isFollowup(anna));

        // A single change moves the list's version as well, from 40 to 41. That is why the whole
        // list of version 41 below is a repeat, and its null list does not clear anything.
        changeContact(m_engine, ContactList::Followups, anna, nullptr, 41);
        QCOMPARE(count.last().at(0).toULongLong(), 1u);
        QCOMPARE(m_talk->followupCount(), 1u);

        m_engine->followupsReceived(nullptr, 41);
        QCOMPARE(received.count(), 1);
        // With a new version the null list counts as an empty one: the signal comes with no
        // entries and the count falls to 0.
        m_engine->followupsReceived(nullptr, 42);
        QCOMPARE(received.count(), 2);
        QVERIFY(received.at(1).at(0).value<QList<ContactInfo>>().isEmpty());
        QCOMPARE(m_talk->followupCount(), 0u);
    }

    void contactInfoList()
    {
        QSignalSpy received(m_talk, &talk::Talk::contactInfoReceived);
        // Sets the version of the contact infos to 20 through a single change. Changes and whole
        // lists share that number, so the list sent with 20 is ignored and ben stays.
        changeContact(m_engine, ContactList::ContactInfos, ben, "Ben", 20);
        nuvv::sim::List list;
        auto* item = new nuvv::sim::ContactInfo;
        item->setJid(nuvv::sim::jid(anna).get());
        list.append(item);
        m_engine->contactInfoListReceived(&list, 20);
        QCOMPARE(received.count(), 0);
        QVERIFY(m_talk->hasContactInfo(ben));
        // With version 21 the list is taken and replaces what was there instead of being merged
        // with it: anna is in it, and ben, who is not, is gone.
        m_engine->contactInfoListReceived(&list, 21);
        QCOMPARE(received.count(), 1);
        QCOMPARE(m_talk->contactInfos().keys(), QStringList{anna});
        QVERIFY(!m_talk->hasContactInfo(ben));
    }

    // A whole privacy list keeps every entry; only blocked ones count as blocked.
    void privacyList()
    {
        QSignalSpy received(m_talk, &talk::Talk::privacyItemsReceived);
        nuvv::sim::List list;
        list.append(privacyItem(anna, 2));
        list.append(privacyItem(ben, 1));
        m_engine->privacyListReceived(&list, 30);
        QCOMPARE(received.count(), 1);
        QCOMPARE(sortedKeys(m_talk->privacyItems().keys()), (QStringList{anna, ben}));
        QVERIFY(m_talk->isBlocked(anna));
        QVERIFY(!m_talk->isBlocked(ben));
        // Repeats version 30 with no list at all. Both entries are still there afterwards, so the
        // version was checked before the list could be cleared.
        m_engine->privacyListReceived(nullptr, 30);
        QCOMPARE(received.count(), 1);
        QCOMPARE(m_talk->privacyItems().size(), 2);
    }

    // Changes: an absent list is ignored without taking its version; an allowed contact
    // is asked again with the default message (only when logged in) and leaves the list.
    void privacyChanges()
    {
        QSignalSpy received(m_talk, &talk::Talk::privacyItemsReceived);
        // Drops what the sign-in recorded, so that the requests counted below come from this test.
        nuvv::sim::clearEngineCalls(m_engine);
        m_engine->privacyListChanged(nullptr, 31);
        QCOMPARE(received.count(), 0);
        nuvv::sim::List block;
        block.append(privacyItem(anna, 2));
        // Uses 31 again, the version the null list came with. It is taken, which shows that the
        // null list left the version alone; the next call with 31 is then a real repeat.
        m_engine->privacyListChanged(&block, 31);
        QCOMPARE(received.count(), 1);
        QVERIFY(m_talk->isBlocked(anna));
        m_engine->privacyListChanged(&block, 31);
        QCOMPARE(received.count(), 1);

        nuvv::sim::List allow;
        allow.append(privacyItem(anna, 1));
        m_engine->privacyListChanged(&allow, 32);
        QCOMPARE(received.count(), 2);
        QVERIFY(!m_talk->isBlocked(anna));
        // The allowed entry is not kept with action 1 but leaves the list altogether, unlike in
        // privacyList().
        QVERIFY(m_talk->privacyItems().isEmpty());
        const QList<nuvv::sim::EngineCall> requests = nuvv::sim::engineCalls(m_engine, "sendSubscription");
        QCOMPARE(requests.size(), 1);
        const QVariantMap request = requests.at(0).arguments.at(0).toMap();
        QCOMPARE(request.value("jid").toString(), anna);
        QCOMPARE(request.value("subscriptionType").toInt(), 1);
        QCOMPARE(request.value("message").toString(), talk::SubscriptionPrivate::defaultMessage());

        // Once logged out, the changes still reach the list, so allowing anna unblocks her. No new
        // request may go out, though: the count stays at the 1 from before the logout.
        m_talk->logout();
        m_engine->privacyListChanged(&block, 33);
        m_engine->privacyListChanged(&allow, 34);
        QVERIFY(!m_talk->isBlocked(anna));
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "sendSubscription").size(), 1);
    }

    // Through the engine and back: blocking here comes back as the engine's change.
    void blockThroughTheEngine()
    {
        QSignalSpy received(m_talk, &talk::Talk::privacyItemsReceived);
        m_talk->sendContactBlockUpdate(anna, true);
        // wait() looks for a signal sent after it began, so this is an answer that came in through
        // the event loop and not something sent from within the call above.
        QVERIFY(received.wait(5000));
        QVERIFY(m_talk->isBlocked(anna));
        m_talk->sendContactBlockUpdate(anna, false);
        QVERIFY(received.wait(5000));
        QVERIFY(!m_talk->isBlocked(anna));
    }

    // What the user changes goes to the engine; the lists wait for the engine's answer.
    void changesSentToTheEngine()
    {
        // Clears the record so that the positions 0, 1 and 2 used below match the three roster
        // calls in the order they are made.
        nuvv::sim::clearEngineCalls(m_engine);
        m_talk->setFavorite(anna, true);
        m_talk->setFavorite(ben, false);
        m_talk->removeContact(anna);
        m_talk->sendSubscription(Subscription(ben, 1, talk::SubscriptionPrivate::defaultMessage()));
        const QList<nuvv::sim::EngineCall> roster = nuvv::sim::engineCalls(m_engine, "updateRosterItems");
        QCOMPARE(roster.size(), 3);
        // Gives the call's single item, or an empty map when the call held none or several. In
        // that case the comparisons below fail instead of reading the wrong item.
        const auto only = [](const nuvv::sim::EngineCall& call) {
            const QVariantList items = call.arguments.at(0).toList();
            return items.size() == 1 ? items.at(0).toMap() : QVariantMap();
        };
        QCOMPARE(only(roster.at(0)).value("group").toString(), QStringLiteral("Favorites"));
        // Taking ben out of the favourites does not remove him: it sends him with the group
        // Friends. A removal is the call after it, with subscription state 4.
        QCOMPARE(only(roster.at(1)).value("group").toString(), QStringLiteral("Friends"));
        QCOMPARE(only(roster.at(2)).value("subscriptionState").toInt(), 4);
        const QList<nuvv::sim::EngineCall> requests = nuvv::sim::engineCalls(m_engine, "sendSubscription");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).arguments.at(0).toMap().value("subscriptionType").toInt(), 1);
        QVERIFY(!m_talk->isInRoster(anna));

        m_talk->logout();
        // Cleared after the logout, so that calls made by the logout itself are not counted among
        // those below.
        nuvv::sim::clearEngineCalls(m_engine);
        m_talk->setFavorite(anna, true);
        m_talk->removeContact(anna);
        m_talk->sendSubscription(Subscription(ben, 1, QString()));
        m_talk->updateContactInfo(ContactInfo(anna));
        m_talk->updateAddressBookItem(ContactInfo(anna));
        m_talk->setFollowup(anna, true);
        // Asks for calls of any kind, so none of the six changes above may reach the engine under
        // whatever name.
        QCOMPARE(nuvv::sim::engineCalls(m_engine).size(), 0);
    }

    // A removal, a block and a contact request the service never took (the connection
    // was lost before it handled them) go out again after the next login, until the
    // service's changes come back; confirmed ones are not sent again.
    void unconfirmedChangesGoOutAgainAfterLogin()
    {
        const QString carol = QStringLiteral("carol@talk.zubbapp.example");
        nuvv::sim::addAccount(anna, QStringLiteral("anna-pass"));
        nuvv::sim::addAccount(ben, QStringLiteral("ben-pass"));
        nuvv::sim::addAccount(carol, QStringLiteral("carol-pass"));
        nuvv::sim::addContacts(me, anna);
        // anna has to be in the roster first, or her absence at the end would prove nothing about
        // the removal.
        QTRY_VERIFY_WITH_TIMEOUT(m_talk->isInRoster(anna), 5000);
        nuvv::sim::clearEngineCalls(m_engine);
        QSignalSpy loggedIn(m_talk, &talk::Talk::loggedIn);

        m_talk->removeContact(anna);
        m_talk->sendContactBlockUpdate(ben, true);
        m_talk->sendSubscription(Subscription(carol, 1, QStringLiteral("hello")));
        // The event loop has not run since the three changes, so the engine has recorded them but
        // the service has not handled them when the connection goes.
        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_talk->isInRoster(anna) && m_talk->isBlocked(ben) && m_talk->rosterItem(carol).isPending(),
                                 5000);
        // Two calls of each kind: one when the user made the change and one after the new login.
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "updateRosterItems").size(), 2);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "updatePrivacyItems").size(), 2);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "sendSubscription").size(), 2);
        // Kept by the service: its roster of this account holds Anna no more.
        for (const QJsonValue& entry : nuvv::sim::exportServiceState().value("lists").toArray()) {
            if (entry.toObject().value("account").toString() != me)
                continue;
            for (const QJsonValue& item : entry.toObject().value("roster").toArray())
                QVERIFY(item.toObject().value("jid").toString() != anna);
        }

        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 15000);
        // The round trip lets anything the second login would send reach the engine before the
        // calls are counted. Without it, the unchanged counts of 2 could simply have been read too
        // early.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "updateRosterItems").size(), 2);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "updatePrivacyItems").size(), 2);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "sendSubscription").size(), 2);
    }

    // Changes the service had not confirmed when the client ended (the service then stopped
    // before storing them) go out after the next client's sign-in, in the order made, and
    // the service ends with them; a confirmed one does not go out again.
    void unconfirmedChangesOutliveTheClient()
    {
        const QString carol = QStringLiteral("carol@talk.zubbapp.example");
        nuvv::sim::addAccount(anna, QStringLiteral("anna-pass"));
        nuvv::sim::addAccount(ben, QStringLiteral("ben-pass"));
        nuvv::sim::addAccount(carol, QStringLiteral("carol-pass"));
        nuvv::sim::addContacts(me, anna);
        nuvv::sim::addContacts(me, ben);
        QTRY_VERIFY_WITH_TIMEOUT(m_talk->isInRoster(anna) && m_talk->isInRoster(ben), 5000);
        // This is the change that does get confirmed. The test waits for the kept-changes file to
        // go before it takes the snapshot, so the snapshot holds ben as a favourite.
        m_talk->setFavorite(ben, true);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(keptChangesPath()), 5000);
        const QJsonObject stored = nuvv::sim::exportServiceState();

        // Four changes to four different lists, so that the order in which they go out later can
        // be read from the operation names alone.
        m_talk->removeContact(anna);
        m_talk->sendContactBlockUpdate(carol, true);
        m_talk->sendSubscription(Subscription(carol, 1, QStringLiteral("hello")));
        m_talk->setFollowup(anna, true);
        // Ends the client before the service's answers could reach it, so the changes stay in the
        // file. The events processed next let the service finish what it had begun, before its
        // state is put back.
        m_factory.reset();
        QCoreApplication::processEvents();
        // Puts the service back to the snapshot, as if it had stopped before storing the four
        // changes. The next line checks that anna really is back in its roster, since the rest
        // depends on it.
        QVERIFY(nuvv::sim::importServiceState(stored));
        QVERIFY(serviceList(me, "roster", "group").contains(anna));

        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        m_engine = NuvvTest::newestEngineSession();
        // Looks at the service's own state first and at the wrapper's lists after that, because
        // the wrapper may show a change before the service has it.
        QTRY_VERIFY_WITH_TIMEOUT(!serviceList(me, "roster", "group").contains(anna)
                                     && serviceList(me, "privacyLists", "action").value(carol).toInt() == 2,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_talk->isInRoster(anna) && m_talk->isBlocked(carol) && m_talk->isFollowup(anna),
                                 5000);
        // Sent in the order made: the block went before the request, which the blocked
        // contact is then not told of.
        const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(m_engine);
        QStringList sent;
        for (const nuvv::sim::EngineCall& call : calls) {
            if (call.operation.startsWith("update") || call.operation == "sendSubscription")
                sent.append(call.operation);
        }
        // One call for each change and no second roster call, which shows that the confirmed
        // favourite was not sent again.
        QCOMPARE(sent, (QStringList{"updateRosterItems", "updatePrivacyItems", "sendSubscription", "updateFollowup"}));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(keptChangesPath()), 5000);

        // Nothing waits any more: the next client sends nothing.
        m_factory.reset();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // From here on the test looks at the engine and the service. m_talk still belongs to the
        // client before, so it has to be fetched again before any check added below may use it.
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "updateRosterItems").size(), 0);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "updatePrivacyItems").size(), 0);
        QCOMPARE(nuvv::sim::engineCalls(m_engine, "sendSubscription").size(), 0);
        // ben's favourite was confirmed before the snapshot, so it must have come through both
        // restarts.
        QVERIFY(serviceList(me, "roster", "group").value(ben).toString() == QStringLiteral("Favorites"));
    }

    // A kept change that does not read is not sent: the file is set aside whole beside it,
    // the changes that read still go out, and the user is told once.
    void aDamagedKeptChangeIsSetAsideAndTold()
    {
        nuvv::sim::addAccount(anna, QStringLiteral("anna-pass"));
        nuvv::sim::addAccount(ben, QStringLiteral("ben-pass"));
        // The client is ended before the file is written, so that the next sign-in reads exactly
        // what the test puts there.
        m_factory.reset();
        const QJsonObject block{{"key", ben},
                                {"record", QJsonObject{{"jid", ben}, {"action", 2}}},
                                {"madeAt", double(QDateTime::currentMSecsSinceEpoch())}};
        // A copy of the good change without its record, so the two differ in nothing but the part
        // that is missing.
        QJsonObject unreadable = block;
        unreadable.remove("record");
        // The entry that does not read comes first, so the good one gets through only if reading
        // goes on past the damage.
        const QByteArray bytes = talk::KeptChangesFile::encoded(
            {{QStringLiteral("privacy"), QStringLiteral("c1"), unreadable}, {QStringLiteral("privacy"), QStringLiteral("c2"), block}});
        QFile file(keptChangesPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        // Capturing starts before the sign-in, because the message is logged while the kept
        // changes are read.
        NuvvTest::LogCapture log;
        int lost = 0;
        // Connected through the hook and not after the call returns, since the signal may already
        // have been sent by then.
        m_factory = NuvvTest::signedInFactory(me, [&lost](Factory& factory) {
            QObject::connect(factory.talk(), &talk::Talk::keptChangesLost, [&lost] { ++lost; });
        });
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        QTRY_VERIFY_WITH_TIMEOUT(m_talk->isBlocked(ben), 5000);
        QCOMPARE(lost, 1);
        QCOMPARE(log.messages().filter("do not read").size(), 1);
        QFile aside(keptChangesPath() + QLatin1String(".damaged"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // Compared byte for byte with what was written: the whole file is set aside, with the good
        // entry too, and not just the part that does not read.
        QCOMPARE(aside.readAll(), bytes);
        // The file itself goes once the good change is confirmed, while the copy beside it stays
        // until cleanup().
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(keptChangesPath()), 5000);
    }

    // A file of the earlier form, one encrypted line per change and no ids, is read once:
    // its changes go out with ids made for them (a new phone-book entry its own), a line
    // that does not read is told, and the service files each change once.
    void keptChangesOfTheEarlierFormGoOutOnce()
    {
        nuvv::sim::addAccount(ben, QStringLiteral("ben-pass"));
        m_factory.reset();
        // Each change gets a cipher of its own, so a line can be read without the ones before it.
        // Base64 contains no line breaks, which leaves the newline free to separate the changes.
        const auto line = [](const QJsonObject& change) {
            StreamCipherEncryption cipher(StreamCipherEncryption::Encrypt, StreamCipherEncryption::Aes128Cbc);
            bool encrypted = false;
            return cipher.encrypt(QJsonDocument(change).toJson(QJsonDocument::Compact), &encrypted).toBase64();
        };
        // Has a name but no id, as a new phone-book entry does. An id has to be made when the file
        // is read, or the service could not tell whether it already has the entry.
        ContactInfo fred;
        fred.setName(QStringLiteral("Fred"));
        QFile file(keptChangesPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two lines made by the lambda and a last one that is not. The first two end up as ben's
        // block and one phone-book entry; the last is the one reported as lost.
        file.write(line({{"list", 1}, {"key", ben}, {"record", QJsonObject{{"jid", ben}, {"action", 2}}}}) + '\n'
                   + line({{"list", 3}, {"key", ""}, {"record", fred.toJson()}}) + '\n' + "AAAA\n");
        file.close();

        // The first sign-in reads the file. The other two run against the same service, without a
        // reset, and show that nothing is sent or reported a second time.
        for (int signIn = 0; signIn < 3; ++signIn) {
            int lost = 0;
            m_factory.reset();
            m_factory = NuvvTest::signedInFactory(me, [&lost](Factory& factory) {
                QObject::connect(factory.talk(), &talk::Talk::keptChangesLost, [&lost] { ++lost; });
            });
            QVERIFY(m_factory);
            m_talk = m_factory->talk();
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(keptChangesPath()), 5000);
            // The unreadable line is reported at the first sign-in alone, because the file is gone
            // by the next.
            QCOMPARE(lost, signIn == 0 ? 1 : 0);
            QTRY_VERIFY_WITH_TIMEOUT(m_talk->isBlocked(ben) && m_talk->addressBook().size() == 1, 5000);
            // Still one entry after three sign-ins. If an entry were sent again under a new id,
            // the service would count two.
            QCOMPARE(serviceLists(me).value("addressBook").toArray().size(), 1);
        }
    }

    void aRefusedChangeIsDroppedAndNotSentAgain_data()
    {
        // The holder is the account whose list is full. For a request that is anna and not the
        // sender, since the request is filed with the contact it goes to.
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("kind");
        QTest::newRow("block") << me << "privacyLists" << int(talk::UnconfirmedListChanges::List::Privacy);
        QTest::newRow("request") << anna << "subscriptions" << int(talk::UnconfirmedListChanges::List::Requests);
        QTest::newRow("follow-up") << me << "followups" << int(talk::UnconfirmedListChanges::List::Followups);
    }
    // A change the service refused (the list at its bound) is no longer waited for: the
    // user is told, the lists stay as the service holds them, and no later sign-in sends it.
    void aRefusedChangeIsDroppedAndNotSentAgain()
    {
        QFETCH(QString, holder);
        QFETCH(QString, list);
        QFETCH(int, kind);
        nuvv::sim::addAccount(anna, QStringLiteral("anna-pass"));
        m_factory.reset();
        QJsonArray full;
        // Fills the list with 5000 other contacts, so that anna's entry is the one too many. The
        // shape of an entry depends on the list: follow-ups have an id and fields, the other two a
        // jid.
        for (int i = 0; i < 5000; ++i) {
            const QString jid = QStringLiteral("c%1@talk.zubbapp.example").arg(i);
            if (list == QLatin1String("privacyLists"))
                full.append(QJsonObject{{"jid", jid}, {"action", 2}});
            else if (list == QLatin1String("subscriptions"))
                full.append(QJsonObject{{"jid", jid}, {"subscriptionType", 1}, {"message", "hi"}, {"timestamp", 1.0}});
            else
                full.append(QJsonObject{{"id", jid}, {"fields", QJsonArray{QJsonObject{{"value", jid}, {"code", 4}}}}});
        }
        QJsonObject state = nuvv::sim::exportServiceState();
        QJsonArray lists = state.value("lists").toArray();
        lists.append(QJsonObject{{"account", holder}, {"versions", QJsonObject{{"roster", 2}}}, {list, full}});
        state.insert("lists", lists);
        QString error;
        QVERIFY2(nuvv::sim::importServiceState(state, &error), qPrintable(error));
        // Accepts any password, so the sign-ins below do not depend on which accounts the imported
        // state holds.
        nuvv::sim::setPasswordChecker([](const QString&, const QString&) { return true; });
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_talk = m_factory->talk();
        // Taken after the sign-in, so that whatever the sign-in itself changes is already part of
        // the state compared at the end.
        const QJsonValue stored = nuvv::sim::exportServiceState().value("lists");

        QSignalSpy refused(m_talk, &talk::Talk::listChangeRefused);
        switch (talk::UnconfirmedListChanges::List(kind)) {
        case talk::UnconfirmedListChanges::List::Privacy:
            m_talk->sendContactBlockUpdate(anna, true);
            break;
        case talk::UnconfirmedListChanges::List::Requests:
            m_talk->sendSubscription(Subscription(anna, 1, QStringLiteral("hello")));
            break;
        default:
            m_talk->setFollowup(anna, true);
            break;
        }
        // Checked before the event loop runs again: the change is in the file as soon as it is
        // made, not when the connection ends.
        QVERIFY(QFile::exists(keptChangesPath()));
        QVERIFY(refused.wait(5000));
        const auto change = refused.at(0).at(0).value<talk::UnconfirmedListChanges::Change>();
        QCOMPARE(int(change.list), kind);
        QCOMPARE(change.key, anna);
        // The second argument is the reason given for the refusal. It must not be empty, but its
        // wording is left open.
        QVERIFY(!refused.at(0).at(1).toString().isEmpty());
        QVERIFY(!QFile::exists(keptChangesPath()));
        // Anything shown ahead of the service's answer has to be taken back after the refusal. All
        // three marks are checked, whichever list the row is about.
        QVERIFY(!m_talk->isBlocked(anna) && !m_talk->isFollowup(anna) && !m_talk->rosterItem(anna).isPending());
        QCOMPARE(nuvv::sim::exportServiceState().value("lists"), stored);

        m_factory.reset();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        // Checks all three operations for every row, so a refused change cannot slip out under
        // another row's name either.
        for (const char* operation : {"updatePrivacyItems", "sendSubscription", "updateFollowup"})
            QCOMPARE(nuvv::sim::engineCalls(m_engine, operation).size(), 0);
    }

    // An address-book entry goes out with its first telephone number first.
    void addressBookItemSent()
    {
        ContactInfo contact(anna);
        // The e-mail address and the name are added ahead of the telephone number, so the order in
        // which the fields go out cannot simply be the order in which they were added.
        talk::Field email(21);
        email.setValue(QStringLiteral("anna@example.org"));
        contact.addField(email);
        contact.setName(QStringLiteral("Anna"));
        talk::Field phone(8);
        phone.setValue(QStringLiteral("15550100"));
        contact.addField(phone);
        nuvv::sim::clearEngineCalls(m_engine);
        m_talk->updateAddressBookItem(contact);
        const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(m_engine, "updateAddressBookItem");
        QCOMPARE(calls.size(), 1);
        const QVariantMap item = calls.at(0).arguments.at(0).toMap();
        QCOMPARE(item.value("id").toString(), anna);
        QStringList values;
        for (const QVariant& field : item.value("fields").toList())
            values.append(field.toMap().value("value").toString());
        QCOMPARE(values.first(), QStringLiteral("15550100"));
        // The number is moved to the front and not copied there: with the e-mail address and the
        // name there are still three values.
        QCOMPARE(values.size(), 3);
    }

    // Through the engine and back: a follow-up set here arrives as the engine's change,
    // and taking it out removes it.
    void followupThroughTheEngine()
    {
        QSignalSpy added(m_talk, &talk::Talk::followupItemAdded);
        QSignalSpy removed(m_talk, &talk::Talk::followupItemRemoved);
        QSignalSpy updated(m_talk, &talk::Talk::followupItemUpdated);
        m_talk->setFollowup(anna, true);
        // Shown at once; the service's answer keeps it.
        QVERIFY(m_talk->isFollowup(anna));
        QCOMPARE(added.count(), 1);
        // The entry was made from a JID alone, so its display name falls back to that JID.
        QCOMPARE(added.at(0).at(0).value<ContactInfo>().displayName(), anna);
        // The entry is already shown, so the service's answer comes as an update and not as a
        // second addition.
        QVERIFY(updated.wait(5000));
        QVERIFY(m_talk->isFollowup(anna));
        m_talk->setFollowup(anna, false);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!m_talk->isFollowup(anna));
        // The removal was announced once at the call. This waits for a second signal, the
        // service's answer, which comes although the entry is already gone.
        QVERIFY(removed.wait(5000));
        QVERIFY(!m_talk->isFollowup(anna));
        QCOMPARE(m_talk->followupCount(), 0u);
    }

    // A phone-book entry saved or removed while the connection is lost shows at once, as a
    // block does, and once the service has it the list holds it once, on the service too.
    void phoneBookChangesShowAtOnceAndLandOnce()
    {
        // Collects all ids under a name and not just the first, so an entry that landed twice
        // would show up as two ids.
        const auto named = [this](const QString& name) {
            QStringList ids;
            for (const ContactInfo& entry : m_talk->addressBook()) {
                if (entry.displayName() == name)
                    ids.append(entry.id());
            }
            return ids;
        };
        // Counts instead of only looking, for the same reason: an id filed twice would give 2 and
        // fail the check.
        const auto onTheService = [](const QString& id) {
            int count = 0;
            for (const QJsonValue& entry : nuvv::sim::exportServiceState().value("lists").toArray()) {
                if (entry.toObject().value("account").toString() != me)
                    continue;
                for (const QJsonValue& item : entry.toObject().value("addressBook").toArray())
                    count += item.toObject().value("id").toString() == id ? 1 : 0;
            }
            return count;
        };
        QSignalSpy loggedIn(m_talk, &talk::Talk::loggedIn);
        QSignalSpy added(m_talk, &talk::Talk::addressBookItemAdded);
        QSignalSpy removed(m_talk, &talk::Talk::addressBookItemRemoved);
        // The connection is cut before the entry is saved, so what shows right afterwards cannot
        // have come from the service.
        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        ContactInfo fred;
        fred.setName(QStringLiteral("Fred"));
        fred.setFieldValue(talk::Field::OfficePhoneCode, talk::Field::codeFieldType(talk::Field::OfficePhoneCode),
                           QStringLiteral("431234567"));
        // fred has no id, so one is made here. The test finds it by the name and then follows that
        // id on the service.
        QVERIFY(m_talk->updateAddressBookItem(fred));
        QCOMPARE(added.count(), 1);
        const QStringList ids = named(QStringLiteral("Fred"));
        QCOMPARE(ids.size(), 1);
        QCOMPARE(m_talk->addressBookItem(ids.first()).phones().size(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(onTheService(ids.first()), 1, 5000);
        QVERIFY(NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass());
        // Same id and no second signal: the service's answer was recognised as the entry already
        // shown. Under a different id, fred would be listed twice.
        QCOMPARE(named(QStringLiteral("Fred")), ids);
        QCOMPARE(added.count(), 1);

        nuvv::sim::dropConnection(NuvvTest::newestEngineSession(), nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        // An entry with an id and no fields is a removal, the same rule that changeContact()
        // relies on in the other direction.
        QVERIFY(m_talk->updateAddressBookItem(ContactInfo(ids.first())));
        QCOMPARE(removed.count(), 1);
        QVERIFY(named(QStringLiteral("Fred")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(onTheService(ids.first()), 0, 5000);
        // The round trip lets any late answer of the service arrive, so that the last check would
        // notice an entry coming back.
        QVERIFY(NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass());
        QVERIFY(named(QStringLiteral("Fred")).isEmpty());
    }

private:
    // Keeps the client alive; resetting it is how the tests end a client. The two pointers below
    // are borrowed from the current client and have to be fetched again after a new sign-in before
    // they are used.
    std::unique_ptr<Factory> m_factory;
    talk::Talk* m_talk = nullptr;
    nuvv::ITalk* m_engine = nullptr;
};

// The class is defined in a source file and uses Q_OBJECT, so the moc output has to be included
// here, after the definition it refers to.
NUVV_TEST_GUILESS_MAIN(TestTalkContactLists)
#include "tst_talkcontactlists.moc"
