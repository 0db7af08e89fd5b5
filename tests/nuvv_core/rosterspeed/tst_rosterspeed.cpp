// From a whole roster of 5,000 entries arriving from the engine to the first forty rows
// in the contact list: the copy, the build and sort on the pool, and the first batch. And
// one friend more with 1,000 phone-book entries beside the 5,000: the phone-book rows are
// checked against every contact's numbers on the GUI thread, after the change.

#include "statuscontroller.h"
#include "signedin.h"
#include "support/core/modelsections.h"
#include "testmain.h"

#include "accountscontroller.h"
#include "models/rosteritemmodel.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "sim/addressbookitem.h"
#include "sim/field.h"
#include "sim/list.h"
#include "sim/rosteritem.h"

#include <memory>

namespace {

constexpr int kRoster = 5000;
constexpr int kPhoneBook = 1000;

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
        for (int i = 0; i < kPhoneBook; ++i) {
            auto* entry = new nuvv::sim::AddressBookItem;
            entry->setId(QStringLiteral("entry%1").arg(i).toUtf8().constData());
            nuvv::sim::Field phone;
            phone.setId("phone");
            phone.setValue(QStringLiteral("+43 660 %1").arg(2000000 + i).toUtf8().constData());
            phone.setType(7);
            phone.setCode(8);
            entry->addField(&phone);
            m_phoneBook.append(entry);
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

    void friendAddedBesideThePhoneBook()
    {
        RosterItemModel model(m_factory->talk(), m_factory->accountsController(), m_factory->statusController());
        m_engine->rosterReceived(&m_roster, nullptr, nullptr, ++m_version);
        m_engine->addressBookReceived(&m_phoneBook, ++m_version);
        QTRY_COMPARE(m_factory->talk()->addressBook().size(), kPhoneBook);
        QTRY_COMPARE(NuvvTest::sectionRows(model, 0) + NuvvTest::sectionRows(model, 1), 40);
        int round = 0;
        QBENCHMARK {
            auto* item = new nuvv::sim::RosterItem;
            item->setJid(nuvv::sim::jid(QStringLiteral("new%1@talk.zubbapp.example").arg(++round)).get());
            item->setGroup("Friends");
            item->setSubscriptionState(3);
            m_engine->rosterItemChanged(item, ++m_version);
            delete item;
            // The phone-book rows follow in a posted call.
            QCoreApplication::sendPostedEvents();
        }
        QVERIFY(model.indexOf(QStringLiteral("new1@talk.zubbapp.example")).isValid());
    }

private:
    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_engine = nullptr;
    nuvv::sim::List m_roster;
    nuvv::sim::List m_phoneBook;
    quint64 m_version = 1000;
};

NUVV_TEST_MAIN(TestRosterSpeed)
#include "tst_rosterspeed.moc"
