#pragma once

#include "chat_v2/pcmsource.h"

#include <QIODevice>
#include <QPointer>
#include <QtEndian>

#include <cmath>

// A sound source the suite feeds by hand: a 440 Hz tone at 44100 Hz, mono, 16-bit, notifying at
// every whole second fed, as the microphone does. Without a device its format is invalid.
class FedPcmSource : public PcmSource
{
public:
    explicit FedPcmSource(bool withDevice = true)
    {
        if (!withDevice)
            return;
        m_format = {44100, 1, 16, true};
    }

    PcmFormat format() const override { return m_format; }
    bool start(QIODevice* sink) override
    {
        m_sink = sink;
        m_processed = 0;
        return true;
    }
    void stop() override
    {
        m_sink = nullptr;
    }
    bool isRunning() const override { return !m_sink.isNull(); }
    qint64 processedUSecs() const override { return m_processed; }

    // Feeds `ms` milliseconds of sound in steps of 10 ms, while running.
    void feed(int ms)
    {
        for (int step = 0; step < ms / 10 && m_sink; ++step) {
            QByteArray block(441 * 2, Qt::Uninitialized);
            for (int i = 0; i < 441; ++i) {
                const qint16 sample = qint16(8000 * std::sin(2 * M_PI * 440 * (m_samples++) / 44100.0));
                qToLittleEndian(sample, block.data() + 2 * i);
            }
            m_sink->write(block);
            m_processed += 10000;
            if (m_processed % 1000000 == 0)
                emit notify();
        }
    }

private:
    PcmFormat m_format;
    QPointer<QIODevice> m_sink;
    qint64 m_processed = 0;
    qint64 m_samples = 0;
};
