#include "talk/storedcompression.h"

#include "talk/jsonview.h"
#include "util/boundedinflater.h"
#include "util/logging.h"

#include <QJsonDocument>

#include <zlib.h>

#include <array>
#include <limits>

namespace talk {

namespace {

// One thread's deflate stream, made at its first use and ended with the thread.
class ThreadDeflater
{
public:
    ThreadDeflater() { m_ready = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~ThreadDeflater()
    {
        if (m_ready)
            deflateEnd(&m_stream);
    }
    ThreadDeflater(const ThreadDeflater&) = delete;
    ThreadDeflater& operator=(const ThreadDeflater&) = delete;

    QByteArray compress(const QByteArray& data)
    {
        if (!m_ready) {
            qCWarning(lcCore) << "Could not set up a deflate stream";
            return QByteArray();
        }
        // Room for all of it: one call finishes the stream.
        const uLong bound = deflateBound(&m_stream, uLong(data.size()));
        if (bound > uLong(std::numeric_limits<int>::max() - kLengthBytes)) {
            qCWarning(lcCore) << "Too much data to compress:" << data.size() << "bytes";
            return QByteArray();
        }
        QByteArray out(int(kLengthBytes + bound), Qt::Uninitialized);
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        m_stream.avail_in = uInt(data.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + kLengthBytes);
        m_stream.avail_out = uInt(bound);
        const int result = deflate(&m_stream, Z_FINISH);
        const uLong produced = m_stream.total_out;
        // The same state as a new stream's, without freeing and allocating it again.
        deflateReset(&m_stream);
        if (result != Z_STREAM_END) {
            qCWarning(lcCore) << "Could not compress" << data.size() << "bytes:" << result;
            return QByteArray();
        }
        out.truncate(int(kLengthBytes + produced));
        const auto length = quint32(data.size());
        out[0] = char(length >> 24);
        out[1] = char(length >> 16);
        out[2] = char(length >> 8);
        out[3] = char(length);
        return out;
    }

private:
    static constexpr int kLengthBytes = 4;

    z_stream m_stream{};
    bool m_ready = false;
};

// Base64 digits by character; -1 for any other byte.
constexpr std::array<signed char, 256> base64Digits()
{
    std::array<signed char, 256> digits{};
    for (signed char& digit : digits)
        digit = -1;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        digits[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return digits;
}

constexpr std::array<signed char, 256> kBase64Digits = base64Digits();

// Decodes text as toBase64() writes it (groups of four, "=" only at the end) into *out,
// four characters at a time; false for any other text, which QByteArray::fromBase64
// reads by its own, more lenient rules.
bool decodeCanonicalBase64(const QByteArray& text, QByteArray* out)
{
    const int size = text.size();
    if (size % 4 != 0)
        return false;
    const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
    const int padding = size == 0 || in[size - 1] != '=' ? 0 : (in[size - 2] == '=' ? 2 : 1);
    out->resize(size / 4 * 3);
    auto* to = reinterpret_cast<unsigned char*>(out->data());
    for (int i = 0; i < size; i += 4, to += 3) {
        const bool last = i + 4 == size;
        const int a = kBase64Digits[in[i]];
        const int b = kBase64Digits[in[i + 1]];
        const int c = last && padding == 2 ? 0 : kBase64Digits[in[i + 2]];
        const int d = last && padding >= 1 ? 0 : kBase64Digits[in[i + 3]];
        if ((a | b | c | d) < 0)
            return false;
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        to[0] = static_cast<unsigned char>(bits >> 16);
        to[1] = static_cast<unsigned char>(bits >> 8);
        to[2] = static_cast<unsigned char>(bits);
    }
    out->resize(size / 4 * 3 - padding);
    return true;
}

// Buffers beyond this size are not kept for the next form.
constexpr int kKeptBufferBytes = 64 * 1024;

struct StoredFormBuffers
{
    QByteArray compressed;
    QByteArray text;
    JsonView view;
};

} // namespace

QByteArray compressForStorage(const QByteArray& data)
{
    // Like qCompress: an empty input is a zero length and no stream.
    if (data.isEmpty())
        return QByteArray(4, '\0');
    thread_local ThreadDeflater deflater;
    return deflater.compress(data);
}

QJsonDocument documentFromStorage(const QByteArray& stored, int maxSize, QJsonParseError* error,
                                  const std::function<bool(const JsonViewObject&)>& readView)
{
    thread_local StoredFormBuffers buffers;
    if (!decodeCanonicalBase64(stored, &buffers.compressed))
        buffers.compressed = QByteArray::fromBase64(stored);
    BoundedInflater::uncompressInto(buffers.compressed.constData(), buffers.compressed.size(), maxSize,
                                    &buffers.text);
    QJsonDocument document;
    if (readView && buffers.view.parse(buffers.text) && readView(buffers.view.root())) {
        if (error)
            *error = QJsonParseError();
    } else {
        // The parser copies what it keeps: the buffers may serve the next form.
        document = QJsonDocument::fromJson(buffers.text, error);
    }
    buffers.view.clear();
    if (buffers.compressed.capacity() > kKeptBufferBytes)
        buffers.compressed = QByteArray();
    if (buffers.text.capacity() > kKeptBufferBytes)
        buffers.text = QByteArray();
    return document;
}

} // namespace talk
