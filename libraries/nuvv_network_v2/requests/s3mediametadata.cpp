/*
 * Reads a presigned form from a JSON object and derives the address of the uploaded object.
 * contentType stays empty, for the caller to fill in.
 */
#include "requests/s3mediametadata.h"

#include "talk/jsonvalue.h"

#include <QJsonObject>

S3MediaMetaData S3MediaMetaData::fromJson(const QJsonObject& json)
{
    S3MediaMetaData form;
    const QString url = json.value(talk::json::urlKey).toString();
    form.url = QUrl(url);
    form.key = json.value(QLatin1String("key")).toString();
    form.acl = json.value(QLatin1String("acl")).toString();
    form.awsAccessKeyId = json.value(QLatin1String("awsAccessKeyId")).toString();
    form.policy = json.value(QLatin1String("policy")).toString();
    form.signature = json.value(QLatin1String("signature")).toString();
    // The two parts are joined as text with no "/" added between them, so "url" has to bring its
    // own.
    form.objectUrl = QUrl(url + QString::fromUtf8(QUrl::toPercentEncoding(form.key)));
    return form;
}
