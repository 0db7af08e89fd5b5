/*
 * Checks how the follow-up list model pages, sorts and updates its rows. Most tests play the
 * engine: they hand a simulated list, change or conversation to the newest engine session, and the
 * result is read back from the rows under the model's first section header. A few emit the signals
 * of the talk object themselves, to reach the model without the engine. One signed-in client
 * serves the whole suite, while each test gets a model of its own, so the client has to be up
 * before a model is made and must outlive it.
 */
#include "testmain.h"
#include "signedin.h"
#include "support/talk/engineroundtrip.h"

#include "models/followupmodel.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "sim/contactinfo.h"
#include "sim/conversation.h"
#include "sim/field.h"
#include "sim/list.h"
#include "sim/participant.h"
#include "statuscontroller.h"

#include <QAbstractItemModelTester>
#include <QStandardItem>

#include <memory>

using Model = AbstractConversationModel;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString zoe = QStringLiteral("z@talk.zubbapp.example");
const QString firstGroup = QStringLiteral("g1@conference.talk.zubbapp.example");
const QString secondGroup = QStringLiteral("g2@conference.talk.zubbapp.example");

// A follow-up entry as the engine sends it: the JID and one field (an entry without
// fields is a removal).
nuvv::sim::Followup* followup(const QString& jid, bool withField = true)
{
    // The caller owns the new item: receive() passes it on to the list, change() holds it in a
    // unique_ptr for the length of the call.
    auto* item = new nuvv::sim::Followup;
    item->setJid(nuvv::sim::jid(jid).get());
    if (withField) {
        nuvv::sim::Field field;
        field.setValue(jid.toUtf8().constData());
        field.setCode(4);
        item->addField(&field);
    }
    return item;
}

// Three padded digits make the alphabetical order the numerical one: contact(7) is c007@..., which
// sorts before c010. This holds up to 999.
QString contact(int i)
{
    return QStringLiteral("c%1@talk.zubbapp.example").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

class TestFollowupModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<FollowupModel> m_model;
    // Watches the model's signals and structure during a test, so a wrong row insertion or removal
    // shows up even where no check looks for it.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Raised before each engine call and never set back between tests, since they share one
    // client: every piece of news carries a higher version than the one before.
    quint64 m_version = 1000;

    nuvv::ITalk* engine() const { return NuvvTest::newestEngineSession(); }

    void receive(const QStringList& jids)
    {
        nuvv::sim::List list;
        for (const QString& jid : jids)
            list.append(followup(jid));
        engine()->followupsReceived(&list, ++m_version);
    }
    void change(const QString& jid, bool withField = true)
    {
        const std::unique_ptr<nuvv::sim::Followup> item(followup(jid, withField));
        engine()->followupChanged(item.get(), ++m_version);
    }
    // The engine's news of a group conversation of the user and Ben with the name.
    void receiveGroup(const QString& jid, const char* name)
    {
        const auto conversation = std::make_unique<nuvv::sim::Conversation>();
        conversation->setJid(nuvv::sim::jid(jid).get());
        conversation->setName(name);
        conversation->participantList()->append(
            new nuvv::sim::Participant(new nuvv::sim::Jid(me.toUtf8().constData()), 1));
        conversation->participantList()->append(
            new nuvv::sim::Participant(new nuvv::sim::Jid(ben.toUtf8().constData()), 2));
        engine()->conversationCreatedOrRemoved(conversation.get(), true, nuvv::sim::jid(jid).get(), ++m_version);
    }

    // Rows are children of the first section's header, not of the root. Without a header the count
    // is 0, so a missing section reads as an empty list.
    int rows() const
    {
        const QStandardItem* header = m_model->findSectionItem(0);
        return header ? header->rowCount() : 0;
    }
    // One role's values from top to bottom, as strings; comparing them with a literal list checks
    // content and order at once.
    QStringList column(int role) const
    {
        QStringList values;
        const QStandardItem* header = m_model->findSectionItem(0);
        for (int i = 0; header && i < header->rowCount(); ++i)
            values << header->child(i)->data(role).toString();
        return values;
    }

private slots:
    void initTestCase()
    {
        // The simulated world outlives a single client, so it is emptied before the sign-in, not
        // after it.
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Whatever the service sent at login is in; the tests start from there.
        QVERIFY(NuvvTest::EngineRoundTrip(NuvvTest::newestEngineSession()).pass());
    }
    void cleanupTestCase() { m_factory.reset(); }
    // A new model starts without the rows of earlier tests although the client is the same;
    // sameIdAddedTwice() counts on this when it expects exactly two rows.
    void init()
    {
        m_model = std::make_unique<FollowupModel>(m_factory->talk(), m_factory->accountsController(),
                                                  m_factory->statusController());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }
    void cleanup()
    {
        // The tester keeps a pointer to the model and listens to it, so it goes first.
        m_tester.reset();
        m_model.reset();
    }

    void pagesOfForty()
    {
        QStringList jids;
        // Handed over backwards, c094 down to c000, so the ascending order checked below can only
        // come from the model. The 95 entries make pages of 40, 40 and 15.
        for (int i = 0; i < 95; ++i)
            jids << contact(94 - i);
        receive(jids);
        QCOMPARE(rows(), 40);
        QCOMPARE(m_model->findSectionItem(0)->text(), QStringLiteral("Follow up"));
        QVERIFY(m_model->canFetchMore(QModelIndex()));

        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 80);
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 95);
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        // Asking again after the last page must neither add nor repeat rows.
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 95);

        QStringList keys = column(Model::SortKeyRole);
        // The sort key is a group digit, 0 for contacts, followed by the name, here the part of
        // the JID before the @.
        QCOMPARE(keys.first(), QStringLiteral("0c000"));
        QStringList ordered = keys;
        ordered.sort();
        QCOMPARE(keys, ordered);
        // Sent first but sorted last, this entry arrives only with the third page, which shows
        // that later pages are filled in like the first.
        const QModelIndex last = m_model->indexOf(contact(94));
        QVERIFY(last.data(Model::FollowUpRole).toBool());
        QCOMPARE(last.data(Model::NameRole).toString(), QStringLiteral("c094"));
    }

    void contactsBeforeGroups()
    {
        // The conversation comes before the list, so the group's name is known when its row is
        // made.
        receiveGroup(firstGroup, "A");
        receive({firstGroup, zoe});
        QCOMPARE(column(Model::IdRole), (QStringList{zoe, firstGroup}));
        // The leading digit decides before the name does: 0z stands above 1a although a comes
        // before z. Names enter the key in lower case, while NameRole keeps the capital A.
        QCOMPARE(column(Model::SortKeyRole), (QStringList{QStringLiteral("0z"), QStringLiteral("1a")}));
        QCOMPARE(column(Model::NameRole), (QStringList{QStringLiteral("z"), QStringLiteral("A")}));
    }

    void newListDuringPagingDropsTheOldOne()
    {
        QStringList jids;
        for (int i = 0; i < 95; ++i)
            jids << contact(i);
        receive(jids);
        QCOMPARE(rows(), 40);

        // At this point 40 entries are shown and 55 still wait. The new list replaces both: a
        // leftover waiting entry would keep canFetchMore() true, a leftover row would still be
        // found by item().
        receive({zoe, ben});
        QCOMPARE(column(Model::IdRole), (QStringList{ben, zoe}));
        QVERIFY(!m_model->canFetchMore(QModelIndex()));
        QVERIFY(!m_model->item(contact(0)));
    }

    void singleChangesShowAtOnce()
    {
        QStringList jids;
        for (int i = 0; i < 45; ++i)
            jids << contact(i);
        receive(jids);
        QCOMPARE(rows(), 40);

        // A single addition skips the paging: it makes row 41 while five entries of the list still
        // wait. The next fetch brings those five, 46 in all, and the removal leaves 45.
        change(zoe);
        QCOMPARE(rows(), 41);
        QVERIFY(m_model->indexOf(zoe).isValid());
        QCOMPARE(column(Model::IdRole).last(), zoe);
        m_model->fetchMore(QModelIndex());
        QCOMPARE(rows(), 46);

        change(zoe, false);
        QCOMPARE(rows(), 45);
        QVERIFY(!m_model->indexOf(zoe).isValid());
        // Updates and removals of ids without a row change nothing.
        emit m_factory->talk()->followupItemUpdated(talk::ContactInfo(ben));
        emit m_factory->talk()->followupItemRemoved(talk::ContactInfo(ben));
        QCOMPARE(rows(), 45);
    }

    void sameIdAddedTwice()
    {
        emit m_factory->talk()->followupItemAdded(talk::ContactInfo(ben));
        emit m_factory->talk()->followupItemAdded(talk::ContactInfo(ben));
        QCOMPARE(rows(), 2);
        // With two rows for one id, indexOf() and the first of items() have to name the same row,
        // here the second one.
        QCOMPARE(m_model->indexOf(ben), m_model->items(ben).first()->index());
        QCOMPARE(m_model->indexOf(ben).row(), 1);
        // An entry without id takes no row.
        emit m_factory->talk()->followupItemAdded(talk::ContactInfo());
        QCOMPARE(rows(), 2);
    }

    void conversationUpdateRefreshesAndSorts()
    {
        receiveGroup(firstGroup, "A");
        receiveGroup(secondGroup, "B");
        receive({secondGroup, firstGroup, zoe});
        QCOMPARE(column(Model::NameRole), (QStringList{QStringLiteral("z"), QStringLiteral("A"), QStringLiteral("B")}));

        // The same JID with a new name: the key goes from 1a to 1c, so the row must move below B
        // and not just change its text.
        receiveGroup(firstGroup, "C");
        QCOMPARE(column(Model::NameRole), (QStringList{QStringLiteral("z"), QStringLiteral("B"), QStringLiteral("C")}));
        QCOMPARE(m_model->indexOf(firstGroup).data(Model::SortKeyRole).toString(), QStringLiteral("1c"));
    }
};

NUVV_TEST_MAIN(TestFollowupModel)
#include "tst_followupmodel.moc"
