/*
 * Serves an account's notification feed: a paged search, a count and the removal of one entry.
 * Search and count read the same FeedFilter from the request body and hand it to selected(), so
 * both choose rows by the same rules. The SQL there narrows to the account and sorts, and
 * matches() does the rest row by row. Rows are plain value lists, so the column order of that
 * query binds matches() and the search answer.
 */
#include "accountrecords.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

namespace {

const QStringList notificationStatuses = {QStringLiteral("NEW"), QStringLiteral("VIEWED"), QStringLiteral("UNKNOWN")};

// What the search and the count of the feed ask for.
struct FeedFilter
{
    // An empty list sets no limit, and neither does a 0 in the two time bounds.
    QStringList groups;
    QStringList types;
    qint64 newerThan = 0;
    qint64 olderThan = 0;
    QString status;

    static FeedFilter read(const RestRequest& request, const QJsonObject& body)
    {
        if (RestRequest::text(body, QStringLiteral("accountId")) != request.accountId)
            RestError::raise(403, QStringLiteral("field \"accountId\" is not the signed-in account"));
        FeedFilter filter;
        filter.groups = RestRequest::texts(RestRequest::optionalArray(body, QStringLiteral("groupNames")),
                                           QStringLiteral("groupNames"));
        filter.types = RestRequest::texts(RestRequest::optionalArray(body, QStringLiteral("typeNames")),
                                          QStringLiteral("typeNames"));
        filter.newerThan = RestRequest::optionalInteger(body, QStringLiteral("newerThan"), 0);
        filter.olderThan = RestRequest::optionalInteger(body, QStringLiteral("olderThan"), 0);
        // UNKNOWN doubles as the wildcard: matches() lets rows of every status pass for it.
        filter.status = RestRequest::optionalText(body, QStringLiteral("status"), QStringLiteral("UNKNOWN"));
        if (!notificationStatuses.contains(filter.status))
            RestError::raise(400, QStringLiteral("field \"status\" must be NEW, VIEWED or UNKNOWN"));
        return filter;
    }

    bool matches(const QVariantList& row) const
    {
        // Columns go by their position in the query of selected(). Both time bounds are exclusive:
        // with newerThan 100 and olderThan 200, rows created from 101 to 199 pass.
        const qint64 created = row.at(1).toLongLong();
        return (status == QLatin1String("UNKNOWN") || row.at(2).toString() == status)
            && (groups.isEmpty() || groups.contains(row.at(3).toString()))
            && (types.isEmpty() || types.contains(row.at(4).toString())) && (newerThan == 0 || created > newerThan)
            && (olderThan == 0 || created < olderThan);
    }
};

// The account's notifications that `filter` selects, newest first: id, created, status,
// group, type, item.
QList<QVariantList> selected(RestRequest& request, const FeedFilter& filter)
{
    QList<QVariantList> rows;
    // The id breaks ties between equal creation times, so that pages cut from separate queries
    // keep one order.
    for (const QVariantList& row : request.db.query("SELECT id, created, status, group_name, type_name, item FROM "
                                                    "notifications WHERE account_id = ? ORDER BY created DESC, id DESC",
                                                    {request.accountId})) {
        if (filter.matches(row))
            rows.append(row);
    }
    return rows;
}

} // namespace

void DevRestService::addFeedRoutes()
{
    add("POST", QStringLiteral("/notifications/accounts/([^/]+)/search/notifications3"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        const QJsonObject body = request.bodyObject();
        const FeedFilter filter = FeedFilter::read(request, body);
        const qint64 pageNumber = RestRequest::integer(body, QStringLiteral("pageNumber"));
        const qint64 pageSize = RestRequest::integer(body, QStringLiteral("pageSize"));
        if (pageNumber < 0 || pageSize <= 0 || pageSize > 1000)
            RestError::raise(400, QStringLiteral("fields \"pageNumber\" and \"pageSize\" are out of range"));
        const bool markViewed = !RestRequest::optionalBool(body, QStringLiteral("skipMarkViewed"), false);

        const QList<QVariantList> rows = selected(request, filter);
        QJsonArray notifications;
        // Pages count from 0: page 2 of size 20 skips 40 rows. A page past the end gives an empty
        // list, not an error.
        for (const QVariantList& row : rows.mid(int(pageNumber * pageSize), int(pageSize))) {
            // The stored item comes first, so that the inserts below win over fields of the same
            // name in it.
            QJsonObject item = AccountRecords::parseObject(row.at(5));
            item.insert(QStringLiteral("id"), QString::number(row.at(1).toLongLong()));
            item.insert(QStringLiteral("created"), QString::number(row.at(1).toLongLong()));
            item.insert(QStringLiteral("status"), row.at(2).toString());
            item.insert(QStringLiteral("groupName"), row.at(3).toString());
            item.insert(QStringLiteral("typeName"), row.at(4).toString());
            notifications.append(item);
            // The update goes by the row's own id in column 0, not by the creation time sent as
            // "id". The answer keeps the status read before it, so an entry just marked can still
            // show as NEW.
            if (markViewed)
                request.db.exec("UPDATE notifications SET status = 'VIEWED' WHERE id = ?", {row.at(0)});
        }
        // globalCount covers all selected rows, not just this page. The page count rounds up: 41
        // rows at size 20 give 60 / 20 = 3, 40 rows give 59 / 20 = 2.
        return jsonAnswer(QJsonObject{
            {QStringLiteral("notifications"), notifications},
            {QStringLiteral("globalCount"), QString::number(rows.size())},
            {QStringLiteral("numberOfPages"), QString::number((rows.size() + pageSize - 1) / pageSize)},
            {QStringLiteral("pageNumber"), QString::number(pageNumber)},
            {QStringLiteral("pageSize"), QString::number(pageSize)}});
    });

    add("POST", QStringLiteral("/notifications/accounts/([^/]+)/new-notifications-count3"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        const FeedFilter filter = FeedFilter::read(request, request.bodyObject());
        // Counting marks nothing as viewed.
        return jsonAnswer(QJsonObject{{QStringLiteral("value"), selected(request, filter).size()}});
    });

    // A notification is known to the client by its creation time: that is its id here.
    add("DELETE", QStringLiteral("/notifications/accounts/([^/]+)/notifications2/([^/]+)"), [](RestRequest& request) {
        request.requireOwnAccount(0);
        bool ok = false;
        const qint64 id = request.captures.at(1).toLongLong(&ok);
        if (!ok)
            RestError::raise(400, QStringLiteral("the notification id must be a decimal number"));
        // Both statements bind in this order. The account in the key keeps the call off another
        // account's entry with the same creation time.
        const QVariantList key = {id, request.accountId};
        // Looked up first, since a delete that matches no row would otherwise be answered like a
        // successful one.
        if (request.db.value("SELECT count(*) FROM notifications WHERE created = ? AND account_id = ?", key).toInt() == 0)
            RestError::raise(404, QStringLiteral("no notification %1").arg(id));
        request.db.exec("DELETE FROM notifications WHERE created = ? AND account_id = ?", key);
        return emptyAnswer();
    });
}
