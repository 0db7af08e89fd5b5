#include "backend/avatar.h"

#include "talk/jid.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/boundedimage.h"
#include "util/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Backend {

namespace {

// The user name comes from the service and becomes a file name: it must not name
// another folder or carry characters that file tools trip over.
bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Also true for an existing link whose target lies elsewhere.
bool staysInFolder(const QString& filePath, const QString& canonicalFolder)
{
    const QFileInfo info(filePath);
    if (!info.exists() && !info.isSymLink())
        return QFileInfo(info.absolutePath()).canonicalFilePath() == canonicalFolder;
    const QString target = info.canonicalFilePath();
    return !target.isEmpty() && QFileInfo(target).absolutePath() == canonicalFolder;
}

} // namespace

class AvatarPrivate : public talk::SharedDataPrivate
{
public:
    explicit AvatarPrivate(const QString& userName)
        : talk::SharedDataPrivate(talk::AvatarRecord)
        , userName(userName)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        userName = talk::userJid(talk::json::toString(json.value(QLatin1String("userName"))));
        etag = talk::json::toString(json.value(QLatin1String("etag")));
        path = talk::json::toString(json.value(QLatin1String("path")));
    }

    QJsonObject toJson() const override
    {
        return QJsonObject{{QLatin1String("userName"), talk::jidNode(userName)},
                           {QLatin1String("etag"), etag},
                           {QLatin1String("path"), path}};
    }

    talk::SharedDataPrivate* clone() const override { return new AvatarPrivate(*this); }

    QString userName;
    QString etag;
    QString path;
};

Avatar::Avatar(const QString& userName)
    : talk::SharedData(new AvatarPrivate(userName))
{
}

QString Avatar::userName() const { return d_func<AvatarPrivate>()->userName; }
void Avatar::setUserName(const QString& userName) { setField(&AvatarPrivate::userName, userName); }
QString Avatar::etag() const { return d_func<AvatarPrivate>()->etag; }
void Avatar::setEtag(const QString& etag) { setField(&AvatarPrivate::etag, etag); }
QString Avatar::path() const { return d_func<AvatarPrivate>()->path; }
void Avatar::setPath(const QString& path) { setField(&AvatarPrivate::path, path); }

QString Avatar::saveImage(const QString& userName, const QString& folder, const QByteArray& imageData)
{
    if (!isPlainFileName(userName)) {
        qCWarning(lcBackend) << "Refusing to store an avatar under the user name" << userName;
        return QString();
    }
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) {
        qCWarning(lcBackend) << "Avatar folder does not exist:" << folder;
        return QString();
    }
    const QString filePath = dir.absoluteFilePath(QStringLiteral("%1.jpg").arg(userName));
    if (!staysInFolder(filePath, dir.canonicalPath())) {
        qCWarning(lcBackend) << "Refusing to store an avatar outside its folder:" << filePath;
        return QString();
    }

    // Decode before touching the file, so that bad bytes leave the old picture; a larger
    // picture is scaled down while it is read, so that drawing it later fits in a frame (a
    // noisy 4096 × 4096 one took 80 ms at each size it was drawn).
    const QImage image = BoundedImage::fromData(imageData, QSize(maxStoredSide, maxStoredSide));
    if (image.isNull()) {
        qCWarning(lcBackend) << "Avatar of" << userName << "is no image," << imageData.size() << "bytes";
        return QString();
    }

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcBackend) << "Cannot write avatar" << filePath << file.errorString();
        return QString();
    }
    if (!image.save(&file, "jpg")) {
        qCWarning(lcBackend) << "Cannot encode avatar" << filePath;
        file.cancelWriting();
        return QString();
    }
    if (!file.commit()) {
        qCWarning(lcBackend) << "Cannot write avatar" << filePath << file.errorString();
        return QString();
    }
    return filePath;
}

} // namespace Backend
