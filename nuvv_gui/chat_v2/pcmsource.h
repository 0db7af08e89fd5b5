#pragma once

#include <QObject>

class QIODevice;

// What a source captures: little-endian PCM samples.
struct PcmFormat
{
    int sampleRate = 0;
    int channels = 0;
    int sampleBits = 0;
    bool signedSamples = false;

    // False when there is no input device.
    bool isValid() const { return sampleRate > 0 && channels > 0 && sampleBits > 0; }
};

// Where the voice-message recorder takes its sound from: PCM written into a device while it
// runs, with a notification about once a second. The microphone is one; tests feed their own.
class PcmSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The default input device, at 44100 Hz, mono, 16-bit signed (or the device's nearest
    // format). It lives in the media module (shell/mediamodule.h), loaded here: null, with `error`
    // set, when the module cannot be loaded.
    static PcmSource* microphone(QObject* parent = nullptr, QString* error = nullptr);

    // The format the source captures in; invalid when there is no input device.
    virtual PcmFormat format() const = 0;
    // Starts writing into `sink`; false when capture cannot start.
    virtual bool start(QIODevice* sink) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Microseconds of sound written since the start.
    virtual qint64 processedUSecs() const = 0;

signals:
    void notify();
};
