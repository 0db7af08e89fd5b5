// Encrypted data from disk (log files, stored rows, the settings rows) under every
// cipher, whole and in pieces, and an encrypted file read back.

#include "fuzzsupport.h"

#include "util/encryptedfile.h"
#include "util/streamcipherencryption.h"

#include <QTemporaryDir>

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = NuvvFuzz::bytes(data, size);
    if (input.isEmpty())
        return 0;
    // The first byte picks the cipher and where the input is split into two updates.
    const auto type = StreamCipherEncryption::Type(quint8(input.at(0)) % 12);
    const QByteArray payload = input.mid(1);
    StreamCipherEncryption(StreamCipherEncryption::Decrypt, type).decrypt(payload);

    StreamCipherEncryption pieces(StreamCipherEncryption::Decrypt, type);
    const int split = (quint8(input.at(0)) >> 4) % (payload.size() + 1);
    QByteArray out;
    pieces.decryptUpdate(payload.left(split), &out);
    pieces.decryptUpdate(payload.mid(split), &out);
    pieces.decryptFinal(&out);

    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input.enc"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(payload);
    }
    EncryptedFile encrypted(path);
    encrypted.setEncryption(StreamCipherEncryption::Decrypt, type);
    if (encrypted.open(QIODevice::ReadOnly))
        encrypted.readAllDecrypted();
    return 0;
}
