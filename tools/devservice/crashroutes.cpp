#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <KZip>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <zlib.h>

namespace {

const QList<QByteArray> textParts = {"prod", "ver", "database", "key", "email", "comments"};
const QByteArray attachmentPart = "optFile1";
const QByteArray dumpPart = "upload_file_minidump";

// True when every entry of the ZIP reads back whole and matches its CRC.
bool zipReadsBack(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    KZip zip(&buffer);
    if (!zip.open(QIODevice::ReadOnly))
        return false;
    QList<const KArchiveDirectory*> folders{zip.directory()};
    while (!folders.isEmpty()) {
        const KArchiveDirectory* folder = folders.takeFirst();
        for (const QString& name : folder->entries()) {
            const KArchiveEntry* entry = folder->entry(name);
            if (entry->isDirectory()) {
                folders << static_cast<const KArchiveDirectory*>(entry);
                continue;
            }
            const auto* file = static_cast<const KZipFileEntry*>(entry);
            const QByteArray data = file->data();
            if (data.size() != file->size()
                || ::crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())) != file->crc32())
                return false;
        }
    }
    return true;
}

const NuvvTest::LoggedPart* findPart(const NuvvTest::LoggedRequest& request, const QByteArray& name)
{
    for (const NuvvTest::LoggedPart& part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

// A file part's name as a plain file name, never a path.
bool safeFileName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != "." && name != "..";
}

} // namespace

void DevRestService::addCrashRoutes()
{
    addOpen("POST", crashUploadPath(), [this](RestRequest& request) {
        const NuvvTest::LoggedRequest& http = request.http;
        if (http.parts.isEmpty())
            RestError::raise(400, QStringLiteral("the body must be a multipart form"));
        QJsonObject fields;
        for (const QByteArray& name : textParts) {
            const NuvvTest::LoggedPart* part = findPart(http, name);
            if (!part)
                RestError::raise(400, QStringLiteral("missing form part \"%1\"").arg(QString::fromLatin1(name)));
            fields.insert(QString::fromLatin1(name), QString::fromUtf8(part->content));
        }
        const NuvvTest::LoggedPart* attachment = findPart(http, attachmentPart);
        if (!attachment)
            RestError::raise(400, QStringLiteral("missing form part \"optFile1\""));
        const NuvvTest::LoggedPart* dump = findPart(http, dumpPart);
        QJsonArray files;
        for (const NuvvTest::LoggedPart* part : {attachment, dump}) {
            if (!part)
                continue;
            if (!safeFileName(part->fileName))
                RestError::raise(400, QStringLiteral("form part \"%1\" needs a plain file name")
                                          .arg(QString::fromLatin1(part->name)));
            if (!zipReadsBack(part->content))
                RestError::raise(400, QStringLiteral("form part \"%1\" is not a whole ZIP archive")
                                          .arg(QString::fromLatin1(part->name)));
            files.append(QJsonObject{
                {QStringLiteral("name"), QString::fromUtf8(part->name)},
                {QStringLiteral("fileName"), QString::fromUtf8(part->fileName)},
                {QStringLiteral("size"), part->content.size()},
                {QStringLiteral("md5"),
                 QString::fromLatin1(QCryptographicHash::hash(part->content, QCryptographicHash::Md5).toHex())}});
        }
        request.db.exec("INSERT INTO crash_reports (time, body) VALUES (?, ?)",
                        {now(), QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("fields"), fields},
                                                                            {QStringLiteral("files"), files}})
                                                      .toJson(QJsonDocument::Compact))});
        const QString id = request.db.query("SELECT last_insert_rowid()").value(0).value(0).toString();
        if (!m_options.crashReportsFolder.isEmpty()) {
            const QDir folder(QDir(m_options.crashReportsFolder).filePath(id));
            if (!QDir().mkpath(folder.path()))
                RestError::raise(500, QStringLiteral("cannot keep the crash report"));
            for (const NuvvTest::LoggedPart* part : {attachment, dump}) {
                if (!part)
                    continue;
                QFile file(folder.filePath(QString::fromUtf8(part->fileName)));
                if (!file.open(QIODevice::WriteOnly) || file.write(part->content) != part->content.size())
                    RestError::raise(500, QStringLiteral("cannot keep the crash report"));
            }
        }
        return jsonAnswer(QJsonObject{{QStringLiteral("id"), id}});
    });
}
