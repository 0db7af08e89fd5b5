/*
 * Drives sound playback and recording end to end and checks them from two sides: the program's own
 * signals and state, and the PulseAudio server's lists of open streams. initTestCase starts the
 * server that the test functions share through m_pulse, and m_dir holds the generated sound files.
 * Qt Test runs the slots in declaration order, and the engine test relies on coming first, because
 * it checks that an output library is not loaded yet. The recording is judged independently by
 * running ffprobe on the file it produced.
 */
#include "pulseaudiodaemon.h"
#include "testmain.h"

#include "aacaudioencoder.h"
#include "chat_v2/graphicsitems/chatvoicemessageitemgraphicswidget.h"
#include "chat_v2/sendvoicemessagepopup.h"
#include "graphics/graphicsstack.h"
#include "nuvv/exports.h"
#include "nuvv/iaudioplayer.h"
#include "nuvv/imediaengine.h"
#include "nuvv/italk.h"
#include "storage/cloudfileevent.h"
#include "widgets/button.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtMath>

#include <memory>

namespace {

constexpr int sampleRate = 44100;

// Mono 16-bit little-endian samples of a 440 Hz tone.
QByteArray tone(int milliseconds)
{
    // The product is computed in int, so it fits up to 48695 ms. For 1500 ms it gives 66150
    // samples, hence 132300 bytes.
    const int samples = sampleRate * milliseconds / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian(qint16(12000 * qSin(2 * M_PI * 440 * i / sampleRate)), pcm.data() + 2 * i);
    return pcm;
}

// What ffprobe tells of the file's first stream, with the file's length in seconds.
QJsonObject probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name,sample_rate,channels:format=duration"), QStringLiteral("-of"),
                   QStringLiteral("json"), path});
    // waitForFinished also returns false when ffprobe cannot start. The empty object returned then
    // makes the caller's codec comparison fail, so no separate error path is needed.
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return QJsonObject();
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    QJsonObject stream = root.value(QStringLiteral("streams")).toArray().at(0).toObject();
    stream.insert(QStringLiteral("seconds"),
                  root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble());
    return stream;
}

} // namespace

// Real sound through a private PulseAudio server with a null sink and a null source:
// a voice message plays to its end, the recorder records from the null source.
class TestSoundSmoke : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<NuvvTest::PulseAudioDaemon> m_pulse;
    QTemporaryDir m_dir;

    // Whether a library whose file name contains `name` is mapped into this process.
    static bool mapped(const QString& name)
    {
        // If the maps cannot be read the answer is false, the same as for a library that is not
        // loaded. The engine test therefore checks both states, before and after playing.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Before anything opens an audio device: the audio back ends read the server's
        // address once.
        m_pulse = std::make_unique<NuvvTest::PulseAudioDaemon>();
        // A skip inside initTestCase skips all the test functions, so none of them runs without
        // the server.
        if (!m_pulse->start())
            QSKIP(qPrintable(QStringLiteral("No PulseAudio server: ") + m_pulse->error()));
    }

    // The engine's player loads its sound card when it first plays: the sound reaches the
    // server and its end is reported.
    void engineSoundPlaysToItsEnd()
    {
        QVERIFY(!mapped(QStringLiteral("nuvvtalk_audiooutput")));
        const QString path = m_dir.filePath(QStringLiteral("alert.pcm"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Raw samples without a header: 16000 bytes are 8000 samples, half a second at the 16000
        // Hz the tone is computed for.
        QByteArray pcm(16000, '\0');
        for (int i = 0; i < pcm.size() / 2; ++i)
            qToLittleEndian(qint16(8000 * qSin(2 * M_PI * 440 * i / 16000.0)), pcm.data() + 2 * i);
        QCOMPARE(file.write(pcm), pcm.size());
        // Closing flushes QFile's buffer, so the player, which opens the file by path, finds all
        // the samples.
        file.close();

        nuvv::ITalk* talk = nullptr;
        QVERIFY(CreateNuvvTalk(&talk));
        // Releases the engine on each way out, including the early return of a failed QVERIFY. The
        // player below comes from this engine and is not freed separately.
        const std::unique_ptr<nuvv::ITalk, void (*)(nuvv::ITalk*)> release(talk, [](nuvv::ITalk* t) { t->release(); });
        nuvv::IAudioPlayer* player = talk->mediaEngine()->audioPlayer();
        QVERIFY(player->play(path.toUtf8().constData(), false));
        QVERIFY(mapped(QStringLiteral("nuvvtalk_audiooutput")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_pulse->list(QStringLiteral("sink-inputs")).isEmpty(), 5000);
        QVERIFY(player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 5000);
    }

    void voiceMessagePlaysToItsEnd()
    {
        const QString path = m_dir.filePath(QStringLiteral("voice.m4a"));
        AACAudioEncoder encoder;
        // Rate and channel count must match what tone() generates, since the PCM bytes carry
        // neither.
        encoder.setSampleRate(sampleRate);
        encoder.setBitRate(32000);
        encoder.setChannels(1);
        encoder.setFileName(path);
        QVERIFY(encoder.encode(tone(1500)));

        EventStorage::CloudFileEvent event;
        event.setId(QStringLiteral("voice-smoke"));
        event.setConversationId(QStringLiteral("anna@talk.zubbapp.example"));
        event.setAuthorId(QStringLiteral("anna@talk.zubbapp.example"));
        event.setName(QStringLiteral("voice.m4a"));
        event.setMimeType(EventStorage::CloudFileEvent::voiceMessageMimeType());
        event.setLocalFile(path);
        event.setSize(QFileInfo(path).size());
        // Differs from the 1500 ms in the file; the length check at the end reads the media
        // player's duration, not this value.
        event.setDuration(2);
        event.setStatus(4);

        ChatVoiceMessageItemGraphicsWidget item;
        ChatVoiceMessageItemGraphicsWidget::joinPlayback(&item);
        item.setFileTransferEvent(event);
        QCOMPARE(item.actionStack()->currentIndex(), int(ChatVoiceMessageItemGraphicsWidget::PlayPage));
        // Both spies exist before playPause(), so no emission is missed.
        QSignalSpy playing(&item, &ChatVoiceMessageItemGraphicsWidget::playing);
        QSignalSpy stopped(&item, &ChatVoiceMessageItemGraphicsWidget::stopped);

        item.playPause();
        QTRY_COMPARE_WITH_TIMEOUT(playing.count(), 1, 10000);
        QCOMPARE(ChatVoiceMessageItemGraphicsWidget::playingItem(), &item);
        // The sound goes to the server's null sink, not to a device of the machine.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pulse->list(QStringLiteral("sink-inputs")).isEmpty(), 5000);

        const QMediaPlayer* player = item.player()->findChild<QMediaPlayer*>();
        QVERIFY(player);
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 5000);
        QCOMPARE(item.player()->state(), VoicePlayer::StoppedState);
        // Accepts 1351 to 1649 ms. AAC stores whole frames of 1024 samples, about 23 ms each at
        // 44100 Hz, so the encoded length need not be exactly 1500.
        QVERIFY2(qAbs(player->duration() - 1500) < 150, qPrintable(QString::number(player->duration())));
        QVERIFY(!ChatVoiceMessageItemGraphicsWidget::playingItem());
    }

    void recorderRecordsThreeSecondsFromTheNullSource()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffprobe is not installed");
        SendVoiceMessagePopup popup(nullptr);
        QVERIFY2(popup.recordButton()->isEnabled(), qPrintable(popup.hintLabel()->text()));
        QSignalSpy started(&popup, &SendVoiceMessagePopup::recordStarted);
        QSignalSpy sent(&popup, &SendVoiceMessagePopup::sendVoiceMessage);
        popup.show();

        QTest::mouseClick(popup.recordButton(), Qt::LeftButton);
        // Checked without waiting: the signal has to be emitted while the click is being handled.
        // The same holds for the send button below.
        QCOMPARE(started.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_pulse->list(QStringLiteral("source-outputs")).isEmpty(), 5000);
        // The three seconds start only once the server lists the recording stream, so the time
        // taken to open the device does not shorten them. qWait keeps the event loop running
        // meanwhile.
        QTest::qWait(3000);
        QTest::mouseClick(popup.sendButton(), Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        // The input's own count of what it captured; the null source need not keep to the
        // wall clock, so only the lower end is fixed.
        QVERIFY2(popup.duration() >= 2800, qPrintable(QString::number(popup.duration())));

        const QJsonObject stream = probe(sent.at(0).at(0).toString());
        QCOMPARE(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        // ffprobe reports the sample rate as a string but the channel count as a number, hence the
        // different conversions.
        QCOMPARE(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
        QCOMPARE(stream.value(QStringLiteral("channels")).toInt(), 1);
        const double seconds = stream.value(QStringLiteral("seconds")).toDouble();
        // The file is measured against the popup's own count in milliseconds, not against three
        // seconds: a duration of 3100 accepts files between 2.9 and 3.3 seconds.
        QVERIFY2(qAbs(seconds - popup.duration() / 1000.0) < 0.2, qPrintable(QString::number(seconds)));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output is included below, after the
// class it refers to.
NUVV_TEST_MAIN(TestSoundSmoke)
#include "tst_soundsmoke.moc"
