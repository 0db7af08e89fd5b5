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
// cannot be read, or does not decrypt with this key; a log still being written is read to its
// last whole block, with a note, and one followed by bytes that are no part of it up to them,
// with a line that says at which byte they start.

#include "nuvv/sim.h"
#include "toolarguments.h"
#include "util/encryptedfile.h"
#include "util/programcipherkey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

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

// Under a wrong key, and past the end of a log's stream, blocks decrypt to noise, which is no
// UTF-8. The check carries a character split between two blocks over, and can be copied to
// look ahead.
class TextCheck
{
public:
    bool isText(const QByteArray& bytes)
    {
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (m_continuations > 0) {
                if ((byte & 0xC0) != 0x80)
                    return false;
                --m_continuations;
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                m_continuations = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                m_continuations = 2;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                m_continuations = 3;
            } else if (byte >= 0x80) {
                return false;
            }
        }
        return true;
    }

    // Whether the bytes checked so far end with a whole character.
    bool endsWhole() const { return m_continuations == 0; }

private:
    int m_continuations = 0;
};

// A client log taken out of an archive holds the records as the client wrote them: UTF-8 with
// no control character but the line ends and tabs. A cipher text, or what a wrong key makes
// of one, is no such text past its first few bytes.
bool isPlainText(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\r' && c != '\n' && c != '\t') || byte == 0x7F)
            return false;
    }
    TextCheck text;
    return text.isText(bytes) && text.endsWhole();
}

// The PKCS#7 padding of a stream's final block, or -1 when the block has none: the stream
// then ends before its final block.
int paddingOf(const QByteArray& block)
{
    if (block.isEmpty())
        return -1;
    const int padding = static_cast<unsigned char>(block.back());
    if (padding < 1 || padding > block.size())
        return -1;
    for (int i = block.size() - padding; i < block.size(); ++i) {
        if (static_cast<unsigned char>(block.at(i)) != padding)
            return -1;
    }
    return padding;
}

void printHeader(const QString& path)
{
    static bool first = true;
    print((first ? QByteArray() : QByteArrayLiteral("\n")) + "==> " + path.toUtf8() + " <==\n");
    first = false;
}

bool printEngineLog(const QString& path)
{
    if (!QFileInfo(path).isReadable()) {
        complain(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    const QStringList lines = nuvv::sim::readApiLog(path, programCipherKey());
    if (lines.isEmpty() && QFileInfo(path).size() > 0) {
        complain(QStringLiteral("no line of %1 decrypts with this key").arg(path));
        return false;
    }
    printHeader(path);
    for (const QString& line : lines)
        print(line.toUtf8() + '\n');
    return true;
}

void printPlainText(const QString& path, const QByteArray& text)
{
    printHeader(path);
    LineEnds lineEnds;
    print(lineEnds.toNewlines(text));
    print(lineEnds.ending());
}

bool printPlainLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    printPlainText(path, file.readAll());
    return true;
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
    const int blockSize = 16;
    const int torn = cipherText.size() % blockSize;
    QByteArray plain;
    QByteArray last;
    StreamCipherEncryption cipher(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    if (!cipher.decryptUpdate(cipherText.left(cipherText.size() - torn), &plain)
        || !cipher.decryptFinalUnpadded(&last)) {
        plain.clear();
        last.clear();
    }
    plain += last;
    const int blocks = plain.size() / blockSize;

    // The text runs up to the first block that is none, or up to the closing block, whose
    // padding the client wrote at the end of the stream: anything after it is no part of the
    // log, as the noise it decrypts to shows.
    TextCheck text;
    int readable = 0;
    int streamEnd = -1;
    for (int block = 0; block < blocks; ++block) {
        const QByteArray bytes = plain.mid(block * blockSize, blockSize);
        const int padding = paddingOf(bytes);
        if (padding > 0) {
            TextCheck before = text;
            TextCheck after = text;
            const bool closes = before.isText(bytes.left(blockSize - padding))
                && (block + 1 == blocks || !after.isText(bytes + plain.mid((block + 1) * blockSize, blockSize)));
            if (closes) {
                readable += blockSize - padding;
                streamEnd = (block + 1) * blockSize;
                break;
            }
        }
        if (!text.isText(bytes))
            break;
        readable += blockSize;
    }
    const int unreadableFrom = streamEnd >= 0 ? streamEnd : readable;
    if (unreadableFrom == 0 && isPlainText(cipherText)) {
        printPlainText(path, cipherText);
        return true;
    }
    if (unreadableFrom == 0 && blocks > 0) {
        complain(QStringLiteral("%1 does not decrypt with this key (or is no log of the client)").arg(path));
        return false;
    }

    printPlainText(path, plain.left(readable));
    if (streamEnd == cipherText.size())
        return true;
    if (streamEnd < 0 && readable == blocks * blockSize) {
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
    complain(QStringLiteral("%1 cannot be read from byte %2 on (%3 bytes that are no part of the log): printed its "
                            "records up to there")
                 .arg(path)
                 .arg(unreadableFrom)
                 .arg(cipherText.size() - unreadableFrom));
    return false;
}

bool printArchive(const QString& path)
{
    EncryptedFile file(path);
    file.setEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray archive = file.readAllDecrypted();
    // Every 7-Zip archive begins with these six bytes.
    if (!archive.startsWith(QByteArrayLiteral("7z\xBC\xAF\x27\x1C"))) {
        complain(QStringLiteral("%1 does not decrypt with this key (or is no log archive of the client)").arg(path));
        return false;
    }
    print(archive);
    return true;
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
