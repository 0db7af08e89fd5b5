/*
 * Obtains an upload form for one file by posting the file's name, type and conversation. The
 * setters fill plain members that sendRequest() copies into the body; asynchronousParse() stores
 * the form from the reply, and metaData() returns a copy under the same mutex. The form has the
 * type that S3UploadMediaRequest::setMetaData() takes for sending the file itself.
 */
#include "requests/s3createmediametadatarequest.h"

#include "backendserverenvironment.h"
#include "requests/requestpath.h"

#include <QJsonObject>
#include <QMutexLocker>

S3CreateMediaMetaDataRequest::S3CreateMediaMetaDataRequest(const QString& accountId, SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::MediaShare,
                          QStringLiteral("/accounts/%0/s3/upload").arg(RequestPath::segment(accountId)),
                          S3CreateMediaMetaData)
{
}

QString S3CreateMediaMetaDataRequest::conversationId() const
{
    return m_conversationId;
}

void S3CreateMediaMetaDataRequest::setConversationId(const QString& conversationId)
{
    m_conversationId = conversationId;
}

QString S3CreateMediaMetaDataRequest::fileName() const
{
    return m_fileName;
}

void S3CreateMediaMetaDataRequest::setFileName(const QString& fileName)
{
    m_fileName = fileName;
}

QString S3CreateMediaMetaDataRequest::contentType() const
{
    return m_contentType;
}

void S3CreateMediaMetaDataRequest::setContentType(const QString& contentType)
{
    m_contentType = contentType;
}

bool S3CreateMediaMetaDataRequest::incognito() const
{
    return m_incognito;
}

void S3CreateMediaMetaDataRequest::setIncognito(bool incognito)
{
    m_incognito = incognito;
}

S3MediaMetaData S3CreateMediaMetaDataRequest::metaData() const
{
    QMutexLocker locker(mutex());
    return m_metaData;
}

void S3CreateMediaMetaDataRequest::sendRequest()
{
    // All four keys are sent each time: a text that was not set goes out as "" and incognito as
    // false.
    const QJsonObject body{{QStringLiteral("conversationId"), m_conversationId},
                           {QStringLiteral("fileName"), m_fileName},
                           {QStringLiteral("contentType"), m_contentType},
                           {QStringLiteral("incognito"), m_incognito}};
    sendJson(HttpMethod::Post, QJsonDocument(body).toJson());
}

void S3CreateMediaMetaDataRequest::asynchronousParse(const QByteArray& data)
{
    S3MediaMetaData form = S3MediaMetaData::fromJson(dataToJson(data).object());
    QMutexLocker locker(mutex());
    // S3MediaMetaData::fromJson() does not read a content type, so the one given to this request
    // is added here for the upload to post. setContentType() must therefore not be called between
    // sending and the reply, or the form would carry a type other than the one requested.
    form.contentType = m_contentType;
    m_metaData = form;
}
