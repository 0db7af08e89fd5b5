/*
 * Asks for the pictures of a list of users and builds a hash of avatars by JID, with an entry for
 * each requested name. The parse runs on a pool thread and reads the names and the folder there,
 * so these are guarded by mutex() just like the result.
 */
#include "requests/avatarsrequest.h"

#include "backendserverenvironment.h"
#include "requests/recordparse.h"
#include "talk/jid.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>

AvatarsRequest::AvatarsRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Avatar, QStringLiteral("/get-avatars"), Avatars)
{
}

void AvatarsRequest::setUsernames(const QStringList& usernames)
{
    QMutexLocker locker(mutex());
    m_usernames = usernames;
}

QStringList AvatarsRequest::usernames() const
{
    QMutexLocker locker(mutex());
    return m_usernames;
}

void AvatarsRequest::setDownloadPath(const QString& downloadPath)
{
    QMutexLocker locker(mutex());
    m_downloadPath = downloadPath;
}

QString AvatarsRequest::downloadPath() const
{
    QMutexLocker locker(mutex());
    return m_downloadPath;
}

QHash<QString, Backend::Avatar> AvatarsRequest::avatars() const
{
    QMutexLocker locker(mutex());
    return m_avatars;
}

void AvatarsRequest::sendRequest()
{
    sendJson(HttpMethod::Post, RecordParse::usernamesBody(usernames()));
}

void AvatarsRequest::asynchronousParse(const QByteArray& data)
{
    // A reply that is not an object of picture objects names nobody reliably: it
    // fails, so that no requested user loses a cached picture to an empty one.
    const QJsonDocument document = dataToJson(data);
    const QJsonObject pictures = document.object();
    // An empty object passes, as all_of holds for no elements; each requested user then gets an
    // empty avatar below.
    const bool wellFormed = document.isObject()
        && std::all_of(pictures.begin(), pictures.end(), [](const QJsonValue& entry) { return entry.isObject(); });
    if (!wellFormed) {
        setReplyMalformed();
        QMutexLocker locker(mutex());
        // Results of an earlier reply go as well, so avatars() does not offer them after this
        // failure.
        m_avatars.clear();
        return;
    }

    // downloadPath() and usernames() lock the mutex themselves, so they are called before the
    // final lock; under it they would deadlock on a non-recursive mutex. The file work stays
    // outside the lock too.
    const QString folder = downloadPath();
    RecordParse::makeFolder(folder);

    QHash<QString, Backend::Avatar> avatars;
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        const QJsonObject picture = it.value().toObject();
        const QString path = RecordParse::savePicture(it.key(), folder, picture.value(QLatin1String("avatar")));
        Backend::Avatar avatar;
        avatar.fromJson(picture);
        // Set after fromJson(), so that this JID and path win over anything read from the reply.
        avatar.setUserName(talk::userJid(it.key()));
        avatar.setPath(path);
        avatars.insert(avatar.userName(), avatar);
    }
    // Fills in users the reply leaves out: with two names asked for and one answered, the other
    // gets an avatar holding only its JID. A name listed twice finds its entry present and is
    // skipped.
    for (const QString& name : usernames()) {
        const QString jid = talk::userJid(name);
        if (!avatars.contains(jid))
            avatars.insert(jid, Backend::Avatar(jid));
    }

    QMutexLocker locker(mutex());
    m_avatars = avatars;
}
