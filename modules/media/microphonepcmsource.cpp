/*
 * Records from the default input device into a QIODevice given by the caller. The constructor
 * settles the format once, and each start makes a new QAudioInput with it, which stop deletes.
 * That pointer is also the running state.
 */
#include "microphonepcmsource.h"

#include "util/logging.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>

MicrophonePcmSource::MicrophonePcmSource(QObject* parent)
    : PcmSource(parent)
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    // The format stays invalid without a device, and start then refuses.
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    if (!device.isFormatSupported(format)) {
        qCDebug(lcGui) << "Default format not supported, trying to use the nearest.";
        format = device.nearestFormat(format);
    }
    m_format = format;
}

MicrophonePcmSource::~MicrophonePcmSource()
{
    stop();
}

// Gives the format really used, which can differ from the one first asked for; an empty PcmFormat
// means there is no device.
PcmFormat MicrophonePcmSource::format() const
{
    if (!m_format.isValid())
        return PcmFormat();
    return {m_format.sampleRate(), m_format.channelCount(), m_format.sampleSize(),
            m_format.sampleType() == QAudioFormat::SignedInt};
}

bool MicrophonePcmSource::start(QIODevice* sink)
{
    // Ends a running recording, so there is at most one input at a time.
    stop();
    if (!m_format.isValid())
        return false;
    m_input = new QAudioInput(m_format, this);
    m_input->setVolume(1.0);
    // In milliseconds of processed audio, so notify comes about once a second.
    m_input->setNotifyInterval(1000);
    connect(m_input, &QAudioInput::stateChanged, this,
            [](QAudio::State state) { qCDebug(lcGui) << "Voice message recording state" << state; });
    connect(m_input, &QAudioInput::notify, this, &PcmSource::notify);
    m_input->start(sink);
    if (m_input->error() != QAudio::NoError) {
        // Deletes the failed input, so isRunning gives false afterwards.
        stop();
        return false;
    }
    return true;
}

void MicrophonePcmSource::stop()
{
    if (!m_input)
        return;
    m_input->stop();
    // The QPointer turns null by itself here, so a second stop returns early.
    delete m_input;
}

qint64 MicrophonePcmSource::processedUSecs() const
{
    return m_input ? m_input->processedUSecs() : 0;
}

// What PcmSource::microphone resolves.
extern "C" Q_DECL_EXPORT PcmSource* nuvvCreateMicrophone(QObject* parent)
{
    return new MicrophonePcmSource(parent);
}
