/*
 * Compresses the content of the entries, one after another, through a single raw LZMA2 encoder
 * into a scratch file, then writes the archive as start header, packed stream and closing header.
 * The order of calls is open(), then addEntry() followed by write() for each entry, then finish()
 * once. Sizes and checksums gathered along the way in m_entries and m_packedSize are what header()
 * and assemble() later describe the stream with. The first failure is kept in m_error and makes
 * the later steps fail too, a stop request included.
 */
#include "sevenzipwriter.h"

#include "util/encryptedfile.h"

#include <QFile>
#include <QtEndian>

#include <lzma.h>

#include <algorithm>

namespace {

// Property and header ids of the 7-Zip format.
enum : char {
    idEnd = 0x00,
    idHeader = 0x01,
    idMainStreamsInfo = 0x04,
    idFilesInfo = 0x05,
    idPackInfo = 0x06,
    idUnpackInfo = 0x07,
    idSubStreamsInfo = 0x08,
    idSize = 0x09,
    idCrc = 0x0A,
    idFolder = 0x0B,
    idCodersUnpackSize = 0x0C,
    idNumUnpackStream = 0x0D,
    idEmptyStream = 0x0E,
    idEmptyFile = 0x0F,
    idName = 0x11,
    idATime = 0x13,
    idMTime = 0x14,
    idWinAttributes = 0x15,
};

const char lzma2Id = 0x21;
// Coder flags: a one-byte id, followed by properties.
const char coderFlags = 0x21;
// Windows attributes: "archive", with the Unix mode in the high half.
const quint32 archiveAttribute = 0x20;
// Tells readers that the high half holds a Unix mode.
const quint32 unixExtension = 0x8000;
// Between the Windows epoch (1601) and the Unix one, in 100 ns.
const quint64 fileTimeOffset = 116444736000000000ull;
// Fast, and logs compress well even so.
const uint32_t lzmaPreset = 1;

// 7-Zip's variable-length number: the leading one bits of the first byte count the bytes
// that follow, least significant first.
void appendNumber(QByteArray* out, quint64 value)
{
    // 300 does not fit 7 bits, so one marker bit is set; it fits 14, so its high part (1) joins
    // the marker in the first byte: 0x81, then 0x2C. A value of 2^56 or more leaves the loop with
    // a first byte of 0xFF and takes eight bytes after it.
    quint8 first = 0;
    quint8 mask = 0x80;
    int extra = 0;
    for (; extra < 8; ++extra) {
        if (value < (quint64(1) << (7 * (extra + 1)))) {
            first |= quint8(value >> (8 * extra));
            break;
        }
        first |= mask;
        mask >>= 1;
    }
    out->append(char(first));
    for (int i = 0; i < extra; ++i) {
        out->append(char(value & 0xff));
        value >>= 8;
    }
}

// Writes exactly sizeof(T) bytes whatever the host's byte order, so callers name T to fix the
// width of the field.
template <typename T>
void appendLittleEndian(QByteArray* out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out->append(bytes, sizeof(T));
}

// One bit per flag, the first in the high bit.
QByteArray bitVector(const QVector<bool>& bits)
{
    // The flags true, false, true give the one byte 0xA0; nine flags take two bytes, the unused
    // low bits staying zero.
    QByteArray out((bits.size() + 7) / 8, '\0');
    for (int i = 0; i < bits.size(); ++i) {
        if (bits.at(i))
            out[i / 8] = char(out.at(i / 8) | (0x80 >> (i % 8)));
    }
    return out;
}

// The length goes before the data, so a property has to be complete before it is appended.
void appendProperty(QByteArray* out, char id, const QByteArray& data)
{
    out->append(id);
    appendNumber(out, quint64(data.size()));
    out->append(data);
}

quint64 fileTime(const QDateTime& time)
{
    // An invalid time, or one before 1970, becomes the Unix epoch itself, which keeps the unsigned
    // sum from wrapping.
    const qint64 ms = time.isValid() ? time.toMSecsSinceEpoch() : 0;
    return fileTimeOffset + quint64(qMax<qint64>(0, ms)) * 10000;
}

// The dictionary size as LZMA2's one property byte: the smallest size that holds it.
char dictionaryProperty(uint32_t dictionarySize)
{
    // The sizes climb 4 KiB, 6 KiB, 8 KiB, 12 KiB and so on, two per power of two. For 1 MiB,
    // property 15 gives 3 << 18, which is too small, and 16 gives 2 << 19, which fits exactly.
    int property = 0;
    while (property < 40 && (quint64(2 | (property & 1)) << (property / 2 + 11)) < dictionarySize)
        ++property;
    return char(property);
}

} // namespace

// The options stay here beside the stream because header() still needs the dictionary size after
// the compression has ended. LZMA_STREAM_INIT makes lzma_end() valid even when no encoder was ever
// set up.
struct SevenZipWriter::Compressor
{
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_options_lzma options{};
    ~Compressor() { lzma_end(&stream); }
};

SevenZipWriter::SevenZipWriter(const QString& archivePath, std::function<bool()> stop, Output output)
    : m_archivePath(archivePath)
    , m_scratchPath(archivePath + QStringLiteral(".pack"))
    , m_stop(std::move(stop))
    , m_output(output)
{
}

SevenZipWriter::~SevenZipWriter()
{
    // Closed before the removal, as Windows does not remove a file that is still open. This runs
    // after success as well: the scratch file is of no use once the archive exists.
    m_scratch.reset();
    QFile::remove(m_scratchPath);
}

bool SevenZipWriter::open()
{
    m_compressor = std::make_unique<Compressor>();
    // Unlike the other liblzma calls here, this one returns true on failure.
    if (lzma_lzma_preset(&m_compressor->options, lzmaPreset))
        return fail(QStringLiteral("LZMA2 preset unavailable"));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &m_compressor->options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // A raw encoder writes no .xz container around the data; the 7-Zip headers describe the stream
    // instead.
    if (lzma_raw_encoder(&m_compressor->stream, filters) != LZMA_OK)
        return fail(QStringLiteral("LZMA2 encoder unavailable"));
    m_scratch = std::make_unique<EncryptedFile>(m_scratchPath);
    if (!m_scratch->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("Cannot open %1: %2").arg(m_scratchPath, m_scratch->errorString()));
    return true;
}

void SevenZipWriter::addEntry(const Entry& entry)
{
    // Size and checksum grow in write(). An entry that gets no content stays at size 0 and is
    // listed as an empty file.
    m_entries.append({entry, 0, 0});
}

bool SevenZipWriter::write(const QByteArray& data)
{
    if (m_entries.isEmpty() || !m_error.isEmpty())
        return false;
    // Handing the encoder no input repeatedly makes it report LZMA_BUF_ERROR, which compress()
    // would take for a failure.
    if (data.isEmpty())
        return true;
    Written& current = m_entries.last();
    current.size += quint64(data.size());
    // The checksum covers the uncompressed content and continues from the previous piece's value,
    // so the pieces of an entry may have any size.
    current.crc = lzma_crc32(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), current.crc);
    return compress(data, false);
}

// Feeds one piece to the encoder and stores whatever comes out. The encoder may hold data back, so
// the output of a call need not belong to its input; `last` flushes the rest and ends the stream.
bool SevenZipWriter::compress(const QByteArray& data, bool last)
{
    if (stopped() || !m_compressor || !m_scratch)
        return false;
    lzma_stream& stream = m_compressor->stream;
    stream.next_in = reinterpret_cast<const uint8_t*>(data.constData());
    stream.avail_in = size_t(data.size());
    QByteArray out(int(pieceSize), Qt::Uninitialized);
    // Without `last` the loop ends when the input is used up and the output buffer was not filled:
    // a full buffer may mean that more is waiting. With `last` only LZMA_STREAM_END ends it.
    for (;;) {
        stream.next_out = reinterpret_cast<uint8_t*>(out.data());
        stream.avail_out = size_t(out.size());
        const lzma_ret result = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
        if (result != LZMA_OK && result != LZMA_STREAM_END)
            return fail(QStringLiteral("LZMA2 compression failed (%1)").arg(int(result)));
        const int produced = out.size() - int(stream.avail_out);
        if (produced > 0) {
            if (m_scratch->writeEncrypted(out.left(produced)) < 0)
                return fail(QStringLiteral("Cannot write %1: %2").arg(m_scratchPath, m_scratch->errorString()));
            m_packedSize += quint64(produced);
        }
        if (result == LZMA_STREAM_END || (!last && stream.avail_in == 0 && stream.avail_out != 0))
            return true;
    }
}

bool SevenZipWriter::finish()
{
    if (!m_error.isEmpty() || !compress(QByteArray(), true))
        return false;
    // Closed before the check, since buffered data and the final cipher block may fail only on
    // closing.
    m_scratch->close();
    if (m_scratch->error() != QFileDevice::NoError || m_scratch->cipherFailed())
        return fail(QStringLiteral("Cannot write %1: %2").arg(m_scratchPath, m_scratch->errorString()));
    // Frees the path for assemble(), which opens it again for reading. From here on compress()
    // refuses further content.
    m_scratch.reset();
    if (assemble(header()))
        return true;
    QFile::remove(m_archivePath);
    return false;
}

// Describes the content as one folder with one LZMA2 coder, whose output is cut into one substream
// per entry that has content. The order of the fields is fixed by the format, and substreams match
// the non-empty entries by position.
QByteArray SevenZipWriter::header() const
{
    QVector<bool> emptyStreams;
    quint64 unpackedSize = 0;
    QVector<const Written*> streams;
    for (const Written& written : m_entries) {
        emptyStreams.append(written.size == 0);
        unpackedSize += written.size;
        if (written.size > 0)
            streams.append(&written);
    }

    QByteArray out;
    out.append(idHeader);
    if (!streams.isEmpty()) {
        out.append(idMainStreamsInfo);
        out.append(idPackInfo);
        // The packed stream starts at offset 0, counted from the end of the start header, and
        // there is one of it.
        appendNumber(&out, 0);
        appendNumber(&out, 1);
        out.append(idSize);
        appendNumber(&out, m_packedSize);
        out.append(idEnd);

        out.append(idUnpackInfo);
        out.append(idFolder);
        appendNumber(&out, 1);
        // Zero: the folder's description follows right here rather than in a separate stream.
        out.append(char(0));
        appendNumber(&out, 1);
        out.append(coderFlags);
        out.append(lzma2Id);
        appendNumber(&out, 1);
        out.append(dictionaryProperty(m_compressor->options.dict_size));
        out.append(idCodersUnpackSize);
        appendNumber(&out, unpackedSize);
        out.append(idEnd);

        out.append(idSubStreamsInfo);
        out.append(idNumUnpackStream);
        appendNumber(&out, quint64(streams.size()));
        // The last size is left out, because readers get it from the total: for 100, 50 and 25
        // bytes, 100 and 50 are written and 175 - 150 gives the third.
        if (streams.size() > 1) {
            out.append(idSize);
            for (int i = 0; i + 1 < streams.size(); ++i)
                appendNumber(&out, streams.at(i)->size);
        }
        out.append(idCrc);
        // One: a checksum is given for every substream, so no bit vector follows.
        out.append(char(1));
        for (const Written* stream : qAsConst(streams))
            appendLittleEndian<quint32>(&out, stream->crc);
        // The first end mark closes the substreams, the second the whole streams section.
        out.append(idEnd);
        out.append(idEnd);
    }

    out.append(idFilesInfo);
    appendNumber(&out, quint64(m_entries.size()));
    // The first vector has a bit per entry, the second a bit per empty entry only. Sizes 10, 0, 5,
    // 0 give 0x50 and then 0xC0.
    if (streams.size() < m_entries.size()) {
        appendProperty(&out, idEmptyStream, bitVector(emptyStreams));
        // Every empty stream is a file, none a folder.
        appendProperty(&out, idEmptyFile, bitVector(QVector<bool>(m_entries.size() - streams.size(), true)));
    }
    QByteArray names(1, '\0');
    // Values are defined for all entries, and they follow inline. The explicit length keeps the
    // zero byte, at which a plain C string would end.
    QByteArray accessed("\x01\x00", 2);
    QByteArray modified = accessed;
    QByteArray attributes = accessed;
    for (const Written& written : m_entries) {
        for (const QChar c : written.entry.name)
            appendLittleEndian<quint16>(&names, c.unicode());
        appendLittleEndian<quint16>(&names, 0);
        appendLittleEndian<quint64>(&accessed, fileTime(written.entry.accessed));
        appendLittleEndian<quint64>(&modified, fileTime(written.entry.modified));
        // A regular file with mode 0644 has 0x81A4 in st_mode, which gives 0x81A48020.
        appendLittleEndian<quint32>(&attributes,
                                    archiveAttribute | unixExtension | (written.entry.unixMode << 16));
    }
    appendProperty(&out, idName, names);
    appendProperty(&out, idATime, accessed);
    appendProperty(&out, idMTime, modified);
    appendProperty(&out, idWinAttributes, attributes);
    out.append(idEnd);
    out.append(idEnd);
    return out;
}

bool SevenZipWriter::assemble(const QByteArray& header)
{
    // Without content the LZMA2 stream is its end mark alone, which no entry needs.
    const bool withStreams = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                         [](const Written& written) { return written.size > 0; });
    const quint64 packedSize = withStreams ? m_packedSize : 0;
    // These 20 bytes locate and check the closing header. They are built first because the start
    // header carries their checksum ahead of them; with the 8 fixed bytes and that checksum it
    // comes to 32 bytes.
    QByteArray next;
    appendLittleEndian<quint64>(&next, packedSize);
    appendLittleEndian<quint64>(&next, quint64(header.size()));
    appendLittleEndian<quint32>(&next, lzma_crc32(reinterpret_cast<const uint8_t*>(header.constData()),
                                                  size_t(header.size()), 0));
    QByteArray start = QByteArray::fromHex("377abcaf271c0004");
    appendLittleEndian<quint32>(&start, lzma_crc32(reinterpret_cast<const uint8_t*>(next.constData()),
                                                   size_t(next.size()), 0));
    start += next;

    EncryptedFile archive(m_archivePath);
    if (!archive.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("Cannot open %1: %2").arg(m_archivePath, archive.errorString()));
    const auto put = [this, &archive](const QByteArray& data) {
        return m_output == Encrypted ? archive.writeEncrypted(data) >= 0 : archive.write(data) == data.size();
    };
    EncryptedFile packed(m_scratchPath);
    packed.setEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    if (!packed.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(m_scratchPath, packed.errorString()));
    bool written = put(start);
    quint64 copied = 0;
    while (written && withStreams && !packed.atEnd()) {
        // The half-written archive is removed by finish() after this return.
        if (stopped())
            return false;
        const QByteArray piece = packed.readDecrypted(pieceSize);
        copied += quint64(piece.size());
        written = put(piece);
    }
    // The start header already promises packedSize bytes, so a scratch file that yields a
    // different amount must fail the archive.
    written = written && copied == packedSize && put(header);
    archive.close();
    if (!written || archive.error() != QFileDevice::NoError || archive.cipherFailed())
        return fail(QStringLiteral("Cannot write %1: %2").arg(m_archivePath, archive.errorString()));
    return true;
}

// Also true after any earlier failure, and the callback is not asked again once an error is set.
// An empty callback means that nothing stops the work.
bool SevenZipWriter::stopped()
{
    if (m_error.isEmpty() && m_stop && m_stop())
        fail(QStringLiteral("Stopped"));
    return !m_error.isEmpty();
}

bool SevenZipWriter::fail(const QString& error)
{
    // Keeps the first error, since later ones tend to be its consequences. The constant false lets
    // callers report and return in one statement.
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

QString SevenZipWriter::errorString() const
{
    return m_error;
}
