#pragma once

#include <QAudio>
#include <QAudioFormat>
#include <QObject>

class QIODevice;

// Where the voice-message recorder takes its sound from: PCM written into a device while it
// runs, with a notification about once a second. The microphone is one; tests feed their own.
class PcmSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The format the source captures in; invalid when there is no input device.
    virtual QAudioFormat format() const = 0;
    // Starts writing into `sink`; false when capture cannot start.
    virtual bool start(QIODevice* sink) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Microseconds of sound written since the start.
    virtual qint64 processedUSecs() const = 0;

signals:
    void notify();
    void stateChanged(QAudio::State state);
};
