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
// Exit code 1 when a file cannot be read, or does not decrypt with this key.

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

// Under a wrong key a stream decrypts to noise, which is no UTF-8.
bool isText(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0;
}

bool printEngineLog(const QString& path)
{
    if (!QFileInfo(path).isReadable()) {
        complain(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    const QStringList lines = nuvv::sim::readApiLog(path, programCipherKey());
    for (const QString& line : lines)
        print(line.toUtf8() + '\n');
    if (lines.isEmpty() && QFileInfo(path).size() > 0) {
        complain(QStringLiteral("no line of %1 decrypts with this key").arg(path));
        return false;
    }
    return true;
}

bool printPlainLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    while (!file.atEnd())
        print(file.read(1 << 20));
    return true;
}

bool printClientLog(const QString& path)
{
    EncryptedFile file(path);
    file.setEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    // A log the client still writes has no final block yet: what precedes it is printed.
    for (QByteArray piece = file.readDecrypted(1 << 20); !piece.isEmpty(); piece = file.readDecrypted(1 << 20)) {
        if (!isText(piece)) {
            complain(QStringLiteral("%1 does not decrypt with this key (or is no log of the client)").arg(path));
            return false;
        }
        print(piece);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The cipher's own complaints are the client's log lines; this program says what failed.
    QLoggingCategory::setFilterRules(QStringLiteral("shared.*=false"));
    const QStringList paths = app.arguments().mid(1);
    if (paths.isEmpty() || paths.first().startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: zubb-log-reader <log file> ...\n");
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
