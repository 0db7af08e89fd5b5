/*
 * Hashes and checks passwords and makes session tokens with OpenSSL. hashPassword() draws a salt
 * and derives the hash; checkPassword() repeats the derivation with the stored salt and iterations
 * and compares the results.
 */
#include "credentials.h"

#include "resterror.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Credentials {

namespace {

constexpr int hashBytes = 32;

QByteArray randomBytes(int count)
{
    // Left uninitialised because RAND_bytes() fills it; on failure the array is never returned.
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        RestError::raise(500, QStringLiteral("no random bytes available"));
    return bytes;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray hash(hashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), utf8.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), hash.size(),
                          reinterpret_cast<unsigned char*>(hash.data()))
        != 1)
        RestError::raise(500, QStringLiteral("cannot hash the password"));
    return hash;
}

} // namespace

PasswordHash hashPassword(const QString& password, int iterations)
{
    PasswordHash result;
    // A fresh salt for each call, so equal passwords get different hashes.
    result.salt = randomBytes(16);
    result.iterations = iterations;
    result.hash = derive(password, result.salt, result.iterations);
    return result;
}

bool checkPassword(const QString& password, const PasswordHash& stored)
{
    // Refuses the default PasswordHash of an unknown account, and keeps the comparison below from
    // reading past a shorter hash.
    if (stored.iterations <= 0 || stored.hash.size() != hashBytes)
        return false;
    const QByteArray hash = derive(password, stored.salt, stored.iterations);
    return CRYPTO_memcmp(hash.constData(), stored.hash.constData(), size_t(hashBytes)) == 0;
}

QString newToken()
{
    return QString::fromLatin1(randomBytes(32).toHex());
}

QString tokenDigest(const QString& token)
{
    // Unsalted and therefore repeatable: the same token gives the same digest, by which a row can
    // be found.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace Credentials
