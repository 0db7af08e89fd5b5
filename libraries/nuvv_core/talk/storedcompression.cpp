#include "talk/storedcompression.h"

#include "util/logging.h"

#include <zlib.h>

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

} // namespace

QByteArray compressForStorage(const QByteArray& data)
{
    // Like qCompress: an empty input is a zero length and no stream.
    if (data.isEmpty())
        return QByteArray(4, '\0');
    thread_local ThreadDeflater deflater;
    return deflater.compress(data);
}

} // namespace talk
