/*
 * Turns a block of 16-bit PCM into an AAC file through FFmpeg. One call of encode opens the codec,
 * muxer and resampler, opens the file and writes its header, then passes the samples through in
 * blocks of the codec's frame size. Each block goes from the source buffer through the resampler
 * into the destination buffer, then as a frame to the encoder, whose packets go to the muxer. The
 * steps share the member handles and must run in that order; release puts the handles back to null
 * whatever the outcome.
 */
#include "ffmpegaacencoder.h"

#include "aacaudioencoder.h"

#include "util/logging.h"

#include <QDataStream>
#include <QFile>

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// Higher FFmpeg levels mean more detail, so logLine drops whatever lies above this one.
constexpr int encoderLogLevel = AV_LOG_VERBOSE;
constexpr int bytesPerInputSample = 2;

// Returns false in every case, so that a caller can log and give up in a single return statement.
bool encoderFailed(const char* text, int code = 0)
{
    qCDebug(lcShared) << text << code;
    return false;
}

// FFmpeg's log lines, into the "shared" category. A callback of our own replaces FFmpeg's
// level filter.
void logLine(void* context, int level, const char* format, va_list arguments)
{
    Q_UNUSED(context)
    if (level > av_log_get_level() || !format)
        return;
    // vsnprintf cuts a longer line at 8191 characters and still terminates it.
    char buffer[8192];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    qCDebug(lcShared) << QString::fromUtf8(buffer).trimmed() << level;
}

} // namespace

FfmpegAacEncoder::FfmpegAacEncoder(const AACAudioEncoder& settings)
    : m_fileName(settings.fileName())
    , m_bitRate(settings.bitRate())
    , m_sampleRate(settings.sampleRate())
    , m_channels(settings.channels())
{
    // The callback and the level belong to FFmpeg as a whole, not to this object: they stay in
    // force after it is gone.
    av_log_set_callback(&logLine);
    av_log_set_level(encoderLogLevel);
}

FfmpegAacEncoder::~FfmpegAacEncoder()
{
    release();
}

bool FfmpegAacEncoder::encode(const QByteArray& pcm)
{
    // The first step that fails skips the others. Because release runs either way and nulls the
    // handles, a later call starts afresh.
    const bool encoded = openEncoder() && openOutput() && encodeBlocks(pcm);
    release();
    return encoded;
}

// Order matters here: the container's flags must be known before the codec is opened, and the
// stream parameters, frame size and sample buffers can be settled only after it. On failure the
// handles made so far are left for release.
bool FfmpegAacEncoder::openEncoder()
{
    m_codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!m_codec)
        return encoderFailed("Could not find audio codec");
    const QByteArray path = QFile::encodeName(m_fileName);
    // With no format given, FFmpeg picks the container by the extension of the file name.
    int code = avformat_alloc_output_context2(&m_outputContext, nullptr, nullptr, path.constData());
    if (!m_outputContext)
        return encoderFailed("Could not create output context: ", code);
    m_stream = avformat_new_stream(m_outputContext, nullptr);
    if (!m_stream)
        return encoderFailed("Could not allocate stream");
    m_stream->id = 1;
    m_codecContext = avcodec_alloc_context3(m_codec);
    if (!m_codecContext)
        return encoderFailed("Could not allocate audio codec context");

    m_codecContext->codec_id = AV_CODEC_ID_AAC;
    m_codecContext->codec_type = AVMEDIA_TYPE_AUDIO;
    m_codecContext->profile = FF_PROFILE_AAC_LOW;
    // FFmpeg's own AAC encoder takes planar float only.
    m_codecContext->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_codecContext->bit_rate = m_bitRate;
    m_codecContext->sample_rate = m_sampleRate;
    av_channel_layout_default(&m_codecContext->ch_layout, m_channels);
    // One tick is one sample, so timestamps are plain sample counts: at 44100 Hz a frame of 1024
    // samples lasts 1024 ticks, about 23 ms.
    m_codecContext->time_base = AVRational{1, m_sampleRate};
    // MP4 keeps the decoder setup in the stream header, not in every packet.
    if (m_outputContext->oformat->flags & AVFMT_GLOBALHEADER)
        m_codecContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    code = avcodec_open2(m_codecContext, m_codec, nullptr);
    if (code < 0)
        return encoderFailed("Could not open codec: ", code);
    // Must follow avcodec_open2, which produces the decoder setup that is copied here along with
    // the rest.
    code = avcodec_parameters_from_context(m_stream->codecpar, m_codecContext);
    if (code < 0)
        return encoderFailed("Could not copy the stream parameters: ", code);
    // Only a request: writing the header may choose another time base, which is why writePackets
    // rescales.
    m_stream->time_base = m_codecContext->time_base;

    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, m_channels);
    // The rate is the same on both sides, so only the sample format changes, from interleaved
    // 16-bit integers to planar floats.
    code = swr_alloc_set_opts2(&m_resampler, &m_codecContext->ch_layout, m_codecContext->sample_fmt, m_sampleRate,
                               &inputLayout, AV_SAMPLE_FMT_S16, m_sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    if (code < 0 || !m_resampler)
        return encoderFailed("Could not allocate resample context");
    code = swr_init(m_resampler);
    if (code < 0)
        return encoderFailed("Could not open resample context: ", code);

    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        return encoderFailed("Could not allocate audio frame");
    // Samples per channel in a frame, set by avcodec_open2; FFmpeg's AAC encoder uses 1024 for
    // this profile.
    const int frameSize = m_codecContext->frame_size;
    code = av_samples_alloc_array_and_samples(&m_sourceSamples, nullptr, m_channels, frameSize, AV_SAMPLE_FMT_S16, 0);
    if (code < 0)
        return encoderFailed("Could not allocate source samples", code);
    code = av_samples_alloc_array_and_samples(&m_destinationSamples, nullptr, m_channels, frameSize,
                                              m_codecContext->sample_fmt, 0);
    if (code < 0)
        return encoderFailed("Could not allocate destination samples", code);
    // Counted in samples per channel, not in bytes.
    m_destinationCapacity = frameSize;
    return true;
}

bool FfmpegAacEncoder::openOutput()
{
    // Formats with AVFMT_NOFILE do their own input and output; release makes the same test before
    // closing.
    if (!(m_outputContext->oformat->flags & AVFMT_NOFILE)) {
        const int code = avio_open(&m_outputContext->pb, QFile::encodeName(m_fileName).constData(), AVIO_FLAG_WRITE);
        if (code < 0)
            return encoderFailed("Could not open file: ", code);
    }
    const int code = avformat_write_header(m_outputContext, nullptr);
    if (code < 0)
        return encoderFailed("Error occurred when opening output file: ", code);
    return true;
}

// Cuts the PCM into whole frames, then flushes the encoder and finishes the file. Empty input
// skips the loop and goes straight to the flush.
bool FfmpegAacEncoder::encodeBlocks(const QByteArray& pcm)
{
    const int frameSize = m_codecContext->frame_size;
    // For 1024 samples in stereo this is 1024 * 2 * 2 = 4096 bytes. An input of 10000 bytes then
    // gives two full blocks and one of 1808 bytes, padded with 2288 zero bytes.
    const int blockBytes = frameSize * m_channels * bytesPerInputSample;
    // readRawData copies bytes without swapping, so the samples must already be in the machine's
    // byte order.
    QDataStream stream(pcm);
    int64_t sampleCount = 0;
    while (!stream.atEnd()) {
        const int read = stream.readRawData(reinterpret_cast<char*>(m_sourceSamples[0]), blockBytes);
        if (read <= 0)
            break;
        // Every block the resampler sees is whole: the rest of the last one is silence.
        if (read < blockBytes)
            std::memset(m_sourceSamples[0] + read, 0, size_t(blockBytes - read));
        if (!encodeBlock(frameSize, &sampleCount))
            return false;
    }

    // A null frame tells the encoder that the input has ended. It accepts no more frames and gives
    // out the packets it still holds.
    const int code = avcodec_send_frame(m_codecContext, nullptr);
    if (code < 0)
        return encoderFailed("Error encoding audio frame: ", code);
    if (!writePackets(true))
        return false;
    // Must come after the last packet, since containers such as MP4 complete their index here.
    const int trailer = av_write_trailer(m_outputContext);
    if (trailer < 0)
        return encoderFailed("Could not write the stream trailer: ", trailer);
    return true;
}

// Converts one block, stamps it with the running sample count and encodes it. The count grows by
// what the resampler gave out, so timestamps stay continuous even if that differs from the input.
bool FfmpegAacEncoder::encodeBlock(int samples, int64_t* sampleCount)
{
    // Room for this block plus whatever the resampler still holds. With equal rates the rescaling
    // changes nothing: a delay of 0 and 1024 samples give 1024.
    const auto wanted =
        int(av_rescale_rnd(swr_get_delay(m_resampler, m_sampleRate) + samples, m_sampleRate, m_sampleRate, AV_ROUND_UP));
    if (wanted > m_destinationCapacity) {
        // All planes share one allocation that starts at the first pointer, so this frees every
        // channel; the array of pointers is kept and refilled.
        av_freep(&m_destinationSamples[0]);
        const int code =
            av_samples_alloc(m_destinationSamples, nullptr, m_channels, wanted, m_codecContext->sample_fmt, 0);
        if (code < 0)
            return encoderFailed("Could not allocate samples buffer: ", code);
        m_destinationCapacity = wanted;
    }
    const int converted = swr_convert(m_resampler, m_destinationSamples, wanted,
                                      const_cast<const uint8_t**>(m_sourceSamples), samples);
    if (converted < 0)
        return encoderFailed("Error while converting: ", converted);
    // The resampler kept the input for later, so there is nothing to encode yet and this is no
    // error.
    if (converted == 0)
        return true;
    const int bufferSize =
        av_samples_get_buffer_size(nullptr, m_channels, converted, m_codecContext->sample_fmt, 0);
    if (bufferSize < 0)
        return encoderFailed("Could not get sample buffer size", bufferSize);

    m_frame->nb_samples = converted;
    m_frame->format = m_codecContext->sample_fmt;
    // The same frame serves every block, so the layout of the previous one is released first.
    av_channel_layout_uninit(&m_frame->ch_layout);
    av_channel_layout_copy(&m_frame->ch_layout, &m_codecContext->ch_layout);
    // Both time bases are one over the sample rate, so the count passes unchanged: 0, 1024, 2048
    // for full frames.
    m_frame->pts = av_rescale_q(*sampleCount, AVRational{1, m_sampleRate}, m_codecContext->time_base);
    // Only points the frame at the destination buffer; the frame does not own that memory.
    int code = avcodec_fill_audio_frame(m_frame, m_channels, m_codecContext->sample_fmt, m_destinationSamples[0],
                                        bufferSize, 0);
    if (code < 0)
        return encoderFailed("Could not setup audio frame :", code);
    // The frame carries no reference-counted buffer, so the encoder takes its own copy and the
    // destination buffer can be refilled for the next block.
    code = avcodec_send_frame(m_codecContext, m_frame);
    if (code < 0)
        return encoderFailed("Error encoding audio frame: ", code);
    *sampleCount += converted;
    return writePackets(false);
}

// Moves packets from the encoder to the muxer until the encoder has none left.
bool FfmpegAacEncoder::writePackets(bool drain)
{
    for (;;) {
        int code = avcodec_receive_packet(m_codecContext, m_packet);
        // While blocks are still coming, EAGAIN just means that the encoder wants more input.
        // After the flush only the end of the stream counts as success, and EAGAIN falls through
        // to the error below.
        if (code == AVERROR_EOF || (code == AVERROR(EAGAIN) && !drain))
            return true;
        if (code < 0)
            return encoderFailed("Error encoding audio frame: ", code);
        // Goes from codec ticks to the time base the muxer settled on when it wrote the header.
        av_packet_rescale_ts(m_packet, m_codecContext->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        code = av_interleaved_write_frame(m_outputContext, m_packet);
        // Leaves the packet blank for the next receive, whether or not the write succeeded.
        av_packet_unref(m_packet);
        if (code < 0)
            return encoderFailed("Error while writing audio frame: ", code);
    }
}

void FfmpegAacEncoder::release()
{
    avcodec_free_context(&m_codecContext);
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    // The sample block goes before the array that holds its pointer. The check is needed because a
    // failed opening may leave no array at all.
    if (m_destinationSamples)
        av_freep(&m_destinationSamples[0]);
    av_freep(&m_destinationSamples);
    if (m_sourceSamples)
        av_freep(&m_sourceSamples[0]);
    av_freep(&m_sourceSamples);
    m_destinationCapacity = 0;
    // The file is closed while the context that holds its handle still exists.
    if (m_outputContext && !(m_outputContext->oformat->flags & AVFMT_NOFILE))
        avio_closep(&m_outputContext->pb);
    avformat_free_context(m_outputContext);
    m_outputContext = nullptr;
    // The stream was freed with its context and the codec is a static FFmpeg object, so both
    // pointers are only cleared.
    m_stream = nullptr;
    m_codec = nullptr;
}

// What AACAudioEncoder::encode resolves.
extern "C" Q_DECL_EXPORT bool nuvvEncodeAac(const AACAudioEncoder& settings, const QByteArray& pcm)
{
    return FfmpegAacEncoder(settings).encode(pcm);
}
