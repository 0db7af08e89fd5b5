/*
 * Takes two measurements against a real service process, carol's sign-in time and the service's
 * processor time per roster change, first with bob's lists empty and again once they are full. The
 * limits for the full figures come from the empty ones of the same run, plus a small fixed
 * allowance. One folder, one service and one signed-in session for bob are shared by the steps,
 * while carol gets a new session for each sample. Bob's session is dropped before each stop of the
 * service, and has to be made and signed in again before anything else is done as bob.
 */
#include "support/devservice/devserviceprocess.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "processortime.h"
#include "median.h"
#include "testmain.h"

#include "sim/addressbookitem.h"
#include "sim/contactinfo.h"
#include "sim/contactlists.h"
#include "sim/field.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <memory>

using NuvvTest::EngineAccount;

namespace {

const QString alice = QStringLiteral("alice@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString carol = QStringLiteral("carol@talk.zubbapp.example");
const QString password = QStringLiteral("Pa55-lists");
// Taken from ContactLists itself, so the fill, the oversized update and the roster check follow
// the limit if it changes.
constexpr int bound = nuvv::sim::ContactLists::maxEntries;

// The same number gives the same address wherever it is used, so one contact can be found in
// several lists: contact(7) is c7 in each. Numbers from 0 to bound - 1 fill the lists; those from
// bound up are new to them.
QString contact(int i)
{
    return QStringLiteral("c%1@talk.zubbapp.example").arg(i);
}

} // namespace

// Another account's sign-in and conversation list, and what a stored change costs the
// zubb-dev-service, with one account's contact lists at their bound against an empty
// service: the first must not slow down, the second must not grow with what is stored.
class TestDevListsBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QJsonArray messages;
        // Oldest first: message 0 is 100 minutes old and from carol, message 49 is 51 minutes old
        // and from alice. This chat gives carol a conversation list that isn't empty, which
        // signInAndList() requires.
        for (int i = 0; i < 50; ++i)
            messages.append(QJsonObject{{"from", i % 2 ? alice : carol}, {"text", QStringLiteral("message %1").arg(i)},
                                        {"minutesAgo", 100 - i}});
        m_world = QJsonArray{
            QJsonObject{{"jid", alice}, {"password", password}, {"contacts", QJsonArray{bob, carol}}},
            QJsonObject{{"jid", bob}, {"password", password}},
            QJsonObject{{"jid", carol},
                        {"password", password},
                        {"chats", QJsonArray{QJsonObject{{"with", alice}, {"messages", messages}}}}}};
        QVERIFY(m_service.startWithWorld(m_folder.path(), m_world));
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(m_folder.filePath(QStringLiteral("engine.socket"))));
        // Sessions made from now on join the service's world.
        m_session = std::make_unique<EngineAccount>();
        QCOMPARE(bobSession().signIn(bob, password), int(nuvv::NUVV_TALK_ERROR_NONE));
    }

    void cleanupTestCase()
    {
        // Does nothing when the test has already dropped the session, as it does before its
        // restart.
        m_session.reset();
        qunsetenv("ZUBB_ENGINE_SOCKET");
        m_service.stop();
    }

    void againstListsAtTheirBound()
    {
        // Both baselines have to be taken before the fill, which nothing here undoes.
        const double emptySignIn = signInAndList();
        const double emptyChange = processorPerChange();
        // A failed helper gives -1, which either check catches. Zero is allowed for the change, as
        // so little processor time may not show in the reading.
        QVERIFY(emptySignIn > 0 && emptyChange >= 0);

        QElapsedTimer filling;
        filling.start();
        fillBobsLists();
        qInfo("bob's lists filled to %d entries each in %lld ms", bound, filling.elapsed());
        // As the hostile update did: far past the bound at once, refused whole.
        sendPrivacyItems(bound, 300000);
        QVERIFY(NuvvTest::EngineRoundTrip(bobSession().talk()).pass());

        const double fullSignIn = signInAndList();
        const double fullChange = processorPerChange();
        QVERIFY(fullSignIn > 0 && fullChange >= 0);
        qInfo("carol's sign-in and conversation list, median of 10: %.1f ms against an empty service, %.1f ms with "
              "bob's lists at their bound",
              emptySignIn, fullSignIn);
        qInfo("the service's processor time per stored change of bob's roster: %.2f ms with his lists empty, "
              "%.2f ms at their bound",
              emptyChange, fullChange);
        // Margins for a machine shared with other work.
        QVERIFY2(fullSignIn <= 2 * emptySignIn + 50, qPrintable(QStringLiteral("%1 ms").arg(fullSignIn)));
        // With 0.5 ms per change on the empty service, up to 3.5 ms passes. The fixed part matters
        // when the baseline is close to zero, where a factor alone would leave no room for noise.
        QVERIFY2(fullChange <= 3 * emptyChange + 2, qPrintable(QStringLiteral("%1 ms").arg(fullChange)));

        // And so after a restart, which reads bob's lists back.
        m_session.reset();
        m_service.stop();
        // Started after the stop, so that only the start is timed. Bob's session isn't made again
        // here: signInAndList() brings its own, and bobSession() must not be called from this
        // point.
        QElapsedTimer starting;
        starting.start();
        QVERIFY(m_service.startWithWorld(m_folder.path(), m_world));
        const qint64 started = starting.elapsed();
        const double restartedSignIn = signInAndList();
        QVERIFY(restartedSignIn > 0);
        qInfo("restarted with bob's lists at their bound in %lld ms; carol's sign-in and conversation list then %.1f ms",
              started, restartedSignIn);
        QVERIFY2(restartedSignIn <= 2 * emptySignIn + 50, qPrintable(QStringLiteral("%1 ms").arg(restartedSignIn)));
    }

private:
    // Milliseconds from the start of carol's sign-in until her conversation list came, median of 10.
    double signInAndList()
    {
        QVector<double> times;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer timer;
            timer.start();
            EngineAccount session;
            // Failure is passed back as -1, because QVERIFY returns without a value and can't
            // stand in a function that returns a double.
            if (session.signIn(carol, password) != int(nuvv::NUVV_TALK_ERROR_NONE))
                return -1;
            if (session.conversations().value.toList().isEmpty())
                return -1;
            times.append(timer.nsecsElapsed() / 1e6);
        }
        return NuvvTest::median(times);
    }

    // The service's processor milliseconds per change of bob's roster, each stored before
    // bob hears of it.
    double processorPerChange()
    {
        constexpr int count = 200;
        const double before = NuvvTest::processorMs(m_service.processId());
        for (int i = 0; i < count; ++i) {
            // The group alternates so that each move differs from the one before: Friends for i =
            // 0, Family for i = 1. The last, i = 199, asks for Family, so a later run opens with a
            // different group again.
            if (bobSession().moveToGroup(alice, i % 2 ? QStringLiteral("Family") : QStringLiteral("Friends")) == 0)
                return -1;
        }
        return (NuvvTest::processorMs(m_service.processId()) - before) / count;
    }

    // Sends the contacts from first to first + count - 1 in a single update, not one by one.
    void sendPrivacyItems(int first, int count)
    {
        nuvv::sim::List items;
        for (int i = first; i < first + count; ++i) {
            auto* item = new nuvv::sim::PrivacyListItem;
            item->setJid(contact(i).toUtf8().constData());
            item->setAction(2);
            items.append(item);
        }
        bobSession().talk()->updatePrivacyItems(&items);
    }

    // A list edit makes no roster entry, and the contacts are no accounts to be asked: the
    // service's rows take them while it is stopped, as a service that holds them stores them.
    // The roster holds alice already.
    void fillBobsRoster()
    {
        m_session.reset();
        m_service.stop();
        {
            // The inner block ends the life of the database handle and the query before
            // removeDatabase(), which Qt wants called only once nothing uses the connection any
            // more.
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            database.setDatabaseName(QDir(m_folder.path()).filePath(QStringLiteral("data/service.sqlite")));
            QVERIFY(database.open());
            // One transaction for all rows; otherwise SQLite would commit each insert separately,
            // which is far slower.
            QVERIFY(database.transaction());
            QSqlQuery insert(database);
            QVERIFY(insert.prepare(
                QStringLiteral("INSERT INTO engine_list_items (account, list, id, item) VALUES (?, 'roster', ?, ?)")));
            // Starts at 1 to leave room for alice: bound - 1 rows and her entry make exactly
            // bound.
            for (int i = 1; i < bound; ++i) {
                const QJsonObject item{{"jid", contact(i)}, {"group", "Friends"}, {"subscriptionState", 3}, {"pending", false}};
                insert.addBindValue(bob);
                insert.addBindValue(contact(i));
                insert.addBindValue(QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact)));
                QVERIFY(insert.exec());
            }
            QVERIFY(database.commit());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        QVERIFY(m_service.startWithWorld(m_folder.path(), m_world));
        m_session = std::make_unique<EngineAccount>();
        QCOMPARE(bobSession().signIn(bob, password), int(nuvv::NUVV_TALK_ERROR_NONE));
    }

    void fillBobsLists()
    {
        fillBobsRoster();
        sendPrivacyItems(0, bound);
        nuvv::sim::Field name;
        name.setId("name");
        name.setValue("Someone with a name");
        name.setType(1);
        name.setCode(4);
        for (int i = 0; i < bound; ++i) {
            const QByteArray jid = contact(i).toUtf8();
            nuvv::sim::AddressBookItem entry;
            entry.setId(jid.constData());
            entry.addField(&name);
            bobSession().talk()->updateAddressBookItem(&entry);
            nuvv::sim::ContactInfo info;
            info.setJid(nuvv::sim::jid(contact(i)).get());
            info.addField(&name);
            bobSession().talk()->updateContactInfo(&info);
            nuvv::sim::Followup followup;
            followup.setJid(nuvv::sim::jid(contact(i)).get());
            followup.addField(&name);
            bobSession().talk()->updateFollowup(&followup);
            // Passes a round trip after i = 0, 500, 1000 and so on, so the updates go out in
            // batches instead of one unbroken run. The one after the loop covers the rest.
            if (i % 500 == 0)
                QVERIFY(NuvvTest::EngineRoundTrip(bobSession().talk()).pass());
        }
        QVERIFY(NuvvTest::EngineRoundTrip(bobSession().talk()).pass());
        const QList<EngineAccount::Received> rosters = bobSession().requestRosters({0});
        QCOMPARE(rosters.size(), 1);
        // Confirms that the rows written straight to the database were read back as roster
        // entries, alice included; without this the full figures could come from a shorter list.
        QCOMPARE(rosters.at(0).value.toList().size(), bound);
    }

    // Declared before the service, so it is destroyed after it and the folder outlives the process
    // object that works in it. Restarts use the same folder, which is how the stored lists survive
    // them.
    QTemporaryDir m_folder;
    QJsonArray m_world;
    DevServiceProcess m_service;
    std::unique_ptr<EngineAccount> m_session;
    // Valid only while m_session is set, which it is not between a reset and the next make_unique.
    EngineAccount& bobSession() { return *m_session; }
};

NUVV_TEST_GUILESS_MAIN(TestDevListsBenchmark)
#include "tst_devlistsbenchmark.moc"
