// Prints the client's log files as text, decrypted with the program key (ZUBB_CIPHER_KEY
// when set, as for the client that wrote them).
//
//   zubb-log-reader <log file> ...
//   zubb-log-reader zubbappbeta_logs_1.7z > logs_1.7z && 7z x logs_1.7z
//
// The engine's logs (*_talk_log.log, *_xmpp_log.log) are sealed line by line; the client's
// other logs are one cipher stream each, and plain text once taken out of an archive; the
// monitor's log (*_monitor_log.log) is plain text.
// A log archive (*.7z) is one cipher stream too: it is written out as the plain 7-Zip archive,
// whose entries hold the client's logs as text and the engine's as they were stored.
// Each file's records follow a line "==> <file> <==". Exit code 1 when a file, or part of one,
// cannot be read, or does not decrypt with this key: a record that does not read is left out
// and its bytes named, a line for each stretch of them. A log still being written is read to
// its last whole block, with a note, and one followed by bytes that are no part of it up to
// them, with a line that says at which byte they start.

#include "cipherblocks.h"
#include "logrecords.h"
#include "textcheck.h"

#include "nuvv/sim.h"
#include "util/programcipherkey.h"
#include "util/toolarguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtEndian>
#include <QVector>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

void print(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

void complain(const QString& text)
{
    std::fprintf(stderr, "zubb-log-reader: %s\n", qUtf8Printable(text));
}

// The client ends each record with a carriage return alone, which a terminal, grep and a pager
// take for no line end: every record is printed on a line of its own.
class LineEnds
{
public:
    QByteArray toNewlines(const QByteArray& text)
    {
        QByteArray out;
        out.reserve(text.size());
        for (const char c : text) {
            if (c == '\n' && m_afterReturn) {
                m_afterReturn = false;
                continue;
            }
            m_afterReturn = c == '\r';
            out += m_afterReturn ? '\n' : c;
        }
        if (!out.isEmpty())
            m_lineOpen = !out.endsWith('\n');
        return out;
    }

    // Ends a last record that a writer stopped in the middle of.
    QByteArray ending() const { return m_lineOpen ? QByteArrayLiteral("\n") : QByteArray(); }

private:
    bool m_afterReturn = false;
    bool m_lineOpen = false;
};

// Names every stretch that could not be read, a line each: those between records as damage,
// one that runs to the end of the file by the byte where it starts.
void tellUnreadable(const QString& path, const QVector<Stretch>& stretches, int fileSize)
{
    for (const Stretch& stretch : stretches) {
        if (stretch.end < fileSize) {
            complain(QStringLiteral("%1: bytes %2 to %3 cannot be read (damaged records, left out): printed the "
                                    "records before and after them")
                         .arg(path)
                         .arg(stretch.from)
                         .arg(stretch.end - 1));
        } else {
            complain(QStringLiteral("%1 cannot be read from byte %2 on (%3 bytes that are damaged or no part of "
                                    "the log): printed its records up to there")
                         .arg(path)
                         .arg(stretch.from)
                         .arg(fileSize - stretch.from));
        }
    }
}

void printHeader(const QString& path)
{
    static bool first = true;
    print((first ? QByteArray() : QByteArrayLiteral("\n")) + "==> " + path.toUtf8() + " <==\n");
    first = false;
}

bool printEngineLog(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isReadable()) {
        complain(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    const QList<nuvv::sim::ApiLogLine> lines = nuvv::sim::readApiLogLines(path, programCipherKey());
    QVector<Record> records;
    for (const nuvv::sim::ApiLogLine& line : lines)
        records.append({int(line.offset), int(line.size), !line.text.isNull()});
    if (!lines.isEmpty() && std::none_of(records.cbegin(), records.cend(), [](const Record& r) { return r.read; })) {
        complain(QStringLiteral("no line of %1 decrypts with this key").arg(path));
        return false;
    }
    printHeader(path);
    for (const nuvv::sim::ApiLogLine& line : lines) {
        if (!line.text.isNull())
            print(line.text.toUtf8() + '\n');
    }
    const QVector<Stretch> stretches = unreadableStretches(records);
    tellUnreadable(path, stretches, int(info.size()));
    return stretches.isEmpty();
}

void printPlainText(const QString& path, const QByteArray& text)
{
    printHeader(path);
    LineEnds lineEnds;
    print(lineEnds.toNewlines(text));
    print(lineEnds.ending());
}

// The monitor's log, and a client log taken out of an archive: text whose every record
// should read as text.
void printPlainRecords(const QString& path, const QByteArray& text, bool* allRead)
{
    QVector<Record> records = clientRecords(text);
    for (Record& record : records)
        record.read = isPlainText(text.mid(record.offset, record.size));
    printPlainText(path, readableText(text, records));
    const QVector<Stretch> stretches = unreadableStretches(records);
    tellUnreadable(path, stretches, int(text.size()));
    *allRead = stretches.isEmpty();
}

bool printPlainLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    bool allRead = false;
    printPlainRecords(path, file.readAll(), &allRead);
    return allRead;
}

bool printClientLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray cipherText = file.readAll();
    if (cipherText.size() != file.size()) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    if (cipherText.isEmpty()) {
        printHeader(path);
        return true;
    }
    const int blockSize = CipherBlocks::blockSize;
    // A cipher text's first block is text once in millions; a log taken out of an archive's always.
    if (isPlainText(cipherText.left(blockSize), false)) {
        bool allRead = false;
        printPlainRecords(path, cipherText, &allRead);
        return allRead;
    }
    const int torn = cipherText.size() % blockSize;
    QByteArray plain = CipherBlocks::decrypted(cipherText);
    const int blocks = plain.size() / blockSize;

    // A block that decrypts to no text is damaged, or no part of the log; one changed byte
    // spoils its block (and that byte of the next), and the text goes on after it. The text
    // ends with the closing block, whose padding the client wrote at the end of the stream:
    // anything after it is no part of the log, as the noise it decrypts to shows.
    QVector<bool> blockRead(blocks, false);
    TextCheck text;
    int textSize = blocks * blockSize;
    int streamEnd = -1;
    for (int block = 0; block < blocks; ++block) {
        const QByteArray bytes = plain.mid(block * blockSize, blockSize);
        const int padding = CipherBlocks::paddingOf(bytes);
        if (padding > 0) {
            TextCheck before = text;
            TextCheck after = text;
            const bool closes = before.isText(bytes.left(blockSize - padding))
                && (block + 1 == blocks || !after.isText(bytes + plain.mid((block + 1) * blockSize, blockSize)));
            if (closes) {
                blockRead[block] = true;
                textSize = (block + 1) * blockSize - padding;
                streamEnd = (block + 1) * blockSize;
                break;
            }
        }
        blockRead[block] = text.isText(bytes);
        if (!blockRead[block])
            text = TextCheck();
    }

    // What a damaged block decrypts to ends no record: its bytes are no text.
    for (int block = 0; block < blocks; ++block) {
        if (!blockRead.at(block))
            plain.replace(block * blockSize, blockSize, QByteArray(blockSize, '\0'));
    }
    // A record with a byte in a damaged block cannot be read. One that runs into bytes that
    // cannot be read up to the end of the file is read up to them: the log goes on no further.
    QVector<Record> records = clientRecords(plain.left(textSize));
    for (Record& record : records) {
        for (int block = record.offset / blockSize; block * blockSize < record.offset + record.size; ++block)
            record.read = record.read && blockRead.at(block);
    }
    if (!records.isEmpty() && std::none_of(records.cbegin(), records.cend(), [](const Record& r) { return r.read; })) {
        complain(QStringLiteral("%1 does not decrypt with this key (or is no log of the client)").arg(path));
        return false;
    }
    QVector<Stretch> stretches = unreadableStretches(records);
    QByteArray readable;
    if (streamEnd < 0 && !stretches.isEmpty() && stretches.last().end == textSize) {
        const int firstDamaged = int(std::find(blockRead.cbegin() + stretches.last().from / blockSize, blockRead.cend(), false)
                                     - blockRead.cbegin());
        const int from = std::max(stretches.last().from, firstDamaged * blockSize);
        readable = plain.mid(stretches.last().from, from - stretches.last().from);
        stretches.last() = {from, int(cipherText.size())};
    } else if (streamEnd >= 0 && streamEnd < cipherText.size()) {
        stretches.append({streamEnd, int(cipherText.size())});
    }
    printPlainText(path, readableText(plain, records) + readable);
    tellUnreadable(path, stretches, int(cipherText.size()));
    if (!stretches.isEmpty())
        return false;
    if (streamEnd < 0) {
        // A log the client still writes, or one whose writer was stopped, lacks its closing
        // block, and may end in part of a block.
        if (torn == 0) {
            complain(QStringLiteral("%1 has no closing block: the client is still writing it or was stopped before "
                                    "closing it; printed up to its last whole block")
                         .arg(path));
            return true;
        }
        complain(QStringLiteral("%1 ends in %2 bytes of a block the client did not finish writing: printed up to its "
                                "last whole block")
                     .arg(path)
                     .arg(torn));
        return false;
    }
    return true;
}

quint32 crcOf(const QByteArray& bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// A log archive is the client's 7-Zip archive in one cipher stream. The archive's start header
// (32 bytes, with its own CRC) says where the list of its entries lies and how long it is, so
// where the archive ends: the stream closes with the padding block right after it. A changed
// byte in what the entries hold is for 7z to find, by their CRCs, when it extracts them.
bool printArchive(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray cipherText = file.readAll();
    const int blockSize = CipherBlocks::blockSize;
    const QByteArray plain = CipherBlocks::decrypted(cipherText);
    const int startSize = 32;
    // Every 7-Zip archive begins with these six bytes.
    if (plain.size() < startSize || !plain.startsWith(QByteArrayLiteral("7z\xBC\xAF\x27\x1C"))) {
        complain(QStringLiteral("%1 does not decrypt with this key (or is no log archive of the client)").arg(path));
        return false;
    }
    const auto number = [&plain](int at) { return qFromLittleEndian<quint64>(plain.constData() + at); };
    if (crcOf(plain.mid(12, 20)) != qFromLittleEndian<quint32>(plain.constData() + 8)) {
        complain(QStringLiteral("%1: the start of the archive (bytes 0 to 31) is damaged: nothing written out").arg(path));
        return false;
    }
    const quint64 entriesAt = startSize + number(12);
    const quint64 archiveSize = entriesAt + number(20);
    if (entriesAt < startSize || archiveSize < entriesAt || archiveSize > quint64(plain.size())) {
        complain(QStringLiteral("%1 is cut short: the archive is %2 bytes long, %3 of them on the disk; nothing "
                                "written out")
                     .arg(path)
                     .arg(archiveSize)
                     .arg(plain.size()));
        return false;
    }
    print(plain.left(int(archiveSize)));
    bool whole = true;
    if (crcOf(plain.mid(int(entriesAt), int(archiveSize - entriesAt))) != qFromLittleEndian<quint32>(plain.constData() + 28)) {
        complain(QStringLiteral("%1: bytes %2 to %3, the list of the archive's entries, are damaged")
                     .arg(path)
                     .arg(entriesAt)
                     .arg(archiveSize - 1));
        whole = false;
    }
    const int streamEnd = int(archiveSize / blockSize + 1) * blockSize;
    if (CipherBlocks::paddingOf(plain.mid(streamEnd - blockSize, blockSize)) != streamEnd - int(archiveSize)) {
        complain(QStringLiteral("%1: its closing block (bytes %2 to %3) is damaged or missing")
                     .arg(path)
                     .arg(streamEnd - blockSize)
                     .arg(streamEnd - 1));
        whole = false;
    } else if (streamEnd < cipherText.size()) {
        complain(QStringLiteral("%1 cannot be read from byte %2 on (%3 bytes that are no part of the archive): written "
                                "out without them")
                     .arg(path)
                     .arg(streamEnd)
                     .arg(cipherText.size() - streamEnd));
        whole = false;
    }
    return whole;
}

const char description[] =
    "Prints the client's log files decrypted with the program key (ZUBB_CIPHER_KEY when set), and those taken\n"
    "out of an archive as they are, one record a line, each file after a line that names it; writes a log\n"
    "archive (*.7z) out as the plain 7-Zip archive. Exit code 1 when a file, or part of one, could not be\n"
    "read; 2 for a bad command line.";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The cipher's own complaints are the client's log lines; this program says what failed.
    QLoggingCategory::setFilterRules(QStringLiteral("shared=false\nshared.*=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Log files and log archives."),
                                 QStringLiteral("<log file> ..."));
    ToolArguments::parse(parser, app.arguments(), 1, INT_MAX);
    const QStringList paths = parser.positionalArguments();
    bool allRead = true;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).completeBaseName();
        bool read = false;
        if (path.endsWith(QLatin1String(".7z")))
            read = printArchive(path);
        else if (name.endsWith(QLatin1String("_talk_log")) || name.endsWith(QLatin1String("_xmpp_log")))
            read = printEngineLog(path);
        else if (name.endsWith(QLatin1String("_monitor_log")))
            read = printPlainLog(path);
        else
            read = printClientLog(path);
        allRead = allRead && read;
    }
    std::fflush(stdout);
    return allRead ? 0 : 1;
}
