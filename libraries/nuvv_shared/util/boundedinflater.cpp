#include "util/boundedinflater.h"

#include <QtEndian>

#include <zlib.h>

namespace {

// At most this much is allocated before the data has shown that it needs more.
constexpr int kFirstChunk = 64 * 1024;
// zlib's greatest expansion is about 1032:1; a claim beyond that for the input at hand
// is a lie and is not allocated.
constexpr qint64 kMaxRatio = 1032;

// One inflate state per thread, reset between calls instead of set up each time.
class InflateState
{
public:
    InflateState() { m_ready = inflateInit(&m_stream) == Z_OK; }
    ~InflateState()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    InflateState(const InflateState&) = delete;
    InflateState& operator=(const InflateState&) = delete;

    z_stream* reset()
    {
        if (!m_ready)
            return nullptr;
        if (inflateReset(&m_stream) != Z_OK)
            return nullptr;
        return &m_stream;
    }

private:
    z_stream m_stream = {};
    bool m_ready = false;
};

void report(BoundedInflater::Status result, BoundedInflater::Status* status)
{
    if (status)
        *status = result;
}

// With the output at the cap: true when the stream ends without another byte. A stream
// that goes on, or one damaged past this point, is refused all the same.
bool endsWithinCap(z_stream* stream)
{
    Bytef probe = 0;
    for (;;) {
        stream->next_out = &probe;
        stream->avail_out = 1;
        const int result = ::inflate(stream, Z_NO_FLUSH);
        if (stream->avail_out == 0)
            return false;
        if (result == Z_STREAM_END)
            return true;
        if (result != Z_OK)
            return false;
    }
}

// Qt writes empty text as a zero length alone. Otherwise: the stream's start, and the
// length the data claims, which is only a hint.
BoundedInflater::Status streamOfCompressedForm(const char* data, int size, int maxSize, int* sizeHint)
{
    *sizeHint = 0;
    if (size == 4 && qFromBigEndian<quint32>(data) == 0)
        return BoundedInflater::Ok;
    if (size <= 4)
        return BoundedInflater::Damaged;
    const quint32 claimed = qFromBigEndian<quint32>(data);
    if (claimed > quint32(maxSize))
        return BoundedInflater::TooLarge;
    *sizeHint = int(claimed);
    return BoundedInflater::Ok;
}

// Inflates into *out, growing it only as the data arrives; *out is left empty on failure.
BoundedInflater::Status inflateStream(const char* data, int size, int maxSize, int sizeHint, QByteArray* out)
{
    static thread_local InflateState state;
    z_stream* stream = state.reset();
    if (!stream || size <= 0 || maxSize <= 0) {
        out->clear();
        return BoundedInflater::Damaged;
    }

    const qint64 plausible = qMin<qint64>(qint64(size) * kMaxRatio, maxSize);
    qint64 capacity = sizeHint > 0 && sizeHint <= plausible ? sizeHint : qMin<qint64>(kFirstChunk, plausible);
    out->resize(int(capacity));

    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream->avail_in = uInt(size);
    qint64 produced = 0;
    for (;;) {
        if (produced == capacity) {
            if (capacity >= maxSize) {
                if (!endsWithinCap(stream)) {
                    out->clear();
                    return BoundedInflater::TooLarge;
                }
                break;
            }
            capacity = qMin<qint64>(capacity * 2, maxSize);
            out->resize(int(capacity));
        }
        stream->next_out = reinterpret_cast<Bytef*>(out->data() + produced);
        stream->avail_out = uInt(capacity - produced);
        const int result = ::inflate(stream, Z_NO_FLUSH);
        produced = capacity - stream->avail_out;
        if (result == Z_STREAM_END)
            break;
        if (result == Z_OK)
            continue;
        // Z_BUF_ERROR with output room left means the input ended early.
        if (result == Z_BUF_ERROR && produced == capacity)
            continue;
        out->clear();
        return BoundedInflater::Damaged;
    }
    out->resize(int(produced));
    return BoundedInflater::Ok;
}

} // namespace

QByteArray BoundedInflater::uncompress(const QByteArray& data, int maxSize, Status* status)
{
    QByteArray out;
    report(uncompressInto(data.constData(), data.size(), maxSize, &out), status);
    return out;
}

BoundedInflater::Status BoundedInflater::uncompressInto(const char* data, int size, int maxSize, QByteArray* out)
{
    int sizeHint = 0;
    const Status start = streamOfCompressedForm(data, size, maxSize, &sizeHint);
    if (start != Ok || size == 4) {
        out->clear();
        return start;
    }
    return inflateStream(data + 4, size - 4, maxSize, sizeHint, out);
}

QByteArray BoundedInflater::inflate(const char* data, int size, int maxSize, Status* status, int sizeHint)
{
    QByteArray out;
    report(inflateStream(data, size, maxSize, sizeHint, &out), status);
    return out;
}
