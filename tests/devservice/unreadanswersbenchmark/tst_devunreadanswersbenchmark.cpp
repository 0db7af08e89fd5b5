/*
 * Loads a zubb-dev-service with roster answers that nobody reads and reports what that does to its
 * memory and connections. The service starts with a world built here, in which one account has a
 * very long roster. The test takes a memory baseline, piles up the requests, checks that two other
 * accounts still get their lists, and only then lets the silent connections read again to count
 * the survivors. The memory figures and that count are printed, not checked against a limit.
 */
#include "peakmemory.h"
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/slowhttpclients.h"
#include "support/devservice/socketpeer.h"
#include "testmain.h"

#include "nuvv/sim.h"
#include "sim/connectionbudget.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString alice = QStringLiteral("alice@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");
const QString grace = QStringLiteral("grace@talk.zubbapp.example");
const QString password = QStringLiteral("Pa55-unread");
// Grace's roster: long enough that seven copies of it are several MiB.
constexpr int contacts = 4000;
constexpr int connections = 250;
constexpr int requests = 7;

QString contact(int i)
{
    return QStringLiteral("c%1@talk.zubbapp.example").arg(i);
}
} // namespace

// The zubb-dev-service while 250 connections of one account each ask for its long roster
// seven times and read nothing: its memory against the connections' budget, how many of
// those connections it keeps, and whether alice and bob are answered meanwhile.
class TestDevUnreadAnswersBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // With 250 connections this asks for 564 open files, which leaves room beyond the sockets
        // themselves.
        QVERIFY(NuvvTest::allowOpenFiles(2 * connections + 64));
        QJsonArray accounts;
        QJsonArray graceContacts;
        for (int i = 0; i < contacts; ++i) {
            accounts.append(QJsonObject{{"jid", contact(i)}, {"password", password}});
            graceContacts.append(contact(i));
        }
        accounts.append(QJsonObject{{"jid", grace}, {"password", password}, {"contacts", graceContacts}});
        accounts.append(QJsonObject{{"jid", alice}, {"password", password}, {"contacts", QJsonArray{bob}}});
        accounts.append(QJsonObject{{"jid", bob}, {"password", password}});
        QVERIFY(m_service.startWithWorld(m_folder.path(), accounts));
        m_socket = QDir(m_folder.path()).filePath(QStringLiteral("engine.socket"));
    }

    void cleanupTestCase() { m_service.stop(); }

    void oneAccountsUnreadAnswers()
    {
        const qint64 service = m_service.processId();
        const QJsonObject request{{"op", "requestList"}, {"listKind", int(nuvv::sim::EngineList::Roster)}, {"version", "0"}};
        // One roster is asked for and read in full first, so the baseline already includes what
        // serving such an answer leaves in memory. This connection is also grace's, but is not
        // among those counted at the end.
        SocketPeer sample;
        QVERIFY(sample.signIn(m_socket, grace, password));
        sample.send(request);
        QVERIFY(sample.heard(QStringLiteral("list")));
        const qint64 before = NuvvTest::PeakMemory::residentKib(service);
        // Without the reset, the peak could be one reached earlier, such as while the world was
        // loaded.
        QVERIFY(NuvvTest::PeakMemory::reset(service));

        std::vector<std::unique_ptr<SocketPeer>> hoarders;
        for (int i = 0; i < connections; ++i) {
            hoarders.push_back(std::make_unique<SocketPeer>());
            QVERIFY(hoarders.back()->signIn(m_socket, grace, password));
            // Reading stops only after the sign-in has succeeded; the requests that follow then
            // leave their answers unread.
            hoarders.back()->stopReading();
            for (int j = 0; j < requests; ++j)
                hoarders.back()->send(request);
        }
        SocketPeer alicePeer;
        SocketPeer bobPeer;
        QVERIFY(alicePeer.signIn(m_socket, alice, password));
        QVERIFY(bobPeer.signIn(m_socket, bob, password));
        alicePeer.send(request);
        bobPeer.send(request);
        QVERIFY(alicePeer.heard(QStringLiteral("list")));
        QVERIFY(bobPeer.heard(QStringLiteral("list")));
        // Taken while the hoarders still do not read, so the figures show the service under the
        // full load.
        const qint64 peak = NuvvTest::PeakMemory::kib(service);
        const qint64 after = NuvvTest::PeakMemory::residentKib(service);
        // Reading again, the connections the service closed hear of it.
        for (const auto& hoarder : hoarders)
            hoarder->resumeReading();
        // The wait runs the event loop, so that closed connections are noticed before isOpen() is
        // counted.
        QTest::qWait(3000);
        const int kept = int(std::count_if(hoarders.begin(), hoarders.end(), [](const auto& hoarder) { return hoarder->isOpen(); }));
        // The process figures are in KiB and the budget in bytes, hence the two divisors that
        // bring both to MiB.
        qInfo("one account's %d connections asking %d times each for a roster of %d contacts, unread: the service's "
              "resident memory %.1f MiB before, peak %.1f MiB, %.1f MiB after, against a budget of %.1f MiB for its "
              "connections (a quarter of it for one account); %d of the connections kept; alice and bob answered",
              connections, requests, contacts, before / 1024.0, peak / 1024.0, after / 1024.0,
              nuvv::sim::ConnectionBudget::defaultBytes / 1048576.0, kept);
    }

private:
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    QString m_socket;
};

NUVV_TEST_GUILESS_MAIN(TestDevUnreadAnswersBenchmark)
#include "tst_devunreadanswersbenchmark.moc"
