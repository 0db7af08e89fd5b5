#include "support/devservice/devserviceprocess.h"
#include "support/talk/engineaccount.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <memory>

using NuvvTest::EngineAccount;

namespace {

const QStringList accounts{QStringLiteral("ada@talk.zubbapp.example"), QStringLiteral("bo@talk.zubbapp.example"),
                           QStringLiteral("cy@talk.zubbapp.example"), QStringLiteral("di@talk.zubbapp.example")};
const QString password = QStringLiteral("Pa55-throughput");
// Messages in flight per pair: enough to keep the service busy, few enough to leave
// the sessions' queues short.
constexpr int window = 50;

} // namespace

// Messages through a zubb-dev-service that keeps its engine's world: the rate must not
// fall as the stored history grows.
class TestDevEngineThroughput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The pairs that write are contacts: the service refuses a stranger's message.
        QJsonArray world;
        for (int i = 0; i < accounts.size(); ++i)
            world.append(QJsonObject{{"jid", accounts.at(i)},
                                     {"password", password},
                                     {"contacts", QJsonArray{accounts.at(i ^ 1)}}});
        QVERIFY(m_service.startWithWorld(m_folder.path(), world));
        qputenv("ZUBB_ENGINE_SOCKET", QFile::encodeName(m_folder.filePath(QStringLiteral("engine.socket"))));
        for (const QString& jid : accounts) {
            m_sessions.push_back(std::make_unique<EngineAccount>());
            QCOMPARE(m_sessions.back()->signIn(jid, password), int(nuvv::NUVV_TALK_ERROR_NONE));
        }
    }

    void cleanupTestCase()
    {
        m_sessions.clear();
        qunsetenv("ZUBB_ENGINE_SOCKET");
        m_service.stop();
    }

    // One message at a time, from one party of a pair to the other: milliseconds from the
    // send until the other party heard of it, as someone waiting for a reply sees them.
    void latencyOfOneMessageAtATime()
    {
        constexpr int count = 200;
        EngineAccount& from = *m_sessions.at(0);
        EngineAccount& to = *m_sessions.at(1);
        QVector<double> latencies;
        for (int i = 0; i < count; ++i) {
            const int before = to.conversationChanges.size();
            const int number = ++m_sent;
            QElapsedTimer sent;
            sent.start();
            from.sendText(accounts.at(1), QStringLiteral("m%1").arg(number), QStringLiteral("message %1").arg(number));
            // Woken by the socket itself, not by a polling step that would round the time up.
            QTimer deadline;
            deadline.start(10000);
            while (to.conversationChanges.size() == before && deadline.isActive())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QVERIFY2(to.conversationChanges.size() > before, "a message never reached the other party");
            latencies.append(sent.nsecsElapsed() / 1e6);
        }
        std::sort(latencies.begin(), latencies.end());
        qInfo("message latency through the service, %d messages one at a time: median %.2f ms, 90th percentile "
              "%.2f ms, worst %.2f ms",
              count, latencies.at(count / 2), latencies.at(count * 9 / 10), latencies.last());
    }

    // 1,000 messages, then 10,000 on top of them: the second rate is the first's or more,
    // with a margin for a machine shared with other work.
    void rateHoldsAsHistoryGrows()
    {
        const double few = messagesPerSecond(1000);
        QVERIFY(few > 0);
        const double many = messagesPerSecond(10000);
        QVERIFY(many > 0);
        qInfo("messages per second: %.0f with 1,000, %.0f with 10,000 more", few, many);
        QVERIFY2(many >= 0.8 * few, qPrintable(QStringLiteral("%1 against %2").arg(many).arg(few)));
    }

private:
    // Sends `count` messages, half in each pair, and waits until both parties of each
    // heard of every one; 0 when they did not.
    double messagesPerSecond(int count)
    {
        QElapsedTimer timer;
        timer.start();
        for (int sent = 0; sent < count; sent += 2 * window) {
            int expected = 0;
            QList<int> before;
            for (const auto& session : m_sessions)
                before.append(session->conversationChanges.size());
            for (int pair = 0; pair < 2; ++pair) {
                for (int i = 0; i < window && sent + 2 * i + pair < count; ++i) {
                    // The pair's parties take turns.
                    const int from = 2 * pair + i % 2;
                    const int to = 2 * pair + 1 - i % 2;
                    const int number = ++m_sent;
                    m_sessions.at(from)->sendText(accounts.at(to), QStringLiteral("m%1").arg(number),
                                                  QStringLiteral("message %1").arg(number));
                    expected += 2;
                }
            }
            const bool heard = QTest::qWaitFor(
                [&] {
                    int changes = 0;
                    for (int i = 0; i < int(m_sessions.size()); ++i)
                        changes += m_sessions.at(i)->conversationChanges.size() - before.at(i);
                    return changes >= expected;
                },
                60000);
            if (!heard)
                return 0;
        }
        return count * 1000.0 / std::max<qint64>(1, timer.elapsed());
    }

    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    std::vector<std::unique_ptr<EngineAccount>> m_sessions;
    int m_sent = 0;
};

NUVV_TEST_GUILESS_MAIN(TestDevEngineThroughput)
#include "tst_devenginethroughput.moc"
