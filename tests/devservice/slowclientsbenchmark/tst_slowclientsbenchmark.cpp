/*
 * Times a plain request to a zubb-dev-service, first with no other clients and then beside many
 * that trickle their bytes. One service process, started before the tests and stopped after them,
 * answers both rounds, and the same helper takes the samples for each. The times are printed and
 * held to no limit; what fails the test is a missing connection or answer.
 */
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/slowhttpclients.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <memory>

using NuvvTest::RawConnection;
using NuvvTest::SlowClients;

namespace {

constexpr int slowCount = 600;
constexpr int samples = 30;

} // namespace

// A normal request's answer time from a zubb-dev-service, alone and while six hundred
// clients each send their request's head a byte a second.
class TestSlowClientsBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(NuvvTest::allowOpenFiles(2 * slowCount));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A copy of the caller's environment goes to the service, so a world set there would
        // otherwise reach it.
        environment.remove(QStringLiteral("ZUBB_ENGINE_WORLD"));
        QVERIFY(m_service.startOn(m_folder.filePath(QStringLiteral("data")),
                                  {QStringLiteral("--hash-iterations"), QStringLiteral("1000"),
                                   QStringLiteral("--engine-socket"), m_folder.filePath(QStringLiteral("engine.socket"))},
                                  environment));
    }

    void cleanupTestCase() { m_service.stop(); }

    void answerTimeBesideSlowClients()
    {
        const quint16 port = quint16(m_service.origin().port());
        QVector<double> alone;
        QVERIFY(measure(port, &alone));
        QVector<double> beside;
        {
            // The inner block keeps the slow clients in existence for the whole second round.
            SlowClients slow(port, slowCount, {QByteArray("G"), QByteArray("E")}, 1000);
            QVERIFY(slow.allConnected());
            QVERIFY(measure(port, &beside));
        }
        qInfo("answer time of a normal request, %d requests: alone median %.2f ms, slowest %.2f ms; beside %d "
              "clients sending a byte a second: median %.2f ms, slowest %.2f ms",
              samples, median(alone), alone.last(), slowCount, median(beside), beside.last());
    }

private:
    // Answer times in milliseconds, sorted; false when a request is not answered.
    static bool measure(quint16 port, QVector<double>* times)
    {
        for (int i = 0; i < samples; ++i) {
            // The clock starts before the connection is made, so the time to connect counts too.
            QElapsedTimer clock;
            clock.start();
            RawConnection connection(port);
            if (!connection.connected()
                || !connection.send("GET /nuvv/releases/none.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                || connection.readAnswer(60000) != 404)
                return false;
            times->append(double(clock.nsecsElapsed()) / 1e6);
        }
        std::sort(times->begin(), times->end());
        return true;
    }

    // Needs a sorted list that is not empty. For 30 samples it takes index 15, the upper of the
    // two middle values.
    static double median(const QVector<double>& sorted) { return sorted.at(sorted.size() / 2); }

    QTemporaryDir m_folder;
    // Declared after the folder, so it is destroyed before the folder that holds its data.
    DevServiceProcess m_service;
};

NUVV_TEST_GUILESS_MAIN(TestSlowClientsBenchmark)
#include "tst_slowclientsbenchmark.moc"
