/*
 * Reads and writes the account records behind the service's requests, inside the transaction the
 * caller passes. JSON columns go through parseObject() and storeJson(), and bad input is refused
 * with RestError::raise(), which the code counts on not to return. publicAccount() gives the whole
 * profile; ownAccount() wraps it with the owner's private data, while profileSeenBy() takes out
 * what the privacy settings hide from the asking account. Absence has a meaning here: no status
 * row is ENABLED, and a privacy setting not stored is PUBLIC.
 */
#include "accountrecords.h"

#include "credentials.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"
#include "util/boundedimage.h"
#include "util/profiletimezones.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

namespace AccountRecords {

// "ann@host/phone" gives "ann", and a plain name comes back as it is. The resource is cut first
// because it may itself contain an "@": "ann/x@y" must give "ann" and not "ann/x".
QString bareName(const QString& nameOrJid)
{
    return nameOrJid.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('@'), 0, 0);
}

QByteArray avatarJpeg(const QByteArray& picture)
{
    // Bounded as the client reads pictures: a small file may declare gigabytes of pixels.
    const QImage decoded = BoundedImage::fromData(picture);
    if (decoded.isNull())
        RestError::raise(400, QStringLiteral("the picture cannot be decoded"));
    // Whatever format came in, JPEG at quality 90 goes out, so stored avatars are all of one kind.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    decoded.save(&buffer, "JPEG", 90);
    return jpeg;
}

// The tag is the MD5 of the stored bytes in hex, so the same bytes give the same tag. Picture and
// tag change in one statement and cannot disagree. The pointer must not be null, as it is written
// without a test.
void storeAvatar(DevDatabase::Transaction& db, const QString& accountId, const QByteArray& jpeg, QString* etag)
{
    *etag = QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Md5).toHex());
    db.exec("UPDATE accounts SET avatar = ?, avatar_etag = ? WHERE id = ?", {jpeg, *etag, accountId});
}

const QString enabled = QStringLiteral("ENABLED");
const QString initialized = QStringLiteral("INITIALIZED");

const QStringList& statuses()
{
    static const QStringList all = {enabled,
                                    QStringLiteral("DISABLED"),
                                    QStringLiteral("CREATED"),
                                    QStringLiteral("TERMINATED"),
                                    QStringLiteral("LOCKED"),
                                    QStringLiteral("DEACTIVATED"),
                                    QStringLiteral("DELETED"),
                                    initialized};
    return all;
}

// The status must match a listed word exactly, capitals included; anything else is refused with
// 400 before the table is touched.
void setStatus(DevDatabase::Transaction& db, const QString& accountId, const QString& status)
{
    if (!statuses().contains(status))
        RestError::raise(400, QStringLiteral("field \"status\" must be one of %1").arg(statuses().join(QStringLiteral(", "))));
    // ENABLED is kept as the absence of a row, which status() reads back as the default. Replacing
    // an older status relies on account_id being unique in the table.
    if (status == enabled)
        db.exec("DELETE FROM account_status WHERE account_id = ?", {accountId});
    else
        db.exec("INSERT OR REPLACE INTO account_status (account_id, status) VALUES (?, ?)", {accountId, status});
}

// An id that no account has also reads as ENABLED, so the answer does not prove that the account
// exists.
QString status(DevDatabase::Transaction& db, const QString& accountId)
{
    const QString stored = db.value("SELECT status FROM account_status WHERE account_id = ?", {accountId}).toString();
    return stored.isEmpty() ? enabled : stored;
}

// Null, empty or malformed text, and JSON that is not an object, all give an empty object without
// an error. Callers lean on this when a column was never filled.
QJsonObject parseObject(const QVariant& storedJson)
{
    return QJsonDocument::fromJson(storedJson.toString().toUtf8()).object();
}

namespace {

// Serves both as the list of accepted names in withPrivacy() and as the list completePrivacy()
// fills up. The settings for contacts, avatar, network, username and earnings guard no profile
// member in guardedMembers(); they take effect where seenBy() is asked about them.
const QStringList& privacyFields()
{
    static const QStringList fields = {
        QStringLiteral("contactsSettings"), QStringLiteral("avatarSettings"), QStringLiteral("websiteSettings"),
        QStringLiteral("badgesSettings"), QStringLiteral("countrySettings"), QStringLiteral("languageSettings"),
        QStringLiteral("accountNetworkSettings"), QStringLiteral("birthdayDayMonthSettings"),
        QStringLiteral("usernameSettings"), QStringLiteral("birthdayYearSettings"), QStringLiteral("timezoneSettings"),
        QStringLiteral("specialEventsSettings"), QStringLiteral("earningsSettings"), QStringLiteral("firstNameSettings"),
        QStringLiteral("citySettings"), QStringLiteral("genderSettings"), QStringLiteral("phoneSettings"),
        QStringLiteral("lastNameSettings"), QStringLiteral("aboutMeSettings"), QStringLiteral("stateSettings"),
        QStringLiteral("emailSettings")};
    return fields;
}

} // namespace

// Lays the changes over a copy, so settings not named keep their value. One bad name or value
// refuses the whole request, and nothing is half applied because the caller gets no result to
// store.
QJsonObject withPrivacy(QJsonObject stored, const QJsonObject& changes)
{
    static const QStringList types = {QStringLiteral("PUBLIC"), QStringLiteral("PRIVATE"), QStringLiteral("FRIENDS")};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (!privacyFields().contains(it.key()))
            RestError::raise(400, QStringLiteral("unknown privacy field \"%1\"").arg(it.key()));
        if (!types.contains(RestRequest::text(changes, it.key())))
            RestError::raise(400, QStringLiteral("field \"%1\" must be PUBLIC, PRIVATE or FRIENDS").arg(it.key()));
        stored.insert(it.key(), it.value());
    }
    return stored;
}

// The default must stay in step with Audience::sees(), which shows a member whose setting is
// missing.
QJsonObject completePrivacy(QJsonObject stored)
{
    for (const QString& field : privacyFields()) {
        if (!stored.contains(field))
            stored.insert(field, QStringLiteral("PUBLIC"));
    }
    return stored;
}

// No zone, or the one already kept, passes without a look at the list. A profile holding a zone
// that is not listed can thus be saved again unchanged, while a new zone has to be listed.
void checkTimezone(const QJsonObject& profile, const QString& kept)
{
    const QString zone = RestRequest::optionalText(profile, QStringLiteral("timezone"));
    if (!zone.isEmpty() && zone != kept && !ProfileTimeZones::all().contains(zone))
        RestError::raise(400, QStringLiteral("field \"timezone\" must be a profile time zone, \"%1\" to \"%2\"")
                                  .arg(ProfileTimeZones::all().constFirst(), ProfileTimeZones::all().constLast()));
}

QString storeJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An unknown account raises nothing here: it gives an empty salt, an empty hash and 0 iterations.
Credentials::PasswordHash passwordHash(DevDatabase::Transaction& db, const QString& accountId)
{
    const QVariantList row = db.query("SELECT salt, hash, iterations FROM accounts WHERE id = ?", {accountId}).value(0);
    return {row.value(0).toByteArray(), row.value(1).toByteArray(), row.value(2).toInt()};
}

// No privacy setting is applied here, despite the name. Whoever shows the result to another
// account has to pass it through profileSeenBy().
QJsonObject publicAccount(DevDatabase::Transaction& db, const QString& accountId)
{
    const QList<QVariantList> rows = db.query("SELECT username, profile FROM accounts WHERE id = ?", {accountId});
    if (rows.isEmpty())
        RestError::raise(404, QStringLiteral("no account %1").arg(accountId));
    QJsonObject account = parseObject(rows.first().at(1));
    // Inserted after the profile is parsed, so the columns win over members of the same name in
    // the stored JSON.
    account.insert(QStringLiteral("username"), rows.first().at(0).toString());
    account.insert(QStringLiteral("id"), accountId);
    return account;
}

namespace {

// When the setting hides its members from the asking account, all of them are removed together.
struct GuardedMembers
{
    QString setting;
    QStringList members;
};

// The profile members each privacy setting guards; the year of birth is handled apart.
const QList<GuardedMembers>& guardedMembers()
{
    // A profile member that is not listed here is left in for every reader, so a new member that
    // should be guarded needs an entry.
    static const QList<GuardedMembers> all = {
        {QStringLiteral("firstNameSettings"), {QStringLiteral("firstName")}},
        {QStringLiteral("lastNameSettings"), {QStringLiteral("lastName")}},
        {QStringLiteral("countrySettings"), {QStringLiteral("country")}},
        {QStringLiteral("citySettings"), {QStringLiteral("city")}},
        {QStringLiteral("stateSettings"), {QStringLiteral("state")}},
        {QStringLiteral("genderSettings"), {QStringLiteral("sex")}},
        {QStringLiteral("timezoneSettings"), {QStringLiteral("timezone")}},
        {QStringLiteral("websiteSettings"), {QStringLiteral("website")}},
        {QStringLiteral("aboutMeSettings"), {QStringLiteral("aboutMe")}},
        {QStringLiteral("badgesSettings"), {QStringLiteral("badge")}},
        {QStringLiteral("phoneSettings"), {QStringLiteral("phones")}},
        {QStringLiteral("languageSettings"),
         {QStringLiteral("language"), QStringLiteral("language2"), QStringLiteral("language3")}},
        {QStringLiteral("emailSettings"),
         {QStringLiteral("email"), QStringLiteral("email2"), QStringLiteral("email3"), QStringLiteral("email4")}},
        {QStringLiteral("specialEventsSettings"), {QStringLiteral("anniversary"), QStringLiteral("otherSpecialEvent")}},
        {QStringLiteral("birthdayDayMonthSettings"), {QStringLiteral("birthday"), QStringLiteral("birthday2")}}};
    return all;
}

} // namespace

// The account is loaded before any filtering, so an unknown id ends in the 404 of publicAccount().
QJsonObject accountSeenBy(RestRequest& request, const QString& accountId)
{
    return profileSeenBy(request, accountId, publicAccount(request.db, accountId));
}

QStringList friendsOfUser(RestRequest& request)
{
    return request.friendNames();
}

namespace {

// How the request's account stands to an account whose fields it asks for.
struct Audience
{
    // As stored, without the defaults filled in; sees() handles a missing setting itself.
    QJsonObject privacy;
    bool owner = false;
    // Stays false for the owner, whom sees() lets through before it looks at friendship.
    bool isFriend = false;

    // With "citySettings" stored as FRIENDS, the owner and friends see the city and others do not.
    // A missing setting reads as empty text, which is neither FRIENDS nor PRIVATE, and so is
    // visible to everyone.
    bool sees(const QString& setting) const
    {
        const QString audience = privacy.value(setting).toString();
        if (owner)
            return true;
        if (audience == QLatin1String("FRIENDS"))
            return isFriend;
        return audience != QLatin1String("PRIVATE");
    }
};

Audience audienceOf(RestRequest& request, const QString& accountId)
{
    Audience audience;
    audience.owner = accountId == request.accountId;
    // The username is fetched along with the settings because friendship is looked up by name, not
    // by id.
    const QVariantList row = request.db.query("SELECT privacy, username FROM accounts WHERE id = ?", {accountId}).value(0);
    audience.privacy = parseObject(row.value(0));
    audience.isFriend = !audience.owner && request.isFriend(row.value(1).toString());
    return audience;
}

} // namespace

// Reads the account's row again on each call; profileSeenBy() shares one Audience between all its
// settings.
bool seenBy(RestRequest& request, const QString& accountId, const QString& setting)
{
    return audienceOf(request, accountId).sees(setting);
}

QJsonObject profileSeenBy(RestRequest& request, const QString& accountId, QJsonObject account)
{
    const Audience audience = audienceOf(request, accountId);
    const auto hidden = [&](const QString& setting) { return !audience.sees(setting); };
    for (const GuardedMembers& guarded : guardedMembers()) {
        if (hidden(guarded.setting)) {
            for (const QString& member : guarded.members)
                account.remove(member);
        }
    }
    // The epoch form carries the year; the parts keep day and month with year 0 (not given).
    if (hidden(QStringLiteral("birthdayYearSettings")) && account.contains(QStringLiteral("birthday2"))) {
        account.remove(QStringLiteral("birthday"));
        QJsonObject parts = account.value(QStringLiteral("birthday2")).toObject();
        parts.insert(QStringLiteral("year"), 0);
        account.insert(QStringLiteral("birthday2"), parts);
    }
    return account;
}

// Accepts a plain name or a full address. The id is empty when no account has the name, so callers
// must test for that.
QString idOf(DevDatabase::Transaction& db, const QString& nameOrJid)
{
    return db.value("SELECT id FROM accounts WHERE username = ?", {bareName(nameOrJid)}).toString();
}

QJsonObject ownAccount(DevDatabase::Transaction& db, const QString& accountId, const QString& token)
{
    // The values are picked by position below, from 0 for flags to 7 for earnings_delta. A new
    // column belongs at the end, or the numbers have to move with it.
    const QVariantList row = db.query("SELECT flags, privacy, network_size, network_delta, avatar_etag, "
                                      "earnings_balance, on_hold_balance, earnings_delta FROM accounts WHERE id = ?",
                                      {accountId})
                                 .value(0);
    // Flags are stored as one object but given as a list of pairs: {"a": true} becomes [{"key":
    // "a", "value": true}].
    QJsonArray flags;
    const QJsonObject storedFlags = parseObject(row.value(0));
    for (auto it = storedFlags.begin(); it != storedFlags.end(); ++it)
        flags.append(QJsonObject{{QStringLiteral("key"), it.key()}, {QStringLiteral("value"), it.value()}});
    // An unknown account is noticed here, when publicAccount() raises 404; until then the empty
    // row just yields empty values.
    const QJsonObject level2{{QStringLiteral("status"), status(db, accountId)},
                             {QStringLiteral("privacySettings"), completePrivacy(parseObject(row.value(1)))},
                             {QStringLiteral("accountFlags"), flags},
                             {QStringLiteral("account"), publicAccount(db, accountId)}};
    // Balances go out as text, unlike the network counts, which are numbers.
    const QJsonObject balance{{QStringLiteral("currentEarningsBalance"), row.value(5).toString()},
                              {QStringLiteral("onHoldEarningsBalance"), row.value(6).toString()}};
    // There are two levels named "account": the outer one holds status, privacy and flags, and the
    // profile lies in the "account" inside it.
    return QJsonObject{{QStringLiteral("token"), token},
                       {QStringLiteral("networkSize"), row.value(2).toInt()},
                       {QStringLiteral("networkDelta"), row.value(3).toInt()},
                       {QStringLiteral("avatarEtag"), row.value(4).toString()},
                       {QStringLiteral("accountBalance"), balance},
                       {QStringLiteral("earningsDelta"), row.value(7).toString()},
                       {QStringLiteral("account"), level2}};
}

// The entry is filed under the name of the request's own user, whatever account the content is
// about.
void appendUserLog(RestRequest& request, const QString& eventType, const QString& operation,
                   const QJsonObject& content)
{
    request.db.exec("INSERT INTO user_log (time, username, event_type, operation, content) VALUES (?, ?, ?, ?, ?)",
                    {DevRestService::now(), request.username, eventType, operation, storeJson(content)});
    // Set once the row has been inserted, to mark on the request that the log has grown.
    request.userLogChanged = true;
}

// The user comes first and then the friends, so the user is among the readers even without any
// friends.
QStringList userLogReaders(RestRequest& request)
{
    return QStringList{request.username} + friendsOfUser(request);
}

} // namespace AccountRecords
