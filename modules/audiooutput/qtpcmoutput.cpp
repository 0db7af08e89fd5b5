/*
 * Plays 16 kHz mono 16-bit PCM from a device through QAudioOutput and reports the end through a
 * handler. The exported function makes an output only if the default device takes that format;
 * start then begins playback, and state changes lead to handleState.
 */
#include "qtpcmoutput.h"

#include <QAudioOutput>
#include <QDebug>

namespace {

QAudioFormat pcmFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

QString describe(QAudio::Error error)
{
    QString text;
    QDebug(&text).nospace() << error;
    return text;
}

} // namespace

QtPcmOutput::QtPcmOutput(const QAudioDeviceInfo& device, const EndHandler& ended)
    : m_output(new QAudioOutput(device, pcmFormat(), this))
    , m_ended(ended)
{
    connect(m_output, &QAudioOutput::stateChanged, this, &QtPcmOutput::handleState);
}

QtPcmOutput::~QtPcmOutput()
{
    // Disconnected first, so that stopping cannot call the end handler from an object being
    // destroyed.
    m_output->disconnect(this);
    m_output->stop();
}

bool QtPcmOutput::start(QIODevice* pcm, QString* error)
{
    m_output->start(pcm);
    if (m_output->error() == QAudio::NoError)
        return true;
    if (error)
        *error = describe(m_output->error());
    return false;
}

void QtPcmOutput::stop()
{
    m_output->stop();
}

void QtPcmOutput::handleState()
{
    // Idle means the source has run dry, which is a normal end with an empty text. A stop without
    // an error, as after stop(), is not reported.
    if (m_output->state() == QAudio::IdleState)
        m_ended(QString());
    else if (m_output->state() == QAudio::StoppedState && m_output->error() != QAudio::NoError)
        m_ended(describe(m_output->error()));
}

// What PcmOutput::open resolves.
extern "C" Q_DECL_EXPORT nuvv::sim::PcmOutput* nuvvOpenPcmOutput(const nuvv::sim::PcmOutput::EndHandler& ended)
{
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    // The caller gets null when there is no usable device, and otherwise owns the result.
    if (device.isNull() || !device.isFormatSupported(pcmFormat()))
        return nullptr;
    return new QtPcmOutput(device, ended);
}
