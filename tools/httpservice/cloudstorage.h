#pragma once

#include "testservice.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace NuvvTest {

// Where a cloud storage keeps its objects.
class CloudObjectStore
{
public:
    virtual ~CloudObjectStore();
    virtual void put(const QString& key, const QByteArray& bytes, const QString& contentType) = 0;
    // False when no object has that key.
    virtual bool get(const QString& key, QByteArray* bytes) = 0;
    // Whether a post under `key` may be stored now, its form being sound: false for the
    // form of something that has ended meanwhile.
    virtual bool takesUploadOf(const QString& key);
};

// Cloud storage played on a local service: the media-share endpoint hands out upload
// forms whose policy is signed with the storage's secret and points back at the
// service; a form post is checked against its policy (signature, expiry, key prefix of
// the account, size) before its file part is stored under its key; a GET of the object
// URL returns the stored bytes, for tests on demand corrupted, trickled, stalled or cut
// off once. Refusals answer as cloud storage does: an XML error with a code and a message.
class CloudStorage
{
public:
    enum class Fault {
        None,
        // Same length, other bytes.
        Corrupt,
        // Small pieces with pauses between them.
        Trickle,
        // Half the bytes, then nothing until TestService::releaseStalled().
        Stall,
        // The first GET loses its connection halfway; later ones answer whole.
        DropOnce,
    };

    // `secret` signs the forms' policies; empty: a random one.
    explicit CloudStorage(const QByteArray& secret = QByteArray());
    ~CloudStorage();

    // Answers the form, post and object paths of `service` with objects kept in memory;
    // forms go to the account of the form path. `service` must outlive every request.
    void install(TestService& service);

    // The media-share form path of an account, as the service sees it.
    static QString formPath(const QString& accountId);
    // Where forms are posted.
    static QString storagePath();
    // The access key id every form carries.
    static QString accessKeyId();

    // The origin the forms and object URLs point at (install() sets the service's).
    void setOrigin(const QUrl& origin);
    // How long a form may be posted; one hour by default.
    void setFormLifetime(qint64 milliseconds);
    // The largest file a form admits; 64 MiB by default.
    void setLargestObject(qint64 bytes);
    qint64 largestObject() const;

    // The URL of an object stored under `key`.
    QUrl objectUrl(const QString& key) const;

    // A form for one file of `accountId`, as the media-share endpoint answers it:
    // {"url", "key", "acl", "awsAccessKeyId", "policy", "signature"}.
    QJsonObject form(const QString& accountId, const QString& conversationId, const QString& fileName) const;
    // Checks a form post and keeps its file in `objects`: 204, or the refusal.
    TestAnswer storeAnswer(const LoggedRequest& post, CloudObjectStore& objects) const;
    // The object under `key` of `objects`, or 404.
    TestAnswer objectAnswer(const QString& key, CloudObjectStore& objects) const;

    // The objects kept in memory (install()).
    void putObject(const QString& key, const QByteArray& bytes);
    QByteArray object(const QString& key) const;
    void setFault(const QString& key, Fault fault);
    // Form posts whose key ends with `suffix` are refused (403).
    void refuseUploads(const QString& keySuffix);

private:
    class Private;
    std::shared_ptr<Private> d;
};

} // namespace NuvvTest
