#pragma once

#include "devserviceprocess.h"

#include <KZip>

#include <QBuffer>
#include <QHttpPart>
#include <QJsonArray>
#include <QNetworkRequest>

// The pieces of the feedback upload suites: raw form parts, stored ZIPs and the rows the
// service kept.
namespace FeedbackUploads {

// A ZIP of one entry, stored, so that a byte of the content can be found and flipped.
inline QByteArray zipOf(const QString& name, const QByteArray& content)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    KZip zip(&buffer);
    zip.open(QIODevice::WriteOnly);
    zip.setCompression(KZip::NoCompression);
    zip.writeFile(name, content);
    zip.close();
    return bytes;
}

// A form-data part; a file part when `fileName` is not null.
inline QHttpPart part(const QByteArray& name, const QByteArray& fileName, const QByteArray& body)
{
    QHttpPart part;
    QByteArray disposition = "form-data; name=\"" + name + '"';
    if (!fileName.isNull())
        disposition += "; filename=\"" + fileName + '"';
    part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
    part.setBody(body);
    return part;
}

// The rows of table "received" of that kind ("bug-report", "call-quality"), as `dump` lists them.
inline QJsonArray storedFeedback(DevServiceProcess& service, const QString& kind)
{
    QJsonArray stored;
    const QJsonArray received = service.control("dump", QStringLiteral("dump"))
                                    .value(QStringLiteral("dump"))
                                    .toObject()
                                    .value(QStringLiteral("received"))
                                    .toArray();
    for (const QJsonValue& row : received) {
        if (row.toArray().at(2).toString() == kind)
            stored.append(row);
    }
    return stored;
}

} // namespace FeedbackUploads
