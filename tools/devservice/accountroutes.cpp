/*
 * Registers the REST routes for the roster, profiles, avatars, the user log, privacy settings and
 * spam reports. The handlers check their input, then read and write rows through request.db and
 * the AccountRecords helpers, which apply the privacy settings to what an account sees of others.
 * A change of profile or avatar is stored first and then appended to the user log, from which
 * get-log serves it to the readers. The roster and the log answer with an X-Timestamp, so that a
 * client can follow a full fetch with fetches of the changes alone.
 */
#include "accountrecords.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"
#include "util/formatting.h"

#include <QJsonDocument>
#include <QSet>

namespace {

// The event types get-log accepts. The appendUserLog() calls below write the same texts, so a new
// type has to be added in both places.
const QStringList userLogEvents = {QStringLiteral("PROFILE"), QStringLiteral("AVATAR")};

// An exclusive bound: a picture of 10485759 bytes passes, one of 10485760 is refused.
constexpr int largestPicture = 10 * 1024 * 1024;
// Contacts fetch the whole profile: fields without a bound of their own (e-mail, phone, any
// other key) are held by this one.
constexpr int largestProfile = 64 * 1024;

QStringList requestedNames(const RestRequest& request)
{
    return RestRequest::texts(RestRequest::array(request.bodyObject(), QStringLiteral("usernames")),
                              QStringLiteral("usernames"));
}

// Keeps the order of `ids` and filters each account on its own, since every owner has privacy
// settings of their own.
QJsonArray accountsOf(RestRequest& request, const QStringList& ids)
{
    QJsonArray accounts;
    for (const QString& id : ids)
        accounts.append(AccountRecords::accountSeenBy(request, id));
    return accounts;
}

// The stored picture of a user, as the picture list and the user log carry it.
QJsonObject pictureJson(const QString& etag, const QByteArray& jpeg, const QString& imageKey)
{
    // The caller names the key of the picture because the two answers differ: "avatar" in the
    // picture list, "image" in the log. Base64 carries the bytes, as JSON has no binary type.
    return QJsonObject{{QStringLiteral("etag"), etag}, {imageKey, QString::fromLatin1(jpeg.toBase64())}};
}

} // namespace

void DevRestService::addAccountRoutes()
{
    // The time stamp is where the client's next user-log fetch starts.
    add("GET", QStringLiteral("/v3/account/roster/get-full-roster"), [](RestRequest& request) {
        // Taken before the friends are read. A later time could lie past a change this answer does
        // not hold, and get-log, which returns only entries after its start time, would then skip
        // that change.
        const qint64 timestamp = now();
        QStringList ids;
        for (const QString& name : AccountRecords::friendsOfUser(request)) {
            const QString id = AccountRecords::idOf(request.db, name);
            if (!id.isEmpty())
                ids.append(id);
        }
        // Makes the order of the answer independent of the order in which the friends are listed.
        ids.sort();
        return jsonAnswer(accountsOf(request, ids)).header("X-Timestamp", QByteArray::number(timestamp));
    });

    add("POST", QStringLiteral("/v3/account/profile/fetch"), [](RestRequest& request) {
        QStringList ids;
        for (const QString& name : requestedNames(request)) {
            // An unknown name is left out instead of failing the request, so the answer can be
            // shorter than the list asked for.
            const QString id = AccountRecords::idOf(request.db, name);
            if (!id.isEmpty())
                ids.append(id);
        }
        return jsonAnswer(accountsOf(request, ids));
    });

    add("POST", QStringLiteral("/v3/avatar/get-avatars"), [](RestRequest& request) {
        QJsonObject pictures;
        for (const QString& name : requestedNames(request)) {
            const QString owner = AccountRecords::idOf(request.db, name);
            // A picture the caller may not see is left out just like one that does not exist; the
            // answer does not tell the two apart.
            if (!owner.isEmpty()
                && !AccountRecords::seenBy(request, owner, QStringLiteral("avatarSettings")))
                continue;
            // Without a matching row value(0) gives an empty list, which the check below takes as
            // no picture.
            const QVariantList row =
                request.db
                    .query("SELECT avatar_etag, avatar FROM accounts WHERE username = ? AND avatar IS NOT NULL",
                           {AccountRecords::bareName(name)})
                    .value(0);
            // Keyed by the bare name: "alice@host/desk" and "alice" both end up under "alice".
            if (!row.isEmpty())
                pictures.insert(AccountRecords::bareName(name),
                                pictureJson(row.at(0).toString(), row.at(1).toByteArray(), QStringLiteral("avatar")));
        }
        return jsonAnswer(pictures);
    });

    add("POST", QStringLiteral("/v3/user-log/get-log"), [](RestRequest& request) {
        const QJsonObject body = request.bodyObject();
        const qint64 startTime = RestRequest::integer(body, QStringLiteral("startTime"));
        const QStringList events =
            RestRequest::texts(RestRequest::array(body, QStringLiteral("eventTypes")), QStringLiteral("eventTypes"));
        // One unknown type refuses the whole request before the log is read. An empty list passes
        // this loop and then matches no row.
        for (const QString& event : events) {
            if (!userLogEvents.contains(event))
                RestError::raise(400, QStringLiteral("unknown event type \"%1\"").arg(event));
        }
        // Without a stored log_start the value converts to 0, so no start time from 0 on is
        // refused. A start time equal to log_start is still served.
        const qint64 logStart = request.db.value("SELECT value FROM settings WHERE name = 'log_start'").toLongLong();
        if (startTime < logStart)
            RestError::raise(422, QStringLiteral("the log starts later than %1: fetch the full roster").arg(startTime));

        // Both the upper bound of the query and the X-Timestamp of the answer. With startTime 100
        // and timestamp 200 the entries of 101 to 200 are sent; the next fetch starts at 200 and
        // does not repeat the entry of 200.
        const qint64 timestamp = now();
        // Friendship goes both ways: the account reads the changes of those who read its own.
        const QStringList readers = AccountRecords::userLogReaders(request);
        const QSet<QString> readable(readers.cbegin(), readers.cend());
        QJsonArray entries;
        const QList<QVariantList> rows = request.db.query(
            "SELECT username, time, event_type, operation, content FROM user_log WHERE time > ? AND time <= ? ORDER BY id",
            {startTime, timestamp});
        for (const QVariantList& row : rows) {
            // The query selects by time alone; type and readership are decided here for each row.
            if (!events.contains(row.at(2).toString()) || !readable.contains(row.at(0).toString()))
                continue;
            const QString owner = AccountRecords::idOf(request.db, row.at(0).toString());
            QJsonObject content = AccountRecords::parseObject(row.at(4));
            // Privacy is applied as it stands at the fetch, not as it was when the change was
            // logged. A profile entry stays and loses its hidden fields, while an avatar entry,
            // which has nothing left without its picture, is dropped whole.
            if (row.at(2).toString() == QLatin1String("PROFILE"))
                content = AccountRecords::profileSeenBy(request, owner, content);
            else if (!AccountRecords::seenBy(request, owner, QStringLiteral("avatarSettings")))
                continue;
            const QJsonObject details{{QStringLiteral("operationType"), row.at(3).toString()},
                                      {QStringLiteral("jsonContent"), content}};
            entries.append(QJsonObject{{QStringLiteral("actualUser"), row.at(0).toString()},
                                       {QStringLiteral("time"), row.at(1).toLongLong()},
                                       {QStringLiteral("eventType"), row.at(2).toString()},
                                       {QStringLiteral("details"), details}});
        }
        return jsonAnswer(entries).header("X-Timestamp", QByteArray::number(timestamp));
    });

    add("POST", QStringLiteral("/v3/account/registration/update-account"), [](RestRequest& request) {
        QJsonObject profile = request.bodyObject();
        const QString username = RestRequest::text(profile, QStringLiteral("username"));
        // The comparison uses the bare name, so a full JID of the signed-in account is accepted
        // too.
        if (AccountRecords::bareName(username) != request.username)
            RestError::raise(403, QStringLiteral("the profile of %1 is not the signed-in account's").arg(username));
        for (const QString& key : {QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("city"),
                                   QStringLiteral("country"), QStringLiteral("state")})
            RestRequest::boundedText(profile, key, Util::maxPeerNameLength);
        for (const QString& key : {QStringLiteral("website"), QStringLiteral("aboutMe")})
            RestRequest::boundedText(profile, key, Util::maxPeerTextLength);
        // Measured as compact JSON and before "username" and "id" are removed, so these two count
        // as well. Exactly 65536 bytes still pass.
        if (QJsonDocument(profile).toJson(QJsonDocument::Compact).size() > largestProfile)
            RestError::raise(400, QStringLiteral("the profile is larger than %1 bytes").arg(largestProfile));
        // The stored time zone is handed over as the one to keep, so that an account whose value
        // is not among the client's texts can still change its other fields.
        AccountRecords::checkTimezone(
            profile, AccountRecords::publicAccount(request.db, request.accountId).value(QStringLiteral("timezone")).toString());
        // publicAccount() adds these two on reading, so the stored profile goes without them.
        profile.remove(QStringLiteral("username"));
        profile.remove(QStringLiteral("id"));
        // Replaces the whole profile: a field missing from the body is gone afterwards.
        request.db.exec("UPDATE accounts SET profile = ? WHERE id = ?",
                        {AccountRecords::storeJson(profile), request.accountId});
        // Only an INITIALIZED account changes its status here; any other status survives a profile
        // update.
        if (AccountRecords::status(request.db, request.accountId) == AccountRecords::initialized)
            AccountRecords::setStatus(request.db, request.accountId, AccountRecords::enabled);
        // Read back after the UPDATE, so the entry holds the new profile together with "username"
        // and "id". It is logged unfiltered, because get-log filters it for each reader.
        AccountRecords::appendUserLog(request, QStringLiteral("PROFILE"), QStringLiteral("UPDATED"),
                                      AccountRecords::publicAccount(request.db, request.accountId));
        return emptyAnswer();
    });

    add("POST", QStringLiteral("/v3/avatar/upload-multipart"), [](RestRequest& request) {
        // The JPEG that the check function at the end of this route returned, not the bytes as
        // they were uploaded.
        const QByteArray jpeg = request.checkedBody.toByteArray();
        QString etag;
        // Sets `etag`, which the log entry and the answer below both need, so the picture is
        // stored first.
        AccountRecords::storeAvatar(request.db, request.accountId, jpeg, &etag);
        AccountRecords::appendUserLog(request, QStringLiteral("AVATAR"), QStringLiteral("UPDATED"),
                                      pictureJson(etag, jpeg, QStringLiteral("image")));
        return jsonAnswer(QJsonObject{{QStringLiteral("etag"), etag}});
    }, [](const NuvvTest::LoggedRequest& http) {
        // When several parts carry the name, the last one counts.
        const NuvvTest::LoggedPart* part = nullptr;
        for (const NuvvTest::LoggedPart& candidate : http.parts) {
            if (candidate.name == "avatarFile")
                part = &candidate;
        }
        if (!part)
            RestError::raise(400, QStringLiteral("missing form part \"avatarFile\""));
        if (part->content.isEmpty() || part->content.size() >= largestPicture)
            RestError::raise(400, QStringLiteral("the picture must hold 1 to %1 bytes").arg(largestPicture - 1));
        return QVariant(AccountRecords::avatarJpeg(part->content));
    });

    add("POST", QStringLiteral("/v3/avatar/delete"), [](RestRequest& request) {
        // Picture and entity tag are cleared together, so that no tag remains for a picture that
        // is gone.
        request.db.exec("UPDATE accounts SET avatar = NULL, avatar_etag = NULL WHERE id = ?", {request.accountId});
        // Logged even if the account had no picture. Unlike the entry of an upload it has no
        // "image" key.
        AccountRecords::appendUserLog(request, QStringLiteral("AVATAR"), QStringLiteral("DELETED"),
                                      QJsonObject{{QStringLiteral("etag"), QString()}});
        return emptyAnswer();
    });

    add("PUT", QStringLiteral("/v1/registration/accounts/([^/]+)/emails"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        // The request is only recorded in `received`; the handler changes nothing in the account
        // itself.
        request.db.exec("INSERT INTO received (account_id, kind, time, body) VALUES (?, 'email-validation', ?, '')",
                        {request.accountId, now()});
        return emptyAnswer();
    });

    add("PUT", QStringLiteral("/v1/registration/accounts/([^/]+)/privacy2"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        QJsonObject body = request.bodyObject();
        // The account is named in the path and again in the body, and both have to be the
        // signed-in one.
        if (RestRequest::text(body, QStringLiteral("accountId")) != request.accountId)
            RestError::raise(403, QStringLiteral("field \"accountId\" is not the signed-in account"));
        // withPrivacy() answers an unknown field with 400, and "accountId" is not a privacy field.
        body.remove(QStringLiteral("accountId"));
        // The changes are merged into the stored settings: a field the body does not mention keeps
        // its value.
        const QJsonObject privacy = AccountRecords::withPrivacy(
            AccountRecords::parseObject(request.db.value("SELECT privacy FROM accounts WHERE id = ?", {request.accountId})),
            body);
        request.db.exec("UPDATE accounts SET privacy = ? WHERE id = ?",
                        {AccountRecords::storeJson(privacy), request.accountId});
        return emptyAnswer();
    });

    add("POST", QStringLiteral("/v3/spam-report/report"), [](RestRequest& request) {
        const QJsonObject body = request.bodyObject();
        const QString reported = RestRequest::text(body, QStringLiteral("username"));
        if (AccountRecords::idOf(request.db, reported).isEmpty())
            RestError::raise(404, QStringLiteral("no user %1").arg(reported));
        for (const QJsonValue& value : RestRequest::array(body, QStringLiteral("messages"))) {
            if (!value.isObject())
                RestError::raise(400, QStringLiteral("every entry of \"messages\" must be an object"));
            const QJsonObject message = value.toObject();
            // The values are read only for the checks that come with reading them; the body is
            // stored whole further down.
            for (const QString& key : {QStringLiteral("type"), QStringLiteral("author"), QStringLiteral("id"),
                                       QStringLiteral("payload")})
                RestRequest::text(message, key);
            RestRequest::integer(message, QStringLiteral("timestamp"));
        }
        // Reached only when every message has passed, so a report with one bad entry leaves no
        // row.
        request.db.exec("INSERT INTO received (account_id, kind, time, body) VALUES (?, 'spam-report', ?, ?)",
                        {request.accountId, now(), AccountRecords::storeJson(body)});
        return emptyAnswer();
    });
}
