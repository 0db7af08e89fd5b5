/*
 * Registers the two do-good routes; both answer for the account of the request with what DevDoGood
 * returns for it.
 */
#include "devdogood.h"
#include "devrestservice.h"
#include "restrequest.h"

void DevRestService::addDoGoodRoutes()
{
    add("GET", QStringLiteral("/v3/do-good/status"), [](RestRequest& request) {
        return jsonAnswer(DevDoGood::status(request.db, request.accountId, now()));
    });

    add("POST", QStringLiteral("/v3/do-good/history"), [](RestRequest& request) {
        // The body must carry olderThanId as a text.
        const QString olderThanId = RestRequest::text(request.bodyObject(), QStringLiteral("olderThanId"));
        return jsonAnswer(
            QJsonObject{{QStringLiteral("items"), DevDoGood::history(request.db, request.accountId, olderThanId)}});
    });
}
