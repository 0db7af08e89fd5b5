#include "signedin.h"
#include "support/core/modelsections.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "models/rosteritemmodel.h"
#include "talk/talk.h"
#include "util/clock.h"

#include "nuvv/italk.h"
#include "sim/addressbookitem.h"
#include "sim/datetime.h"
#include "sim/field.h"
#include "sim/list.h"
#include "sim/rosteritem.h"
#include "statuscontroller.h"
#include "support/talk/enginedevice.h"

#include <QAbstractItemModelTester>
#include <QFutureWatcherBase>
#include <QImage>
#include <QJsonObject>
#include <QStandardItem>

#include <algorithm>
#include <memory>

using Model = RosterItemModel;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
const QString dora = QStringLiteral("dora@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString profilesPath = QStringLiteral("/v3/account/profile/fetch");
const QString avatarsPath = QStringLiteral("/v3/avatar/get-avatars");

constexpr int noSubscription = 0;
constexpr int askedState = 1;
constexpr int mutualState = 3;

// One roster entry as the engine sends it.
struct Entry
{
    Entry(const QString& jid, const char* group = "Friends", int state = 3, const QDateTime& timestamp = {})
        : jid(jid)
        , group(group)
        , state(state)
        , timestamp(timestamp)
    {
    }

    QString jid;
    const char* group;
    int state;
    QDateTime timestamp;
};

nuvv::sim::RosterItem* rosterItem(const Entry& entry)
{
    auto* item = new nuvv::sim::RosterItem;
    item->setJid(nuvv::sim::jid(entry.jid).get());
    item->setGroup(entry.group);
    item->setSubscriptionState(entry.state);
    // The user's own request waits in state 1, as the service keeps it.
    item->setPending(entry.state == askedState);
    if (entry.timestamp.isValid())
        item->setTimestamp(nuvv::sim::time(entry.timestamp).get());
    return item;
}

nuvv::sim::AddressBookItem* addressBookItem(const QString& id, bool withName = true)
{
    auto* item = new nuvv::sim::AddressBookItem;
    item->setId(id.toUtf8().constData());
    if (withName) {
        nuvv::sim::Field name;
        name.setId("name");
        name.setValue(id.toUtf8().constData());
        name.setType(1);
        name.setCode(4);
        item->addField(&name);
    }
    return item;
}

// A phone-book entry with a name and up to two numbers, as the engine sends it.
nuvv::sim::AddressBookItem* phoneBookEntry(const QString& id, const QStringList& numbers)
{
    nuvv::sim::AddressBookItem* item = addressBookItem(id);
    const int codes[] = {8, 14};
    for (int i = 0; i < numbers.size() && i < 2; ++i) {
        nuvv::sim::Field phone;
        phone.setId(QStringLiteral("phone%1").arg(i).toUtf8().constData());
        phone.setValue(numbers.at(i).toUtf8().constData());
        phone.setType(7);
        phone.setCode(codes[i]);
        item->addField(&phone);
    }
    return item;
}

QString contact(int i)
{
    return QStringLiteral("c%1@talk.zubbapp.example").arg(i, 3, 10, QLatin1Char('0'));
}

QStringList askedNames(const QString& path)
{
    return NuvvTest::askedUserNames(NuvvTest::signInService(), path);
}

// Whether a request on the path asked about `name` together with `other`. Downloads
// that earlier work queued may still be on their way, in requests of their own.
bool askedTogether(const QString& path, const QString& name, const QString& other)
{
    const QList<QStringList> requests = NuvvTest::askedUserNamesByRequest(NuvvTest::signInService(), path);
    return std::any_of(requests.cbegin(), requests.cend(),
                       [&](const QStringList& asked) { return asked.contains(name) && asked.contains(other); });
}

} // namespace

class TestRosterItemModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    nuvv::ITalk* m_engine = nullptr;
    quint64 m_version = 10000;

    nuvv::ITalk* engine() const { return m_engine; }

    // The controller's checks of what to download run on the pool and join what is pending
    // when they end: a busy machine may end one of an earlier case's late.
    void settleProfileChecks()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->accountsController()->findChildren<QFutureWatcherBase*>().isEmpty(),
                                 20000);
    }
    talk::Talk* talk() const { return m_factory->talk(); }

    void receiveRoster(const QList<Entry>& entries)
    {
        nuvv::sim::List list;
        for (const Entry& entry : entries)
            list.append(rosterItem(entry));
        engine()->rosterReceived(&list, nullptr, nullptr, ++m_version);
    }
    void changeRoster(const Entry& entry)
    {
        const std::unique_ptr<nuvv::sim::RosterItem> item(rosterItem(entry));
        engine()->rosterItemChanged(item.get(), ++m_version);
    }
    void receiveAddressBook(const QStringList& ids)
    {
        nuvv::sim::List list;
        for (const QString& id : ids)
            list.append(addressBookItem(id));
        engine()->addressBookReceived(&list, ++m_version);
    }
    void receivePhoneBook(const QHash<QString, QStringList>& entries)
    {
        nuvv::sim::List list;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            list.append(phoneBookEntry(it.key(), it.value()));
        engine()->addressBookReceived(&list, ++m_version);
    }
    void changePhoneBookEntry(const QString& id, const QStringList& numbers)
    {
        const std::unique_ptr<nuvv::sim::AddressBookItem> item(phoneBookEntry(id, numbers));
        engine()->addressBookItemChanged(item.get(), ++m_version);
    }
    void changeAddressBook(const QString& id, bool withName = true)
    {
        const std::unique_ptr<nuvv::sim::AddressBookItem> item(addressBookItem(id, withName));
        engine()->addressBookItemChanged(item.get(), ++m_version);
    }

    int rows(int section) const { return NuvvTest::sectionRows(*m_model, section); }
    QStringList ids(int section) const { return NuvvTest::sectionColumn(*m_model, section, Model::IdRole); }
    // The section numbers of the headers, in model order.
    QList<int> headers() const
    {
        QList<int> sections;
        for (int i = 0; i < m_model->rowCount(); ++i)
            sections << m_model->index(i, 0).data(Model::SortKeyRole).toInt();
        return sections;
    }
    void fetch() { m_model->fetchMore(QModelIndex()); }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the sign-in are in before the tests replace them.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
    }
    void cleanupTestCase() { m_factory.reset(); }
    void init()
    {
        m_model = std::make_unique<Model>(talk(), m_factory->accountsController(), m_factory->statusController());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        Clock::resetForTest();
    }

    void groupsLandInTheirSections()
    {
        receiveRoster({{anna, "Favorites"}, {ben, "Friends"}, {group, "Saved groups"}});
        QTRY_COMPARE(headers(), (QList<int>{0, 1, 2}));
        QCOMPARE(ids(0), QStringList{anna});
        QCOMPARE(ids(1), QStringList{ben});
        QCOMPARE(ids(2), QStringList{group});
        QCOMPARE(m_model->findSectionItem(2)->text(), QStringLiteral("Saved groups"));

        // Any other group is a friend.
        talk::RosterItem other(carl);
        other.setGroup(talk::RosterItem::Group(5));
        other.setSubscriptionState(mutualState);
        emit talk()->rosterItemAdded(other);
        QCOMPARE(ids(1), (QStringList{ben, carl}));

        // A saved group is marked and has no status line; a contact has one.
        const QModelIndex saved = m_model->indexOf(group);
        QVERIFY(saved.data(Model::GroupRole).toBool());
        QVERIFY(saved.data(Model::DetailsRole).toString().isEmpty());
        const QModelIndex friendRow = m_model->indexOf(ben);
        QVERIFY(!friendRow.data(Model::GroupRole).toBool());
        QVERIFY(friendRow.data(Model::RosterContactRole).toBool());
        QCOMPARE(friendRow.data(Model::DetailsRole).toString(), m_factory->contactStatusText(ben));
        QVERIFY(!friendRow.data(Model::DetailsRole).toString().isEmpty());
        QCOMPARE(friendRow.data(Model::SortKeyRole).toString(), QStringLiteral("ben"));

        QCOMPARE(m_model->sectionTitle(0), QStringLiteral("Favorites"));
        QCOMPARE(m_model->sectionTitle(3), QStringLiteral("Telephone numbers"));
        QCOMPARE(m_model->sectionTitle(4), QString());
        QCOMPARE(m_model->sectionTitle(-1), QString());
    }

    void singleChanges()
    {
        receiveRoster({{anna, "Friends"}, {ben, "Friends"}});
        QTRY_COMPARE(ids(1), (QStringList{anna, ben}));

        // A group change moves the row; the emptied header goes.
        changeRoster({anna, "Favorites"});
        QCOMPARE(ids(0), QStringList{anna});
        QCOMPARE(ids(1), QStringList{ben});
        changeRoster({ben, "Favorites"});
        QCOMPARE(headers(), QList<int>{0});
        QCOMPARE(ids(0), (QStringList{anna, ben}));

        // The user's own change takes the engine's road back.
        talk()->setFavorite(ben, false);
        QTRY_COMPARE(ids(1), QStringList{ben});
        QCOMPARE(ids(0), QStringList{anna});

        // An update for a JID without a row makes it in the old section and moves it.
        talk::RosterItem friendCarl(carl);
        friendCarl.setSubscriptionState(mutualState);
        emit talk()->rosterItemUpdated(friendCarl, [friendCarl] {
            talk::RosterItem moved = friendCarl;
            moved.setGroup(talk::RosterItem::Favorites);
            return moved;
        }());
        QCOMPARE(ids(0), (QStringList{anna, carl}));
        QCOMPARE(ids(1), QStringList{ben});

        // A second add makes no second row.
        emit talk()->rosterItemAdded(talk::RosterItem(ben));
        QCOMPARE(ids(1), QStringList{ben});

        changeRoster({ben, "Friends", 4});
        QCOMPARE(headers(), QList<int>{0});
        QVERIFY(!m_model->indexOf(ben).isValid());
    }

    // A contact who is no longer a friend (the other side removed the user) leaves the
    // list at once, from the friends and the favourites alike, and comes back with the
    // friendship. The user's own waiting request and saved groups stay listed.
    void onlyFriendsAreListed()
    {
        receiveRoster({{anna, "Friends"},
                       {ben, "Favorites"},
                       {carl, "Friends", noSubscription},
                       {dora, "Friends", askedState},
                       {group, "Saved groups", noSubscription}});
        QTRY_COMPARE(headers(), (QList<int>{0, 1, 2}));
        QCOMPARE(ids(0), QStringList{ben});
        QCOMPARE(ids(1), (QStringList{anna, dora}));
        QCOMPARE(ids(2), QStringList{group});

        changeRoster({anna, "Friends", noSubscription});
        QCOMPARE(ids(1), QStringList{dora});
        changeRoster({ben, "Favorites", noSubscription});
        QCOMPARE(headers(), (QList<int>{1, 2}));
        QVERIFY(!m_model->indexOf(ben).isValid());

        changeRoster({anna, "Friends", mutualState});
        QCOMPARE(ids(1), (QStringList{anna, dora}));
        QVERIFY(m_model->indexOf(anna).data(Model::RosterContactRole).toBool());
        changeRoster({ben, "Favorites", mutualState});
        QCOMPARE(ids(0), QStringList{ben});
        changeRoster({carl, "Friends", askedState});
        QCOMPARE(ids(1), (QStringList{anna, carl, dora}));
    }

    // An entry still waiting for its batch when the friendship ends never comes.
    void endedFriendshipLeavesTheWaitingEntries()
    {
        QList<Entry> entries;
        for (int i = 0; i < 50; ++i)
            entries << Entry{contact(i)};
        receiveRoster(entries);
        QTRY_COMPARE(rows(1), 40);
        changeRoster({contact(45), "Friends", noSubscription});
        fetch();
        QCOMPARE(rows(1), 49);
        QVERIFY(!m_model->indexOf(contact(45)).isValid());
    }

    // A model made after the login's lists came (the main window's pages are made in parts
    // while the sign-in goes on) shows them as one made before.
    void aModelMadeAfterTheListsShowsThem()
    {
        receiveRoster({{anna, "Favorites"}, {ben, "Friends"}});
        receiveAddressBook({QStringLiteral("p1")});
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        Model later(talk(), m_factory->accountsController(), m_factory->statusController());
        QTRY_COMPARE(NuvvTest::sectionColumn(later, 0, Model::IdRole), QStringList{anna});
        QCOMPARE(NuvvTest::sectionColumn(later, 1, Model::IdRole), QStringList{ben});
        QTRY_COMPARE(NuvvTest::sectionColumn(later, 3, Model::IdRole), QStringList{QStringLiteral("p1")});
    }

    void batchesOfForty()
    {
        QList<Entry> entries;
        for (int i = 0; i < 95; ++i)
            entries << Entry{contact(94 - i)};
        QStringList phoneIds;
        for (int i = 0; i < 10; ++i)
            phoneIds << QStringLiteral("phone%1").arg(9 - i);
        receiveAddressBook(phoneIds);
        receiveRoster(entries);
        QTRY_COMPARE(rows(1), 40);
        QCOMPARE(ids(1).first(), contact(0));
        QTRY_VERIFY(m_model->canFetchMore(QModelIndex()));
        fetch();
        QCOMPARE(rows(1), 80);
        fetch();
        QCOMPARE(rows(1), 95);
        QCOMPARE(rows(3), 0);
        // The contacts come as the next batch: asked for, or at once when their build
        // ends after the roster has been drained.
        QTRY_VERIFY(m_model->canFetchMore(QModelIndex()) || rows(3) == 10);
        fetch();
        QCOMPARE(rows(3), 10);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QCOMPARE(ids(3).first(), QStringLiteral("phone0"));
        QStringList sortedIds = ids(1);
        sortedIds.sort();
        QCOMPARE(ids(1), sortedIds);

        const QModelIndex phone = m_model->indexOf(QStringLiteral("phone3"));
        QVERIFY(phone.data(Model::PhoneNumberRole).toBool());
        QCOMPARE(phone.data(Model::NameRole).toString(), QStringLiteral("phone3"));
        QCOMPARE(phone.data(Model::SortKeyRole).toString(), QStringLiteral("phone3"));
        QVERIFY(!phone.data(Model::AvatarRole).value<QPixmap>().isNull());
        QVERIFY(!phone.data(Model::RosterContactRole).toBool());
    }

    void addressBookChanges()
    {
        receiveRoster({{anna}});
        receiveAddressBook({QStringLiteral("p1")});
        // The contacts come at once or, when their build ends before the roster's batch,
        // with the next fetch.
        QTRY_VERIFY((fetch(), ids(3) == QStringList{QStringLiteral("p1")}));

        changeAddressBook(QStringLiteral("p0"));
        QCOMPARE(ids(3), (QStringList{QStringLiteral("p0"), QStringLiteral("p1")}));
        changeAddressBook(QStringLiteral("p0"));
        QCOMPARE(rows(3), 2);
        // Unknown ids change nothing.
        emit talk()->addressBookItemUpdated(talk::ContactInfo(QStringLiteral("nobody")));
        emit talk()->addressBookItemRemoved(talk::ContactInfo(QStringLiteral("nobody")));
        QCOMPARE(rows(3), 2);
        changeAddressBook(QStringLiteral("p0"), false);
        QCOMPARE(ids(3), QStringList{QStringLiteral("p1")});
    }

    // A phone-book entry kept under a listed contact's JID, or holding only numbers that
    // contact has (however written), is that contact: listed once, among the friends. It
    // gets its own row when the friendship ends or when it is edited to a number of its own.
    void aPhoneBookEntryOfAFriendIsTheFriend()
    {
        const QString annaMobile = QStringLiteral("+43 660 1000003");
        const QString annaAgain = QStringLiteral("00436601000003");
        const QString other = QStringLiteral("+49 30 1000013");
        const QString annaEntry = QStringLiteral("entry-anna");
        const QString mixed = QStringLiteral("entry-mixed");
        const QString own = QStringLiteral("entry-own");
        receiveRoster({{anna}, {ben, "Favorites"}, {carl, "Friends", noSubscription}});
        receivePhoneBook({{anna, {annaMobile}},
                          {annaEntry, {annaAgain}},
                          {mixed, {annaMobile, other}},
                          {own, {other}},
                          {carl, {QStringLiteral("+1 201-555-0123")}},
                          {QStringLiteral("entry-empty"), {}}});
        const QStringList alone{carl, QStringLiteral("entry-empty"), mixed, own};
        QTRY_VERIFY((fetch(), ids(3) == alone));
        QCOMPARE(ids(1), QStringList{anna});
        QCOMPARE(ids(0), QStringList{ben});

        // Anna stops being a friend: her entries are people of the phone book again.
        changeRoster({anna, "Friends", noSubscription});
        QTRY_COMPARE(ids(3), (QStringList{anna, carl, annaEntry, QStringLiteral("entry-empty"), mixed, own}));
        QVERIFY(!m_model->item(anna, 1));
        changeRoster({anna});
        QTRY_COMPARE(ids(3), alone);
        QCOMPARE(ids(1), QStringList{anna});

        // Carl becomes a friend: his entry goes to him.
        changeRoster({carl});
        QTRY_COMPARE(ids(3), (QStringList{QStringLiteral("entry-empty"), mixed, own}));
        QCOMPARE(ids(1), (QStringList{anna, carl}));

        // Edited to a number of its own, the entry is listed; edited back, it goes.
        changePhoneBookEntry(annaEntry, {QStringLiteral("+44 20 7946 0000")});
        QTRY_COMPARE(ids(3), (QStringList{annaEntry, QStringLiteral("entry-empty"), mixed, own}));
        changePhoneBookEntry(annaEntry, {annaMobile});
        QTRY_COMPARE(ids(3), (QStringList{QStringLiteral("entry-empty"), mixed, own}));
        // A new entry with a friend's number makes no row; one with a number of its own does.
        changePhoneBookEntry(QStringLiteral("entry-new"), {annaAgain});
        changePhoneBookEntry(QStringLiteral("entry-newer"), {QStringLiteral("+44 20 7946 0001")});
        QTRY_COMPARE(ids(3), (QStringList{QStringLiteral("entry-empty"), mixed, QStringLiteral("entry-newer"), own}));
        changeRoster({carl, "Friends", noSubscription});
    }

    // An entry is one friend only when its numbers are that friend's alone: numbers of two
    // friends, or a number two friends share, keep it a person of the phone book.
    void aPhoneBookEntryOfTwoFriendsIsListed()
    {
        const QString annaMobile = QStringLiteral("+43 660 1000003");
        const QString benMobile = QStringLiteral("+43 660 1000004");
        const QString home = QStringLiteral("+43 1 5000000");
        receiveRoster({{anna}, {ben}});
        receivePhoneBook({{anna, {annaMobile, home}},
                          {ben, {benMobile, home}},
                          {QStringLiteral("entry-both"), {annaMobile, benMobile}},
                          {QStringLiteral("entry-home"), {home}},
                          {QStringLiteral("entry-ben"), {benMobile}}});
        QTRY_VERIFY((fetch(), ids(3) == QStringList{QStringLiteral("entry-both"), QStringLiteral("entry-home")}));
        QCOMPARE(ids(1), (QStringList{anna, ben}));

        // Ben gone, the home number is Anna's alone and the entries of his numbers are people.
        changeRoster({ben, "Friends", noSubscription});
        QTRY_COMPARE(ids(3), (QStringList{ben, QStringLiteral("entry-ben"), QStringLiteral("entry-both")}));
    }

    void newContactBadge_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("badge");
        QTest::newRow("3 days") << 3 << 3 << true;
        QTest::newRow("7 days") << 3 << 7 << true;
        QTest::newRow("future") << 3 << -2 << true;
        QTest::newRow("8 days") << 3 << 8 << false;
        QTest::newRow("invalid time") << 3 << 1000 << false;
        QTest::newRow("pending") << 1 << 3 << false;
    }
    void newContactBadge()
    {
        QFETCH(int, state);
        QFETCH(int, daysAgo);
        QFETCH(bool, badge);
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
        Clock::setForTest(now);
        const QDateTime made = daysAgo == 1000 ? QDateTime() : now.addDays(-daysAgo);
        changeRoster({carl, "Friends", state, made});
        const QModelIndex row = m_model->indexOf(carl);
        QVERIFY(row.isValid());
        QCOMPARE(row.data(Model::TimeRole).toDateTime(), made);
        QCOMPARE(row.data(Model::BadgeToolTipRole).toString(), badge ? QStringLiteral("New contact.") : QString());
        const QPixmap icon = row.data(Model::BadgeIconRole).value<QPixmap>();
        QCOMPARE(icon.isNull(), !badge);
        if (badge) {
            QCOMPARE(icon.size() / icon.devicePixelRatio(), QSize(24, 11));
            QVERIFY(icon.toImage().pixelColor(12, 5).alpha() > 0);
        }
        changeRoster({carl, "Friends", 4});
    }

    void profilesAreAsked()
    {
        // A cached profile and picture: the roster build leaves them, a single add asks again.
        // Checks that earlier cases left on the pool would ask for anna beside ben.
        settleProfileChecks();
        Backend::Account account(anna);
        account.fromJson(QJsonObject{{"username", anna}, {"firstName", "Anna"}});
        m_factory->accountsController()->onRequestedAccountsReceived({{anna, account}}, 900);
        m_factory->accountsController()->onRequestedAvatarsReceived({{anna, Backend::Avatar(anna)}}, 900);
        // Downloads leave once the account refresh has started.
        m_factory->accountsController()->requestAll(m_factory->accountsController()->ownAccount());
        QTest::qWait(200);
        settleProfileChecks();
        NuvvTest::signInService().clearLog();

        receiveRoster({{anna}, {ben}});
        QTRY_COMPARE(rows(1), 2);
        QTRY_VERIFY(askedNames(profilesPath).contains(QStringLiteral("ben")));
        QTRY_VERIFY(askedNames(avatarsPath).contains(QStringLiteral("ben")));
        QVERIFY(!askedTogether(profilesPath, QStringLiteral("ben"), QStringLiteral("anna")));
        QVERIFY(!askedTogether(avatarsPath, QStringLiteral("ben"), QStringLiteral("anna")));

        NuvvTest::signInService().clearLog();
        changeRoster({anna, "Friends", 4});
        changeRoster({anna});
        QTRY_VERIFY(askedNames(profilesPath).contains(QStringLiteral("anna")));
        QTRY_VERIFY(askedNames(avatarsPath).contains(QStringLiteral("anna")));
    }

    // The builds read the caches under their lock and never call the engine.
    void buildsNeverCallTheEngine()
    {
        NuvvTest::EngineDevice other;
        QVERIFY(other.signIn(me, QStringLiteral("secret")));
        nuvv::sim::clearEngineCalls(engine());
        QList<Entry> entries;
        for (int i = 0; i < 300; ++i)
            entries << Entry{contact(i), i % 2 ? "Friends" : "Favorites"};
        entries << Entry{group, "Saved groups"};
        for (int round = 0; round < 5; ++round) {
            receiveRoster(entries);
            receiveAddressBook({QStringLiteral("p%1").arg(round)});
            nuvv::sim::List change;
            change.append(rosterItem({contact(round), "Favorites"}));
            other.talk()->updateRosterItems(&change);
            QTest::qWait(5);
        }
        QTRY_VERIFY(rows(0) + rows(1) >= 40);
        QTRY_VERIFY(!m_model->isFetching());
        QTest::qWait(100);
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(engine()))
            QVERIFY2(call.fromApplicationThread, qPrintable(call.operation));
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(other.talk()))
            QVERIFY2(call.fromApplicationThread, qPrintable(call.operation));
    }

    void clearEmptiesEverything()
    {
        receiveRoster({{anna}});
        QTRY_COMPARE(rows(1), 1);
        m_model->QStandardItemModel::clear();
        QCOMPARE(m_model->rowCount(), 0);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        receiveAddressBook({QStringLiteral("p1")});
        QTest::qWait(100);
        // The roster must come again first.
        QCOMPARE(m_model->rowCount(), 0);
    }

    // A held model loads a page only when the holder asks; released, fetchMore loads again.
    void heldPagingLoadsOnlyOnRequest()
    {
        QList<Entry> entries;
        for (int i = 0; i < 95; ++i)
            entries << Entry{contact(i)};
        m_model->holdPaging();
        m_model->holdPaging();
        receiveRoster(entries);
        QTRY_COMPARE(rows(1), 40);
        fetch();
        QCOMPARE(rows(1), 40);
        m_model->requestMore(QModelIndex());
        QCOMPARE(rows(1), 80);
        // Two holders: one release keeps the hold.
        m_model->releasePaging();
        fetch();
        QCOMPARE(rows(1), 80);
        m_model->releasePaging();
        fetch();
        QCOMPARE(rows(1), 95);
        // A release too many leaves no hold behind.
        m_model->releasePaging();
        m_model->holdPaging();
        receiveRoster(entries);
        QTRY_COMPARE(rows(1), 40);
        fetch();
        QCOMPARE(rows(1), 40);
        m_model->releasePaging();
    }
};

NUVV_TEST_MAIN(TestRosterItemModel)
#include "tst_rosteritemmodel.moc"
