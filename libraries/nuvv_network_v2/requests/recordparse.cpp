/*
 * Converts between JSON and the records, request bodies and picture files that requests work with.
 * The helpers keep no state and take no lock, so a request can run them before it locks its own
 * members.
 */
#include "requests/recordparse.h"

#include "backend/avatar.h"

#include <QDir>
#include <QJsonDocument>
#include <QStringList>

namespace RecordParse {

QHash<QString, Backend::Account> accountsByJid(const QJsonArray& array)
{
    return recordsByKey<Backend::Account>(array, [](const Backend::Account& account) { return account.username(); });
}

QByteArray usernamesBody(const QStringList& usernames)
{
    const QJsonObject body{{QStringLiteral("usernames"), QJsonArray::fromStringList(usernames)}};
    return QJsonDocument(body).toJson();
}

void makeFolder(const QString& folder)
{
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}

QString savePicture(const QString& name, const QString& folder, const QJsonValue& encoded)
{
    // Base64 text is plain ASCII, so Latin-1 loses nothing. fromBase64() skips characters outside
    // its alphabet instead of failing, so damaged text still reaches saveImage().
    const QByteArray imageData = QByteArray::fromBase64(talk::json::toString(encoded).toLatin1());
    return Backend::Avatar::saveImage(name, folder, imageData);
}

} // namespace RecordParse
