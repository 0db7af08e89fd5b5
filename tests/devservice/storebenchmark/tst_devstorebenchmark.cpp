#include "processortime.h"
#include "support/devservice/devserviceprocess.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using NuvvTest::EngineAccount;

namespace {

const QString alice = QStringLiteral("alice@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString password = QStringLiteral("Pa55-store");
const QString crowd = QStringLiteral("crowd@conference.talk.zubbapp.example");
// What the full store holds besides alice and bob: accounts, groups of bob with some of
// them, and a group of bob with many, whose messages wait for every member signed out.
constexpr int accounts = 3000;
constexpr int groups = 1000;
constexpr int groupSize = 20;
constexpr int crowdSize = 1000;
constexpr int crowdMessages = 10;

QString user(int i)
{
    return QStringLiteral("u%1@talk.zubbapp.example").arg(i);
}

} // namespace

// What a stored change costs the zubb-dev-service with many accounts, groups and waiting
// items against an almost empty store: it must not grow with what is stored.
class TestDevStoreBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void perChangeAgainstAFullStore()
    {
        QTemporaryDir emptyFolder;
        QVERIFY(emptyFolder.isValid());
        QVERIFY(start(emptyFolder.path(), false));
        const Costs empty = measure();
        m_service.stop();

        QTemporaryDir fullFolder;
        QVERIFY(fullFolder.isValid());
        QElapsedTimer filling;
        filling.start();
        QVERIFY(start(fullFolder.path(), true));
        {
            EngineAccount bobSession;
            QCOMPARE(bobSession.signIn(bob, password), int(nuvv::NUVV_TALK_ERROR_NONE));
            NuvvTest::EngineRoundTrip trip(bobSession.talk());
            for (int i = 0; i < crowdMessages; ++i) {
                bobSession.sendText(crowd, QStringLiteral("crowd-%1").arg(i), QStringLiteral("to everyone"));
                // Each is many items: a trip may time out before the service gets to it.
                QVERIFY(QTest::qWaitFor(
                    [&trip, &bobSession] { return trip.pass() || !bobSession.talk()->isLoggedIn(); }, 120000));
                QVERIFY(bobSession.talk()->isLoggedIn());
            }
        }
        qInfo("%d accounts, %d groups and %d waiting items stored in %lld ms", accounts + 2, groups + 1,
              crowdSize * crowdMessages, filling.elapsed());
        const Costs full = measure();
        m_service.stop();

        QVERIFY(empty.roster >= 0 && empty.message >= 0 && full.roster >= 0 && full.message >= 0);
        qInfo("the service's processor time per stored roster change: %.2f ms in an almost empty store, %.2f ms in "
              "the full one",
              empty.roster, full.roster);
        qInfo("the service's processor time per stored message to an account signed out: %.2f ms in an almost empty "
              "store, %.2f ms in the full one",
              empty.message, full.message);
        // Margins for a machine shared with other work.
        QVERIFY2(full.roster <= 3 * empty.roster + 2, qPrintable(QStringLiteral("%1 ms").arg(full.roster)));
        QVERIFY2(full.message <= 3 * empty.message + 2, qPrintable(QStringLiteral("%1 ms").arg(full.message)));
    }

private:
    struct Costs
    {
        double roster = -1;
        double message = -1;
    };

    // Alice and bob friends; when `full`, the accounts and groups above as well.
    bool start(const QString& folder, bool full)
    {
        QJsonArray worldAccounts{QJsonObject{{"jid", alice}, {"password", password}, {"contacts", QJsonArray{bob}}},
                                 QJsonObject{{"jid", bob}, {"password", password}}};
        QJsonArray worldGroups;
        if (full) {
            for (int i = 0; i < accounts; ++i)
                worldAccounts.append(QJsonObject{{"jid", user(i)}, {"password", password}});
            for (int g = 0; g < groups; ++g) {
                QJsonArray members{bob};
                for (int i = 0; i < groupSize; ++i)
                    members.append(user((g * groupSize + i) % accounts));
                worldGroups.append(QJsonObject{{"jid", QStringLiteral("g%1@conference.talk.zubbapp.example").arg(g)},
                                               {"name", QStringLiteral("Group %1").arg(g)},
                                               {"members", members}});
            }
            QJsonArray members{bob};
            for (int i = 0; i < crowdSize; ++i)
                members.append(user(i));
            worldGroups.append(QJsonObject{{"jid", crowd}, {"name", "Crowd"}, {"members", members}});
        }
        QFile file(QDir(folder).filePath(QStringLiteral("world.json")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(QJsonObject{{"accounts", worldAccounts}, {"groups", worldGroups}}).toJson());
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ZUBB_ENGINE_WORLD"));
        environment.remove(QStringLiteral("ZUBB_ENGINE_SOCKET"));
        const QString socket = QDir(folder).filePath(QStringLiteral("engine.socket"));
        if (!m_service.start({QStringLiteral("--data"), QDir(folder).filePath(QStringLiteral("data")),
                              QStringLiteral("--world"), file.fileName(), QStringLiteral("--hash-iterations"),
                              QStringLiteral("1000"), QStringLiteral("--engine-socket"), socket},
                             environment))
            return false;
        // Sessions made from now on join the service's world.
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(socket));
        return true;
    }

    // The service's processor milliseconds per change: bob files alice under another roster
    // group, each stored before bob hears of it; bob writes to alice, signed out, and the
    // message waits for her.
    Costs measure()
    {
        constexpr int count = 200;
        Costs costs;
        EngineAccount bobSession;
        if (bobSession.signIn(bob, password) != int(nuvv::NUVV_TALK_ERROR_NONE))
            return costs;
        NuvvTest::EngineRoundTrip trip(bobSession.talk());
        double before = NuvvTest::processorMs(m_service.processId());
        for (int i = 0; i < count; ++i) {
            if (bobSession.moveToGroup(alice, i % 2 ? QStringLiteral("Family") : QStringLiteral("Friends")) == 0)
                return costs;
        }
        costs.roster = (NuvvTest::processorMs(m_service.processId()) - before) / count;
        before = NuvvTest::processorMs(m_service.processId());
        for (int i = 0; i < count; ++i) {
            bobSession.sendText(alice, QStringLiteral("m%1").arg(i), QStringLiteral("waiting %1").arg(i));
            if (!trip.pass())
                return costs;
        }
        costs.message = (NuvvTest::processorMs(m_service.processId()) - before) / count;
        return costs;
    }

    DevServiceProcess m_service;
};

NUVV_TEST_GUILESS_MAIN(TestDevStoreBenchmark)
#include "tst_devstorebenchmark.moc"
