#pragma once

#include "credentials.h"
#include "devdatabase.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class RestRequest;

// The account rows as the client's records read them.
namespace AccountRecords {

// A user name without its domain and resource ("alice@host/desk" -> "alice").
QString bareName(const QString& nameOrJid);
// The public profile of an account: its stored fields with "username" and "id".
QJsonObject publicAccount(DevDatabase::Transaction& db, const QString& accountId);
// What the request's account may see of an account: the owner sees every field, the
// owner's friends (as the record of relations holds them now) the PUBLIC and FRIENDS ones,
// anyone else the PUBLIC ones. A field without a setting is shown to everyone, as the
// service's default.
QJsonObject accountSeenBy(RestRequest& request, const QString& accountId);
// Whether the request's account may see what the privacy setting `setting` of `accountId`
// guards.
bool seenBy(RestRequest& request, const QString& accountId, const QString& setting);
// `account` (a profile of `accountId`) with the fields left out that the request's account
// may not see.
QJsonObject profileSeenBy(RestRequest& request, const QString& accountId, QJsonObject account);
// The user names of the request's account's friends, now.
QStringList friendsOfUser(RestRequest& request);
// The account id of a user name or JID; empty when there is none.
QString idOf(DevDatabase::Transaction& db, const QString& nameOrJid);
// The salted hash of the account's password; empty for no account.
Credentials::PasswordHash passwordHash(DevDatabase::Transaction& db, const QString& accountId);
// The signed-in account with a token: what the sign-in answers.
QJsonObject ownAccount(DevDatabase::Transaction& db, const QString& accountId, const QString& token);
// Records a change of the signed-in account's profile or picture for the user log.
void appendUserLog(RestRequest& request, const QString& eventType, const QString& operation,
                   const QJsonObject& content);
// Who reads a change of the request's account in the user log: the account and its
// friends now, by user name.
QStringList userLogReaders(RestRequest& request);

// A picture (any format Qt reads) as the JPEG an avatar is kept as, within the readers'
// bound. A picture that does not decode is 400. Takes no database: a large picture
// holds up no other request.
QByteArray avatarJpeg(const QByteArray& picture);
// Stores a JPEG of avatarJpeg() as the account's avatar, with the MD5 of its bytes as
// entity tag.
void storeAvatar(DevDatabase::Transaction& db, const QString& accountId, const QByteArray& jpeg, QString* etag);

// The account states the client knows. An INITIALIZED account has never filled in its
// profile: the first profile update makes it ENABLED.
extern const QString enabled;
extern const QString initialized;
const QStringList& statuses();
// Stores the account's status; one that is not in `statuses()` is 400.
void setStatus(DevDatabase::Transaction& db, const QString& accountId, const QString& status);
QString status(DevDatabase::Transaction& db, const QString& accountId);

// `stored` privacy settings with `changes` applied; an unknown field or a value other than
// PUBLIC, PRIVATE or FRIENDS is 400.
QJsonObject withPrivacy(QJsonObject stored, const QJsonObject& changes);
// Every privacy field with the value that applies: the stored one, PUBLIC for a field
// without a setting. The owner is told what the service applies, not only what was set.
QJsonObject completePrivacy(QJsonObject stored);
// A profile's "timezone" must be one of the client's time-zone texts, be empty or missing,
// or equal `kept` (the one already stored, kept unchanged); anything else is 400.
void checkTimezone(const QJsonObject& profile, const QString& kept);

QJsonObject parseObject(const QVariant& storedJson);
QString storeJson(const QJsonObject& object);

} // namespace AccountRecords
