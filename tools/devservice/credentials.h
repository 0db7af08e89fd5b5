#pragma once

#include <QByteArray>
#include <QString>

// Passwords kept only as salted PBKDF2-HMAC-SHA256 hashes, and session tokens drawn from
// OpenSSL's random generator.
namespace Credentials {

struct PasswordHash
{
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

// The default work factor; a lower one only makes a faster store for tests.
constexpr int defaultIterations = 100000;

PasswordHash hashPassword(const QString& password, int iterations = defaultIterations);
// Compares in constant time.
bool checkPassword(const QString& password, const PasswordHash& stored);
// 32 random bytes as 64 hexadecimal digits.
QString newToken();
// What the database keeps of a token: its SHA-256, so that a copied file opens no session.
QString tokenDigest(const QString& token);

} // namespace Credentials
