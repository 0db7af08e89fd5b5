/*
 * Times one signed-in client's conversation list twice, first on an idle service and then with
 * wrong logins from other connections queued, and fails when the second median exceeds three times
 * the first plus 100 ms. The service and the measuring peer are set up once and shared by both
 * data rows. Each row opens its own guessing connections and waits for all their refusals, so the
 * next row's quiet measurement starts with none outstanding.
 */
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/socketpeer.h"
#include "median.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <memory>
#include <vector>

// Alice's conversation list from the development service, with its passwords hashed in
// the full number of rounds, while peers that never signed in pipeline wrong logins: it
// must take about as long as on a quiet service.

namespace {

const QString alice = QStringLiteral("alice@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");

} // namespace

class TestDevLoginFloodBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_service.startOn(m_folder.filePath(QStringLiteral("service"))));
        QVERIFY(m_alice.signIn(socket(), alice, QStringLiteral("alice-demo")));
    }

    void cleanupTestCase() { m_service.stop(); }

    void conversationListWhileWrongLoginsPileUp_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("logins");
        QTest::newRow("200 on one connection") << 1 << 200;
        QTest::newRow("1200 on 60 connections") << 60 << 20;
    }

    void conversationListWhileWrongLoginsPileUp()
    {
        QFETCH(int, connections);
        QFETCH(int, logins);
        const double quiet = conversationList();
        QVERIFY(quiet > 0);

        std::vector<std::unique_ptr<SocketPeer>> guessers;
        for (int c = 0; c < connections; ++c) {
            guessers.push_back(std::make_unique<SocketPeer>());
            QVERIFY(guessers.back()->connectTo(socket()));
            // No answer is awaited between logins, so they pile up: 60 connections with 20 each
            // leave 1200 to refuse.
            for (int i = 0; i < logins; ++i)
                guessers.back()->send({{"op", "login"}, {"jid", bob}, {"password", QStringLiteral("guess%1").arg(i)}});
        }
        const double flooded = conversationList();
        QVERIFY(flooded > 0);
        QElapsedTimer answering;
        answering.start();
        // Ten minutes is the limit for each connection, not the expected time.
        for (const auto& guesser : guessers)
            QVERIFY(QTest::qWaitFor([&] { return guesser->heardOf("loginFailed").size() >= logins; }, 600000));
        qInfo("alice's conversation list, median of 10: %.1f ms on a quiet service, %.1f ms while %d wrong logins "
              "wait on %d connections (all refused %.1f s later)",
              quiet, flooded, connections * logins, connections, answering.elapsed() / 1000.0);
        // Margins for a machine shared with other work.
        QVERIFY2(flooded <= 3 * quiet + 100, qPrintable(QStringLiteral("%1 ms").arg(flooded)));
    }

private:
    QString socket() const { return m_service.started().value(QStringLiteral("socket")).toString(); }

    // Milliseconds from alice's request until her conversation list came, median of 10.
    double conversationList()
    {
        QVector<double> times;
        for (int i = 0; i < 10; ++i) {
            // Answers of earlier rounds stay counted, so this round waits for one more: with 3
            // heard before, the fourth ends it.
            const int before = m_alice.heardOf("chatConversations").size();
            QElapsedTimer timer;
            timer.start();
            m_alice.send({{"op", "chatFetchConversations"}, {"request", QJsonObject{{"limit", 5}}}});
            // A round without an answer gives up the whole measurement, and the callers' checks
            // for a positive time turn the -1 into a failure.
            if (!m_alice.heard("chatConversations", before + 1))
                return -1;
            times.append(timer.nsecsElapsed() / 1e6);
        }
        return NuvvTest::median(times);
    }

    // Declared before the service, so it is destroyed after it and the data folder outlives the
    // process using it.
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    SocketPeer m_alice;
};

NUVV_TEST_GUILESS_MAIN(TestDevLoginFloodBenchmark)
#include "tst_devloginfloodbenchmark.moc"
