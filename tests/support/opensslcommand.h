#pragma once

#include <QByteArray>
#include <QString>

namespace NuvvTest {

// Runs the installed `openssl enc` command, as an independent reference for cipher
// tests. The legacy provider is loaded so that Blowfish, DES and RC4 are available.
class OpenSslCommand
{
public:
    // `cipher` as openssl names it ("aes-128-cbc", "bf-cbc"); `ivHex` empty for
    // ciphers without an IV. Fails the running test when the command fails.
    static QByteArray enc(const QString& cipher, const QByteArray& keyHex, const QByteArray& ivHex,
                          const QByteArray& input, bool decrypt = false);
};

} // namespace NuvvTest
