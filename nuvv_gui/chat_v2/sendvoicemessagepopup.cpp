/*
 * Captures sound from a PcmSource into a byte array and encodes it to a file when the user presses
 * Send. startRecord opens m_buffer over m_pcm and lets the source write into it; the source's
 * notify signal drives the clock and the time limit. stopRecord ends the capture but keeps the
 * bytes, which sendRecord hands to the encoder. Errors appear in the hint label in red.
 */
#include "chat_v2/sendvoicemessagepopup.h"

#include "aacaudioencoder.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/fonts.h"
#include "util/logging.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Both limits are compared with ">", so the time turns red from 110000 ms (01:50) and the capture
// stops from 120000 ms (02:00).
constexpr qint64 redFromMs = 109999;
constexpr qint64 longestMs = 119999;
const QColor hintColor(0x97, 0x99, 0x9e);
const QColor lateColor(0xDF, 0x17, 0x2F);

Button* roundButton(const QString& text, Button::ColorType type, const QString& name, QWidget* parent)
{
    auto* button = new Button(text, type, parent);
    button->setObjectName(name);
    button->setFixedSize(60, 60);
    // Half the side length makes the square button a circle.
    button->setRadius(30);
    return button;
}

} // namespace

SendVoiceMessagePopup::SendVoiceMessagePopup(QWidget* parent)
    : PopupWindow(parent)
    , m_buttons(new QStackedLayout)
    , m_timeLabel(new QLabel(tr("00:00")))
    , m_hintLabel(new QLabel(tr("Max duration 2 mins.")))
    , m_encoder(std::make_unique<AACAudioEncoder>())
{
    setObjectName(QStringLiteral("SendVoiceMessageDialog"));
    setTitle(tr("Send audio"));
    setTitleTextColor(Qt::white);
    setArrowPosition(ArrowBottom);
    WidgetUtils::setBackgroundColor(this, QColor(0x31, 0x35, 0x3f));
    setFixedSize(224, 128);

    // The sample rate is only a starting value: startRecord replaces it with that of the source.
    // The single channel matches the mono format startRecord insists on.
    m_encoder->setSampleRate(44100);
    m_encoder->setBitRate(32000);
    m_encoder->setChannels(1);

    auto* central = new QWidget(this);
    m_recordButton = roundButton(tr("Record"), Button::Red, QStringLiteral("RecordButton"), central);
    m_sendButton = roundButton(tr("Send"), Button::Green, QStringLiteral("SendButton"), central);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(0);
    // Record and Send share one place; the stacked layout shows one of them at a time.
    m_buttons->addWidget(m_recordButton);
    m_buttons->addWidget(m_sendButton);
    m_buttons->setCurrentIndex(0);

    m_timeLabel->setFont(Fonts::bold22());
    WidgetUtils::setForegroundColor(m_timeLabel, Qt::white);
    // The hint fits beside the button in two short lines.
    QFont hintFont = m_hintLabel->font();
    hintFont.setPixelSize(11);
    m_hintLabel->setFont(hintFont);
    m_hintLabel->setWordWrap(true);
    WidgetUtils::setForegroundColor(m_hintLabel, hintColor);
    auto* labels = new QVBoxLayout;
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(5);
    labels->addWidget(m_timeLabel);
    labels->addWidget(m_hintLabel);

    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(5);
    layout->addLayout(m_buttons);
    layout->addLayout(labels, 10);
    setCentralWidget(central);

    connect(m_recordButton, &QAbstractButton::clicked, this, &SendVoiceMessagePopup::startRecord);
    connect(m_sendButton, &QAbstractButton::clicked, this, &SendVoiceMessagePopup::sendRecord);
    QString error;
    PcmSource* microphone = PcmSource::microphone(nullptr, &error);
    if (!microphone)
        qCWarning(lcGui) << "No microphone:" << error;
    // A null source is passed on as well: it disables Record and shows the error. The buttons and
    // labels must exist by now.
    setPcmSource(microphone);
}

// The capture has to stop here, because the source is a child object and is deleted only after the
// members, m_buffer among them, are gone. The encoder goes before the file check, so it can no
// longer be working on a file that is removed after a failed encode.
SendVoiceMessagePopup::~SendVoiceMessagePopup()
{
    stopRecord();
    m_encoder.reset();
    if (!m_encoded && !m_filePath.isEmpty() && QFile::exists(m_filePath))
        QFile::remove(m_filePath);
}

// The old source is stopped while it still exists, then deleted, which also ends its connection.
// Record is enabled only for a source with a valid format; startRecord checks the format more
// strictly.
void SendVoiceMessagePopup::setPcmSource(PcmSource* source)
{
    stopRecord();
    delete m_source;
    m_source = source;
    if (m_source) {
        m_source->setParent(this);
        connect(m_source, &PcmSource::notify, this, &SendVoiceMessagePopup::recordingDurationChanged);
    }
    const bool usable = m_source && m_source->format().isValid();
    m_recordButton->setEnabled(usable);
    if (usable) {
        m_hintLabel->setText(tr("Max duration 2 mins."));
        WidgetUtils::setForegroundColor(m_hintLabel, hintColor);
    } else {
        showError(tr("No input device found."));
    }
}

void SendVoiceMessagePopup::showError(const QString& text)
{
    m_hintLabel->setText(text);
    WidgetUtils::setForegroundColor(m_hintLabel, lateColor);
}

// Reads only from a running source, so m_duration keeps its last value after a stop. Call it
// before stopRecord, or the final stretch is not counted.
void SendVoiceMessagePopup::readDuration()
{
    if (m_source && m_source->isRunning())
        m_duration = m_source->processedUSecs() / 1000;
}

void SendVoiceMessagePopup::recordingDurationChanged()
{
    if (!m_source || !m_source->isRunning())
        return;
    readDuration();
    // Minutes and whole seconds, each padded to two digits: 75400 ms gives 1 and 15, shown as
    // "01:15".
    m_timeLabel->setText(QStringLiteral("%1:%2")
                             .arg(m_duration / 60000, 2, 10, QLatin1Char('0'))
                             .arg((m_duration % 60000) / 1000, 2, 10, QLatin1Char('0')));
    if (m_duration > redFromMs)
        WidgetUtils::setForegroundColor(m_timeLabel, lateColor);
    // The limit ends only the capture. The bytes stay in m_pcm and Send stays on view, so the
    // message can still be sent.
    if (m_duration > longestMs)
        stopRecord();
}

void SendVoiceMessagePopup::startRecord()
{
    m_buttons->setCurrentWidget(m_sendButton);
    // An earlier capture stops before its buffer is emptied.
    stopRecord();
    m_encoded = false;
    m_pcm.clear();
    m_duration = 0;
    if (!m_source)
        return;
    const PcmFormat format = m_source->format();
    // Only signed 16-bit mono is accepted, since the captured bytes go to the encoder as they are.
    if (format.sampleBits != 16 || !format.signedSamples || format.channels != 1) {
        qCDebug(lcGui) << "Invalid sample format: " << format.sampleBits << format.signedSamples;
        showError(tr("No input device found."));
        return;
    }
    m_encoder->setSampleRate(format.sampleRate);
    // QBuffer takes a new byte array only while it is closed.
    m_buffer.setBuffer(&m_pcm);
    if (!m_buffer.open(QIODevice::WriteOnly)) {
        qCDebug(lcGui) << "Could not open audio buffer";
        return;
    }
    if (!m_source->start(&m_buffer)) {
        // Closed again so that a later attempt can set and open the buffer.
        m_buffer.close();
        showError(tr("No input device found."));
        return;
    }
    emit recordStarted();
}

// May be called at any time: with nothing running it only turns the time label white. The source
// stops before the buffer closes, so it never writes to a closed device.
void SendVoiceMessagePopup::stopRecord()
{
    WidgetUtils::setForegroundColor(m_timeLabel, Qt::white);
    if (m_source && m_source->isRunning()) {
        m_source->stop();
        m_buffer.close();
    }
}

void SendVoiceMessagePopup::sendRecord()
{
    // The length is what was captured up to this press, not the last once-a-second update.
    readDuration();
    stopRecord();
    const QString folder = Util::appPath(Util::VoiceMessages);
    // Creates missing parent folders too, and succeeds if the folder is already there.
    QDir().mkpath(folder);
    // Local time down to the millisecond keeps names apart: 14:07:09.045 ends the name with
    // "140709045".
    const QString name = QStringLiteral("VoiceMessage_%1.m4a")
                             .arg(Clock::nowUtc().toLocalTime().toString(QStringLiteral("ddMMyyyy_hhmmsszzz")));
    m_filePath = folder + QDir::separator() + name;
    m_encoder->setFileName(QDir::fromNativeSeparators(m_filePath));
    // An empty capture never reaches the encoder and counts as a failure.
    m_encoded = !m_pcm.isEmpty() && m_encoder->encode(m_pcm);
    if (!m_encoded) {
        showError(tr("The voice message could not be saved."));
        return;
    }
    // m_encoded is already true here, so the destructor leaves the file to the receiver even if
    // the pop-up goes right away.
    emit sendVoiceMessage(m_filePath);
}
