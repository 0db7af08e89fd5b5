/*
 * Posts a small JSON object whose impression count is fixed at 1, so each call of sendRequest()
 * reports one impression, however often the view was shown.
 */
#include "requests/adimpressionrequest.h"

#include <QJsonObject>

AdImpressionRequest::AdImpressionRequest(SessionManager* session)
    : AdvertisingRequest(session, QStringLiteral("/iinc"), AdImpression)
{
}

void AdImpressionRequest::sendRequest()
{
    const QJsonObject body{{QStringLiteral("feature"), QStringLiteral("COMP")},
                           {QStringLiteral("type"), QStringLiteral("COMP")},
                           {QStringLiteral("impression"), 1}};
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson(QJsonDocument::Compact));
}
