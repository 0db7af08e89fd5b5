#include "testmain.h"

#include "../mediafixture.h"
#include "../signedin.h"
#include "audio/audioplayer.h"
#include "shellstate.h"
#include "storage/callevent.h"
#include "filetransfer/filetransfer.h"
#include "talk/callinstance.h"

#include "nuvv/iaudioplayer.h"
#include "nuvv/icallinstance.h"
#include "nuvv/imediaengine.h"

#include <QFile>
#include <QTemporaryDir>

using nuvv::sim::CallSessionSpec;
using nuvv::sim::CallSpec;
using talk::CallInstance;

namespace {

const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");

// Records the alerts instead of playing them.
class RecordingAudioPlayer : public AudioPlayer
{
public:
    RecordingAudioPlayer()
        : AudioPlayer(nullptr)
    {
    }

    void playAlert(AlertSound::Type type) override { sounds.append(QString::number(type)); }
    void stop() override { sounds.append(QStringLiteral("stop")); }

    QStringList sounds;
};

CallSpec callScript(const QString& id, const QString& remote, bool incoming)
{
    CallSpec script;
    script.id = id;
    script.remoteJid = remote;
    script.incoming = incoming;
    return script;
}

} // namespace

class TestMediaCalls : public QObject
{
    Q_OBJECT

private:
    NuvvTest::MediaFixture m_fixture;
    RecordingAudioPlayer* m_player = nullptr;

    nuvv::ICallInstance* startCall(const QString& id, const QString& remote, bool incoming)
    {
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_fixture.engineSession, callScript(id, remote, incoming));
        nuvv::sim::initiateCall(call);
        return call;
    }

    bool outsideCallFlags() const
    {
        bool first = false;
        bool second = false;
        m_fixture.engine()->outsideCallFlag1(&first);
        m_fixture.engine()->outsideCallFlag2(&second);
        return first && second;
    }

private slots:
    void initTestCase() { qputenv("ZUBB_TIME_SCALE", "1000"); }

    void init()
    {
        QVERIFY(m_fixture.setUp());
        m_fixture.media->loadSettings();
        m_player = new RecordingAudioPlayer;
        m_fixture.factory->setAudioPlayer(m_player);
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
    }

    void cleanup()
    {
        ShellState::setOnboardingShownQuery(nullptr);
        m_player = nullptr;
        m_fixture = NuvvTest::MediaFixture();
    }

    // The ring repeats each time the player finishes and stops once the call runs.
    void ringing()
    {
        nuvv::ICallInstance* first = startCall(QStringLiteral("c1"), anna, true);
        QCOMPARE(m_player->sounds, QStringList{"9"});
        startCall(QStringLiteral("c2"), bob, true);
        QCOMPARE(m_player->sounds, (QStringList{"9", "10"}));

        m_player->sounds.clear();
        m_fixture.engine()->audioPlayer()->finished();
        QCOMPARE(m_player->sounds, (QStringList{"10", "10"}));

        Q_UNUSED(first)
    }

    void outgoingRingBackStopsWhenAnswered()
    {
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        QCOMPARE(m_player->sounds, QStringList{"8"});
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, party);
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_RINGING_REMOTE);
        m_player->sounds.clear();
        nuvv::sim::setCallSessionState(session, nuvv::CALL_SESSION_ACTIVE);
        QCOMPARE(m_fixture.media->callInstance(anna)->state(), CallInstance::InProgress);
        QCOMPARE(m_player->sounds.mid(0, 1), QStringList{"stop"});
        // Nothing is being set up any more: the finished player stays silent.
        m_player->sounds.clear();
        m_fixture.engine()->audioPlayer()->finished();
        QVERIFY(m_player->sounds.isEmpty());
    }

    void busyDuringOnboarding()
    {
        ShellState::setOnboardingShownQuery([] { return true; });
        QSignalSpy initiated(m_fixture.media, &talk::MediaEngine::callInitiated);
        startCall(QStringLiteral("c1"), anna, true);
        const QList<nuvv::sim::EngineCall> rejects = nuvv::sim::engineCalls(m_fixture.engineSession, "reject");
        QCOMPARE(rejects.size(), 1);
        QCOMPARE(rejects.at(0).arguments, QVariantList{1});
        QVERIFY(m_player->sounds.isEmpty());
        QCOMPARE(initiated.count(), 0);
    }

    void autoAnswer_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("audio") << false;
        QTest::newRow("video") << true;
    }

    void autoAnswer()
    {
        QFETCH(bool, video);
        CallSpec script = callScript(QStringLiteral("c1"), anna, true);
        script.autoAnswer = true;
        script.autoAnswerWithVideo = video;
        nuvv::sim::initiateCall(nuvv::sim::createCall(m_fixture.engineSession, script));
        QCOMPARE(m_fixture.engineCallCount("accept"), 0);
        QTRY_COMPARE(m_fixture.engineCallCount("accept"), 1);
        QCOMPARE(nuvv::sim::engineCalls(m_fixture.engineSession, "accept").at(0).arguments, QVariantList{video});
    }

    void secondCallOfAConversationEnds()
    {
        startCall(QStringLiteral("c1"), anna, false);
        QPointer<CallInstance> first = m_fixture.media->callInstance(anna, QStringLiteral("c1"));
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        startCall(QStringLiteral("c2"), anna, false);
        QCOMPARE(m_fixture.engineCallCount("hangup"), 1);
        QVERIFY(first);
        QCOMPARE(m_fixture.media->callInstance(anna), m_fixture.media->callInstance(anna, QStringLiteral("c2")));
    }

    void endSounds_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("sound");
        QTest::newRow("ended") << 0 << "6";
        QTest::newRow("rejected") << 1 << "5";
        QTest::newRow("failed") << 3 << "4";
    }

    void endSounds()
    {
        QFETCH(int, reason);
        QFETCH(QString, sound);
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::ICallSession* session = nuvv::sim::addCallSession(call, party);
        nuvv::sim::hangupCallSession(call, session, nuvv::HANGUP_REASON(reason));
        QSignalSpy destroyed(m_fixture.media, &talk::MediaEngine::callDestroyed);
        nuvv::sim::destroyCall(call);
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(destroyed.at(0).at(0).toString(), anna);
        QVERIFY(m_player->sounds.contains(sound));
        QVERIFY(!m_fixture.media->hasCall(anna));
    }

    void outsideCallFlagsComeBack()
    {
        QVERIFY(outsideCallFlags());
        nuvv::ICallInstance* first = startCall(QStringLiteral("c1"), anna, false);
        nuvv::ICallInstance* second = startCall(QStringLiteral("c2"), bob, false);
        QVERIFY(!outsideCallFlags());
        nuvv::sim::destroyCall(first);
        QTest::qWait(20);
        QVERIFY(!outsideCallFlags());
        nuvv::sim::destroyCall(second);
        QVERIFY(!outsideCallFlags());
        QTRY_VERIFY(outsideCallFlags());
    }

    void strayEngineSignals()
    {
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), anna, false);
        QSignalSpy count(m_fixture.media, &talk::MediaEngine::callsAndActiveConversationCountChanged);
        QSignalSpy destroyed(m_fixture.media, &talk::MediaEngine::callDestroyed);
        CallInstance* wrapper = m_fixture.media->callInstance(anna);
        m_fixture.engine()->callCreated(call);
        m_fixture.engine()->callCreated(nullptr);
        m_fixture.engine()->callDestroyed(nullptr);
        nuvv::ICallInstance* other =
            nuvv::sim::createCall(m_fixture.engineSession, callScript(QStringLiteral("c9"), bob, false));
        // Dropped by the client unseen: its destruction is unknown.
        m_fixture.media->clearCalls();
        QCOMPARE(destroyed.count(), 2);
        destroyed.clear();
        nuvv::sim::destroyCall(other);
        nuvv::sim::destroyCall(call);
        QCOMPARE(destroyed.count(), 0);
        Q_UNUSED(wrapper)
        QVERIFY(!m_fixture.media->hasActiveCalls());
    }

    void clearCallsWritesNoEvent()
    {
        startCall(QStringLiteral("c1"), anna, false);
        EventStorage::CallEvent start;
        start.setConversationId(anna);
        start.setId(QStringLiteral("e1"));
        m_fixture.media->addCallStartEvent(start);
        QSignalSpy destroyed(m_fixture.media, &talk::MediaEngine::callDestroyed);
        QSignalSpy inserted(m_fixture.factory->talk(), &talk::Talk::eventsInserted);
        m_fixture.media->clearCalls();
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(destroyed.at(0).at(0).toString(), anna);
        QVERIFY(!m_fixture.media->hasCall(anna));
        QCOMPARE(inserted.count(), 0);
    }

    void placingCalls()
    {
        QVERIFY(m_fixture.media->placeCall(anna, false));
        QTRY_VERIFY(m_fixture.media->hasCall(anna));
        // One call per conversation.
        QVERIFY(!m_fixture.media->placeCall(anna, false));
        // A group the user is not part of is not called.
        QVERIFY(!m_fixture.media->placeCall(QStringLiteral("g9@conference.zubbapp.example"), false));
        QCOMPARE(m_fixture.engineCallCount("placeConferenceCall"), 0);
        QCOMPARE(m_fixture.engineCallCount("placeCall"), 1);
    }

    void groupChatCalls()
    {
        const QString group = QStringLiteral("g1@conference.zubbapp.example");
        const QString conference = QStringLiteral("g1-call@conference.zubbapp.example/x");
        QSignalSpy count(m_fixture.media, &talk::MediaEngine::callsAndActiveConversationCountChanged);
        nuvv::sim::setActiveGroupChatCalls(m_fixture.engineSession, {{group, conference, QStringLiteral("k1")}});
        QCOMPARE(m_fixture.media->activeGroupChatCalls(), QStringList{group});
        QCOMPARE(count.last().at(0).toInt(), 1);

        // A running call of the conversation is joined.
        QVERIFY(m_fixture.media->placeConferenceCall({anna}, group));
        const QList<nuvv::sim::EngineCall> joins = nuvv::sim::engineCalls(m_fixture.engineSession, "joinConferenceCall");
        QCOMPARE(joins.size(), 1);
        QCOMPARE(joins.at(0).arguments.at(1).toString(), QStringLiteral("k1"));
        QCOMPARE(m_fixture.engineCallCount("placeConferenceCall"), 0);

        nuvv::sim::setActiveGroupChatCalls(m_fixture.engineSession, {});
        QVERIFY(m_fixture.media->activeGroupChatCalls().isEmpty());
    }

    void conferenceJidMoves()
    {
        const QString group = QStringLiteral("g1@conference.zubbapp.example");
        nuvv::ICallInstance* call = startCall(QStringLiteral("c1"), QStringLiteral("pending@conference.zubbapp.example"), false);
        QSignalSpy moved(m_fixture.media, &talk::MediaEngine::conferenceJidUpdated);
        m_fixture.media->updatedConferenceJid(group, QStringLiteral("pending@conference.zubbapp.example"), false);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.at(0), (QList<QVariant>{QStringLiteral("pending@conference.zubbapp.example"), group}));
        QVERIFY(m_fixture.media->hasCall(group));
        QVERIFY(!m_fixture.media->hasCall(QStringLiteral("pending@conference.zubbapp.example")));
        Q_UNUSED(call)

        // No call to move: joining places one at the new JID.
        nuvv::sim::clearEngineCalls(m_fixture.engineSession);
        m_fixture.media->updatedConferenceJid(group, QStringLiteral("other@conference.zubbapp.example"), true);
        QCOMPARE(m_fixture.engineCallCount("placeCall"), 1);
    }
};

// The history needs a signed-in engine.
class TestCallHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("ZUBB_TIME_SCALE", "1000"); }

    void finishedCallIsStoredOnce()
    {
        auto factory = NuvvTest::signedInFactory(QStringLiteral("me@talk.zubbapp.example"));
        QVERIFY(factory);
        talk::MediaEngine* media = factory->mediaEngine();
        nuvv::ITalk* session = NuvvTest::newestEngineSession();
        QSignalSpy inserted(factory->talk(), &talk::Talk::eventsInserted);

        EventStorage::CallEvent start;
        start.setConversationId(anna);
        start.setAuthorId(anna);
        start.setId(QStringLiteral("live-1"));
        start.setTimestamp(QDateTime::currentDateTimeUtc());
        media->addCallStartEvent(start);

        nuvv::ICallInstance* call = nuvv::sim::createCall(session, callScript(QStringLiteral("c1"), anna, true));
        nuvv::sim::initiateCall(call);
        // The replacing call keeps the start event for itself.
        CallSpec replacing = callScript(QStringLiteral("c2"), anna, true);
        replacing.replacedCallId = QStringLiteral("c1");
        nuvv::ICallInstance* second = nuvv::sim::createCall(session, replacing);
        nuvv::sim::destroyCall(call);
        QCOMPARE(inserted.count(), 0);

        nuvv::sim::destroyCall(second);
        QCOMPARE(inserted.count(), 1);
        const QList<EventStorage::Event> events = inserted.at(0).at(1).value<QList<EventStorage::Event>>();
        QCOMPARE(events.size(), 1);
        const EventStorage::CallEvent stored(events.at(0));
        QCOMPARE(stored.id(), QStringLiteral("live-1"));
        QVERIFY(stored.isMissed());
        QVERIFY(!stored.wasCallInProgress());
    }

    // Logging out drops the call without a call event and stops the running transfer.
    void logoutDuringCall()
    {
        auto factory = NuvvTest::signedInFactory(QStringLiteral("me@talk.zubbapp.example"));
        QVERIFY(factory);
        talk::MediaEngine* media = factory->mediaEngine();
        nuvv::ITalk* session = NuvvTest::newestEngineSession();
        EventStorage::CallEvent start;
        start.setConversationId(anna);
        start.setId(QStringLiteral("live-2"));
        media->addCallStartEvent(start);
        nuvv::ICallInstance* call = nuvv::sim::createCall(session, callScript(QStringLiteral("c1"), anna, false));
        nuvv::sim::initiateCall(call);

        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("big.bin"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(100000, 'x')) == 100000);
        file.close();
        nuvv::sim::setFileShareChunkSize(10);
        QSignalSpy started(media, &talk::MediaEngine::fileTransferStarted);
        nuvv::sim::offerFile(session, anna + QStringLiteral("/desk"), source);
        FileTransfer* transfer = media->fileTransfer(started.at(0).at(0).toString());
        const QString target = dir.filePath(QStringLiteral("got.bin"));
        transfer->saveFile(target);
        QSignalSpy progress(transfer, &FileTransfer::updateProgressChanged);
        QVERIFY(progress.wait(5000));

        QSignalSpy destroyed(media, &talk::MediaEngine::callDestroyed);
        QSignalSpy inserted(factory->talk(), &talk::Talk::eventsInserted);
        QSignalSpy finished(media, &talk::MediaEngine::fileTransferFinished);
        factory->talk()->logout();
        QCOMPARE(destroyed.count(), 1);
        QCOMPARE(destroyed.at(0).at(0).toString(), anna);
        QVERIFY(!media->hasCall(anna));
        QVERIFY(finished.wait(5000));
        QCOMPARE(nuvv::sim::engineCalls(session, "cancelFile").size(), 1);
        QVERIFY(!QFile::exists(target));
        nuvv::sim::destroyCall(call);
        for (const QList<QVariant>& arguments : inserted) {
            for (const EventStorage::Event& event : arguments.at(1).value<QList<EventStorage::Event>>())
                QVERIFY(event.type() != 7);
        }
        nuvv::sim::setFileShareChunkSize(65536);
    }

    // Offline after a lost connection, no group call is listed.
    void noGroupCallsOffline()
    {
        auto factory = NuvvTest::signedInFactory(QStringLiteral("me@talk.zubbapp.example"));
        QVERIFY(factory);
        nuvv::ITalk* session = NuvvTest::newestEngineSession();
        const QString group = QStringLiteral("g1@conference.zubbapp.example");
        nuvv::sim::setActiveGroupChatCalls(session, {{group, group + QStringLiteral("/c"), QStringLiteral("k1")}});
        QCOMPARE(factory->mediaEngine()->activeGroupChatCalls(), QStringList{group});
        QSignalSpy lost(factory->talk(), &talk::Talk::connectionLost);
        nuvv::sim::dropConnection(session, nuvv::NUVV_DISCONNECT_REASON(1));
        QVERIFY(lost.wait(5000));
        QVERIFY(factory->talk()->isOffline());
        QVERIFY(factory->mediaEngine()->activeGroupChatCalls().isEmpty());
    }
};

int main(int argc, char** argv)
{
    NuvvTest::TestEnvironment::prepare();
    QApplication app(argc, argv);
    TestMediaCalls calls;
    TestCallHistory history;
    return QTest::qExec(&calls, argc, argv) | QTest::qExec(&history, argc, argv);
}

#include "tst_mediacalls.moc"
