#pragma once

#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"

#include <KZip>

#include <QBuffer>
#include <QHttpPart>
#include <QJsonArray>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <memory>

// The pieces of the feedback upload suites: raw form parts, stored ZIPs and the rows the
// service kept.
namespace FeedbackUploads {

// zubb-dev-service on a data folder of its own, with alice signed in.
struct SignedInService
{
    bool start()
    {
        if (!folder.isValid())
            return false;
        data = folder.filePath(QStringLiteral("data"));
        if (!service.start({QStringLiteral("--data"), data, QStringLiteral("--hash-iterations"), QStringLiteral("1000")}))
            return false;
        qputenv("ZUBB_SERVICE_URL", service.origin().toString().toUtf8());
        session = DevServiceClient::signedInSession(QStringLiteral("alice"), QStringLiteral("alice-demo"));
        if (!session)
            return false;
        token = session->authToken().toUtf8();
        return true;
    }

    void stop()
    {
        session.reset();
        service.stop();
    }

    QTemporaryDir folder;
    QString data;
    DevServiceProcess service;
    std::unique_ptr<SessionManager> session;
    QByteArray token;
};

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
