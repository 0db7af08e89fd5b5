#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

class AACAudioEncoder;

// FFmpeg's AAC encoder behind AACAudioEncoder, which loads this module on its first use:
// the codec libraries stay out of the start.
class FfmpegAacEncoder
{
public:
    explicit FfmpegAacEncoder(const AACAudioEncoder& settings);
    ~FfmpegAacEncoder();

    bool encode(const QByteArray& pcm);

private:
    Q_DISABLE_COPY(FfmpegAacEncoder)

    bool openEncoder();
    bool openOutput();
    bool encodeBlocks(const QByteArray& pcm);
    bool encodeBlock(int samples, int64_t* sampleCount);
    // Writes every packet the encoder has ready; `drain` waits for the last one.
    bool writePackets(bool drain);
    // Frees every handle; a second call does nothing.
    void release();

    const QString m_fileName;
    const qint64 m_bitRate;
    const int m_sampleRate;
    const int m_channels;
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
};
