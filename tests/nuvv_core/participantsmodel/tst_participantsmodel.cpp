/*
 * Tests the list of a group conversation's participants against one signed-in factory and a
 * simulated engine. The helpers play conversation pages, roster entries and account names into the
 * factory; a test then binds a fresh model to a group, waits until fetching ends and reads the
 * rows of section 0. The factory, its caches and the version counter live for the whole run, while
 * the model and its tester are replaced around each test, so what one test feeds in is still there
 * for the next. Rows come in batches, so a test that needs the full list fetches the rest first.
 */
#include "signedin.h"
#include "support/core/avatarimages.h"
#include "support/core/modelsections.h"
#include "support/talk/conversationsfetch.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "models/avatarpixmap.h"
#include "models/participantsmodel.h"
#include "statuscontroller.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "sim/conversation.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTextDocument>

#include <algorithm>
#include <memory>

using AvatarImages::sameImage;
using Model = ParticipantsModel;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString group = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString otherGroup = QStringLiteral("g2@conference.talk.zubbapp.example");
const QString profilesPath = QStringLiteral("/v3/account/profile/fetch");

QString member(int i)
{
    // Padding to three digits makes text order equal number order: member(7) is "m007@..." and
    // sorts before "m010@...". newestBuildWins relies on that when it sorts the IDs.
    return QStringLiteral("m%1@talk.zubbapp.example").arg(i, 3, 10, QLatin1Char('0'));
}

// Names that sort differently with and without case: capitals before small letters.
QString memberName(int i)
{
    // Odd i gives a capital, even i a small letter, since i * 7 is odd exactly when i is. For i =
    // 1: 7 % 26 = 7, so "Hname001"; for i = 2: 22 % 26 = 22, so "wname002"; for i = 3: 21, so
    // "Vname003".
    const char first = (i * 7) % 2 ? char('A' + (i * 7) % 26) : char('a' + (i * 11) % 26);
    return QStringLiteral("%1name%2").arg(QChar::fromLatin1(first)).arg(i, 3, 10, QLatin1Char('0'));
}

QStringList askedNames()
{
    return NuvvTest::askedUserNames(NuvvTest::signInService(), profilesPath);
}

} // namespace

class TestParticipantsModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    nuvv::ITalk* m_engine = nullptr;
    // Shared by all helpers that play something in: each takes the next number, so a later answer
    // carries a higher version than the ones before it.
    quint64 m_version = 20000;

    talk::Talk* talk() const { return m_factory->talk(); }
    AccountsController* accounts() const { return m_factory->accountsController(); }

    // The engine's page of the conversation list with the group; the owner has
    // affiliation 1.
    void receiveGroup(const QString& jid, const QStringList& members, const QString& owner = QString(),
                      bool changed = true)
    {
        nuvv::sim::List page;
        auto* conversation = new nuvv::sim::Conversation;
        conversation->setJid(nuvv::sim::jid(jid).get());
        for (const QString& participant : members) {
            // With the default empty owner no participant compares equal, so everybody gets
            // affiliation 2 and the group has no owner.
            conversation->participantList()->append(new nuvv::sim::Participant(
                new nuvv::sim::Jid(participant.toUtf8().constData()), participant == owner ? 1 : 2));
        }
        page.append(conversation);
        // With `changed` false the last version handed out is repeated, which stands for a page
        // without news even when its members differ.
        NuvvTest::playConversationsAnswer(talk(), m_engine, &page, changed ? ++m_version : m_version);
    }
    void nameMembers(int count)
    {
        // All names go in with one call, so waiting for the last member's name is enough. `count`
        // must be at least 1, as the wait looks at member count - 1.
        QHash<QString, Backend::Account> named;
        for (int i = 0; i < count; ++i) {
            Backend::Account account(member(i));
            account.fromJson(QJsonObject{{"username", member(i)}, {"firstName", memberName(i)}});
            named.insert(member(i), account);
        }
        accounts()->onRequestedAccountsReceived(named, ++m_version);
        QTRY_COMPARE(displayName(count - 1), memberName(count - 1));
    }
    QString displayName(int i) const { return m_factory->conversationDisplayName(member(i)).trimmed(); }
    void putInRoster(const QString& jid, bool pending)
    {
        auto* item = new nuvv::sim::RosterItem;
        item->setJid(nuvv::sim::jid(jid).get());
        item->setGroup("Friends");
        item->setSubscriptionState(pending ? 1 : 3);
        item->setPending(pending);
        // Takes ownership only after the item is filled in; the item is freed on return, once
        // rosterItemChanged() is through with the call.
        const std::unique_ptr<nuvv::sim::RosterItem> owned(item);
        m_engine->rosterItemChanged(item, ++m_version);
    }
    void bindAndWait(const QString& jid)
    {
        // The wait ends at once if nothing is being fetched, so this relies on the model reporting
        // the fetch from within setConversationJid().
        m_model->setConversationJid(jid);
        QTRY_VERIFY(!m_model->isFetching());
    }
    int rows() const { return NuvvTest::sectionRows(*m_model, 0); }
    QStringList column(int role) const { return NuvvTest::sectionColumn(*m_model, 0, role); }
    void fetchAll()
    {
        while (m_model->canFetchMore(QModelIndex()))
            m_model->fetchMore(QModelIndex());
    }
    AvatarPixmapOptions options(const QString& jid) const
    {
        // Builds the picture a row should show from the same account, avatar, presence and name
        // that the factory holds at this moment. The pending and blocked marks are left for the
        // test to set.
        AvatarPixmapOptions expected(32);
        expected.badgeSize = 10;
        expected.margins = QMarginsF();
        expected.account = accounts()->account(jid);
        expected.avatar = accounts()->avatar(jid);
        expected.presence = m_factory->statusController()->status(jid);
        expected.displayName = m_factory->conversationDisplayName(jid);
        return expected;
    }
    QPixmap picture(const QString& jid) const
    {
        return m_model->indexOf(jid).data(Model::AvatarRole).value<QPixmap>();
    }

private slots:
    void initTestCase()
    {
        // Switched on before the sign-in creates the session; buildsNeverCallTheEngine reads this
        // record and would have nothing to check without it.
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::resetWorld();
        // Profiles are asked for from the sign-in on: an answer keeps a failed request from
        // asking again later, in the middle of a test.
        NuvvTest::signInService().script("POST", profilesPath, {NuvvTest::TestAnswer::withStatus(200, "[]")});
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        QTest::qWait(200);
        // 100 is the largest group in these tests, so every member(i) they use has a known name
        // from here on.
        nameMembers(100);
    }
    void cleanupTestCase() { m_factory.reset(); }
    void init()
    {
        // Qt Test calls init() and cleanup() around every data row, so each row starts with a
        // model that is bound to no conversation yet.
        m_model = std::make_unique<Model>(talk(), accounts(), m_factory->statusController());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        // The tester watches the model, so it goes first.
        m_tester.reset();
        m_model.reset();
    }

    void ownerFirstThenNames_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("owner");
        // Tries each position as the owner. 20 members fit into the first batch of 40; 100 need
        // two more fetches (40, 80, 100), so the order is also checked across batch borders.
        for (const int count : {20, 100}) {
            for (int owner = 0; owner < count; ++owner)
                QTest::addRow("%d, owner %d", count, owner) << count << owner;
            QTest::addRow("%d, owner last", count) << count << count - 1;
            QTest::addRow("%d, no owner", count) << count << -1;
        }
    }
    void ownerFirstThenNames()
    {
        QFETCH(int, count);
        QFETCH(int, owner);
        QStringList members;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            members << member(i);
            if (i != owner)
                names << memberName(i);
        }
        // The owner is left out of the sort and put in front afterwards. Case-sensitive order
        // places all capitals before small letters: "Vname003" comes before "wname002", and also
        // before any name with a small "a".
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
        if (owner >= 0)
            names.prepend(memberName(owner));
        const QString ownerJid = owner >= 0 ? member(owner) : QString();
        receiveGroup(group, members, ownerJid);
        bindAndWait(group);
        fetchAll();
        QStringList shown = column(Model::NameRole);
        for (QString& name : shown)
            name = name.trimmed();
        QCOMPARE(shown, names);
        QCOMPARE(m_model->findSectionItem(0)->text(), QStringLiteral("Participants"));

        const QStandardItem* header = m_model->findSectionItem(0);
        for (int i = 0; i < header->rowCount(); ++i) {
            const QStandardItem* row = header->child(i);
            const bool owns = owner >= 0 && i == 0;
            QCOMPARE(row->data(Model::OwnerRole).toBool(), owns);
            const QString name = row->data(Model::NameRole).toString();
            QCOMPARE(row->toolTip(), owns ? QStringLiteral("%0 (Owner)").arg(name) : name);
            QCOMPARE(row->text(), name);
            QCOMPARE(row->foreground(), QBrush(Qt::white, Qt::SolidPattern));
            // Whatever key the build sorts by must not remain in the finished rows.
            QVERIFY(!row->data(Model::SortKeyRole).isValid());
        }
    }

    // Duplicates, also of the owner, sort without harm.
    void duplicateParticipants()
    {
        QVERIFY(memberName(1).at(0).isUpper());
        QVERIFY(memberName(2).at(0).isLower());
        // By name alone the order would be H (1), V (3), w (2). Member 3 comes first only as the
        // owner; each of the others keeps both its rows, side by side.
        receiveGroup(group, {member(2), member(1), member(2), member(1), member(3)}, member(3));
        bindAndWait(group);
        QCOMPARE(column(Model::IdRole), (QStringList{member(3), member(1), member(1), member(2), member(2)}));
    }

    void batchesOfForty()
    {
        QStringList members;
        for (int i = 0; i < 95; ++i)
            members << member(i);
        receiveGroup(group, members, member(50));
        // Set up before binding, to catch both changes: fetching begins and fetching ends.
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        bindAndWait(group);
        QCOMPARE(fetching.count(), 2);
        // 95 members arrive as 40, 40 and 15; only the first batch is there without asking.
        QCOMPARE(rows(), 40);
        QVERIFY(m_model->canFetchMore(QModelIndex()));
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 80);
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 95);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    void noParticipants()
    {
        receiveGroup(otherGroup, {});
        bindAndWait(otherGroup);
        // rowCount() without a parent counts the top level, so an empty group does not even get
        // its section header.
        QCOMPARE(m_model->rowCount(), 0);
        QVERIFY(!m_model->isFetching());
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
    }

    void badBindings()
    {
        receiveGroup(group, {member(0), member(1)});
        bindAndWait(group);
        QCOMPARE(rows(), 2);
        // Neither a single person's JID nor an empty one is taken: the model stays on the group
        // and keeps its rows, without a new fetch.
        m_model->setConversationJid(member(3));
        m_model->setConversationJid(QString());
        QCOMPARE(m_model->conversationJid(), group);
        QCOMPARE(rows(), 2);
        QVERIFY(!m_model->isFetching());

        // A list page that did not change rebuilds nothing; one that did, rebuilds.
        QSignalSpy fetching(m_model.get(), &Model::fetchingChanged);
        // Three members under the old version: the model must go on showing two. That nothing
        // happens can only be seen by giving it time, hence the wait that follows.
        receiveGroup(group, {member(0), member(1), member(2)}, QString(), false);
        QTest::qWait(200);
        QCOMPARE(fetching.count(), 0);
        QCOMPARE(rows(), 2);
        receiveGroup(group, {member(0), member(1), member(2)});
        QTRY_COMPARE(rows(), 3);
    }

    void badges()
    {
        const QString stranger = member(10);
        const QString asked = member(11);
        const QString blocked = member(12);
        const QString friendJid = member(13);
        // Four cases: the stranger stays out of the roster, `asked` is pending, `blocked` is
        // pending and gets on the privacy list below, and the friend is subscribed.
        putInRoster(asked, true);
        putInRoster(blocked, true);
        putInRoster(friendJid, false);
        nuvv::sim::List block;
        auto* item = new nuvv::sim::PrivacyListItem;
        item->setJid(blocked.toUtf8().constData());
        item->setAction(2);
        block.append(item);
        m_engine->privacyListChanged(&block, ++m_version);
        // Downloads leave once the account refresh has started.
        accounts()->requestAll(accounts()->ownAccount());
        QTest::qWait(200);
        // Drops the requests made so far, so that the names checked below were asked for by
        // binding the model.
        NuvvTest::signInService().clearLog();

        receiveGroup(group, {me, stranger, asked, blocked, friendJid}, me);
        bindAndWait(group);
        QCOMPARE(rows(), 5);

        // Somebody missing from the roster is drawn as pending too, just like a contact who has
        // not answered yet.
        AvatarPixmapOptions pending = options(stranger);
        pending.isPending = true;
        QVERIFY(sameImage(picture(stranger), makeAvatarPixmap(pending)));
        pending = options(asked);
        pending.isPending = true;
        QVERIFY(sameImage(picture(asked), makeAvatarPixmap(pending)));
        AvatarPixmapOptions both = options(blocked);
        both.isPending = true;
        both.isBlocked = true;
        QVERIFY(sameImage(picture(blocked), makeAvatarPixmap(both)));
        AvatarPixmapOptions plain = options(friendJid);
        QVERIFY(sameImage(picture(friendJid), makeAvatarPixmap(plain)));
        const QPixmap own = picture(me);
        // The role gives the width in logical pixels: a pixmap 64 pixels wide with a ratio of 2
        // counts as 32.
        QCOMPARE(m_model->indexOf(me).data(Model::AvatarWidthRole).toDouble(), own.width() / own.devicePixelRatio());
        QCOMPARE(m_model->indexOf(me).data(Model::AvatarWidthRole).toDouble(), 32.0);

        // Strangers are asked for even when cached; roster entries are not.
        QTRY_VERIFY(askedNames().contains(QStringLiteral("m010")));
        // Checked after the stranger's request has been seen; before that, a missing name would
        // prove nothing.
        QVERIFY(!askedNames().contains(QStringLiteral("m011")));
        QVERIFY(!askedNames().contains(QStringLiteral("m013")));

        // The own row follows the user's presence.
        const QPixmap before = picture(me);
        m_factory->statusController()->setPresence(nuvv::STATUS_AWAY);
        QTRY_VERIFY(!sameImage(picture(me), before));
    }

    void newestBuildWins()
    {
        QStringList first;
        QStringList second;
        for (int i = 0; i < 60; ++i)
            first << member(i);
        for (int i = 60; i < 70; ++i)
            second << member(i);
        receiveGroup(group, first);
        // No wait here: the second page comes in while the build for the first 60 members may
        // still be running.
        m_model->setConversationJid(group);
        receiveGroup(group, second);
        QTRY_VERIFY(!m_model->isFetching());
        // Leaves time for a late result of the first build, which must not replace or join the
        // second one's ten rows.
        QTest::qWait(100);
        fetchAll();
        QStringList ids = column(Model::IdRole);
        // Rows are in name order, so the IDs are sorted before comparing; `second` is in order
        // already.
        ids.sort();
        QCOMPARE(ids, second);
    }

    // The builds read the caches under their lock and never call the engine.
    void buildsNeverCallTheEngine()
    {
        nuvv::sim::clearEngineCalls(m_engine);
        QStringList members;
        for (int i = 0; i < 100; ++i)
            members << member(i);
        m_model->setConversationJid(group);
        for (int round = 0; round < 10; ++round) {
            // Each round drops one more member from the front, from 100 down to 91, so every page
            // differs and sets off a new build while roster changes come in between.
            receiveGroup(group, members.mid(round));
            putInRoster(member(round), round % 2);
            QTest::qWait(2);
        }
        QTRY_VERIFY(!m_model->isFetching());
        QTest::qWait(100);
        QCOMPARE(rows(), 40);
        // Calls from the application thread are allowed; the test fails on one made from any other
        // thread.
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(m_engine))
            QVERIFY2(call.fromApplicationThread, qPrintable(call.operation));
    }

    // Views show a tooltip that looks like markup as rich text: a name is shown as written.
    void markupInANameShowsAsWritten()
    {
        // This changes member 0's name in the shared accounts for good. Qt Test runs slots in the
        // order they are declared, so a test added below would no longer find memberName(0).
        const QString markup = QStringLiteral("<b>x</b><img src=y>");
        Backend::Account account(member(0));
        account.fromJson(QJsonObject{{"username", member(0)}, {"firstName", markup}});
        accounts()->onRequestedAccountsReceived({{member(0), account}}, ++m_version);
        QTRY_COMPARE(displayName(0), markup);
        receiveGroup(group, {member(0), member(1)}, member(0));
        bindAndWait(group);
        fetchAll();
        const QStandardItem* owner = m_model->findSectionItem(0)->child(0);
        QCOMPARE(owner->data(Model::NameRole).toString().trimmed(), markup);
        // Reads the tooltip the way a rich-text view would. Unescaped, the tags would vanish and
        // only "x" and the owner mark would be left of the text.
        QTextDocument shown;
        shown.setHtml(owner->toolTip());
        QCOMPARE(shown.toPlainText().trimmed(), markup + QStringLiteral(" (Owner)"));
    }
};

NUVV_TEST_MAIN(TestParticipantsModel)
#include "tst_participantsmodel.moc"
