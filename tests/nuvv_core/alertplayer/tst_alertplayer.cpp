/*
 * Checks which alert sounds an AudioPlayer passes on to the engine's player, and whether they
 * loop. A recording player stands in for the engine's and notes file names, loop flags and stops.
 * init() gives each test a fresh simulated engine, a signed-in factory, sound switched on and own
 * presence 5; the tests then vary muting, presence, calls or the alert list and look at what was
 * recorded. The sound files are created once for the whole run, because an alert without its file
 * is not played.
 */
#include "alertsound.h"
#include "audio/audioplayer.h"
#include "settings/settings.h"
#include "signedin.h"
#include "statuscontroller.h"
#include "support/core/enginestatus.h"
#include "talk/mediaengine.h"
#include "testmain.h"
#include "util/apppath.h"

#include "nuvv/iaudioplayer.h"
#include "nuvv/italk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using nuvv::sim::CallSessionSpec;
using nuvv::sim::CallSpec;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// An engine player that notes what it is asked to do.
class RecordingEnginePlayer : public nuvv::IAudioPlayer
{
public:
    // Keeps the file name without its folder, so expectations can be compared with
    // AlertSound::fileName(). The sound counts as playing until stop() or reset(), since nothing
    // here ends it by itself.
    bool play(const char* path, bool loop) override
    {
        played.append({QFileInfo(QString::fromUtf8(path)).fileName(), loop});
        playing = true;
        return true;
    }
    bool isPlaying() const override { return playing; }
    void stop() override
    {
        ++stops;
        playing = false;
    }
    // Writes the value only while playing. The test expects 42 to come through outputLevel()
    // unchanged, and a false here to turn into -1.
    bool level(int* value) const override
    {
        if (!playing)
            return false;
        *value = 42;
        return true;
    }

    void reset()
    {
        played.clear();
        stops = 0;
        playing = false;
    }

    QList<QPair<QString, bool>> played;
    // Counts every call, even when nothing is playing, so a needless stop by the AudioPlayer shows
    // up.
    int stops = 0;
    bool playing = false;
};

QString soundsFolder()
{
    return Util::appPath(Util::Sounds);
}

} // namespace

class TestAlertPlayer : public QObject
{
    Q_OBJECT

private slots:
    // The recorder never opens the files, so their content does not matter; they just have to
    // exist under the names of the default alerts.
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(soundsFolder()));
        for (const AlertSound& alert : AlertSound::defaultAlerts()) {
            QFile file(QDir(soundsFolder()).filePath(alert.fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(320, '\0'));
        }
    }
    void cleanupTestCase() { QDir(soundsFolder()).removeRecursively(); }

    // The simulated world is reset before signing in, so the newest engine session is the one of
    // this factory. The recorder outlives the single test and is cleared here, otherwise sounds of
    // the test before would be counted.
    void init()
    {
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        m_player = new AudioPlayer(&m_recorder, m_factory.get());
        m_player->setAlerts(AlertSound::defaultAlerts());
        m_factory->settings()->setUserName(me);
        m_factory->settings()->setMuteAllSounds(false);
        m_recorder.reset();
        setOwnPresence(5);
    }
    // The player holds a plain pointer to the factory, so it has to go first.
    void cleanup()
    {
        delete m_player;
        m_factory.reset();
    }

    void loopsAndOnceOnly_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loop");
        for (const AlertSound& alert : AlertSound::defaultAlerts()) {
            const int type = alert.type();
            // Switched off in the default alerts, so it would play nothing; it has tests of its
            // own.
            if (type == AlertSound::FriendOnline)
                continue;
            // The alerts that last as long as a call is being set up repeat; the others are played
            // once.
            const bool loop = type == AlertSound::CallConnecting || type == AlertSound::Calling
                              || type == AlertSound::IncomingCall || type == AlertSound::IncomingSecondaryCall;
            QTest::addRow("type %d", type) << type << alert.fileName() << loop;
        }
    }
    void loopsAndOnceOnly()
    {
        QFETCH(int, type);
        QFETCH(QString, file);
        QFETCH(bool, loop);
        m_player->playAlert(AlertSound::Type(type));
        QCOMPARE(m_recorder.played.size(), 1);
        QCOMPARE(m_recorder.played.at(0).first, file);
        QCOMPARE(m_recorder.played.at(0).second, loop);
    }

    // Presence 5 is the state set by init(), 4 is busy. Being busy silences what comes from
    // others, such as messages and incoming calls, but not the sounds of one's own call. During a
    // call a second incoming call is heard, while a message or a failed call is not.
    void rules_data()
    {
        QTest::addColumn<bool>("mute");
        QTest::addColumn<int>("presence");
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("sounds");
        QTest::newRow("muted") << true << 5 << false << int(AlertSound::MessageReceived) << false;
        QTest::newRow("busy: incoming call") << false << 4 << false << int(AlertSound::IncomingCall) << false;
        QTest::newRow("busy: message") << false << 4 << false << int(AlertSound::MessageReceived) << false;
        QTest::newRow("busy: connecting") << false << 4 << false << int(AlertSound::CallConnecting) << true;
        QTest::newRow("busy: failed") << false << 4 << false << int(AlertSound::CallFailed) << true;
        QTest::newRow("call: message") << false << 5 << true << int(AlertSound::MessageReceived) << false;
        QTest::newRow("call: failed") << false << 5 << true << int(AlertSound::CallFailed) << false;
        QTest::newRow("call: second call") << false << 5 << true << int(AlertSound::IncomingSecondaryCall) << true;
        QTest::newRow("friend online is off") << false << 5 << false << int(AlertSound::FriendOnline) << false;
        // This row and the next pass numbers that are no alert type, which must end in silence and
        // not in reading outside the list.
        QTest::newRow("type past the list") << false << 5 << false << 42 << false;
        QTest::newRow("negative type") << false << 5 << false << -1 << false;
    }
    void rules()
    {
        QFETCH(bool, mute);
        QFETCH(int, presence);
        QFETCH(bool, inCall);
        QFETCH(int, type);
        QFETCH(bool, sounds);
        m_factory->settings()->setMuteAllSounds(mute);
        setOwnPresence(presence);
        if (inCall)
            startCall(nuvv::CALL_SESSION_RINGING);
        m_player->playAlert(AlertSound::Type(type));
        QCOMPARE(m_recorder.played.size(), sounds ? 1 : 0);
    }

    void friendOnlineSwitchedOnSounds()
    {
        QList<AlertSound> alerts = AlertSound::defaultAlerts();
        // The list is indexed by type, so the position of an alert has to equal its type value.
        alerts[AlertSound::FriendOnline].setEnabled(true);
        m_player->setAlerts(alerts);
        m_player->playAlert(AlertSound::FriendOnline);
        QCOMPARE(m_recorder.played.size(), 1);
    }

    void emptyListPlaysNothing()
    {
        m_player->setAlerts({});
        m_player->playAlert(AlertSound::Login);
        m_player->playTestSound(0);
        QVERIFY(m_recorder.played.isEmpty());
    }

    // The stored choice of two alerts still gives every type its own sound.
    void shortStoredListIsCompleted()
    {
        Settings* settings = m_factory->settings();
        settings->setUserName(me);
        QList<AlertSound> two = {AlertSound(AlertSound::Login), AlertSound(AlertSound::FriendOnline)};
        // Without this the loop below would record one sound too few, since this alert is off by
        // default.
        two[1].setEnabled(true);
        settings->setAlerts(two);
        const QList<AlertSound> alerts = settings->alerts();
        QCOMPARE(alerts.size(), AlertSound::TypeCount);
        m_player->setAlerts(alerts);
        for (int type = 0; type < AlertSound::TypeCount; ++type)
            m_player->playAlert(AlertSound::Type(type));
        QCOMPARE(m_recorder.played.size(), AlertSound::TypeCount);
        for (int type = 0; type < AlertSound::TypeCount; ++type)
            QCOMPARE(m_recorder.played.at(type).first, AlertSound(AlertSound::Type(type)).fileName());
    }

    // A test sound is played on request, so neither muting nor the alert's own switch holds it
    // back, and a call that is still ringing does not either. An active call does. A callState of
    // -1 means that no call is started.
    void testSounds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<int>("callState");
        QTest::addColumn<bool>("sounds");
        QTest::newRow("calling, muted") << int(AlertSound::Calling) << true << -1 << true;
        QTest::newRow("friend online is off but plays") << int(AlertSound::FriendOnline) << false << -1 << true;
        QTest::newRow("ringing call") << int(AlertSound::Calling) << false << int(nuvv::CALL_SESSION_RINGING) << true;
        QTest::newRow("call in progress") << int(AlertSound::Calling) << false << int(nuvv::CALL_SESSION_ACTIVE) << false;
        QTest::newRow("index -1") << -1 << false << -1 << false;
        QTest::newRow("index 99") << 99 << false << -1 << false;
    }
    void testSounds()
    {
        QFETCH(int, index);
        QFETCH(bool, mute);
        QFETCH(int, callState);
        QFETCH(bool, sounds);
        m_factory->settings()->setMuteAllSounds(mute);
        if (callState >= 0)
            startCall(nuvv::CALL_SESSION_STATE(callState));
        m_player->playTestSound(index);
        QCOMPARE(m_recorder.played.size(), sounds ? 1 : 0);
        // Calling loops as an alert, but as a test sound it is played once.
        if (sounds)
            QVERIFY(!m_recorder.played.at(0).second);
    }

    void newSoundStopsThePlayingOne()
    {
        m_player->playAlert(AlertSound::Calling);
        // The first sound finds nothing playing, so the engine's player must not be told to stop.
        QCOMPARE(m_recorder.stops, 0);
        QCOMPARE(m_player->outputLevel(), 42);
        m_player->playAlert(AlertSound::Login);
        QCOMPARE(m_recorder.stops, 1);
        m_player->stop();
        QCOMPARE(m_recorder.stops, 2);
        QCOMPARE(m_player->outputLevel(), -1);
        // Nothing playing: nothing to stop.
        m_player->stop();
        QCOMPARE(m_recorder.stops, 2);
    }

    void missingFileIsSilent()
    {
        const QString path = QDir(soundsFolder()).filePath(AlertSound(AlertSound::Login).fileName());
        QVERIFY(QFile::rename(path, path + ".away"));
        m_player->playAlert(AlertSound::Login);
        // Put back before the check, because a failing QVERIFY leaves the function at once and
        // later tests would miss the file.
        QVERIFY(QFile::rename(path + ".away", path));
        QVERIFY(m_recorder.played.isEmpty());
    }

private:
    // The status comes from another resource of the own account and sets the state the alert rules
    // look at. A failing QCOMPARE returns from this helper only; the calling test runs on, though
    // it is marked as failed.
    void setOwnPresence(int presence)
    {
        m_factory->statusController()->onOwnStatusReceived(NuvvTest::presence(me + "/other", presence));
        QCOMPARE(m_factory->statusController()->loggedUserStatus().status().presence(), presence);
    }

    // Simulates a call from anna with one session, which is put into the wanted state last. It
    // needs the engine session found by init().
    void startCall(nuvv::CALL_SESSION_STATE state)
    {
        CallSpec script;
        script.id = QStringLiteral("c1");
        script.remoteJid = anna;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_engine, script);
        nuvv::sim::initiateCall(call);
        CallSessionSpec party;
        party.id = QStringLiteral("s1");
        party.jid = anna + QStringLiteral("/desk");
        nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(call, party), state);
        // Setting up the call may itself play sounds; dropping them lets the caller count just the
        // one it asks for.
        m_recorder.reset();
    }

    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_engine = nullptr;
    RecordingEnginePlayer m_recorder;
    AudioPlayer* m_player = nullptr;
};

// The service locator's call list draws pictures: calls need a GUI application.
NUVV_TEST_MAIN(TestAlertPlayer)
#include "tst_alertplayer.moc"
