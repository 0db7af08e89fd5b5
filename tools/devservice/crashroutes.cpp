/*
 * Takes uploaded crash reports as multipart forms and records each as a row of crash_reports, with
 * its files in a folder named after the row. The check function looks at the number of parts and
 * the archives first and needs no database. The handler then collects the text fields, names and
 * sums up the files, inserts the row and last writes the files, since the folder needs the row's
 * id.
 */
#include "devrestservice.h"
#include "formparts.h"
#include "resterror.h"
#include "restrequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Each of these must be present in the form, but a part with empty content is accepted.
const QList<QByteArray> textParts = {"prod", "ver", "database", "key", "email", "comments"};
const QByteArray attachmentPart = "optFile1";
const QByteArray dumpPart = "upload_file_minidump";

} // namespace

void DevRestService::addCrashRoutes()
{
    addOpen("POST", crashUploadPath(), [this](RestRequest& request) {
        const NuvvTest::LoggedRequest& http = request.http;
        if (http.parts.isEmpty())
            RestError::raise(400, QStringLiteral("the body must be a multipart form"));
        QJsonObject fields;
        for (const QByteArray& name : textParts) {
            const NuvvTest::LoggedPart* part = FormParts::find(http, name);
            if (!part)
                RestError::raise(400, QStringLiteral("missing form part \"%1\"").arg(QString::fromLatin1(name)));
            fields.insert(QString::fromLatin1(name), QString::fromUtf8(part->content));
        }
        const NuvvTest::LoggedPart* attachment = FormParts::find(http, attachmentPart);
        if (!attachment)
            RestError::raise(400, QStringLiteral("missing form part \"optFile1\""));
        // The attachment is required and comes first; the minidump follows only if the form has
        // one.
        QList<const NuvvTest::LoggedPart*> sent{attachment};
        if (const NuvvTest::LoggedPart* dump = FormParts::find(http, dumpPart))
            sent.append(dump);
        QStringList names;
        for (const NuvvTest::LoggedPart* part : sent) {
            // The name comes from the sender and becomes a file name in the report's folder, so it
            // is checked before use.
            if (!FormParts::safeFileName(part->fileName))
                RestError::raise(400, QStringLiteral("form part \"%1\" needs a plain file name")
                                          .arg(QString::fromLatin1(part->name)));
            names.append(QString::fromUtf8(part->fileName));
        }
        // The row names each file as the folder holds it.
        names = FormParts::storedNames(names);
        QJsonArray files;
        QList<QPair<QString, QByteArray>> kept;
        // `names` runs parallel to `sent`: entry i is the stored name of part i, so neither list
        // may be reordered alone.
        for (int i = 0; i < sent.size(); ++i) {
            const NuvvTest::LoggedPart* part = sent.at(i);
            files.append(QJsonObject{
                {QStringLiteral("name"), QString::fromUtf8(part->name)},
                {QStringLiteral("fileName"), names.at(i)},
                {QStringLiteral("size"), part->content.size()},
                {QStringLiteral("md5"),
                 QString::fromLatin1(QCryptographicHash::hash(part->content, QCryptographicHash::Md5).toHex())}});
            kept.append({names.at(i), part->content});
        }
        request.db.exec("INSERT INTO crash_reports (time, body) VALUES (?, ?)",
                        {now(), QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields},
                                                                            {QStringLiteral("files"), files}})
                                                      .toJson(QJsonDocument::Compact))});
        // The id of the row just inserted, as this connection reports it; another INSERT in
        // between would change it.
        const QString id = request.db.query("SELECT last_insert_rowid()").value(0).value(0).toString();
        // Without a configured folder only the row is kept. If the files cannot be written,
        // raising here leaves the row uncommitted.
        if (!m_options.crashReportsFolder.isEmpty()
            && !FormParts::keepFiles(QDir(m_options.crashReportsFolder).filePath(id), kept))
            RestError::raise(500, QStringLiteral("cannot keep the crash report"));
        return jsonAnswer(QJsonObject{{QStringLiteral("id"), id}});
    }, [](const NuvvTest::LoggedRequest& http) {
        FormParts::requireFewParts(http);
        for (const QByteArray& name : {attachmentPart, dumpPart}) {
            const NuvvTest::LoggedPart* part = FormParts::find(http, name);
            // A missing part passes here, because the handler decides which of the two is
            // required.
            if (part && !FormParts::zipReadsBack(part->content))
                RestError::raise(400, QStringLiteral("form part \"%1\" is not a whole ZIP archive")
                                          .arg(QString::fromLatin1(name)));
        }
        // The handler reads the parts from the request again, so there is no result to hand on.
        return QVariant();
    });
}
