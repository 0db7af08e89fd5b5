// From a whole roster of 5,000 entries arriving from the engine to the first forty rows
// in the contact list: the copy, the build and sort on the pool, and the first batch.

#include "statuscontroller.h"
#include "signedin.h"
#include "support/core/modelsections.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "models/rosteritemmodel.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "sim/list.h"
#include "sim/rosteritem.h"

#include <memory>

namespace {

constexpr int kRoster = 5000;

} // namespace

class TestRosterSpeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(QStringLiteral("me@talk.zubbapp.example"));
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the login are in before the measured ones replace them.
        QTest::qWait(200);
        for (int i = 0; i < kRoster; ++i) {
            auto* item = new nuvv::sim::RosterItem;
            item->setJid(nuvv::sim::jid(QStringLiteral("c%1@talk.zubbapp.example").arg(i)).get());
            item->setGroup(i % 10 ? "Friends" : "Favorites");
            item->setSubscriptionState(3);
            m_roster.append(item);
        }
    }
    void cleanupTestCase() { m_factory.reset(); }

    void firstBatch()
    {
        RosterItemModel model(m_factory->talk(), m_factory->accountsController(), m_factory->statusController());
        QBENCHMARK {
            m_engine->rosterReceived(&m_roster, nullptr, nullptr, ++m_version);
            QTRY_COMPARE(NuvvTest::sectionRows(model, 0) + NuvvTest::sectionRows(model, 1), 40);
        }
        QVERIFY(model.canFetchMore(QModelIndex()));
    }

private:
    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_engine = nullptr;
    nuvv::sim::List m_roster;
    quint64 m_version = 1000;
};

NUVV_TEST_MAIN(TestRosterSpeed)
#include "tst_rosterspeed.moc"
