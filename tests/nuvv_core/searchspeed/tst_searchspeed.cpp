// A search of the contact list over 5,000 contacts with names and telephone numbers,
// from the text typed to the first forty rows: the copy of the caches, the search and
// sort on the pool, and the first batch.

#include "statuscontroller.h"
#include "signedin.h"
#include "support/core/modelsections.h"
#include "support/core/searchfixture.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "models/localsearchmodel.h"
#include "talk/talk.h"

#include <QSignalSpy>

#include <memory>

namespace {

constexpr int kContacts = 5000;

QString contactJid(int i)
{
    return QStringLiteral("c%1@talk.zubbapp.example").arg(i);
}

} // namespace

class TestSearchSpeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(QStringLiteral("me@talk.zubbapp.example"));
        QVERIFY(m_factory);
        QTest::qWait(200);
        QList<NuvvTest::RosterEntry> roster;
        QHash<QString, Backend::Account> named;
        for (int i = 0; i < kContacts; ++i) {
            const QString jid = contactJid(i);
            roster.append({jid});
            named.insert(jid, NuvvTest::namedAccount(jid, QStringLiteral("Zoë%1").arg(i), QStringLiteral("Müller"),
                                                     {QStringLiteral("49170%1").arg(i, 6, 10, QLatin1Char('0'))}));
        }
        NuvvTest::receiveRoster(NuvvTest::newestEngineSession(), roster, ++m_version);
        QSignalSpy phoneBook(m_factory.get(), &Factory::phoneBookChanged);
        m_factory->accountsController()->onRequestedAccountsReceived(named, ++m_version);
        QVERIFY(phoneBook.wait(30000));
        QTRY_COMPARE(m_factory->conversationDisplayName(contactJid(kContacts - 1)),
                     QStringLiteral("Zoë%1 Müller").arg(kContacts - 1));
    }
    void cleanupTestCase() { m_factory.reset(); }

    // "zoe1" matches 1,111 of the names; every contact's texts are looked through.
    void searchToFirstBatch()
    {
        LocalSearchModel model(m_factory->talk(), m_factory->accountsController(), m_factory->statusController());
        QSignalSpy received(&model, &LocalSearchModel::resultsReceived);
        QBENCHMARK {
            model.setSearchPredecate(QStringLiteral("zoe1"));
            QVERIFY(received.wait(30000));
        }
        QCOMPARE(NuvvTest::sectionRows(model, LocalSearchModel::ResultsSection), 40);
        QVERIFY(model.canFetchMore(QModelIndex()));
    }

private:
    std::unique_ptr<Factory> m_factory;
    quint64 m_version = 1000;
};

NUVV_TEST_MAIN(TestSearchSpeed)
#include "tst_searchspeed.moc"
