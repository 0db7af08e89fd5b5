#pragma once

#include "support/devservice/devserviceclient.h"
#include "support/devservice/devserviceprocess.h"
#include "support/devservice/zipofzeros.h"

#include <KZip>

#include <QBuffer>
#include <QFile>
#include <QHttpPart>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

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

// Posts `form` (taken) to `path` and, once the whole body has left, asks for alice's roster.
// True when the roster came back while the upload was still being checked; `uploadStatus`
// is the upload's answer.
inline bool answeredWhileChecking(SignedInService& dev, QNetworkAccessManager& network, const QString& path,
                                  QHttpMultiPart* form, int* uploadStatus)
{
    QNetworkRequest request(dev.service.origin().resolved(QUrl(path)));
    request.setRawHeader("Authorization", "NUVVAUTH: " + dev.token);
    const std::unique_ptr<QNetworkReply> upload(network.post(request, form));
    form->setParent(upload.get());
    bool sent = false;
    QObject::connect(upload.get(), &QNetworkReply::uploadProgress,
                     [&sent](qint64 done, qint64 total) { sent = sent || (total > 0 && done == total); });
    if (!QTest::qWaitFor([&] { return sent || upload->isFinished(); }, 10000))
        return false;
    QNetworkRequest rosterRequest(dev.service.origin().resolved(QUrl(QStringLiteral("/v3/account/roster/get-full-roster"))));
    rosterRequest.setRawHeader("Authorization", "NUVVAUTH: " + dev.token);
    const std::unique_ptr<QNetworkReply> roster(network.get(rosterRequest));
    const DevServiceClient::RawAnswer rosterAnswer = DevServiceClient::answerOf(roster.get());
    const bool uploadStillChecked = !upload->isFinished();
    *uploadStatus = DevServiceClient::answerOf(upload.get()).status;
    return rosterAnswer.status == 200 && uploadStillChecked;
}

// The CPU time a process of this user has used, in milliseconds; -1 when /proc cannot tell.
inline qint64 cpuMs(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The name may hold spaces: the fields after it start at the last ')', user and system
    // time are the 12th and 13th of them.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

// A form of the JSON part and `count` archive parts of `archiveName` that inflate to
// 250 MiB each: minutes of work for a service that checks every one.
inline QHttpMultiPart* bombForm(const QByteArray& jsonPart, const QJsonObject& json, const QByteArray& archiveName,
                                int count)
{
    static const QByteArray bomb = zipOfZeros(QStringLiteral("zeros.bin"), 250);
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(part(jsonPart, QByteArray(), QJsonDocument(json).toJson(QJsonDocument::Compact)));
    for (int i = 0; i < count; ++i)
        form->append(part("file", archiveName, bomb));
    return form;
}

// Posts `form` (taken) to `path` with the token or without; the answer's status, and in
// `serviceCpuMs` the CPU time the service spent until it answered.
inline int postTimed(SignedInService& dev, QNetworkAccessManager& network, const QString& path, QHttpMultiPart* form,
                     bool withToken, qint64* serviceCpuMs)
{
    QNetworkRequest request(dev.service.origin().resolved(QUrl(path)));
    if (withToken)
        request.setRawHeader("Authorization", "NUVVAUTH: " + dev.token);
    const qint64 before = cpuMs(dev.service.processId());
    const std::unique_ptr<QNetworkReply> reply(network.post(request, form));
    form->setParent(reply.get());
    const int status = DevServiceClient::answerOf(reply.get()).status;
    *serviceCpuMs = before < 0 ? -1 : cpuMs(dev.service.processId()) - before;
    return status;
}

// The rows of a test of bombForm() posts: with and without the token.
inline void bombRows()
{
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");
    QTest::newRow("no token") << false << 401;
    QTest::newRow("signed in") << true << 400;
}

// Posts forty archives that would take the service half a minute to check, as the row of
// bombRows() says, and expects them refused before any of them is inflated.
inline void expectBombsRefused(SignedInService& dev, QNetworkAccessManager& network, const QString& path,
                               const QByteArray& jsonPart, const QJsonObject& json, const QByteArray& archiveName)
{
    QFETCH(bool, withToken);
    QFETCH(int, status);
    qint64 serviceCpuMs = -1;
    QCOMPARE(postTimed(dev, network, path, bombForm(jsonPart, json, archiveName, 40), withToken, &serviceCpuMs),
             status);
    QVERIFY(serviceCpuMs >= 0);
    QVERIFY2(serviceCpuMs < 3000, qPrintable(QStringLiteral("%1 ms").arg(serviceCpuMs)));
}

} // namespace FeedbackUploads
