#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace NuvvTest {

class TestService;

// A small cloud storage on a test service: the media-share endpoint hands out upload
// forms that point back at the service, a form post stores its file part under its
// key, and a GET of the object URL returns the stored bytes, on demand corrupted,
// trickled, stalled or cut off once.
class CloudStorageFixture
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

    // Installs the handlers; `service` must outlive every request to them.
    explicit CloudStorageFixture(TestService& service);
    ~CloudStorageFixture();

    // The media-share form path of an account, as the service sees it.
    static QString formPath(const QString& accountId);
    // Where forms are posted.
    static QString storagePath();
    // The URL of an object stored under `key`.
    QUrl objectUrl(const QString& key) const;

    void putObject(const QString& key, const QByteArray& bytes);
    QByteArray object(const QString& key) const;
    QStringList keys() const;
    void setFault(const QString& key, Fault fault);
    // Form posts whose key ends with `suffix` are refused (403).
    void refuseUploads(const QString& keySuffix);

private:
    class Private;
    std::shared_ptr<Private> d;
};

} // namespace NuvvTest
