/*
 * Uploads a JPEG from disk as a form with a single file part. setFilePath() has to come before
 * sendRequest(), which checks the file locally first and ends with errorMessage and replyFailed()
 * if it refuses it. A file that passes is read by the network manager while it sends, and the base
 * class takes over the reply.
 */
#include "requests/avataruploadrequest.h"

#include "sessionmanager.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>

#include <memory>

AvatarUploadRequest::AvatarUploadRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Avatar, QStringLiteral("/upload-multipart"),
                          AvatarUpload)
{
}

QString AvatarUploadRequest::filePath() const
{
    return m_filePath;
}

void AvatarUploadRequest::setFilePath(const QString& filePath)
{
    m_filePath = filePath;
}

void AvatarUploadRequest::sendRequest()
{
    if (!readyToSend())
        return;
    QNetworkRequest request = createRequest(QString(), QStringLiteral("application/json"));
    request.setRawHeader("Expect", "100-continue");

    // Opened again for every attempt: the previous reply consumed the last one.
    auto file = std::make_unique<QFile>(m_filePath);
    QString refusal;
    // Exactly sizeLimit is refused: 10485759 bytes pass, 10485760 do not.
    if (!file->open(QIODevice::ReadOnly))
        refusal = tr("Could not load the profile picture");
    else if (file->size() == 0)
        refusal = tr("The profile picture is invalid");
    else if (file->size() >= sizeLimit)
        refusal = tr("The profile picture is too large");
    if (!refusal.isEmpty()) {
        setErrorMessage(refusal);
        emit replyFailed();
        return;
    }

    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    part.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"avatarFile\"; filename=\"image.jpg\""));
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    part.setBodyDevice(file.get());
    // QHttpPart does not own its body device, so the form becomes the file's owner. Until here the
    // unique_ptr closes and frees it on the early return.
    file.release()->setParent(form);
    form->append(part);

    QNetworkReply* reply = session()->networkAccessManager()->post(request, form);
    // The form must live until the transfer ends; as a child of the reply it is deleted with it,
    // and the file with the form.
    form->setParent(reply);
    setNetworkReply(reply);
}

void AvatarUploadRequest::handleReplyError()
{
    // Set before the base class handles the error, so that the text is already in place for
    // whatever that triggers.
    setErrorMessage(tr("We could not set up your profile picture due to no internet connection.\n"
                       "Please make sure you have a stable connection and try again."));
    AbstractHttpRequest::handleReplyError();
}
