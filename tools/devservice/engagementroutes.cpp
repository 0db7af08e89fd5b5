/*
 * Registers the routes for advertising, client events, consent and account search. Advertising
 * requests pass through one shared throttle, which counts the account's recent rows in the
 * received table and then adds its own, so that table is both the log and the throttle's memory.
 * Client and profile events are logged there too, but under kinds the throttle does not count. The
 * consent and search routes work on the accounts instead.
 */
#include "accountrecords.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <QJsonDocument>

namespace {

const QString consentFlag = QStringLiteral("account.consent.tos-gdpr");

void recordReceived(RestRequest& request, const char* kind, const QString& body = QString())
{
    request.db.exec("INSERT INTO received (account_id, kind, time, body) VALUES (?, ?, ?, ?)",
                    {request.accountId, QString::fromLatin1(kind), DevRestService::now(), body});
}

// A null value comes back as an empty text, not as an error.
QString settingOf(RestRequest& request, const char* name)
{
    return request.db.value("SELECT value FROM settings WHERE name = ?", {QString::fromLatin1(name)}).toString();
}

} // namespace

void DevRestService::addEngagementRoutes()
{
    // Advertising answers 429 once an account asks more often than the limit allows.
    const int limit = m_options.adRequestsPerMinute;
    const qint64 window = m_options.adWindowMs;
    // The three advertising routes share one count per account, since their kinds begin with
    // "ad-". With a limit of 3, three rows inside the window let no fourth request through. A
    // refused request is not recorded, so retrying does not lengthen the wait. Both numbers are
    // captured by copy because the handlers run after this function has returned.
    const auto throttled = [limit, window](RestRequest& request, const char* kind) {
        const int recent = request.db
                               .value("SELECT count(*) FROM received WHERE account_id = ? AND kind LIKE 'ad-%' AND "
                                      "time > ?",
                                      {request.accountId, now() - window})
                               .toInt();
        if (recent >= limit)
            RestError::raise(429, QStringLiteral("too many advertising requests, try again later"));
        recordReceived(request, kind);
    };

    add("GET", QStringLiteral("/v3/ads/computer/list"), [throttled](RestRequest& request) {
        throttled(request, "ad-list");
        return jsonAnswer(QJsonObject{
            {QStringLiteral("header"), settingOf(request, "ads_header")},
            {QStringLiteral("body"), QJsonObject{{QStringLiteral("leaderboard"), settingOf(request, "ads_leaderboard")}}}});
    });
    add("POST", QStringLiteral("/v3/ads/iinc"), [throttled](RestRequest& request) {
        const QJsonObject body = request.bodyObject();
        // The body is checked before the throttle, so a malformed impression is refused without
        // using up the account's allowance.
        RestRequest::text(body, QStringLiteral("feature"));
        RestRequest::text(body, QStringLiteral("type"));
        RestRequest::integer(body, QStringLiteral("impression"));
        throttled(request, "ad-impression");
        return emptyAnswer();
    });
    add("GET", QStringLiteral("/v3/ads/desktop/click/register/COMP"), [throttled](RestRequest& request) {
        throttled(request, "ad-click");
        return emptyAnswer();
    });

    add("POST", QStringLiteral("/v3/info/ce"), [](RestRequest& request) {
        const QJsonArray events = request.bodyArray();
        // All events are checked before the array is stored as one row, so one bad event keeps the
        // whole batch out.
        for (const QJsonValue& value : events) {
            if (!value.isObject())
                RestError::raise(400, QStringLiteral("every event must be a JSON object"));
            RestRequest::text(value.toObject(), QStringLiteral("eventType"));
        }
        recordReceived(request, "client-events", QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact)));
        return emptyAnswer();
    });
    add("POST", QStringLiteral("/v3/info/ppe"), [](RestRequest& request) {
        recordReceived(request, "profile-event", AccountRecords::storeJson(request.bodyObject()));
        return emptyAnswer();
    });

    add("POST", QStringLiteral("/v3/gdpr/confirm"), [](RestRequest& request) {
        // The stored flags are read first and written back whole, so that the account's other
        // flags survive; the consent value is the text "true", not a JSON boolean.
        QJsonObject flags =
            AccountRecords::parseObject(request.db.value("SELECT flags FROM accounts WHERE id = ?", {request.accountId}));
        flags.insert(consentFlag, QStringLiteral("true"));
        request.db.exec("UPDATE accounts SET flags = ? WHERE id = ?", {AccountRecords::storeJson(flags), request.accountId});
        return emptyAnswer();
    });

    add("POST", QStringLiteral("/v3/accounts/free-search"), [](RestRequest& request) {
        const QJsonObject body = request.bodyObject();
        const QString input = RestRequest::text(body, QStringLiteral("userInput")).trimmed();
        const qint64 pageSize = RestRequest::integer(body, QStringLiteral("pageSize"));
        const qint64 pageNumber = RestRequest::integer(body, QStringLiteral("pageNumber"));
        if (pageNumber < 0 || pageSize <= 0 || pageSize > 1000)
            RestError::raise(400, QStringLiteral("fields \"pageNumber\" and \"pageSize\" are out of range"));
        QJsonArray hits;
        for (const QVariantList& row : request.db.query("SELECT id FROM accounts WHERE id != ? ORDER BY username",
                                                        {request.accountId})) {
            const QJsonObject account = AccountRecords::accountSeenBy(request, row.at(0).toString());
            // The search runs over the account as accountSeenBy() returns it, so a name left out
            // there cannot match. The fields are joined with blanks, so "ann lee" finds first name
            // Ann with last name Lee; an empty input matches everyone.
            const QStringList searched = {account.value(QStringLiteral("username")).toString(),
                                          account.value(QStringLiteral("firstName")).toString(),
                                          account.value(QStringLiteral("lastName")).toString()};
            if (input.isEmpty() || searched.join(QLatin1Char(' ')).contains(input, Qt::CaseInsensitive))
                hits.append(account);
        }
        QJsonArray page;
        // Pages count from 0: with 45 hits and a page size of 20, page 2 covers the hits 40 to 44
        // and page 3 is an empty array.
        for (qint64 i = pageNumber * pageSize; i < qMin<qint64>(hits.size(), (pageNumber + 1) * pageSize); ++i)
            page.append(hits.at(int(i)));
        return jsonAnswer(page);
    });
}
