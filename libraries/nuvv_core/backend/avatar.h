#pragma once

#include "talk/shareddata.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace Backend {

// One user's stored profile picture: whose it is, the service's version tag of it and
// where the file lies. In memory the owner is a JID; the JSON form carries the bare
// user name.
class Avatar : public talk::SharedData
{
public:
    explicit Avatar(const QString& userName = QString());

    QString userName() const;
    void setUserName(const QString& userName);
    QString etag() const;
    void setEtag(const QString& etag);
    // Absolute path of the picture file.
    QString path() const;
    void setPath(const QString& path);

    // Writes a received picture as "<userName>.jpg" into `folder` and returns the file's
    // absolute path. Returns empty text, and leaves any earlier file as it was, when the
    // name could leave the folder, the bytes are no image or the file cannot be written.
    static QString saveImage(const QString& userName, const QString& folder, const QByteArray& imageData);
    // The largest side a stored avatar keeps: every avatar is drawn from its file on the
    // window's thread, and no avatar shows larger.
    static constexpr int maxStoredSide = 1024;
};

} // namespace Backend

Q_DECLARE_METATYPE(Backend::Avatar)
