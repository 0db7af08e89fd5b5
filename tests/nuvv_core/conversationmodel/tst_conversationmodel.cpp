/*
 * Exercises the list model that groups conversations under numbered section headers, where headers
 * are top-level items and conversations are their child rows. The tests build sections through a
 * thin subclass that opens the protected operations and records each fill request, then compare
 * structure, lookups and row data. Changes come in the way the program gets them: as signals of
 * the controllers and of the talk object, or as data played through a simulated engine session.
 * One signed-in factory lives through the whole run, so what one test feeds into it is still there
 * in the next, while each test makes its own model.
 */
#include "signedin.h"
#include "support/core/avatarimages.h"
#include "support/talk/conversationsfetch.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "backend/feather.h"
#include "models/abstractconversationmodel.h"
#include "models/avatarpixmap.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "talk/status.h"
#include "talk/talk.h"
#include "util/clock.h"

#include "nuvv/italk.h"
#include "sim/conversation.h"
#include "sim/datetime.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"
#include "sim/status.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QMarginsF>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QStandardItem>

#include <cstdlib>
#include <functional>
#include <memory>
#include <time.h>

using AvatarImages::sameImage;
using Model = AbstractConversationModel;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString carl = QStringLiteral("carl@talk.zubbapp.example");
// The local part is a phone number with a leading plus. The phone book test relies on this: these
// two are refreshed there and anna is not.
const QString firstNumber = QStringLiteral("+4930111@talk.zubbapp.example");
const QString secondNumber = QStringLiteral("+4930222@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");

// A model of numbered sections whose operations the tests call directly; it notes every
// JID the fill hooks were asked to fill.
class SectionModel : public AbstractConversationModel
{
public:
    using AbstractConversationModel::AbstractConversationModel;
    using AbstractConversationModel::appendItems;
    using AbstractConversationModel::clear;
    using AbstractConversationModel::moveItem;
    using AbstractConversationModel::newItem;
    using AbstractConversationModel::refreshItem;
    using AbstractConversationModel::removeItem;
    using AbstractConversationModel::removeItemByRole;
    using AbstractConversationModel::removeSection;
    using AbstractConversationModel::setFetching;
    using AbstractConversationModel::updateItems;

    // A row with the id whose ModelRole0 is "tag-<id>".
    QStandardItem* row(const QString& id)
    {
        QStandardItem* item = newItem(id);
        // The tag differs from the id on purpose, so removeItemByRole can be tried with ModelRole0
        // and with IdRole and each shows which value it matched.
        item->setData(QStringLiteral("tag-") + id, ModelRole0);
        return item;
    }
    // Appends rows of the ids to a section, each refreshed like a subclass would.
    void add(int section, const QStringList& ids, const std::function<void(QStandardItem*)>& prepare = {})
    {
        // Rows are filled before they enter the model. The prepare step has to come before
        // refreshItem, because roles such as HidePresenceRole and AvatarMarginsRole must be set by
        // the time the picture is made. Since each refresh goes through the fill hooks, adding
        // rows also writes to filled.
        QList<QStandardItem*> rows;
        for (const QString& id : ids) {
            QStandardItem* item = row(id);
            if (prepare)
                prepare(item);
            refreshItem(item, id);
            rows.append(item);
        }
        appendItems(section, rows);
    }
    // "0:a,b|3:c": every header's section number and its rows' ids, in model order.
    QString layout() const
    {
        QStringList sections;
        // Reads through indexes rather than through the id lookup, so a mismatch between the
        // visible rows and the lookup shows up as a difference between layout() and item() or
        // ids().
        for (int i = 0; i < rowCount(); ++i) {
            const QModelIndex header = index(i, 0);
            QStringList rowIds;
            for (int j = 0; j < rowCount(header); ++j)
                rowIds << index(j, 0, header).data(IdRole).toString();
            sections << header.data(SortKeyRole).toString() + QLatin1Char(':') + rowIds.join(QLatin1Char(','));
        }
        return sections.join(QLatin1Char('|'));
    }
    // The section of the id's row indexed last; -1 when none.
    int sectionOf(const QString& id) const
    {
        // With no section given, item() returns the row indexed last: for x in sections 0 and 3
        // that is 3, and once the row in 3 is removed it is 0. The parent test keeps an item
        // without a header from being dereferenced.
        QStandardItem* found = item(id);
        return found && found->parent() ? found->parent()->data(SortKeyRole).toInt() : -1;
    }

    // Keeps call order and duplicates, so a contact with two rows is noted twice. It is never
    // emptied by the model itself; tests clear it after add() when only later fills matter.
    QStringList filled;

protected:
    QString sectionTitle(int section) const override { return QStringLiteral("Section %1").arg(section); }
    void updateItem(QStandardItem* item, const QString& jid) override
    {
        // Notes the JID and then lets the base class do the real fill, so the same model serves
        // both the counting tests and those that check names and pictures.
        filled << jid;
        AbstractConversationModel::updateItem(item, jid);
    }
    void updateItem(QStandardItem* item, const talk::Conversation& conversation) override
    {
        // Writes to the same list as the other overload, so a count for a group covers both ways
        // of filling.
        filled << conversation.jid();
        AbstractConversationModel::updateItem(item, conversation);
    }
};

QStringList sorted(QStringList list)
{
    // Works on its own copy, so the caller's list keeps its order. Duplicates survive sorting,
    // which is what lets "x,x,y,z" prove that x has two rows.
    list.sort();
    return list;
}

// The engine's change of one privacy entry: action 2 blocks, 1 allows again.
void changePrivacy(nuvv::ITalk* engine, const QString& jid, int action, quint64 version)
{
    nuvv::sim::List list;
    auto* item = new nuvv::sim::PrivacyListItem;
    item->setJid(jid.toUtf8().constData());
    item->setAction(action);
    list.append(item);
    // The list is local, so it exists only for this call. Callers read the blocked state straight
    // afterwards without running the event loop, so the change must reach the model before this
    // returns.
    engine->privacyListChanged(&list, version);
}

talk::Status onlineStatus(const QString& jid)
{
    nuvv::sim::Status engine;
    // The status is reported for a full JID with a resource, while expectedOptions() looks the
    // presence up by the bare JID.
    engine.setJid(nuvv::sim::jid(jid + QStringLiteral("/desk")).get());
    engine.setPresence(nuvv::STATUS_AVAILABLE, 0);
    engine.setTimestamp(nuvv::sim::time(QDateTime::currentDateTimeUtc()).get());
    return talk::Status(&engine);
}

// One case of the index table: what it does to the fixture and what stands then.
struct IndexCase
{
    // Becomes the name of the data row, so it is what a failing run prints.
    const char* name;
    std::function<void(SectionModel&)> change;
    const char* layout;
    // Looked up after the change, with -1 meaning that no row is left. It tells which of several
    // rows the lookup prefers, which the layout string alone can't show.
    int sectionOfX; // where item("x") with a negative section is
    int sectionOfZ;
    // One entry per row, not per distinct id: x in two sections gives "x,x".
    const char* ids; // ids(), sorted
};

// The fixture: x in sections 0 and 3 (indexed in that order), y in 3, z alone in 5.
const QList<IndexCase>& indexCases()
{
    // Built once and returned by reference, so the data function and the test use the same
    // positions. When x moves from 0 to 3, it is appended although 3 already has an x: "3:x,y"
    // becomes "3:x,y,x", and the emptied header 0 goes away.
    static const QList<IndexCase> cases = {
        {"fixture", [](SectionModel&) {}, "0:x|3:x,y|5:z", 3, 5, "x,x,y,z"},
        {"rows without id are dropped",
         [](SectionModel& m) {
             // Neither entry is a usable row, so section 7 must not get a header: the expected
             // layout has no 7. A null pointer in the list is tolerated.
             m.appendItems(7, {m.newItem(QString()), nullptr});
             // Dropping one row must not drop its neighbour: w still lands in section 3, after x
             // and y.
             m.appendItems(3, {m.newItem(QString()), m.row(QStringLiteral("w"))});
         },
         "0:x|3:x,y,w|5:z", 3, 5, "w,x,x,y,z"},
        {"removeItem keeps the id's row elsewhere", [](SectionModel& m) { m.removeItem(QStringLiteral("x"), 3); },
         "0:x|3:y|5:z", 0, 5, "x,y,z"},
        {"removing the last row drops the header", [](SectionModel& m) { m.removeItem(QStringLiteral("z"), 5); },
         "0:x|3:x,y", 3, -1, "x,x,y"},
        {"removeItemByRole", [](SectionModel& m) { m.removeItemByRole(QStringLiteral("tag-x"), 3, Model::ModelRole0); },
         "0:x|3:y|5:z", 0, 5, "x,y,z"},
        {"removeItemByRole by id",
         [](SectionModel& m) { m.removeItemByRole(QStringLiteral("x"), 0, Model::IdRole); }, "3:x,y|5:z", 3, 5,
         "x,y,z"},
        {"moveItem out of a one-row section",
         [](SectionModel& m) { m.moveItem(QStringLiteral("z"), 5, 1); }, "0:x|1:z|3:x,y", 3, 1, "x,x,y,z"},
        {"moveItem onto a section with rows", [](SectionModel& m) { m.moveItem(QStringLiteral("x"), 0, 3); },
         "3:x,y,x|5:z", 3, 5, "x,x,y,z"},
        {"removeSection forgets its rows", [](SectionModel& m) { m.removeSection(3); }, "0:x|5:z", 0, 5, "x,z"},
        {"unknown ids and sections",
         [](SectionModel& m) {
             // Each call here must leave the fixture as it was. The ids and sections are made
             // wrong one at a time, so both a missing row and a missing header are covered.
             m.removeItem(QStringLiteral("nobody"), 3);
             m.removeItem(QStringLiteral("x"), 9);
             m.removeItemByRole(QStringLiteral("tag-nobody"), 3, Model::ModelRole0);
             m.removeItemByRole(QStringLiteral("tag-x"), 9, Model::ModelRole0);
             // A move that finds nothing must not leave an empty header for its target section 4
             // behind.
             m.moveItem(QStringLiteral("nobody"), 0, 4);
             m.moveItem(QStringLiteral("x"), 9, 4);
             // Moving a row to the section it is already in must not remove its header, even
             // though x is the only row of section 0.
             m.moveItem(QStringLiteral("x"), 0, 0);
             m.removeSection(9);
             m.refreshItem(nullptr, QStringLiteral("x"));
         },
         "0:x|3:x,y|5:z", 3, 5, "x,x,y,z"},
    };
    return cases;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the engine's state carries over. The
// versions passed with engine data therefore rise through the class, from 500 for the roster to
// 801 for the renamed group; new tests should fit into that order.
class TestConversationModel : public QObject
{
    Q_OBJECT

private:
    // Set in initTestCase and released in cleanupTestCase. The accessors below dereference it
    // without a check, so they work only between the two.
    std::unique_ptr<Factory> m_factory;

    talk::Talk* talk() const { return m_factory->talk(); }
    AccountsController* accounts() const { return m_factory->accountsController(); }
    StatusController* statuses() const { return m_factory->statusController(); }

    std::unique_ptr<SectionModel> newModel(bool withPresence = true)
    {
        // The shorter constructor gives a model that has no status controller at all, which is a
        // different case from contacts whose status is unknown.
        return withPresence ? std::make_unique<SectionModel>(talk(), accounts(), statuses())
                            : std::make_unique<SectionModel>(talk(), accounts());
    }

    // The picture of a contact as the lists show it, for comparing.
    AvatarPixmapOptions expectedOptions(const QString& jid) const
    {
        // Reads the controllers at the moment of the call, so it must be called after the data
        // under test has arrived. The pending, blocked and hidden flags and the margins are left
        // at their defaults for each test to set as it expects them.
        AvatarPixmapOptions options(32);
        options.account = accounts()->account(jid);
        options.avatar = accounts()->avatar(jid);
        options.presence = statuses()->status(jid);
        options.displayName = m_factory->conversationDisplayName(jid);
        options.isPhoneNumber = talk::isPhoneNumberJid(jid);
        return options;
    }

private slots:
    void initTestCase()
    {
        // The expected texts of activityTimeText are in Berlin time. Setting the variable isn't
        // enough: tzset() makes the C library read it again.
        qputenv("TZ", QByteArrayLiteral("Europe/Berlin"));
        tzset();
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        // When this fails, Qt Test skips the test functions, which would otherwise use a null
        // factory.
        QVERIFY(m_factory);
        // Whatever the service sent at login is in; the tests start from there.
        QVERIFY(NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass());
    }
    void cleanupTestCase() { m_factory.reset(); }
    // Runs after each test function and data row, also when a comparison failed and returned
    // early, so a fixed clock can't leak into the next test.
    void cleanup() { Clock::resetForTest(); }

    void newHeadersTakeTheirPlaceWithoutMovingRows()
    {
        const auto model = newModel();
        // Checks the model's structure and signals on each change and reports a violation as a
        // test failure. Declared after the model, so it is destroyed first.
        QAbstractItemModelTester tester(model.get());
        // The ids are deliberately out of alphabetical order, to show that rows keep the order in
        // which they were appended.
        model->add(3, {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
        // The header of section 3 moves from top-level row 0 to row 2 as others are inserted
        // before it. The persistent index follows that only if the rows stay in place; removing
        // and adding them again would invalidate it.
        const QPersistentModelIndex first = model->item(QStringLiteral("c"), 3)->index();

        model->add(0, {QStringLiteral("d")});
        model->add(5, {QStringLiteral("e")});
        model->add(1, {QStringLiteral("f")});

        QCOMPARE(model->layout(), QStringLiteral("0:d|1:f|3:c,a,b|5:e"));
        QVERIFY(first.isValid());
        QCOMPARE(first.data(Model::IdRole).toString(), QStringLiteral("c"));
        const QModelIndex header = model->findSectionItem(3)->index();
        QCOMPARE(header.data(Model::NameRole).toString(), QStringLiteral("Section 3"));
        QCOMPARE(header.data(Qt::DisplayRole).toString(), QStringLiteral("Section 3"));
        QCOMPARE(header.flags(), Qt::NoItemFlags);
        // A header without an id can't be taken for a conversation by code that reads IdRole.
        QVERIFY(!header.data(Model::IdRole).isValid());
    }

    void indexOperations_data()
    {
        QTest::addColumn<int>("which");
        for (int i = 0; i < indexCases().size(); ++i)
            QTest::newRow(indexCases().at(i).name) << i;
    }
    void indexOperations()
    {
        QFETCH(int, which);
        const IndexCase& script = indexCases().at(which);
        const auto model = newModel();
        QAbstractItemModelTester tester(model.get());
        // The order counts: x goes to section 0 first and to 3 second, so a lookup without a
        // section must find the one in 3.
        model->add(0, {QStringLiteral("x")});
        model->add(3, {QStringLiteral("x"), QStringLiteral("y")});
        model->add(5, {QStringLiteral("z")});
        // Taken before the change, to compare addresses later and prove that a move carries the
        // same item along instead of making a new one.
        QStandardItem* z = model->item(QStringLiteral("z"));

        script.change(*model);

        QCOMPARE(model->layout(), QString::fromLatin1(script.layout));
        QCOMPARE(model->sectionOf(QStringLiteral("x")), script.sectionOfX);
        QCOMPARE(model->sectionOf(QStringLiteral("z")), script.sectionOfZ);
        QCOMPARE(sorted(model->ids()).join(QLatin1Char(',')), QString::fromLatin1(script.ids));
        // Every row is found in its own section, a moved one as the same item.
        for (QStandardItem* found : model->items(QStringLiteral("x"))) {
            const int section = found->parent()->data(Model::SortKeyRole).toInt();
            // Compares the headers and not the rows, because after the move onto section 3 two
            // rows there share the id x and the lookup can return only one of them.
            QCOMPARE(model->item(QStringLiteral("x"), section)->parent(), found->parent());
        }
        // Where the change removed z, the earlier pointer no longer stands for a row, so there is
        // nothing to compare.
        if (script.sectionOfZ >= 0)
            QCOMPARE(model->item(QStringLiteral("z"), script.sectionOfZ), z);
        QCOMPARE(model->indexOf(QStringLiteral("x")),
                 script.sectionOfX < 0 ? QModelIndex() : model->item(QStringLiteral("x"))->index());
        // No case leaves a section 4, and a lookup that names a section must not fall back to a
        // row in another.
        QVERIFY(!model->item(QStringLiteral("x"), 4));
        QVERIFY(!model->hasItem(QStringLiteral("nobody"), 0));
        QVERIFY(!model->indexOf(QStringLiteral("nobody")).isValid());
    }

    void changesReachOnlyTheRowsTheyName()
    {
        const auto model = newModel();
        QAbstractItemModelTester tester(model.get());
        // The model is still empty, so no signal may lead to a fill.
        model->updateItems({anna});
        emit accounts()->accountsChanged({anna});
        emit statuses()->statusesChanged({anna});
        QVERIFY(model->filled.isEmpty());

        model->add(0, {anna, ben});
        model->add(3, {anna});
        model->filled.clear();
        emit accounts()->accountsChanged({anna, carl});
        // anna has rows in sections 0 and 3 and is filled once for each. carl is named too but has
        // no row, and ben has one but isn't named.
        QCOMPARE(model->filled, (QStringList{anna, anna}));
        model->filled.clear();
        emit talk()->contactInfoUpdated(ben);
        QCOMPARE(model->filled, QStringList{ben});
    }

    void phoneBookChangeRefreshesEveryNumberMet()
    {
        const auto model = newModel();
        QAbstractItemModelTester tester(model.get());
        model->add(0, {firstNumber, anna});
        model->add(1, {secondNumber});
        model->filled.clear();

        // The number passed belongs to no row. Both numbers are refreshed all the same, so the
        // model goes by the numbers it has met and not by the list in the signal.
        emit m_factory->phoneBookChanged({QStringLiteral("+999")});
        QCOMPARE(sorted(model->filled), (QStringList{firstNumber, secondNumber}));

        // A reset forgets the numbers met.
        model->QStandardItemModel::clear();
        model->add(0, {anna});
        model->filled.clear();
        // This number was met before the reset. The qualified clear() above bypasses the model's
        // own clear(), so the numbers must be forgotten on the reset itself.
        emit m_factory->phoneBookChanged({QStringLiteral("+4930111")});
        QVERIFY(model->filled.isEmpty());
    }

    void contactFill()
    {
        const auto model = newModel();
        QAbstractItemModelTester tester(model.get());
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        nuvv::sim::List roster;
        auto* entry = new nuvv::sim::RosterItem;
        entry->setJid(nuvv::sim::jid(ben).get());
        entry->setGroup("Friends");
        entry->setSubscriptionState(3);
        roster.append(entry);
        // Only ben is in the roster. Both contacts are then set online, so the roster alone
        // accounts for the pending badge on anna.
        engine->rosterReceived(&roster, nullptr, nullptr, 500);
        statuses()->updateStatuses({onlineStatus(anna), onlineStatus(ben)});

        const QMarginsF margins(0, 0, 10, 0);
        model->add(0, {anna, ben});
        // The same contact gets three rows that differ only in roles set beforehand, which shows
        // that the picture depends on the row and not just on the contact.
        model->add(1, {anna}, [](QStandardItem* row) { row->setData(true, Model::HidePresenceRole); });
        model->add(2, {anna}, [&margins](QStandardItem* row) { row->setData(QVariant::fromValue(margins), Model::AvatarMarginsRole); });
        const auto picture = [&model](const QString& jid, int section) {
            // Reads the role anew on each call, so the checks after a privacy change see the
            // redrawn picture.
            return model->item(jid, section)->data(Model::AvatarRole).value<QPixmap>();
        };

        QStandardItem* annaRow = model->item(anna, 0);
        QCOMPARE(annaRow->text(), QStringLiteral("anna"));
        QCOMPARE(annaRow->data(Model::NameRole).toString(), QStringLiteral("anna"));
        // The tooltip wraps the name in U+2068 and U+2069, the Unicode isolate marks, so the
        // name's writing direction can't affect text around it.
        QCOMPARE(annaRow->toolTip(), QStringLiteral("\u2068anna\u2069"));
        QCOMPARE(annaRow->data(Model::BlockedRole).toBool(), false);

        // Outside the roster: the pending badge in place of the presence.
        AvatarPixmapOptions pending = expectedOptions(anna);
        pending.isPending = true;
        QVERIFY(sameImage(picture(anna, 0), makeAvatarPixmap(pending)));
        AvatarPixmapOptions online = expectedOptions(ben);
        QVERIFY(sameImage(picture(ben, 0), makeAvatarPixmap(online)));
        online.isPending = true;
        // The counter-check proves that the badge changes the image; without it, the comparisons
        // above could pass with the badge never drawn.
        QVERIFY(!sameImage(picture(ben, 0), makeAvatarPixmap(online)));

        AvatarPixmapOptions hidden = expectedOptions(anna);
        hidden.isPresenceHidden = true;
        QVERIFY(sameImage(picture(anna, 1), makeAvatarPixmap(hidden)));
        QVERIFY(!sameImage(picture(anna, 0), makeAvatarPixmap(hidden)));

        AvatarPixmapOptions moved = pending;
        moved.margins = margins;
        QVERIFY(sameImage(picture(anna, 2), makeAvatarPixmap(moved)));

        // Blocking, and unblocking, reach the rows.
        changePrivacy(engine, anna, 2, 600);
        QCOMPARE(model->item(anna, 0)->data(Model::BlockedRole).toBool(), true);
        // Starts from the pending options, since blocking doesn't put anna in the roster: both
        // flags hold at once.
        AvatarPixmapOptions blocked = pending;
        blocked.isBlocked = true;
        QVERIFY(sameImage(picture(anna, 0), makeAvatarPixmap(blocked)));
        changePrivacy(engine, anna, 1, 601);
        QCOMPARE(model->item(anna, 0)->data(Model::BlockedRole).toBool(), false);
        QVERIFY(sameImage(picture(anna, 0), makeAvatarPixmap(pending)));
    }

    void withoutPresenceStoreNoBadgeIsDrawn()
    {
        const auto model = newModel(false);
        QAbstractItemModelTester tester(model.get());
        model->add(0, {anna});
        AvatarPixmapOptions hidden = expectedOptions(anna);
        // expectedOptions() takes the presence from the status controller, which this model was
        // not given, so it is replaced with an empty set.
        hidden.presence = talk::StatusSet();
        hidden.isPending = true;
        hidden.isPresenceHidden = true;
        QVERIFY(sameImage(model->item(anna)->data(Model::AvatarRole).value<QPixmap>(), makeAvatarPixmap(hidden)));
    }

    void levelBadgeFollowsTheAccount()
    {
        const auto model = newModel();
        QAbstractItemModelTester tester(model.get());
        model->add(0, {carl});
        QCOMPARE(model->item(carl)->data(Model::LevelTextRole).toString(), QString());

        Backend::Account account(carl);
        account.fromJson(QJsonObject{{"username", carl}, {"firstName", "Carl"}, {"badge", "LEVEL03"}});
        // The account arrives after the row was added, and the row isn't added again: the model
        // has to refresh it in response.
        accounts()->onRequestedAccountsReceived({{carl, account}}, 700);

        const Backend::Feather feather(QStringLiteral("LEVEL03"));
        QStandardItem* row = model->item(carl);
        QCOMPARE(row->data(Model::NameRole).toString(), m_factory->conversationDisplayName(carl));
        QCOMPARE(row->data(Model::LevelTextRole).toString(), feather.text());
        // Without this, the comparison above would also pass if both texts were empty.
        QVERIFY(!feather.text().isEmpty());
        QVERIFY(sameImage(row->data(Model::LevelPixmapRole).value<QPixmap>(), feather.pixmap(4)));
        QVERIFY(sameImage(row->data(Model::LevelIconRole).value<QPixmap>(), feather.iconPixmap(4)));
    }

    void groupFillAndRename()
    {
        const auto model = newModel();
        QAbstractItemModelTester tester(model.get());
        nuvv::ITalk* engine = NuvvTest::newestEngineSession();
        // Plays a conversation list holding only the group, with a given name. The page is local,
        // so it must be used up within the call.
        const auto receive = [this, engine](const char* name, uint64_t version) {
            nuvv::sim::List page;
            auto* conversation = new nuvv::sim::Conversation;
            conversation->setJid(nuvv::sim::jid(group).get());
            conversation->setName(name);
            conversation->participantList()->append(
                new nuvv::sim::Participant(new nuvv::sim::Jid(me.toUtf8().constData()), 1));
            conversation->participantList()->append(
                new nuvv::sim::Participant(new nuvv::sim::Jid(ben.toUtf8().constData()), 2));
            page.append(conversation);
            NuvvTest::playConversationsAnswer(talk(), engine, &page, version);
        };
        receive("Team", 800);
        // The conversation has to be received first, so that this fill finds the name "Team".
        model->add(0, {group});
        QStandardItem* row = model->item(group);
        QCOMPARE(row->data(Model::NameRole).toString(), QStringLiteral("Team"));
        QCOMPARE(row->toolTip(), QStringLiteral("\u2068Team\u2069"));
        QVERIFY(sameImage(row->data(Model::AvatarRole).value<QPixmap>(), makeDefaultAvatarPixmap(2)));

        emit talk()->conversationRenamed(talk::Conversation(group));
        // One fill comes from add() and one from the rename signal, whose conversation carries
        // just the JID.
        QCOMPARE(model->filled.count(group), 2);

        // A name with a direction override and a line break: the tooltip keeps it on one
        // line, isolated, and the name itself as written.
        receive("Road \u202Etrip\nX", 801);
        model->add(0, {group});
        // The second add() made another row for the same group. item() returns the one indexed
        // last, so the pointer has to be fetched again.
        row = model->item(group);
        QTRY_COMPARE(row->data(Model::NameRole).toString(), QStringLiteral("Road \u202Etrip\nX"));
        // The direction override is dropped and the line break becomes a space, while NameRole
        // above still has both.
        QCOMPARE(row->toolTip(), QStringLiteral("\u2068Road trip X\u2069"));
    }

    void activityTimeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // Now: Tuesday 2026-03-10, 13:00 in Berlin.
        QTest::newRow("earlier today") << QDateTime(QDate(2026, 3, 10), QTime(8, 5, 30), Qt::UTC)
                                       << QStringLiteral("9:05 AM");
        // 23:30 UTC on the 9th is 0:30 on the 10th in Berlin. The local day decides, so a time is
        // shown and not a weekday.
        QTest::newRow("today in Berlin, yesterday in UTC")
            << QDateTime(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC) << QStringLiteral("12:30 AM");
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 9), QTime(10, 0), Qt::UTC) << QStringLiteral("Mon");
        // The last day shown by its weekday, even though that is the same weekday as today; one
        // day further back gives the date.
        QTest::newRow("seven days back") << QDateTime(QDate(2026, 3, 3), QTime(10, 0), Qt::UTC)
                                         << QStringLiteral("Tue");
        QTest::newRow("eight days back") << QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)
                                         << QStringLiteral("3/2/26");
        QTest::newRow("tomorrow") << QDateTime(QDate(2026, 3, 11), QTime(10, 0), Qt::UTC) << QStringLiteral("Wed");
        // The same day border from the other side: 0:30 on the 11th in Berlin, so already
        // tomorrow.
        QTest::newRow("tomorrow in Berlin, today in UTC")
            << QDateTime(QDate(2026, 3, 10), QTime(23, 30), Qt::UTC) << QStringLiteral("Wed");
        QTest::newRow("invalid") << QDateTime() << QString();
    }
    void activityTimeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // Noon UTC is 13:00 in Berlin. cleanup() puts the real clock back.
        Clock::setForTest(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
        QCOMPARE(Model::activityTimeText(time), text);
    }

    void fetchingFlag()
    {
        const auto model = newModel();
        QAbstractItemModelTester tester(model.get());
        QSignalSpy changed(model.get(), &Model::fetchingChanged);
        model->setFetching(true);
        model->setFetching(true);
        // Setting the value it already has must not emit the signal again.
        QCOMPARE(changed.count(), 1);
        QVERIFY(model->isFetching());

        model->QStandardItemModel::clear();
        // A reset ends fetching and tells so once. The second reset finds the flag already off, so
        // the count stays at 2.
        QCOMPARE(changed.count(), 2);
        QVERIFY(!model->isFetching());
        model->QStandardItemModel::clear();
        QCOMPARE(changed.count(), 2);
    }
};

NUVV_TEST_MAIN(TestConversationModel)
#include "tst_conversationmodel.moc"
