/*
 * Declares a PCM output that wraps QAudioOutput, starts and stops it on request, and turns its
 * state changes into calls of the end handler.
 */
#pragma once

#include "sim/pcmoutput.h"

#include <QAudioDeviceInfo>
#include <QObject>

class QAudioOutput;

// PcmOutput on Qt Multimedia's output of the default device.
class QtPcmOutput : public QObject, public nuvv::sim::PcmOutput
{
    Q_OBJECT

public:
    QtPcmOutput(const QAudioDeviceInfo& device, const EndHandler& ended);
    ~QtPcmOutput() override;

    bool start(QIODevice* pcm, QString* error) override;
    void stop() override;

private:
    void handleState();

    QAudioOutput* m_output;
    EndHandler m_ended;
};
