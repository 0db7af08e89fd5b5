#pragma once

// Shared by the suites of the settings store: rows as the store enciphers them.

#include "util/streamcipherencryption.h"

#include <QByteArray>

namespace SettingsRows {

inline QByteArray encrypted(const QByteArray& plain)
{
    bool ok = false;
    const QByteArray result =
        StreamCipherEncryption(StreamCipherEncryption::Encrypt, StreamCipherEncryption::BlowfishCbc).encrypt(plain, &ok);
    Q_ASSERT(ok);
    return result;
}

inline QByteArray decrypted(const QByteArray& data)
{
    return StreamCipherEncryption(StreamCipherEncryption::Decrypt, StreamCipherEncryption::BlowfishCbc).decrypt(data);
}

} // namespace SettingsRows
