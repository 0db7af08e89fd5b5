/*
 * Starts a service process with a generated world of accounts, then compares the processor time
 * that process uses to answer a full roster request for a short and a long contact list. The world
 * is built once, before the test function runs, and both measurements go to that same running
 * process. Each measurement signs in first, then reads the process's time before and after each
 * request.
 */
#include "processortime.h"
#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace {

const QString password = QStringLiteral("Pa55-roster");
constexpr int manyFriends = 5000;
constexpr int fewFriends = 50;

QString jidOf(const QString& name)
{
    return name + QStringLiteral("@talk.zubbapp.example");
}

QString friendJid(int i)
{
    return jidOf(QStringLiteral("f%1").arg(i));
}

} // namespace

// The processor time the zubb-dev-service spends on the full roster of an account with
// 5,000 friends against one with 50: it must grow with the accounts the answer names, not
// with their square.
class TestDevRosterBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QJsonArray accounts;
        QJsonArray many;
        QJsonArray few;
        for (int i = 0; i < manyFriends; ++i) {
            accounts.append(QJsonObject{{"jid", friendJid(i)}, {"password", password}});
            many.append(friendJid(i));
            // The short list is the first 50 entries of the long one, f0 to f49, so both rosters
            // name accounts that exist in the same world of 5,002.
            if (i < fewFriends)
                few.append(friendJid(i));
        }
        accounts.append(QJsonObject{{"jid", jidOf("popular")}, {"password", password}, {"contacts", many}});
        accounts.append(QJsonObject{{"jid", jidOf("quiet")}, {"password", password}, {"contacts", few}});
        QVERIFY(m_service.startWithWorld(m_folder.path(), accounts));
    }

    void cleanupTestCase() { m_service.stop(); }

    void rosterAgainstItsLength()
    {
        const double quiet = rosterProcessorMs(QStringLiteral("quiet"), fewFriends);
        const double popular = rosterProcessorMs(QStringLiteral("popular"), manyFriends);
        QVERIFY(quiet >= 0 && popular >= 0);
        // The times are reported, not compared with a limit. If 50 friends took 5 ms (0.1 ms a
        // friend), linear growth would give 500 ms for 5,000, still 0.1 each, while quadratic
        // growth would give 50,000 ms, or 10 each.
        qInfo("the service's processor time for a full roster: %.0f ms for %d friends, %.0f ms for %d friends "
              "(%.3f and %.3f ms a friend)",
              quiet, fewFriends, popular, manyFriends, quiet / fewFriends, popular / manyFriends);
    }

private:
    // The service's processor time for the account's full roster, the least of three; -1
    // when the roster does not name `friends` accounts.
    double rosterProcessorMs(const QString& account, int friends)
    {
        // Signing in happens once, outside the timed rounds, so its cost is not counted.
        const QByteArray token = DevServiceClient::rawToken(m_network, m_service.origin(), account, password);
        if (token.isEmpty())
            return -1;
        double least = -1;
        for (int round = 0; round < 3; ++round) {
            const double before = NuvvTest::processorMs(m_service.processId());
            const DevServiceClient::RawAnswer roster =
                DevServiceClient::send(m_network, m_service.origin(), "GET",
                                       QStringLiteral("/v3/account/roster/get-full-roster"), QByteArray(), token);
            const double spent = NuvvTest::processorMs(m_service.processId()) - before;
            // A body that is not a JSON array parses to an empty one, so its size of 0 fails this
            // check too.
            if (roster.status != 200 || QJsonDocument::fromJson(roster.body).array().size() != friends) {
                qWarning() << "The roster of" << account << "is not that of its friends:" << roster.status
                           << QJsonDocument::fromJson(roster.body).array().size();
                return -1;
            }
            // A negative value means no round has been kept yet: rounds of 12, 9 and 11 ms leave
            // 12, 9 and 9.
            least = least < 0 ? spent : std::min(least, spent);
        }
        return least;
    }

    // Members are destroyed in reverse order, so the folder is removed only after the service
    // object is gone.
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    QNetworkAccessManager m_network;
};

NUVV_TEST_GUILESS_MAIN(TestDevRosterBenchmark)
#include "tst_devrosterbenchmark.moc"
