/*
 * Answers the reference data routes from rows that hold a JSON list and its entity tag. The
 * handlers differ only in the table and the key the list is put under; referenceAnswer does the
 * rest. Countries are open to anyone, the other two are not.
 */
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <QJsonDocument>

namespace {

// Makes W/"a" and "a" compare equal, since a weak tag is good enough for a 304.
QByteArray withoutWeakPrefix(const QByteArray& tag)
{
    return tag.startsWith("W/") ? tag.mid(2) : tag;
}

// One table of reference data under its entity tag; 304 when the client holds that tag.
NuvvTest::TestAnswer referenceAnswer(RestRequest& request, const QString& table, const QString& listKey)
{
    // value(0) gives an empty row when nothing was found, which the next check turns into a 404.
    const QVariantList row = request.db.query("SELECT etag, list FROM reference_data WHERE name = ?", {table}).value(0);
    if (row.isEmpty())
        RestError::raise(404, QStringLiteral("no reference data \"%1\"").arg(table));
    const QByteArray etag = row.at(0).toString().toUtf8();
    const QByteArray held = request.http.header("If-None-Match");
    if (!held.isEmpty() && withoutWeakPrefix(held) == withoutWeakPrefix(etag)) {
        NuvvTest::TestAnswer unchanged = emptyAnswer(304);
        return unchanged.header("ETag", etag);
    }
    // A stored text that doesn't parse gives an empty list here, not an error.
    const QJsonArray list = QJsonDocument::fromJson(row.at(1).toString().toUtf8()).array();
    return jsonAnswer(QJsonObject{{listKey, list}}).header("ETag", etag);
}

} // namespace

void DevRestService::addReferenceRoutes()
{
    add("GET", QStringLiteral("/v3/talk/call-rates"),
        [](RestRequest& request) { return referenceAnswer(request, QStringLiteral("callRates"), QStringLiteral("rates")); });
    // Open: the sign-in page asks for the countries before anyone is signed in.
    addOpen("GET", QStringLiteral("/v1/registration/countries2"), [](RestRequest& request) {
        return referenceAnswer(request, QStringLiteral("countries"), QStringLiteral("countryList"));
    });
    add("GET", QStringLiteral("/v1/registration/languages"), [](RestRequest& request) {
        return referenceAnswer(request, QStringLiteral("languages"), QStringLiteral("languageList"));
    });
}
