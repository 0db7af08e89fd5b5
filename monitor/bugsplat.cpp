/*
 * Turns a crash command and the packed report files into the parts of a multipart form.
 * prepareReport reads the text fields from the command through text, and part gives each its
 * headers and body. Files differ from text fields only in carrying a file name and a content type.
 */
#include "bugsplat.h"

#include <QNetworkRequest>

namespace bugsplat {

namespace {

QHttpPart part(const QString& name, const QByteArray& body, const QString& fileName = QString(),
               const QByteArray& contentType = QByteArray())
{
    QHttpPart part;
    QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(name);
    // Null, the default, marks a plain field; a name that is empty but not null still writes a
    // filename.
    if (!fileName.isNull())
        disposition += QStringLiteral("; filename=\"%1\"").arg(fileName);
    part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition.toUtf8());
    if (!contentType.isEmpty())
        part.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    part.setBody(body);
    return part;
}

QByteArray text(const CrashCommand& command, const QString& key)
{
    // A missing key gives an empty array, so its field stays in the form with an empty body.
    return command.data().value(key).toString().toUtf8();
}

} // namespace

QList<QHttpPart> prepareReport(const QByteArray& attachment, const QString& attachmentName, const QByteArray& dump,
                               const QString& dumpName, const CrashCommand& command)
{
    QList<QHttpPart> parts{
        part(QStringLiteral("prod"), text(command, IPCValue::productName)),
        part(QStringLiteral("ver"), text(command, IPCValue::version)),
        part(QStringLiteral("database"), text(command, IPCValue::bugsplatDb)),
        part(QStringLiteral("key"), QByteArrayLiteral("win")),
        part(QStringLiteral("email"), text(command, IPCValue::username)),
        part(QStringLiteral("comments"), text(command, IPCValue::description)),
        part(QStringLiteral("optFile1"), attachment, attachmentName, QByteArrayLiteral("application/octet-stream")),
    };
    if (!dump.isEmpty())
        parts << part(QStringLiteral("upload_file_minidump"), dump, dumpName, QByteArrayLiteral("application/zip"));
    return parts;
}

} // namespace bugsplat
