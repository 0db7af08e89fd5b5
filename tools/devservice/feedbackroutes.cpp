#include "accountrecords.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace {

const QStringList ratings = {QStringLiteral("UNKNOWN"), QStringLiteral("BAD"), QStringLiteral("GOODENOUGH"),
                             QStringLiteral("ZUBB")};
const QStringList callTypes = {QStringLiteral("UNKNOWN"), QStringLiteral("AUDIO"), QStringLiteral("VIDEO"),
                               QStringLiteral("PAID")};

// The JSON part of a feedback form, an object; the other parts are files.
QJsonObject feedbackJson(const RestRequest& request, const QByteArray& partName)
{
    for (const NuvvTest::LoggedPart& part : request.http.parts) {
        if (part.name != partName)
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(part.content, &error);
        if (error.error != QJsonParseError::NoError)
            RestError::raise(400, QStringLiteral("malformed JSON in form part \"%1\": %2")
                                      .arg(QString::fromLatin1(partName), error.errorString()));
        if (!document.isObject())
            RestError::raise(400, QStringLiteral("form part \"%1\" must be a JSON object").arg(QString::fromLatin1(partName)));
        return document.object();
    }
    RestError::raise(400, QStringLiteral("missing form part \"%1\"").arg(QString::fromLatin1(partName)));
}

void requireChoice(const QJsonObject& object, const QString& key, const QStringList& choices)
{
    if (!choices.contains(RestRequest::text(object, key)))
        RestError::raise(400, QStringLiteral("field \"%1\" must be one of %2").arg(key, choices.join(QStringLiteral(", "))));
}

// Keeps the report with the name, size and MD5 of every file that came with it.
void keepFeedback(RestRequest& request, const char* kind, const QByteArray& jsonPart, const QJsonObject& report)
{
    if (!report.value(QStringLiteral("environment")).isObject())
        RestError::raise(400, QStringLiteral("field \"environment\" must be an object"));
    QJsonArray files;
    for (const NuvvTest::LoggedPart& part : request.http.parts) {
        if (part.name == jsonPart)
            continue;
        files.append(QJsonObject{
            {QStringLiteral("name"), QString::fromUtf8(part.name)},
            {QStringLiteral("fileName"), QString::fromUtf8(part.fileName)},
            {QStringLiteral("contentType"), QString::fromUtf8(part.contentType)},
            {QStringLiteral("size"), part.content.size()},
            {QStringLiteral("md5"),
             QString::fromLatin1(QCryptographicHash::hash(part.content, QCryptographicHash::Md5).toHex())}});
    }
    request.db.exec("INSERT INTO received (account_id, kind, time, body) VALUES (?, ?, ?, ?)",
                    {request.accountId, QString::fromLatin1(kind), DevRestService::now(),
                     AccountRecords::storeJson({{QStringLiteral("report"), report}, {QStringLiteral("files"), files}})});
}

} // namespace

void DevRestService::addFeedbackRoutes()
{
    add("POST", QStringLiteral("/v3/feedback/bug-report"), [](RestRequest& request) {
        const QJsonObject report = feedbackJson(request, "bug-report");
        for (const QString& key : {QStringLiteral("summary"), QStringLiteral("description"), QStringLiteral("userName")})
            RestRequest::text(report, key);
        keepFeedback(request, "bug-report", "bug-report", report);
        return emptyAnswer();
    });

    add("POST", QStringLiteral("/v3/feedback/call-quality"), [](RestRequest& request) {
        const QJsonObject report = feedbackJson(request, "call-quality-feedback");
        requireChoice(report, QStringLiteral("rating"), ratings);
        requireChoice(report, QStringLiteral("callType"), callTypes);
        RestRequest::integer(report, QStringLiteral("callStartTime"));
        RestRequest::integer(report, QStringLiteral("callEndTime"));
        RestRequest::texts(RestRequest::array(report, QStringLiteral("participants")), QStringLiteral("participants"));
        keepFeedback(request, "call-quality", "call-quality-feedback", report);
        return emptyAnswer();
    });
}
