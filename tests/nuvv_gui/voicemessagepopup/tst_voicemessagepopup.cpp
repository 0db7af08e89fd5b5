/*
 * Drives the voice message popup by mouse clicks and a hand-fed audio source, and checks its
 * clock, the file it writes and its error hints. record() builds the popup, attaches the source
 * and presses record; a test then feeds milliseconds of sound, so two minutes pass without real
 * waiting. init() fixes the clock and empties the message folder, which makes the file name
 * predictable, and cleanup() takes the popup down before the real clock returns. The send test
 * also inspects the file with ffprobe where that tool is installed.
 */
#include "testmain.h"

#include "screenshots.h"
#include "support/gui/fedpcmsource.h"

#include "chat_v2/sendvoicemessagepopup.h"

#include "util/apppath.h"
#include "util/clock.h"
#include "widgets/button.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Given in UTC with a millisecond part, because the file name carries local time down to the
// millisecond.
const QDateTime fixedNow(QDate(2026, 3, 7), QTime(14, 5, 9, 42), Qt::UTC);

// Where the clock's zone is UTC, the name is VoiceMessage_07032026_140509042.m4a; elsewhere
// toLocalTime() shifts it.
QString expectedPath()
{
    return Util::appPath(Util::VoiceMessages) + QDir::separator() + QStringLiteral("VoiceMessage_%1.m4a").arg(
               fixedNow.toLocalTime().toString(QStringLiteral("ddMMyyyy_hhmmsszzz")));
}

// Reads the palette role that a QLabel draws its text with.
QColor textColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// Folders are listed too, so anything left behind counts. A missing message folder also gives an
// empty list.
QStringList voiceMessageFiles()
{
    return QDir(Util::appPath(Util::VoiceMessages)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class TestVoiceMessagePopup : public QObject
{
    Q_OBJECT

    // A recorder on a fed source, recording.
    SendVoiceMessagePopup* record()
    {
        m_popup = std::make_unique<SendVoiceMessagePopup>(nullptr);
        // The test keeps a plain pointer and does not delete the source;
        // closingWhileRecordingLeavesNoFile() shows that it goes with the popup.
        m_source = new FedPcmSource;
        m_popup->setPcmSource(m_source);
        m_popup->show();
        // The spy must be in place before the click, because the tests expect the start to be
        // signalled during it.
        m_started = std::make_unique<QSignalSpy>(m_popup.get(), &SendVoiceMessagePopup::recordStarted);
        QTest::mouseClick(m_popup->recordButton(), Qt::LeftButton);
        return m_popup.get();
    }

private slots:
    void init()
    {
        Clock::setForTest(fixedNow);
        // With a fixed clock the tests share one file name, so a file or folder left by one of
        // them would get in the way of the next.
        QDir(Util::appPath(Util::VoiceMessages)).removeRecursively();
    }

    void cleanup()
    {
        // m_source is not cleared here and dangles once the popup is gone; record() sets it anew
        // before its next use.
        m_started.reset();
        m_popup.reset();
        Clock::resetForTest();
    }

    void theTimeCountsTurnsRedAndStopsAtTwoMinutes()
    {
        record();
        QCOMPARE(m_started->count(), 1);
        QVERIFY(m_popup->sendButton()->isVisible());
        QCOMPARE(m_popup->timeLabel()->text(), QStringLiteral("00:00"));
        // 65000 ms are 65 s, shown as 01:05.
        m_source->feed(65000);
        QCOMPARE(m_popup->timeLabel()->text(), QStringLiteral("01:05"));
        QCOMPARE(m_popup->duration(), 65000);
        // 65 s and 44 s make 109 s, the last full second before the colour changes.
        m_source->feed(44000);
        QCOMPARE(m_popup->timeLabel()->text(), QStringLiteral("01:49"));
        QCOMPARE(textColour(m_popup->timeLabel()), QColor(Qt::white));
        // One more second makes 110 s, and the label turns red with ten seconds left.
        m_source->feed(1000);
        QCOMPARE(m_popup->timeLabel()->text(), QStringLiteral("01:50"));
        QCOMPARE(textColour(m_popup->timeLabel()), QColor(0xDF, 0x17, 0x2F));
        QVERIFY(!NuvvTest::saveScreenshot(m_popup.get(), QStringLiteral("voice-message-late")).isEmpty());
        // This reaches 120 s, where recording stops by itself and the label goes back to white.
        m_source->feed(10000);
        QCOMPARE(m_popup->timeLabel()->text(), QStringLiteral("02:00"));
        QVERIFY(!m_source->isRunning());
        QCOMPARE(textColour(m_popup->timeLabel()), QColor(Qt::white));
        // Nothing more is taken after the stop.
        m_source->feed(5000);
        QCOMPARE(m_popup->duration(), 120000);
    }

    void sendWritesAnAacFileAndReportsItsLength_data()
    {
        // The short row shows that a recording of less than a second is sent as well.
        QTest::addColumn<int>("fed");
        QTest::newRow("3 s") << 3000;
        QTest::newRow("0.6 s") << 600;
    }

    void sendWritesAnAacFileAndReportsItsLength()
    {
        QFETCH(int, fed);
        record();
        QSignalSpy sent(m_popup.get(), &SendVoiceMessagePopup::sendVoiceMessage);
        m_source->feed(fed);
        QTest::mouseClick(m_popup->sendButton(), Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        // The first argument of the signal is the path of the written file.
        const QString path = sent.at(0).at(0).toString();
        QCOMPARE(path, expectedPath());
        QCOMPARE(m_popup->duration(), qint64(fed));
        QVERIFY(!m_source->isRunning());

        // The file stays for the page to send once the recorder is gone.
        m_popup.reset();
        QVERIFY(QFile::exists(path));
        // The checks on signal, path and length are already done here, so a machine without
        // ffprobe skips just the look inside the file.
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffprobe is not installed");
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_name,sample_rate,channels:format=duration"), QStringLiteral("-of"),
                     QStringLiteral("json"), path});
        QVERIFY(probe.waitForFinished(30000));
        const QJsonObject info = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
        const QJsonObject stream = info.value(QStringLiteral("streams")).toArray().at(0).toObject();
        QCOMPARE(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        // ffprobe prints the sample rate and the duration as JSON strings but the channel count as
        // a number, hence the different conversions.
        QCOMPARE(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
        QCOMPARE(stream.value(QStringLiteral("channels")).toInt(), 1);
        const double seconds = info.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
        // AAC is coded in frames of 1024 samples, about 23 ms at 44100 Hz, so the length is not
        // exact. For 600 ms fed, anything between 0.45 s and 0.75 s passes.
        QVERIFY2(qAbs(seconds - fed / 1000.0) < 0.15, qPrintable(QString::number(seconds)));
    }

    void aFileThatCannotBeWrittenIsAnErrorAndNotSent()
    {
        // A folder where the file should go: the encoder cannot open it.
        QVERIFY(QDir().mkpath(expectedPath()));
        record();
        QSignalSpy sent(m_popup.get(), &SendVoiceMessagePopup::sendVoiceMessage);
        m_source->feed(2000);
        QTest::mouseClick(m_popup->sendButton(), Qt::LeftButton);
        // The click must end in the red hint alone, without a signal that would hand a useless
        // path to the page.
        QCOMPARE(sent.count(), 0);
        QCOMPARE(m_popup->hintLabel()->text(), QStringLiteral("The voice message could not be saved."));
        QCOMPARE(textColour(m_popup->hintLabel()), QColor(0xDF, 0x17, 0x2F));
    }

    void closingWhileRecordingLeavesNoFile()
    {
        record();
        // A QPointer turns null when its object is destroyed, which the plain m_source could not
        // show.
        QPointer<FedPcmSource> source = m_source;
        m_source->feed(2000);
        m_popup.reset();
        QVERIFY(!source);
        QVERIFY(voiceMessageFiles().isEmpty());
    }

    void withoutAnInputDeviceNothingRecords_data()
    {
        QTest::addColumn<bool>("withSource");
        QTest::newRow("source without a device") << true;
        // The microphone's module could not be loaded.
        QTest::newRow("no source") << false;
    }

    void withoutAnInputDeviceNothingRecords()
    {
        QFETCH(bool, withSource);
        m_popup = std::make_unique<SendVoiceMessagePopup>(nullptr);
        // The argument false makes a source without an input device. Both rows must end with the
        // same hint and a disabled button.
        m_popup->setPcmSource(withSource ? new FedPcmSource(false) : nullptr);
        m_popup->show();
        QVERIFY(!m_popup->recordButton()->isEnabled());
        QCOMPARE(m_popup->hintLabel()->text(), QStringLiteral("No input device found."));
        if (withSource)
            QVERIFY(!NuvvTest::saveScreenshot(m_popup.get(), QStringLiteral("voice-message-no-device")).isEmpty());
    }

private:
    // Owns the popup of the running test; a test may reset it early, and cleanup() then finds it
    // empty.
    std::unique_ptr<SendVoiceMessagePopup> m_popup;
    FedPcmSource* m_source = nullptr;
    std::unique_ptr<QSignalSpy> m_started;
};

NUVV_TEST_MAIN(TestVoiceMessagePopup)
#include "tst_voicemessagepopup.moc"
