#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

class QJsonObject;

// A presigned upload form for one file and where the uploaded object will be. The form
// values are the service's own and are posted unchanged.
struct S3MediaMetaData
{
    // Where the form is posted.
    QUrl url;
    // The object's key; also the share id of the chat event.
    QString key;
    QString acl;
    QString awsAccessKeyId;
    QString policy;
    QString signature;
    // "url" followed by the key percent-encoded as one segment ("/" becomes "%2F").
    QUrl objectUrl;
    // The MIME type posted with the file.
    QString contentType;

    // Missing keys give empty values.
    static S3MediaMetaData fromJson(const QJsonObject& json);
};

Q_DECLARE_METATYPE(S3MediaMetaData)
