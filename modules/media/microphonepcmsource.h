#pragma once

#include "chat_v2/pcmsource.h"

#include <QAudio>
#include <QAudioFormat>
#include <QPointer>

class QAudioInput;

// The default input device at 44100 Hz, mono, 16-bit signed (or the device's nearest format).
class MicrophonePcmSource : public PcmSource
{
    Q_OBJECT

public:
    explicit MicrophonePcmSource(QObject* parent = nullptr);
    ~MicrophonePcmSource() override;

    PcmFormat format() const override;
    bool start(QIODevice* sink) override;
    void stop() override;
    bool isRunning() const override { return !m_input.isNull(); }
    qint64 processedUSecs() const override;

private:
    QAudioFormat m_format;
    QPointer<QAudioInput> m_input;
};
