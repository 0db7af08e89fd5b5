#include "logcapture.h"
#include "signedin.h"
#include "testmain.h"

#include "nuvv/sim.h"

#include <QTest>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");

} // namespace

// The client's first start in a home that holds nothing of it yet: this suite's own.
class TestFirstStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
    }

    // Settings, device key, session and engine come up without a cipher warning, and the
    // user is signed in once: one credential exchange, one engine login, one "Logged in".
    // (This local service plays the sign-in only; the lists it lacks log their own errors.)
    void signsInOnce()
    {
        NuvvTest::LogCapture log;
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(me);
        QVERIFY(factory);
        // A second sign-in would follow within the retry and look-up delays.
        QTest::qWait(1500);

        const QStringList messages = log.messages();
        QCOMPARE(messages.filter(QStringLiteral("final error")), QStringList());
        int exchanges = 0;
        for (const auto& request : NuvvTest::signInService().requests())
            exchanges += request.path.startsWith(NuvvTest::signInPath);
        QCOMPARE(exchanges, 1);
        QCOMPARE(nuvv::sim::engineCalls(NuvvTest::newestEngineSession(), QStringLiteral("login")).size(), 1);
        QCOMPARE(nuvv::sim::sessions().size(), 1);
        QCOMPARE(messages.filter(QStringLiteral("Logged in. Loggining in took")).size(), 1);
        QCOMPARE(factory->sessionManager()->sessionState(), SessionManager::Connected);
    }
};

NUVV_TEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
