/*
 * Keeps each account's do-good record in two tables: do_good holds one row of counters,
 * do_good_items the entries. Seeding checks and stores both from JSON, and the two readers build
 * their answers from those rows through one shared query. Everything runs inside the caller's
 * Transaction and nothing here commits, so a seeding that raises midway leaves no partial record
 * unless the caller commits anyway.
 */
#include "devdogood.h"

#include "resterror.h"
#include "restrequest.h"

#include <QDateTime>
#include <QStringList>

namespace DevDoGood {

namespace {

const QStringList& itemStatuses()
{
    static const QStringList names = {QStringLiteral("NONE"), QStringLiteral("DECREASED"), QStringLiteral("INCREASED")};
    return names;
}

// The account's entries that meet `condition` (an SQL fragment over bound values), newest
// first, entries of one time in the order they were stored in.
QJsonArray newestItems(DevDatabase::Transaction& db, const char* condition, QVariantList values, int count)
{
    // `condition` is pasted into the SQL as it stands, so it must be fixed text from this file,
    // start with a space, and carry outside values only as placeholders.
    const QByteArray sql = QByteArrayLiteral("SELECT item_id, time, amount, status FROM do_good_items "
                                             "WHERE account_id = ?")
        + condition + " ORDER BY time DESC, id DESC LIMIT ?";
    // Values bind by position: the account id first, then those of `condition`, and the count last
    // because LIMIT ends the statement.
    values.append(count);
    QJsonArray items;
    for (const QVariantList& row : db.query(sql.constData(), values)) {
        items.append(QJsonObject{{QStringLiteral("id"), row.at(0).toString()},
                                 {QStringLiteral("time"), row.at(1).toLongLong()},
                                 {QStringLiteral("amount"), row.at(2).toString()},
                                 {QStringLiteral("status"), row.at(3).toString()}});
    }
    return items;
}

} // namespace

void seed(DevDatabase::Transaction& db, const QString& accountId, const QJsonObject& doGood)
{
    db.exec("INSERT INTO do_good (account_id, counter, highscore) VALUES (?, ?, ?)",
            {accountId, RestRequest::optionalInteger(doGood, QStringLiteral("counter"), 0),
             RestRequest::optionalInteger(doGood, QStringLiteral("highscore"), 0)});
    const QJsonArray items = RestRequest::optionalArray(doGood, QStringLiteral("items"));
    for (const QJsonValue& value : items) {
        if (!value.isObject())
            RestError::raise(400, QStringLiteral("every entry of \"items\" must be an object"));
        const QJsonObject item = value.toObject();
        const QString id = RestRequest::text(item, QStringLiteral("id"));
        if (id.isEmpty())
            RestError::raise(400, QStringLiteral("field \"id\" must not be empty"));
        const QString amount = RestRequest::text(item, QStringLiteral("amount"));
        bool decimal = false;
        // Only the success flag matters: the amount is stored and returned as the text it came in,
        // so "1.50" keeps its last zero.
        amount.toDouble(&decimal);
        if (!decimal)
            RestError::raise(400, QStringLiteral("field \"amount\" must be a decimal amount in a text"));
        const QString status = RestRequest::optionalText(item, QStringLiteral("status"), QStringLiteral("NONE"));
        if (!itemStatuses().contains(status))
            RestError::raise(400, QStringLiteral("field \"status\" must be NONE, DECREASED or INCREASED"));
        // Sees the rows this same loop has inserted, so a repeat within one seed is caught too;
        // two accounts may share an item id.
        if (!db.value("SELECT 1 FROM do_good_items WHERE account_id = ? AND item_id = ?", {accountId, id}).isNull())
            RestError::raise(400, QStringLiteral("item %1 is there twice").arg(id));
        db.exec("INSERT INTO do_good_items (account_id, item_id, time, amount, status) VALUES (?, ?, ?, ?, ?)",
                {accountId, id, RestRequest::integer(item, QStringLiteral("time")), amount, status});
    }
}

QJsonObject status(DevDatabase::Transaction& db, const QString& accountId, qint64 now)
{
    // An account without a row yields an empty list here, and the reads below then give 0 for both
    // numbers.
    const QVariantList row = db.query("SELECT counter, highscore FROM do_good WHERE account_id = ?", {accountId}).value(0);
    // Always later than `now`: 90000000 (01:00 on 2 January 1970) gives 172800000, and an exact
    // midnight gives the one after it.
    const QDateTime midnight(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).date().addDays(1), QTime(0, 0), Qt::UTC);
    return QJsonObject{
        {QStringLiteral("expireTime"), midnight.toMSecsSinceEpoch()},
        {QStringLiteral("counter"), row.value(0).toLongLong()},
        {QStringLiteral("highscore"), row.value(1).toLongLong()},
        {QStringLiteral("items"), newestItems(db, "", {accountId}, statusItemCount)}};
}

QJsonArray history(DevDatabase::Transaction& db, const QString& accountId, const QString& olderThanId)
{
    if (olderThanId.isEmpty())
        return newestItems(db, "", {accountId}, historyPageSize);
    const QVariantList anchor =
        db.query("SELECT time, id FROM do_good_items WHERE account_id = ? AND item_id = ?", {accountId, olderThanId})
            .value(0);
    if (anchor.isEmpty())
        RestError::raise(404, QStringLiteral("no do-good item %1").arg(olderThanId));
    // Repeats the sort order of the query, time and then row id, so pages neither skip nor repeat
    // entries that share a time. With rows 4 and 5 both at time 1000 and row 5 as the anchor, row
    // 4 still follows; comparing time alone would lose it.
    return newestItems(db, " AND (time < ? OR (time = ? AND id < ?))",
                       {accountId, anchor.at(0), anchor.at(0), anchor.at(1)}, historyPageSize);
}

} // namespace DevDoGood
