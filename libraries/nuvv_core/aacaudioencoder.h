#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdarg>
#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

// Turns recorded 16-bit interleaved PCM into an AAC file; the container follows the
// file name's extension (.m4a for voice messages). Input and output share the sample
// rate and the channel count.
class AACAudioEncoder
{
public:
    AACAudioEncoder();
    ~AACAudioEncoder();

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName);
    qint64 bitRate() const { return m_bitRate; }
    void setBitRate(qint64 bitRate) { m_bitRate = bitRate; }
    int sampleRate() const { return m_sampleRate; }
    void setSampleRate(int sampleRate) { m_sampleRate = sampleRate; }
    int channels() const { return m_channels; }
    void setChannels(int channels) { m_channels = channels; }

    // Writes the whole file; false on any failure, leaving what was written. A last
    // block shorter than one frame is completed with silence.
    bool encode(const QByteArray& pcm);

    // FFmpeg's log lines, into the "shared" category.
    static void log_callback(void* context, int level, const char* format, va_list arguments);

private:
    Q_DISABLE_COPY(AACAudioEncoder)

    bool openEncoder();
    bool openOutput();
    bool encodeBlocks(const QByteArray& pcm);
    bool encodeBlock(int samples, int64_t* sampleCount);
    // Writes every packet the encoder has ready; `drain` waits for the last one.
    bool writePackets(bool drain);
    // Frees every handle; a second call does nothing.
    void release();

    QString m_fileName;
    const AVCodec* m_codec = nullptr;
    AVFormatContext* m_outputContext = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codecContext = nullptr;
    SwrContext* m_resampler = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    uint8_t** m_sourceSamples = nullptr;
    uint8_t** m_destinationSamples = nullptr;
    int m_destinationCapacity = 0;
    qint64 m_bitRate = 256000;
    int m_sampleRate = 44100;
    int m_channels = 2;
};
