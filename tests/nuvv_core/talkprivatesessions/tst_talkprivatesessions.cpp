#include "signedin.h"
#include "storage/chatstateevent.h"
#include "storage/privatesessionevent.h"
#include "support/talk/enginedevice.h"
#include "support/talk/engineroundtrip.h"
#include "support/talk/historyfetch.h"
#include "talk/mediaengine.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "testmain.h"

#include "nuvv/italk.h"
#include "sim/chatstate.h"
#include "sim/message.h"
#include "sim/onlineitem.h"
#include "sim/privatesessionnotification.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTimerEvent>

using EventStorage::PrivateSessionEvent;
using NuvvTest::EngineDevice;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString password = QStringLiteral("secret");

// The private-session steps the wrapper sent, as (conversation, state, reason).
QList<QVariantList> sentSteps(const nuvv::ITalk* engine)
{
    QList<QVariantList> steps;
    for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(engine, "sendPrivateSessionState")) {
        const QVariantMap step = call.arguments.value(0).toMap();
        steps.append({step.value("conversation"), step.value("state"), step.value("reason")});
    }
    return steps;
}

} // namespace

class TestTalkPrivateSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        // Long timers run a hundred times faster: an unanswered request ends after 3 s,
        // an idle session after 18 s (tests fire that one early).
        qputenv("ZUBB_TIME_SCALE", "100");
    }

    void init()
    {
        nuvv::sim::resetWorld();
        nuvv::sim::addAccount(anna, password);
        nuvv::sim::addAccount(ben, password);
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // A private session is between friends.
        nuvv::sim::addContacts(me, anna);
        m_talk = m_factory->talk();
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(m_engine);
        m_anna = std::make_unique<EngineDevice>();
        QVERIFY(m_anna->signIn(anna, password));
        m_added = std::make_unique<QSignalSpy>(m_talk, &talk::Talk::privateSessionAdded);
        m_updated = std::make_unique<QSignalSpy>(m_talk, &talk::Talk::privateSessionUpdated);
        m_removed = std::make_unique<QSignalSpy>(m_talk, &talk::Talk::privateSessionRemoved);
        m_requestsChanged = std::make_unique<QSignalSpy>(m_talk, &talk::Talk::privateRequestsCountChanged);
    }
    void cleanup()
    {
        m_added.reset();
        m_updated.reset();
        m_removed.reset();
        m_requestsChanged.reset();
        m_anna.reset();
        m_factory.reset();
    }

    // This device asks, the contact accepts, this device ends: each step arrives as
    // the engine reports it, with the timer of the state it is in.
    void requestAcceptEnd()
    {
        QVERIFY(m_talk->isPrivateSessionOff(anna));
        m_talk->requestPrivateSession(anna);
        QCOMPARE(sentSteps(m_engine), (QList<QVariantList>{{anna, 1, 0}}));
        QVERIFY(m_talk->isPrivateSessionOff(anna)); // until the engine reports it
        QVERIFY(m_added->wait(5000));
        QCOMPARE(m_added->takeFirst().at(0).toString(), anna);
        QVERIFY(m_talk->privateSession(anna).isStarting());
        QVERIFY(m_talk->privateSession(anna).isOnThisDevice());
        QVERIFY(!m_talk->isPrivateSessionOff(anna));
        QCOMPARE(m_talk->privateRequestsCount(), 0u);
        QVERIFY(m_talk->inactivityTimerId(anna) != 0);

        m_anna->sendPrivateSessionState(me, 2);
        QVERIFY(m_updated->wait(5000));
        QCOMPARE(m_updated->takeFirst().at(0).toString(), anna);
        QVERIFY(m_talk->privateSession(anna).isActive());
        QVERIFY(m_talk->privateSession(anna).isOnThisDevice());
        QVERIFY(m_talk->inactivityTimerId(anna) != 0);

        m_talk->endPrivateSession(anna);
        QCOMPARE(sentSteps(m_engine).last(), (QVariantList{anna, 4, 0}));
        QVERIFY(m_removed->wait(5000));
        QCOMPARE(m_removed->takeFirst().at(0).toString(), anna);
        QVERIFY(m_talk->isPrivateSessionOff(anna));
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        QVERIFY(m_anna->waitForSteps(3));
        QCOMPARE(m_anna->steps.last().state, 4);
        QCOMPARE(m_added->count(), 0);
        QCOMPARE(m_requestsChanged->count(), 0);
    }

    // The contact asks: one pending request and no timer; accepting it here takes the
    // request out and starts the inactivity period on this device.
    void incomingRequestAccepted()
    {
        m_anna->sendPrivateSessionState(me, 1);
        QVERIFY(m_requestsChanged->wait(5000));
        QCOMPARE(m_added->count(), 1);
        QCOMPARE(m_talk->privateRequestsCount(), 1u);
        QVERIFY(m_talk->privateSession(anna).isStarting());
        QCOMPARE(m_talk->privateSession(anna).peerJid(), m_anna->fullJid());
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);

        m_talk->acceptPrivateSession(anna);
        QCOMPARE(sentSteps(m_engine), (QList<QVariantList>{{anna, 2, 0}}));
        QCOMPARE(m_talk->privateRequestsCount(), 0u);
        QCOMPARE(m_requestsChanged->count(), 2);
        QVERIFY(m_updated->wait(5000));
        QVERIFY(m_talk->privateSession(anna).isActive());
        QVERIFY(m_talk->privateSession(anna).isOnThisDevice());
        QVERIFY(m_talk->inactivityTimerId(anna) != 0);
        QCOMPARE(m_anna->steps.last().author, m_talk->ownFullJid());
    }

    // A request this device sent and nobody answered ends by itself after 300 s with
    // reason 13, and the engine's ending removes it.
    void unansweredRequestEnds()
    {
        m_talk->requestPrivateSession(anna);
        QVERIFY(m_added->wait(5000));
        QVERIFY(m_removed->wait(10000));
        QCOMPARE(sentSteps(m_engine), (QList<QVariantList>{{anna, 1, 0}, {anna, 4, 13}}));
        QVERIFY(m_talk->isPrivateSessionOff(anna));
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
    }

    // An established session on this device with no activity for 1800 s is ended with
    // reason 13.
    void idleSessionEnds()
    {
        establishFromHere();
        fireInactivityTimer(anna);
        QCOMPARE(sentSteps(m_engine).last(), (QVariantList{anna, 4, 13}));
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        QVERIFY(m_removed->wait(5000));
        QVERIFY(m_talk->isPrivateSessionOff(anna));
    }

    // A timer firing while the contact's new request is pending declines that request
    // with reason 2, addressed to the device that asked.
    void timerDeclinesPendingRequest()
    {
        establishFromHere();
        m_anna->sendPrivateSessionState(me, 1);
        QVERIFY(m_requestsChanged->wait(5000));
        QCOMPARE(m_talk->privateRequestsCount(), 1u);
        QVERIFY(m_talk->inactivityTimerId(anna) != 0);

        fireInactivityTimer(anna);
        QCOMPARE(sentSteps(m_engine).last(), (QVariantList{m_anna->fullJid(), 4, 2}));
        QCOMPARE(m_talk->privateRequestsCount(), 0u);
        QCOMPARE(m_requestsChanged->count(), 2);
        QVERIFY(m_removed->wait(5000));
        QVERIFY(m_talk->isPrivateSessionOff(anna));
    }

    // Removing a contact first ends the private session with it, timer stopped, then
    // sends the removal.
    void removingContactEndsSession()
    {
        establishFromHere();
        nuvv::sim::clearEngineCalls(m_engine);
        m_talk->removeContact(anna);
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        QStringList operations;
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(m_engine)) {
            if (call.operation != QLatin1String("markNextListChange"))
                operations.append(call.operation);
        }
        QCOMPARE(operations, (QStringList{"sendPrivateSessionState", "updateRosterItems"}));
        QCOMPARE(sentSteps(m_engine), (QList<QVariantList>{{anna, 4, 0}}));
        QVERIFY(m_removed->wait(5000));
    }

    // Activity in the conversation starts the idle period again: a chat state sent in
    // it, or a live item other than a receipt, a hide marker or a chat state.
    void activityRestartsIdlePeriod_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("chat state sent") << "sent chat state" << true;
        QTest::newRow("live message") << "message" << true;
        QTest::newRow("live chat state") << "chat state" << false;
    }
    void activityRestartsIdlePeriod()
    {
        QFETCH(QString, activity);
        establishFromHere();
        m_talk->stopInactivityTimer(anna);
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        nuvv::sim::OnlineItem live;
        live.setConversation(nuvv::sim::jid(anna).get());
        live.setAuthor(nuvv::sim::jid(anna).get());
        if (activity == "sent chat state") {
            EventStorage::ChatStateEvent state;
            state.setConversationId(anna);
            m_talk->sendChatState(state);
        } else if (activity == "message") {
            live.setType(nuvv::ITEM_MESSAGE);
            auto* payload = new nuvv::sim::Message;
            payload->setConversation(nuvv::sim::jid(anna).get());
            payload->setAuthor(nuvv::sim::jid(anna).get());
            payload->setBody("hello");
            live.setMessage(payload);
            m_engine->onlineItemReceived(&live);
        } else {
            live.setType(nuvv::ITEM_CHAT_STATE);
            auto* state = new nuvv::sim::ChatState;
            state->setConversation(nuvv::sim::jid(anna).get());
            state->setAuthor(nuvv::sim::jid(anna).get());
            state->setState(EventStorage::ChatStateEvent::Composing);
            live.setChatState(state);
            m_engine->onlineItemReceived(&live);
        }
        QTEST(m_talk->inactivityTimerId(anna) != 0, "restarts");
    }

    // Blocking a contact first ends the private session with it, then sends the
    // privacy item.
    void blockingEndsSession()
    {
        establishFromHere();
        nuvv::sim::clearEngineCalls(m_engine);
        m_talk->sendContactBlockUpdate(anna, true);
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        QStringList operations;
        for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(m_engine)) {
            if (call.operation != QLatin1String("markNextListChange"))
                operations.append(call.operation);
        }
        QCOMPARE(operations, (QStringList{"sendPrivateSessionState", "updatePrivacyItems"}));
        QCOMPARE(sentSteps(m_engine), (QList<QVariantList>{{anna, 4, 0}}));
        QVERIFY(m_removed->wait(5000));
    }

    // Steps that go nowhere: state 0, and anything while logged out.
    void nothingSent()
    {
        m_talk->sendPrivateSessionState(anna, 0, 0);
        QCOMPARE(sentSteps(m_engine).size(), 0);

        m_talk->logout();
        m_talk->requestPrivateSession(anna);
        m_talk->endPrivateSession(anna);
        QCOMPARE(sentSteps(m_engine).size(), 0);
    }

    // Logout forgets every session, request and timer without telling the engine; the
    // wrapper's listeners hear that each session is gone, so that they drop its chat.
    void logoutForgetsEverything()
    {
        establishFromHere();
        m_anna->sendPrivateSessionState(me, 1);
        QVERIFY(m_requestsChanged->wait(5000));
        m_requestsChanged->clear();
        m_removed->clear();

        m_talk->logout();
        QVERIFY(m_talk->isPrivateSessionOff(anna));
        QCOMPARE(m_talk->privateRequestsCount(), 0u);
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        QCOMPARE(m_requestsChanged->count(), 1);
        QCOMPARE(*m_removed, (QList<QVariantList>{{anna}}));
        QCOMPARE(sentSteps(m_engine), (QList<QVariantList>{{anna, 1, 0}})); // nothing sent at logout
    }

    // The service ends the sessions of a device whose connection went: the wrapper forgets
    // them too and tells its listeners, and the contact hears the ending.
    void connectionLossEndsSessions()
    {
        establishFromHere();
        m_removed->clear();
        const int heard = m_anna->steps.size();
        nuvv::sim::dropConnection(m_engine, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QVERIFY(m_removed->wait(5000));
        QCOMPARE(m_removed->takeFirst().at(0).toString(), anna);
        QVERIFY(m_talk->isPrivateSessionOff(anna));
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        QVERIFY(m_anna->waitForSteps(heard + 1));
        QCOMPARE(m_anna->steps.last().state, 4);
    }

    // A megabyte encrypted through this side's session cipher comes back on the
    // contact's side; the cipher of another conversation does not give it back.
    void sessionCipher()
    {
        establishFromHere();
        QByteArray plain(1024 * 1024, '\0');
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(plain.data()), plain.size() / 4);

        QByteArray encrypted;
        QVERIFY(m_talk->privateSession(anna).encrypt(plain, encrypted));
        QCOMPARE(encrypted.size(), plain.size());
        QVERIFY(encrypted != plain);

        QByteArray decrypted;
        QVERIFY(m_anna->runCipher(me, false, encrypted, decrypted));
        QCOMPARE(decrypted, plain);
        QByteArray ownRoundTrip;
        QVERIFY(m_talk->privateSession(anna).decrypt(encrypted, ownRoundTrip));
        QCOMPARE(ownRoundTrip, plain);

        PrivateSessionEvent otherConversation;
        otherConversation.setConversationId(ben);
        QByteArray wrong;
        otherConversation.decrypt(encrypted, wrong);
        QVERIFY(wrong != plain);
    }

    // No idle period runs while the conversation has a call; the call's end starts it again.
    void callKeepsTheSessionAwake()
    {
        establishFromHere();
        nuvv::sim::CallSpec callScript;
        callScript.id = QStringLiteral("c1");
        callScript.remoteJid = anna;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_engine, callScript);
        nuvv::sim::initiateCall(call);
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        m_talk->startInactivityTimer(anna, 1800000);
        QCOMPARE(m_talk->inactivityTimerId(anna), 0);
        nuvv::sim::destroyCall(call);
        QVERIFY(m_talk->inactivityTimerId(anna) != 0);
    }

    // A call of a private session is stored nowhere, as one hung up within the session is
    // not: also when a block or a removal ends the session while the call rings, whatever
    // order the session's end and the call's end arrive in.
    void aPrivateCallEndedByARelationIsStoredNowhere_data()
    {
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("callEndsFirst");
        QTest::newRow("blocked, session ends first") << true << false;
        QTest::newRow("blocked, call ends first") << true << true;
        QTest::newRow("removed, session ends first") << false << false;
        QTest::newRow("removed, call ends first") << false << true;
    }

    void aPrivateCallEndedByARelationIsStoredNowhere()
    {
        QFETCH(bool, block);
        QFETCH(bool, callEndsFirst);
        establishFromHere();
        nuvv::sim::CallSpec callScript;
        callScript.id = QStringLiteral("private-call");
        callScript.remoteJid = anna;
        callScript.incoming = true;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_engine, callScript);
        nuvv::sim::initiateCall(call);
        talk::MediaEngine* media = m_factory->mediaEngine();
        QVERIFY(media->hasCall(anna));
        nuvv::sim::clearEngineCalls(m_engine);

        if (callEndsFirst)
            nuvv::sim::destroyCall(call);
        if (block)
            m_talk->sendContactBlockUpdate(anna, true);
        else
            m_talk->removeContact(anna);
        QVERIFY(m_removed->wait(5000));
        if (!callEndsFirst && media->hasCall(anna))
            nuvv::sim::destroyCall(call);
        QTRY_VERIFY(!media->hasCall(anna));
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());

        QCOMPARE(nuvv::sim::engineCalls(m_engine, "storeHistoryEvent").size(), 0);
        const NuvvTest::FetchedHistory history = NuvvTest::fetchHistory(m_talk, anna);
        QVERIFY(history.ended);
        for (const EventStorage::Event& event : history.events)
            QVERIFY2(event.type() != talk::CallEventRecord, qPrintable(event.id()));
    }

    // The peer ends the session: its call ends and its transfers stop before the
    // session is reported gone.
    void peerEndingTheSessionEndsCallAndTransfers()
    {
        establishFromHere();
        nuvv::sim::CallSpec callScript;
        callScript.id = QStringLiteral("c1");
        callScript.remoteJid = anna;
        nuvv::sim::initiateCall(nuvv::sim::createCall(m_engine, callScript));
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("notes") == 5);
        file.close();
        nuvv::sim::offerFile(m_engine, anna + QStringLiteral("/desk"), source);
        QVERIFY(m_factory->mediaEngine()->hasActiveFileTransfer(anna));
        nuvv::sim::clearEngineCalls(m_engine);

        int hangupsAtRemoval = -1;
        connect(m_talk, &talk::Talk::privateSessionRemoved, this,
                [&] { hangupsAtRemoval = nuvv::sim::engineCalls(m_engine, "hangup").size(); });
        m_anna->sendPrivateSessionState(me, 4);
        QVERIFY(m_removed->wait(5000));
        QCOMPARE(hangupsAtRemoval, 1);
        QTRY_COMPARE(nuvv::sim::engineCalls(m_engine, "rejectFile").size(), 1);
        QTRY_VERIFY(!m_factory->mediaEngine()->hasActiveFileTransfer(anna));
    }

private:
    void establishFromHere()
    {
        m_talk->requestPrivateSession(anna);
        QVERIFY(m_added->wait(5000));
        m_anna->sendPrivateSessionState(me, 2);
        QVERIFY(m_updated->wait(5000));
        QVERIFY(m_talk->privateSession(anna).isActive());
        QVERIFY(m_talk->inactivityTimerId(anna) != 0);
    }

    void fireInactivityTimer(const QString& conversation)
    {
        QTimerEvent event(m_talk->inactivityTimerId(conversation));
        QCoreApplication::sendEvent(m_talk, &event);
    }

    std::unique_ptr<Factory> m_factory;
    talk::Talk* m_talk = nullptr;
    nuvv::ITalk* m_engine = nullptr;
    std::unique_ptr<EngineDevice> m_anna;
    std::unique_ptr<QSignalSpy> m_added;
    std::unique_ptr<QSignalSpy> m_updated;
    std::unique_ptr<QSignalSpy> m_removed;
    std::unique_ptr<QSignalSpy> m_requestsChanged;
};

// The service locator's call list draws pictures: calls need a GUI application.
NUVV_TEST_MAIN(TestTalkPrivateSessions)
#include "tst_talkprivatesessions.moc"
