/*
 * Takes two kinds of multipart feedback, bug reports and call-quality reports, each made of one
 * JSON part and optional files. Each route has two functions: one looks only at the raw form and
 * its archive, before the database is taken, and the other then parses the JSON part, checks its
 * fields, logs it and keeps the files. The row id from the received table ties the results
 * together, being both the id in the answer and the name of the folder that holds the files. A
 * failed check raises RestError, which ends the handling there.
 */
#include "accountrecords.h"
#include "devrestservice.h"
#include "formparts.h"
#include "resterror.h"
#include "restrequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// The choice lists are compared exactly, including case, and are quoted in the error text when a
// value is not among them.
const QStringList ratings = {QStringLiteral("UNKNOWN"), QStringLiteral("BAD"), QStringLiteral("GOODENOUGH"),
                             QStringLiteral("ZUBB")};
const QStringList callTypes = {QStringLiteral("UNKNOWN"), QStringLiteral("AUDIO"), QStringLiteral("VIDEO"),
                               QStringLiteral("PAID")};
const QStringList probabilities = {QStringLiteral("NONE"), QStringLiteral("P0"),      QStringLiteral("P1"),
                                   QStringLiteral("P2"),   QStringLiteral("P3"),      QStringLiteral("P4"),
                                   QStringLiteral("P5"),   QStringLiteral("NOT_SET"), QStringLiteral("UNKNOWN")};
const QStringList severities = {QStringLiteral("NONE"), QStringLiteral("S1"),      QStringLiteral("S2"),
                                QStringLiteral("S3"),   QStringLiteral("NOT_SET"), QStringLiteral("UNKNOWN")};
const QStringList priorities = {QStringLiteral("BLOCKER"), QStringLiteral("CRITICAL"), QStringLiteral("MAJOR"),
                                QStringLiteral("MINOR"),   QStringLiteral("TRIVIAL"),  QStringLiteral("UNKNOWN")};
const QStringList reportTexts = {
    QStringLiteral("accountId"),        QStringLiteral("additionalInfo"), QStringLiteral("description"),
    QStringLiteral("email"),            QStringLiteral("expectedBehavior"), QStringLiteral("realName"),
    QStringLiteral("stepsToReproduce"), QStringLiteral("summary"),       QStringLiteral("userName"),
    QStringLiteral("applicationVersion"), QStringLiteral("component")};
// Shared by both kinds of report: each must carry an environment object with all of these texts.
const QStringList environmentTexts = {
    QStringLiteral("communications"), QStringLiteral("deviceModel"), QStringLiteral("mainCircuitBoard"),
    QStringLiteral("memory"),         QStringLiteral("multimedia"),  QStringLiteral("network"),
    QStringLiteral("processor"),      QStringLiteral("webcam"),      QStringLiteral("virusProtection"),
    QStringLiteral("operatingSystem")};
const QStringList callQualityTexts = {
    QStringLiteral("accountId"),        QStringLiteral("realName"),         QStringLiteral("userName"),
    QStringLiteral("initiator"),        QStringLiteral("otherAudioIssues"), QStringLiteral("otherVideoIssues"),
    QStringLiteral("applicationVersion"), QStringLiteral("component")};
const QStringList callQualityLists = {QStringLiteral("participants"), QStringLiteral("audioIssues"),
                                      QStringLiteral("videoIssues")};
const QStringList candidateTexts = {QStringLiteral("address"), QStringLiteral("name"), QStringLiteral("networkName"),
                                    QStringLiteral("protocol"), QStringLiteral("type")};
// The largest report archive the service takes.
const int largestReportArchive = 10485760;

// The JSON part of a feedback form, an object; the other parts are files.
QJsonObject feedbackJson(const RestRequest& request, const QByteArray& partName)
{
    // The first part of that name is the one used; a form without it runs past the loop into the
    // 400 at the end.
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
    // raise() throws, so the function needs no return value here.
    RestError::raise(400, QStringLiteral("missing form part \"%1\"").arg(QString::fromLatin1(partName)));
}

void requireChoice(const QJsonObject& object, const QString& key, const QStringList& choices)
{
    if (!choices.contains(RestRequest::text(object, key)))
        RestError::raise(400, QStringLiteral("field \"%1\" must be one of %2").arg(key, choices.join(QStringLiteral(", "))));
}

// Keeps the report with the name, size and MD5 of every file that came with it; its row id.
QString keepFeedback(RestRequest& request, const char* kind, const QByteArray& jsonPart, const QJsonObject& report)
{
    if (!report.value(QStringLiteral("environment")).isObject())
        RestError::raise(400, QStringLiteral("field \"environment\" must be an object"));
    QJsonArray files;
    // The files are described here, not stored: their content stays out of the database, and
    // storeReportFiles() writes it to disk when a folder is configured.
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
    // last_insert_rowid() gives the latest insert on this connection, so no other insert may come
    // between the two statements.
    return request.db.query("SELECT last_insert_rowid()").value(0).value(0).toString();
}

// The form's "file" part: an archive of that name, at most `largest` bytes, whose every entry reads back.
void checkArchive(const NuvvTest::LoggedPart& part, const QByteArray& fileName, qint64 largest)
{
    const QString name = QString::fromLatin1(fileName);
    // The cheap tests come first: the name, then the size, and only then the reading of the whole
    // archive, which has to inflate its entries. An archive of exactly `largest` bytes still
    // passes.
    if (part.fileName != fileName)
        RestError::raise(400, QStringLiteral("the archive part must be named \"%1\"").arg(name));
    if (part.content.size() > largest)
        RestError::raise(413, QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(largest));
    if (!FormParts::zipReadsBack(part.content))
        RestError::raise(400, QStringLiteral("%1 is not a whole ZIP archive").arg(name));
}

// Before the database is taken: a form of a few parts, at most one of them the "file"
// part, an archive named `fileName`, counted before it is inflated. The client sends an
// empty logs.zip with a rating that needs no logs.
void checkArchives(const NuvvTest::LoggedRequest& http, const QByteArray& fileName, qint64 largest, bool emptyAllowed)
{
    FormParts::requireFewParts(http);
    const NuvvTest::LoggedPart* archive = nullptr;
    for (const NuvvTest::LoggedPart& part : http.parts) {
        if (part.name != "file")
            continue;
        // storeReportFiles() gives every "file" part the same archive name, so a second one would
        // have no name of its own.
        if (archive)
            RestError::raise(400, QStringLiteral("the form holds more than one \"file\" part"));
        archive = &part;
    }
    // A form without an archive passes. The exemption for an empty one holds only under the
    // expected name; an empty part with another name goes on to checkArchive() and is refused
    // there for its name.
    if (archive && !(emptyAllowed && archive->fileName == fileName && archive->content.isEmpty()))
        checkArchive(*archive, fileName, largest);
}

void requireTexts(const QJsonObject& object, const QStringList& keys)
{
    // The texts are thrown away; the call is made for the error it raises on a key that fails.
    for (const QString& key : keys)
        RestRequest::text(object, key);
}

// Unlike an optional field, a missing key is refused too, since value() then gives an undefined
// value, which is no object.
QJsonObject requireObject(const QJsonObject& object, const QString& key)
{
    if (!object.value(key).isObject())
        RestError::raise(400, QStringLiteral("field \"%1\" must be an object").arg(key));
    return object.value(key).toObject();
}

// Every key of the call-quality JSON, and no part besides it and the archive that
// checkArchives() took.
void checkCallQuality(const RestRequest& request, const QJsonObject& report)
{
    requireTexts(report, callQualityTexts);
    requireTexts(requireObject(report, QStringLiteral("environment")), environmentTexts);
    requireChoice(report, QStringLiteral("rating"), ratings);
    requireChoice(report, QStringLiteral("callType"), callTypes);
    const qint64 start = RestRequest::integer(report, QStringLiteral("callStartTime"));
    // Equal times are accepted, so a call of no length passes; only an end before the start is
    // refused.
    if (RestRequest::integer(report, QStringLiteral("callEndTime")) < start)
        RestError::raise(400, QStringLiteral("field \"callEndTime\" lies before \"callStartTime\""));
    for (const QString& key : callQualityLists) {
        // Each of these lists must hold at least one text; an empty array is refused like a
        // missing one.
        if (RestRequest::texts(RestRequest::array(report, key), key).isEmpty())
            RestError::raise(400, QStringLiteral("field \"%1\" must not be empty").arg(key));
    }
    const QJsonArray connections = RestRequest::array(report, QStringLiteral("connections"));
    if (connections.isEmpty())
        RestError::raise(400, QStringLiteral("field \"connections\" must not be empty"));
    for (const QJsonValue& value : connections) {
        if (!value.isObject())
            RestError::raise(400, QStringLiteral("field \"connections\" must hold objects"));
        const QJsonObject connection = value.toObject();
        requireTexts(requireObject(connection, QStringLiteral("localCandidate")), candidateTexts);
        requireTexts(requireObject(connection, QStringLiteral("remoteCandidate")), candidateTexts);
        RestRequest::integer(connection, QStringLiteral("received"));
        RestRequest::integer(connection, QStringLiteral("sent"));
        // isBool() is false for a missing key too, so p2P has to be present and a real boolean; 0
        // or "true" is refused.
        if (!connection.value(QStringLiteral("p2P")).isBool())
            RestError::raise(400, QStringLiteral("field \"p2P\" must be true or false"));
    }
    for (const NuvvTest::LoggedPart& part : request.http.parts) {
        // Only these two part names get through, so storeReportFiles() writes nothing but the
        // archive for this kind of report, under a name fixed by the service and not by the
        // client.
        if (part.name != "call-quality-feedback" && part.name != "file")
            RestError::raise(400, QStringLiteral("unexpected form part \"%1\"").arg(QString::fromUtf8(part.name)));
    }
}

// Every key of the bug report's JSON, and its file parts: the archive "file" (checkArchives()
// took it) and attachments "file_<n>" with plain names.
void checkBugReport(const RestRequest& request, const QJsonObject& report)
{
    requireTexts(report, reportTexts);
    requireChoice(report, QStringLiteral("bugProbability"), probabilities);
    requireChoice(report, QStringLiteral("bugSeverity"), severities);
    requireChoice(report, QStringLiteral("priority"), priorities);
    if (!report.value(QStringLiteral("reciveNotifications")).isBool())
        RestError::raise(400, QStringLiteral("field \"reciveNotifications\" must be true or false"));
    requireTexts(requireObject(report, QStringLiteral("environment")), environmentTexts);
    for (const NuvvTest::LoggedPart& part : request.http.parts) {
        if (part.name == "bug-report")
            continue;
        if (part.name == "file")
            continue;
        bool numbered = false;
        // What follows the five characters of "file_" must be a number: "file_12" passes, while
        // "file_" and "file_a" are refused.
        if (part.name.startsWith("file_"))
            part.name.mid(5).toUInt(&numbered);
        if (!numbered)
            RestError::raise(400, QStringLiteral("unknown form part \"%1\"").arg(QString::fromUtf8(part.name)));
        // The file name becomes part of a path in storeReportFiles(), so it has to be a plain one.
        if (!FormParts::safeFileName(part.fileName))
            RestError::raise(400, QStringLiteral("form part \"%1\" needs a plain file name")
                                      .arg(QString::fromUtf8(part.name)));
    }
}

// The report's files in `folder`: the archive under `archiveName` unless empty, each
// attachment as "<part>-<file name>". A report that cannot be kept whole leaves nothing.
void storeReportFiles(const RestRequest& request, const QByteArray& jsonPart, const QString& archiveName,
                      const QString& folder)
{
    QList<QPair<QString, QByteArray>> files;
    for (const NuvvTest::LoggedPart& part : request.http.parts) {
        // An empty archive is left out here, while an empty attachment is kept.
        if (part.name == jsonPart || (part.name == "file" && part.content.isEmpty()))
            continue;
        // Part "file_2" with the file name shot.png is kept as file_2-shot.png; the part name in
        // front keeps apart differently numbered attachments that share a file name.
        files.append({part.name == "file" ? archiveName : QString::fromUtf8(part.name + '-' + part.fileName),
                      part.content});
    }
    // A report without files asks for no folder and is not an error.
    if (!files.isEmpty() && !FormParts::keepFiles(folder, files))
        RestError::raise(500, QStringLiteral("cannot keep the report"));
}

} // namespace

// The order within a handler matters: the checks come before the row is inserted, and the row
// before the files, because its id names their folder. Report 7 goes to the folder 7 under the
// configured one; with no folder configured only the row is kept.
void DevRestService::addFeedbackRoutes()
{
    add("POST", QStringLiteral("/v3/feedback/bug-report"), [this](RestRequest& request) {
        const QJsonObject report = feedbackJson(request, "bug-report");
        checkBugReport(request, report);
        const QString id = keepFeedback(request, "bug-report", "bug-report", report);
        if (!m_options.bugReportsFolder.isEmpty())
            storeReportFiles(request, "bug-report", QStringLiteral("report.zip"),
                             QDir(m_options.bugReportsFolder).filePath(id));
        return jsonAnswer(QJsonObject{{QStringLiteral("id"), id}}, 201);
    }, [](const NuvvTest::LoggedRequest& http) {
        // A bug report gets no exemption for an empty archive, unlike the call-quality form below.
        // The returned QVariant is empty because the check has nothing to hand on.
        checkArchives(http, "report.zip", largestReportArchive, false);
        return QVariant();
    });

    add("POST", callQualityPath(), [this](RestRequest& request) {
        const QJsonObject report = feedbackJson(request, "call-quality-feedback");
        checkCallQuality(request, report);
        const QString id = keepFeedback(request, "call-quality", "call-quality-feedback", report);
        if (!m_options.callQualityFolder.isEmpty())
            storeReportFiles(request, "call-quality-feedback", QStringLiteral("logs.zip"),
                             QDir(m_options.callQualityFolder).filePath(id));
        return jsonAnswer(QJsonObject{{QStringLiteral("id"), id}}, 201);
    }, [](const NuvvTest::LoggedRequest& http) {
        checkArchives(http, "logs.zip", DevRestService::largestCallQualityArchive, true);
        return QVariant();
    });
}
