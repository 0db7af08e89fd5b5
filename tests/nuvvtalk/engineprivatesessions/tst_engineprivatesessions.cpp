#include "testmain.h"

#include "support/talk/engineaccount.h"
#include "support/talk/enginedevice.h"
#include "support/talk/engineroundtrip.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QSignalSpy>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

using namespace nuvv;
using NuvvTest::EngineDevice;

namespace {

const QString anna = QStringLiteral("anna@chat.example");
const QString ben = QStringLiteral("ben@chat.example");
const QString carl = QStringLiteral("carl@chat.example");
const QString password = QStringLiteral("secret");

using Step = NuvvTest::PrivateSessionStep;

} // namespace

class TestEnginePrivateSessions : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
    }

    void init()
    {
        sim::resetWorld();
        for (const QString& account : {anna, ben, carl})
            sim::addAccount(account, password);
        sim::addContacts(anna, ben);
        m_anna = std::make_unique<EngineDevice>();
        m_annaTablet = std::make_unique<EngineDevice>();
        m_ben = std::make_unique<EngineDevice>();
        QVERIFY(m_anna->signIn(anna, password));
        QVERIFY(m_annaTablet->signIn(anna, password));
        QVERIFY(m_ben->signIn(ben, password));
    }
    void cleanup()
    {
        sim::setPrivateSessionEndHandler(nullptr);
        m_anna.reset();
        m_annaTablet.reset();
        m_ben.reset();
    }

    // Every device of both accounts hears of each step, under the other account's
    // conversation, with the devices that took part.
    void requestAcceptEnd()
    {
        const QString annaDevice = m_anna->fullJid();
        const QString benDevice = m_ben->fullJid();

        m_anna->sendPrivateSessionState(ben, 1);
        // Each device hears of it on its own connection, in no set order.
        for (EngineDevice* device : {m_anna.get(), m_annaTablet.get(), m_ben.get()})
            QVERIFY(device->waitForSteps(1));
        QCOMPARE(m_anna->steps, (QList<Step>{{ben, annaDevice, ben, 1, 14}}));
        QCOMPARE(m_annaTablet->steps, m_anna->steps);
        QCOMPARE(m_ben->steps, (QList<Step>{{anna, annaDevice, ben, 1, 14}}));

        m_ben->sendPrivateSessionState(anna, 2);
        QVERIFY(m_anna->waitForSteps(2));
        QCOMPARE(m_anna->steps.last(), (Step{ben, benDevice, annaDevice, 2, 14}));
        QVERIFY(m_ben->waitForSteps(2));
        QCOMPARE(m_ben->steps.last(), (Step{anna, benDevice, annaDevice, 2, 14}));

        m_anna->sendPrivateSessionState(ben, 4, 13);
        QVERIFY(m_ben->waitForSteps(3));
        QCOMPARE(m_ben->steps.last(), (Step{anna, annaDevice, benDevice, 4, 14}));
        QVERIFY(m_anna->waitForSteps(3));
        QCOMPARE(m_anna->steps.last(), (Step{ben, annaDevice, benDevice, 4, 14}));
        QCOMPARE(sim::engineCalls(m_anna->talk(), "sendPrivateSessionState").last().arguments.at(0).toMap()
                     .value("reason"),
                 QVariant(13));
    }

    // A session runs under an id of its own from its acceptance until it ends, whichever
    // way it ends; the end handler hears that id once, and the next session gets another.
    void aRunningSessionHasAnIdUntilItEnds_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("anna ends it") << QStringLiteral("end");
        QTest::newRow("ben ends it") << QStringLiteral("peer ends");
        QTest::newRow("a new request replaces it") << QStringLiteral("request");
        QTest::newRow("anna signs out") << QStringLiteral("sign out");
        QTest::newRow("ben's device goes") << QStringLiteral("device goes");
    }

    void aRunningSessionHasAnIdUntilItEnds()
    {
        QFETCH(QString, road);
        QStringList ended;
        sim::setPrivateSessionEndHandler([&ended](const QString& session) { ended.append(session); });
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(1));
        // Requested is not running yet, and a request that is declined never runs.
        QVERIFY(sim::runningPrivateSession(anna, ben).isEmpty());
        m_ben->sendPrivateSessionState(anna, 2);
        QVERIFY(m_anna->waitForSteps(2));
        const QString session = sim::runningPrivateSession(anna, ben);
        QVERIFY(!session.isEmpty());
        QCOMPARE(sim::runningPrivateSession(ben + QStringLiteral("/desk"), anna), session);
        QVERIFY(sim::runningPrivateSession(anna, carl).isEmpty());
        QVERIFY(sim::runningPrivateSession(QStringLiteral("not a jid"), ben).isEmpty());

        if (road == QLatin1String("end"))
            m_anna->sendPrivateSessionState(ben, 4);
        else if (road == QLatin1String("peer ends"))
            m_ben->sendPrivateSessionState(anna, 4);
        else if (road == QLatin1String("request"))
            m_annaTablet->sendPrivateSessionState(ben, 1);
        else if (road == QLatin1String("sign out"))
            m_anna->talk()->logout();
        else
            m_ben.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ended, QStringList{session}, 5000);
        QVERIFY(sim::runningPrivateSession(anna, ben).isEmpty());

        if (!m_ben) {
            m_ben = std::make_unique<EngineDevice>();
            QVERIFY(m_ben->signIn(ben, password));
        }
        if (road == QLatin1String("sign out"))
            QVERIFY(m_anna->signIn(anna, password));
        const int heard = m_ben->steps.size();
        m_annaTablet->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(heard + 1));
        m_ben->sendPrivateSessionState(anna, 2);
        QVERIFY(m_annaTablet->waitForSteps(m_annaTablet->steps.size() + 1));
        QTRY_VERIFY_WITH_TIMEOUT(!sim::runningPrivateSession(anna, ben).isEmpty(), 5000);
        QVERIFY(sim::runningPrivateSession(anna, ben) != session);
        QCOMPARE(ended, QStringList{session});
    }

    // A session restored with the service's state is over: it runs under no id.
    void aRestoredSessionDoesNotRun()
    {
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(1));
        m_ben->sendPrivateSessionState(anna, 2);
        QVERIFY(m_anna->waitForSteps(2));
        QVERIFY(!sim::runningPrivateSession(anna, ben).isEmpty());
        QVERIFY(sim::importServiceState(sim::exportServiceState()));
        QCOMPARE(sim::exportServiceState().value("privateSessions").toArray().size(), 1);
        QVERIFY(sim::runningPrivateSession(anna, ben).isEmpty());
    }

    // The contact can decline by addressing the requesting device itself.
    void declineAddressedToTheRequestingDevice()
    {
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(1));
        m_ben->sendPrivateSessionState(m_anna->fullJid(), 4, 2);
        QVERIFY(m_anna->waitForSteps(2));
        QCOMPARE(m_anna->steps.last(), (Step{ben, m_ben->fullJid(), m_anna->fullJid(), 4, 14}));
    }

    // Steps that do not fit the pair's session reach nobody: after them the contact
    // hears only of the request that follows.
    void stepsThatDoNotFit_data()
    {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<int>("state");
        QTest::newRow("answer without request") << false << "ben" << anna << 2;
        QTest::newRow("requester answers itself") << true << "anna" << ben << 2;
        QTest::newRow("ending without session") << false << "ben" << anna << 4;
        QTest::newRow("no state") << false << "anna" << ben << 0;
        QTest::newRow("unknown contact") << false << "anna" << "nobody@chat.example" << 1;
        QTest::newRow("own account") << false << "anna" << anna << 1;
        QTest::newRow("malformed contact") << false << "anna" << "a b@chat.example" << 1;
    }
    void stepsThatDoNotFit()
    {
        QFETCH(bool, requested);
        QFETCH(QString, from);
        QFETCH(QString, conversation);
        QFETCH(int, state);
        if (requested) {
            m_anna->sendPrivateSessionState(ben, 1);
            QVERIFY(m_ben->waitForSteps(1));
        }
        const int before = m_ben->steps.size();
        (from == "anna" ? m_anna : m_ben)->sendPrivateSessionState(conversation, state);
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(before + 1));
        QVERIFY(NuvvTest::passRoundTrips({m_anna->talk(), m_ben->talk()}));
        QCOMPARE(m_ben->steps.mid(before), (QList<Step>{{anna, m_anna->fullJid(), ben, 1, 14}}));
    }

    // A private session is between friends: the request of a stranger, or made after
    // either removed the other, reaches nobody, and neither side hears of it.
    void requestReachesOnlyAFriend_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("remover");
        QTest::newRow("a stranger asks") << carl << QString();
        QTest::newRow("asked after the contact removed the asker") << anna << ben;
        QTest::newRow("asked after removing the contact") << anna << anna;
    }
    void requestReachesOnlyAFriend()
    {
        QFETCH(QString, asker);
        QFETCH(QString, remover);
        EngineDevice stranger;
        EngineDevice* asking = m_anna.get();
        if (asker == carl) {
            QVERIFY(stranger.signIn(carl, password));
            asking = &stranger;
        }
        if (!remover.isEmpty()) {
            EngineDevice* removing = remover == anna ? m_anna.get() : m_ben.get();
            NuvvTest::removeContact(removing->talk(), remover == anna ? ben : anna);
            QVERIFY(NuvvTest::passRoundTrips({m_anna->talk(), m_ben->talk()}));
        }

        asking->sendPrivateSessionState(ben, 1);
        QVERIFY(NuvvTest::passRoundTrips({asking->talk(), m_ben->talk()}));
        QVERIFY(m_ben->steps.isEmpty());
        QVERIFY(asking->steps.isEmpty());
        QVERIFY(sim::exportServiceState().value("privateSessions").toArray().isEmpty());
    }

    // A device that is not signed in sends nothing.
    void signedOutDeviceSendsNothing()
    {
        m_anna->talk()->logout();
        m_anna->sendPrivateSessionState(ben, 1);
        m_annaTablet->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(1));
        // Sent first within the process, her step would be handled before these round trips.
        QVERIFY(NuvvTest::passRoundTrips({m_annaTablet->talk(), m_ben->talk()}));
        QCOMPARE(m_ben->steps.size(), 1);
        QCOMPARE(m_ben->steps.last().author, m_annaTablet->fullJid());
    }

    // While the session runs, the pair's items travel between its two devices only and
    // are kept nowhere: no history, no waiting item, nothing in the saved state. An item
    // from another device of either party is refused; after the end, items are ordinary.
    void sessionItemsAreOnlyRelayed()
    {
        establish();
        m_anna->sendText(ben, "whisper-1", "Between us");
        QVERIFY(QTest::qWaitFor([this] { return m_ben->items.contains(anna + " whisper-1"); }, 5000));
        QSignalSpy refused(this, &TestEnginePrivateSessions::itemRefused);
        m_annaTablet->talk()->itemRefused.connect(this, &TestEnginePrivateSessions::onItemRefused);
        m_annaTablet->sendText(ben, "aside-1", "Beside the session");
        QVERIFY(refused.wait(5000));
        QCOMPARE(refused.at(0), (QVariantList{ben, QStringLiteral("aside-1")}));
        QCOMPARE(m_ben->items, QStringList{anna + " whisper-1"});
        QCOMPARE(m_annaTablet->items, QStringList());
        const QByteArray state = QJsonDocument(sim::exportServiceState()).toJson();
        for (const char* trace : {"whisper-1", "Between us", "aside-1", "Beside the session"})
            QVERIFY2(!state.contains(trace), trace);

        m_anna->sendPrivateSessionState(ben, 4);
        QVERIFY(m_ben->waitForSteps(3));
        m_anna->sendText(ben, "plain-1", "Out loud");
        QVERIFY(QTest::qWaitFor([this] { return m_ben->items.contains(anna + " plain-1"); }, 5000));
        QVERIFY(QTest::qWaitFor([this] { return m_annaTablet->items.contains(ben + " plain-1"); }, 5000));
        QVERIFY(QJsonDocument(sim::exportServiceState()).toJson().contains("Out loud"));
    }

    // A device that signs out or loses its connection ends the sessions it requested or
    // answered: the other party's devices hear the ending. Another device of the same
    // account leaves the session running.
    void leavingDeviceEndsItsSessions_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("leaving");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("ends");
        QTest::newRow("party signs out") << true << "ben" << false << true;
        QTest::newRow("party's connection drops") << true << "ben" << true << true;
        QTest::newRow("requester leaves unanswered") << false << "anna" << false << true;
        QTest::newRow("other device signs out") << true << "annaTablet" << false << false;
    }
    void leavingDeviceEndsItsSessions()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, leaving);
        QFETCH(bool, dropped);
        QFETCH(bool, ends);
        if (accepted) {
            establish();
        } else {
            m_anna->sendPrivateSessionState(ben, 1);
            QVERIFY(m_ben->waitForSteps(1));
        }
        EngineDevice* device = leaving == "ben" ? m_ben.get() : leaving == "anna" ? m_anna.get() : m_annaTablet.get();
        const QString leavingJid = device->fullJid();
        EngineDevice* hearing = leaving == "ben" ? m_anna.get() : m_ben.get();
        const int before = hearing->steps.size();
        if (dropped)
            sim::dropConnection(device->talk(), NUVV_DISCONNECT_NETWORK_ERROR);
        else
            device->talk()->logout();
        if (!ends) {
            // The leaving device's last message goes before the round trip within the process.
            QVERIFY(NuvvTest::EngineRoundTrip(hearing->talk()).pass());
            QCOMPARE(hearing->steps.size(), before);
            return;
        }
        QVERIFY(hearing->waitForSteps(before + 1));
        const Step ending = hearing->steps.last();
        QCOMPARE(ending.state, 4);
        QCOMPARE(ending.author, leavingJid);
        QCOMPARE(ending.conversation, leaving == "ben" ? ben : anna);
        // The pair may start again at once.
        m_annaTablet->sendPrivateSessionState(ben, 1);
        QVERIFY(hearing->waitForSteps(before + 2));
        QCOMPARE(hearing->steps.last().state, 1);
    }

    // Once accepted, both parties share the session's key: a megabyte encrypted on one
    // side comes back on the other; the cipher of another conversation does not give it
    // back, nor does a later session's.
    void sessionCipher()
    {
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(1));
        m_ben->sendPrivateSessionState(anna, 2);
        QVERIFY(m_anna->waitForSteps(2));

        QByteArray plain(1024 * 1024, '\0');
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(plain.data()), plain.size() / 4);
        QByteArray encrypted;
        QVERIFY(m_anna->runCipher(ben, true, plain, encrypted));
        QCOMPARE(encrypted.size(), plain.size());
        QVERIFY(encrypted != plain);
        QByteArray decrypted;
        QVERIFY(m_ben->runCipher(anna, false, encrypted, decrypted));
        QCOMPARE(decrypted, plain);

        QByteArray wrong;
        QVERIFY(m_anna->runCipher(carl, false, encrypted, wrong));
        QVERIFY(wrong != plain);

        m_anna->sendPrivateSessionState(ben, 4);
        QVERIFY(m_ben->waitForSteps(3));
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(4));
        m_ben->sendPrivateSessionState(anna, 2);
        // Every device has the later session's key.
        for (EngineDevice* device : {m_anna.get(), m_annaTablet.get(), m_ben.get()})
            QVERIFY(device->waitForSteps(5));
        QByteArray later;
        QVERIFY(m_ben->runCipher(anna, false, encrypted, later));
        QVERIFY(later != plain);
    }

    // The session's key travels with the accepting step, and stays out of the traffic log.
    void streamKeyIsNotLogged()
    {
        QTemporaryDir folder;
        const QString traffic = folder.filePath(QStringLiteral("xmpp.log"));
        m_ben->talk()->setFirstApiLogFile(traffic.toUtf8().constData(), 0);
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(1));
        m_ben->sendPrivateSessionState(anna, 2);
        QVERIFY(m_ben->waitForSteps(2));
        m_ben->talk()->setFirstApiLogFile("", 0);

        const QStringList keyLines = sim::readApiLog(traffic, QByteArray()).filter(QStringLiteral("streamKey"));
        QCOMPARE(keyLines.size(), 1);
        QVERIFY2(keyLines.at(0).contains(QStringLiteral("\"streamKey\":\"********\"")), qPrintable(keyLines.at(0)));
    }

signals:
    void itemRefused(const QString& conversation, const QString& id);

private:
    // Anna asks from her first device, ben accepts.
    void establish()
    {
        m_anna->sendPrivateSessionState(ben, 1);
        QVERIFY(m_ben->waitForSteps(1));
        m_ben->sendPrivateSessionState(anna, 2);
        for (EngineDevice* device : {m_anna.get(), m_annaTablet.get(), m_ben.get()})
            QVERIFY(device->waitForSteps(2));
    }

    void onItemRefused(const IJid* conversation, const char* id)
    {
        emit itemRefused(QString::fromUtf8(conversation->bare()), QString::fromUtf8(id));
    }

    std::unique_ptr<EngineDevice> m_anna;
    std::unique_ptr<EngineDevice> m_annaTablet;
    std::unique_ptr<EngineDevice> m_ben;
};

NUVV_TEST_GUILESS_MAIN(TestEnginePrivateSessions)
#include "tst_engineprivatesessions.moc"
