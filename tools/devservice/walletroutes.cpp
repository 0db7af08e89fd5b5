/*
 * Answers the wallet, earnings and network requests of the REST service from the accounts and
 * earnings tables. Handlers keep nothing between requests: they read or update rows through
 * request.db and build the JSON at once. Wallet routes, whose path names an account, call
 * requireOwnAccount(0) first and then query by request.accountId. Reading a delta leaves it as it
 * is; the DELETE routes set it back to zero.
 */
#include "accountrecords.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

namespace {

constexpr qint64 combinedEarningsLifetimeMs = 60 * 60 * 1000;

QJsonObject networkSize(RestRequest& request, const QString& accountId)
{
    // The id may come straight from a URL, so it is bound as a parameter. With no matching row,
    // value(0) yields an empty list instead of reading out of range.
    const QVariantList row =
        request.db.query("SELECT network_size, network_delta FROM accounts WHERE id = ?", {accountId}).value(0);
    // raise() must not return here: at(0) and at(1) below need a filled row.
    if (row.isEmpty())
        RestError::raise(404, QStringLiteral("no account %1").arg(accountId));
    return QJsonObject{{QStringLiteral("totalNumber"), row.at(0).toInt()}, {QStringLiteral("delta"), row.at(1).toInt()}};
}

} // namespace

void DevRestService::addWalletRoutes()
{
    // The capture takes one path segment, so ".../accounts/7/earnings/balance" does not match this
    // route and reaches its own.
    add("GET", QStringLiteral("/v1/wallet/accounts/([^/]+)/balance"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        const QString balance =
            request.db.value("SELECT wallet_balance FROM accounts WHERE id = ?", {request.accountId}).toString();
        return jsonAnswer(QJsonObject{{QStringLiteral("walletBalance"), balance}});
    });

    add("GET", QStringLiteral("/v1/wallet/accounts/([^/]+)/earnings/balance"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        // A missing row gives empty texts through row.value(), where networkSize() answers 404.
        const QVariantList row = request.db
                                     .query("SELECT earnings_balance, earnings_delta, on_hold_balance FROM accounts "
                                            "WHERE id = ?",
                                            {request.accountId})
                                     .value(0);
        return jsonAnswer(QJsonObject{{QStringLiteral("balance"), row.value(0).toString()},
                                      {QStringLiteral("delta"), row.value(1).toString()},
                                      {QStringLiteral("onHoldBalance"), row.value(2).toString()}});
    });

    add("POST", QStringLiteral("/v1/wallet/accounts/([^/]+)/earnings/search"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        const QJsonObject body = request.bodyObject();
        if (RestRequest::text(body, QStringLiteral("accountId")) != request.accountId)
            RestError::raise(403, QStringLiteral("field \"accountId\" is not the signed-in account"));
        // The client's unset page (-1) is the first one.
        const qint64 pageNumber = qMax<qint64>(0, RestRequest::decimalText(body, QStringLiteral("pageNumber")));
        const qint64 pageSize = RestRequest::decimalText(body, QStringLiteral("pageSize"));
        // This must precede the division by pageSize below, which zero would break.
        if (pageSize <= 0 || pageSize > 1000)
            RestError::raise(400, QStringLiteral("field \"pageSize\" must be 1 to 1000"));
        const qint64 total =
            request.db.value("SELECT count(*) FROM earnings WHERE account_id = ?", {request.accountId}).toLongLong();
        // Page 2 of size 50 skips 100 rows. The order by id keeps pages from overlapping while the
        // rows stay the same, and a page past the end is an empty array with the totals still
        // filled in.
        QJsonArray earnings;
        for (const QVariantList& row :
             request.db.query("SELECT item FROM earnings WHERE account_id = ? ORDER BY id LIMIT ? OFFSET ?",
                              {request.accountId, pageSize, pageNumber * pageSize}))
            earnings.append(AccountRecords::parseObject(row.at(0)));
        // The page count rounds up: 101 earnings at size 50 give (101 + 49) / 50 = 3, and none
        // give 0. The page number is the one used, so a request for -1 reads back "0".
        return jsonAnswer(QJsonObject{{QStringLiteral("earnings"), earnings},
                                      {QStringLiteral("pageNumber"), QString::number(pageNumber)},
                                      {QStringLiteral("pageSize"), QString::number(pageSize)},
                                      {QStringLiteral("totalElementsNr"), QString::number(total)},
                                      {QStringLiteral("totalPagesNr"), QString::number((total + pageSize - 1) / pageSize)}});
    });

    add("DELETE", QStringLiteral("/v1/wallet/accounts/([^/]+)/earnings/delta"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        request.db.exec("UPDATE accounts SET earnings_delta = '0.00' WHERE id = ?", {request.accountId});
        return emptyAnswer();
    });

    add("GET", QStringLiteral("/v3/network/size"),
        [](RestRequest& request) { return jsonAnswer(networkSize(request, request.accountId)); });
    // Every user's network size is public.
    add("GET", QStringLiteral("/v3/network/([^/]+)/size"),
        [](RestRequest& request) { return jsonAnswer(networkSize(request, request.captures.at(0))); });
    // No account stands in this path, so there is no ownership check; the update reaches only the
    // signed-in account's row.
    add("DELETE", QStringLiteral("/v3/network/delta"), [](RestRequest& request) {
        request.db.exec("UPDATE accounts SET network_delta = 0 WHERE id = ?", {request.accountId});
        return emptyAnswer();
    });

    // The figures are today's: the answer carries the day it was given and lasts an hour.
    add("GET", QStringLiteral("/v3/fivetabs/combined-earnings"), [](RestRequest& request) {
        QJsonObject combined = AccountRecords::parseObject(
            request.db.value("SELECT combined_earnings FROM accounts WHERE id = ?", {request.accountId}));
        // The clock is read once, so expireTime is exactly 3,600,000 after date. Both inserts
        // replace fields of the same name in the stored object.
        const qint64 answered = now();
        combined.insert(QStringLiteral("date"), answered);
        combined.insert(QStringLiteral("expireTime"), answered + combinedEarningsLifetimeMs);
        return jsonAnswer(combined);
    });
}
