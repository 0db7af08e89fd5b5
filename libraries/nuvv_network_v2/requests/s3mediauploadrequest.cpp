/*
 * Uploads a local file as a multipart POST to the address that the presigned form names.
 * sendRequest() writes the form's values as text fields, adds the file as the last part and hands
 * the reply to the base class through setNetworkReply(). The file path and the form must both be
 * set before that call.
 */
#include "requests/s3mediauploadrequest.h"

#include "sessionmanager.h"
#include "util/logging.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>

#include <memory>

namespace {

QHttpPart formField(const QString& name, const QByteArray& value = QByteArray())
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%0\"").arg(name));
    part.setBody(value);
    return part;
}

} // namespace

S3UploadMediaRequest::S3UploadMediaRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::None, QString(), S3UploadMedia)
{
}

QString S3UploadMediaRequest::filePath() const
{
    return m_filePath;
}

void S3UploadMediaRequest::setFilePath(const QString& filePath)
{
    m_filePath = filePath;
}

S3MediaMetaData S3UploadMediaRequest::metaData() const
{
    return m_metaData;
}

void S3UploadMediaRequest::setMetaData(const S3MediaMetaData& metaData)
{
    m_metaData = metaData;
}

void S3UploadMediaRequest::sendRequest()
{
    if (!readyToSend())
        return;
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    form->append(formField(QStringLiteral("key"), m_metaData.key.toUtf8()));
    form->append(formField(QStringLiteral("AWSAccessKeyId"), m_metaData.awsAccessKeyId.toUtf8()));
    form->append(formField(QStringLiteral("acl"), m_metaData.acl.toUtf8()));
    form->append(formField(QStringLiteral("policy"), m_metaData.policy.toUtf8()));
    form->append(formField(QStringLiteral("signature"), m_metaData.signature.toUtf8()));
    form->append(formField(QStringLiteral("Content-Type"), m_metaData.contentType.toUtf8()));

    // Opened again for every attempt: the previous reply consumed the last one.
    auto* file = new QFile(m_filePath, form.get());
    // On failure nothing is posted, and leaving the method deletes the form together with the file
    // object, which is its child.
    if (!file->open(QIODevice::ReadOnly)) {
        qCDebug(lcBackend) << "Unable to open file";
        setNetworkReply(nullptr);
        return;
    }
    // S3 ignores form fields that come after the file, so this part has to be appended last.
    QHttpPart filePart = formField(QStringLiteral("file"));
    // The device is read while the upload runs, not loaded here, so the file object must stay open
    // and alive until the reply is done.
    filePart.setBodyDevice(file);
    form->append(filePart);

    QNetworkRequest request = createRequest(QString(), QStringLiteral("application/json"));
    // The request is created with an empty path; its address is set here from the form, not from a
    // backend environment.
    request.setUrl(m_metaData.url);
    QNetworkReply* reply = session()->networkAccessManager()->post(request, form.get());
    // post() does not take ownership of the form. As a child of the reply, the form and its file
    // live as long as the network code reads them and are deleted with the reply; without
    // release() they would be destroyed on return, in mid-upload.
    form.release()->setParent(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &S3UploadMediaRequest::uploadProgress, Qt::QueuedConnection);
    setNetworkReply(reply);
}
