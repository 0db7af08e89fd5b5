// Prints the client's log files as text, decrypted with the program key (ZUBB_CIPHER_KEY
// when set, as for the client that wrote them).
//
//   zubb-log-reader <log file> ...
//   zubb-log-reader zubbappbeta_logs_1.7z > logs_1.7z && 7z x logs_1.7z
//
// The engine's logs (*_talk_log.log, *_xmpp_log.log) are sealed line by line; the client's
// other logs are one cipher stream each; the monitor's log (*_monitor_log.log) is plain text.
// A log archive (*.7z) is one cipher stream too: it is written out as the plain 7-Zip archive,
// whose entries hold the client's logs as text and the engine's as they were stored.
// Each file's records follow a line "==> <file> <==". Exit code 1 when a file, or part of one,
// cannot be read, or does not decrypt with this key; a log still being written is read to its
// last whole block, with a note.

#include "nuvv/sim.h"
#include "util/encryptedfile.h"
#include "util/programcipherkey.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextCodec>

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

// Under a wrong key a stream decrypts to noise, which is no UTF-8. One state serves the whole
// file, so that a character split between two pieces is no fault.
class TextCheck
{
public:
    bool isText(const QByteArray& bytes)
    {
        QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &m_state);
        return m_state.invalidChars == 0;
    }

private:
    QTextCodec::ConverterState m_state;
};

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

bool printPlainLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    printHeader(path);
    LineEnds lineEnds;
    while (!file.atEnd())
        print(lineEnds.toNewlines(file.read(1 << 20)));
    print(lineEnds.ending());
    return true;
}

bool printClientLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    const auto wrongKey = [&path] {
        complain(QStringLiteral("%1 does not decrypt with this key (or is no log of the client)").arg(path));
        return false;
    };
    StreamCipherEncryption cipher(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    LineEnds lineEnds;
    TextCheck text;
    bool headed = false;
    const auto printText = [&](const QByteArray& plain) {
        if (!text.isText(plain))
            return false;
        if (!headed)
            printHeader(path);
        headed = true;
        print(lineEnds.toNewlines(plain));
        return true;
    };
    QByteArray plain;
    while (!file.atEnd()) {
        if (!cipher.decryptUpdate(file.read(1 << 20), &plain) || !printText(plain))
            return wrongKey();
    }
    if (file.size() == 0) {
        printHeader(path);
        return true;
    }
    // A log the client still writes, or one whose writer was stopped, lacks its final block:
    // the last whole block is printed as it deciphers.
    const qint64 torn = file.size() % 16;
    QByteArray last;
    if (!cipher.decryptFinalUnpadded(&last)) {
        if (torn == 0)
            return wrongKey();
        last.clear();
    }
    const int padding = paddingOf(last);
    if (!printText(padding < 0 ? last : last.left(last.size() - padding)))
        return wrongKey();
    if (!headed)
        printHeader(path);
    print(lineEnds.ending());
    if (torn != 0) {
        complain(QStringLiteral("%1 ends in %2 bytes of a block the client did not finish writing: printed up to its "
                                "last whole block")
                     .arg(path)
                     .arg(torn));
        return false;
    }
    if (padding < 0) {
        complain(QStringLiteral("%1 has no closing block: the client is still writing it or was stopped before "
                                "closing it; printed up to its last whole block")
                     .arg(path));
    }
    return true;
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

const char usage[] = "usage: zubb-log-reader <log file> ...\n"
                     "Prints the client's log files decrypted with the program key (ZUBB_CIPHER_KEY when set), one\n"
                     "record a line, each file after a line that names it; writes a log archive (*.7z) out as the\n"
                     "plain 7-Zip archive. Exit code 1 when a file, or part of one, could not be read.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The cipher's own complaints are the client's log lines; this program says what failed.
    QLoggingCategory::setFilterRules(QStringLiteral("shared=false\nshared.*=false"));
    const QStringList paths = app.arguments().mid(1);
    if (paths == QStringList{QStringLiteral("--help")} || paths == QStringList{QStringLiteral("-h")}) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (paths.isEmpty() || paths.first().startsWith(QLatin1Char('-'))) {
        std::fputs(usage, stderr);
        return 2;
    }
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
