/*
 * Describes a shared file: where it lies on the server and on disk, its measures and its transfer
 * status. An event is filled from an engine item, from JSON or by setters, and updateFrom() merges
 * a newer version into a known one. In that merge an empty text or URL and a status of 0 mean "not
 * known", while the measures have no such value. CloudFileEvent itself only forwards to
 * CloudFileEventPrivate. The MIME type alone decides whether the file counts as a voice message.
 */
#include "storage/cloudfileevent.h"

#include "filetransfer/filetransfer.h"
#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/icloudfile.h"

#include <QCoreApplication>

namespace EventStorage {

namespace {

// These names are the JSON format, used for reading and writing alike; the ones taken from
// talk::json are shared, so a change there reaches further than this class.
const QLatin1String shareIdKey("shareId");
using talk::json::nameKey;
const QLatin1String mimeTypeKey("mimeType");
const QLatin1String hashKey("hash");
using talk::json::localFileKey;
const QLatin1String thumbnailLocalFileKey("thumbnailLocalFile");
using talk::json::urlKey;
const QLatin1String thumbnailUrlKey("thumbnailUrl");
using talk::json::sizeKey;
using talk::json::durationKey;
using talk::json::widthKey;
using talk::json::heightKey;
using talk::json::statusKey;

// Serves both the test in isVoiceMessage() and voiceMessageMimeType(), so files marked with the
// latter are recognised by the former.
const QString voiceMessageType = QStringLiteral("audio/nuvv.voice-message");

// The path of the download URL without its leading "/".
QString shareIdOf(const QUrl& url)
{
    // The path "/files/ab%20c" splits into "", "files" and "ab c"; dropping the first and joining
    // gives "files/ab c". The first part goes whatever it holds, so the path must start with "/".
    // An empty path gives an empty id.
    return url.path(QUrl::FullyDecoded).split(QLatin1Char('/')).mid(1).join(QLatin1Char('/'));
}

// A merge can therefore replace a text but never clear it; clearing takes the setter.
void takeUnlessEmpty(QString& field, const QString& value)
{
    if (!value.isEmpty())
        field = value;
}

void takeUnlessEmpty(QUrl& field, const QUrl& value)
{
    if (!value.isEmpty())
        field = value;
}

} // namespace

// Copying for clone() covers a new field by itself; fromJson(), toJson() and updateFrom() each
// need it added.
class CloudFileEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(CloudFileEventPrivate)

public:
    explicit CloudFileEventPrivate(const nuvv::ICloudFile* item = nullptr)
        : EventPrivate(talk::CloudFileEventRecord, engineFields(item))
    {
        // Without an item the defaults stay: empty texts, measures of 0 and status 0, which a
        // merge reads as unknown.
        if (!item)
            return;
        url = QUrl(talk::fromEngineText(item->url()));
        // Derived from the URL, so it has to follow the line above.
        shareId = shareIdOf(url);
        thumbnailUrl = QUrl(talk::fromEngineText(item->thumbnailUrl()));
        size = item->size();
        name = talk::fromEngineText(item->name());
        mimeType = talk::fromEngineText(item->mimeType());
        hash = talk::fromEngineText(item->hash());
        height = item->height();
        width = item->width();
        duration = item->duration();
        // Set for every engine item, not read from it. The local paths stay empty, so merging such
        // an event into a known one keeps the paths found there.
        status = FileTransfer::Completed;
    }

    // Unlike updateFrom() this assigns every field, so earlier values do not survive it. The share
    // id comes from its own key and is not derived from the URL again.
    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        shareId = talk::json::toString(json.value(shareIdKey));
        name = talk::json::toString(json.value(nameKey));
        mimeType = talk::json::toString(json.value(mimeTypeKey));
        hash = talk::json::toString(json.value(hashKey));
        localFile = talk::json::toString(json.value(localFileKey));
        thumbnailLocalFile = talk::json::toString(json.value(thumbnailLocalFileKey));
        url = QUrl(talk::json::toString(json.value(urlKey)));
        thumbnailUrl = QUrl(talk::json::toString(json.value(thumbnailUrlKey)));
        size = talk::json::toInt64(json.value(sizeKey));
        duration = talk::json::toInt(json.value(durationKey));
        width = talk::json::toInt(json.value(widthKey));
        height = talk::json::toInt(json.value(heightKey));
        status = talk::json::toInt(json.value(statusKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(shareIdKey, shareId);
        json.insert(nameKey, name);
        json.insert(mimeTypeKey, mimeType);
        json.insert(hashKey, hash);
        json.insert(localFileKey, localFile);
        json.insert(thumbnailLocalFileKey, thumbnailLocalFile);
        // URLs are stored as text; an empty one becomes an empty text and is read back as an empty
        // URL.
        json.insert(urlKey, url.toString());
        json.insert(thumbnailUrlKey, thumbnailUrl.toString());
        json.insert(sizeKey, size);
        json.insert(durationKey, duration);
        json.insert(widthKey, width);
        json.insert(heightKey, height);
        json.insert(statusKey, status);
        return json;
    }

    // What is known is kept against an empty value; the measures are always taken.
    void updateFrom(const talk::SharedData& other) override
    {
        const auto* file = sameTypeAs<CloudFileEventPrivate>(other);
        // Null means an event of another type: nothing is merged then, not even the common fields.
        if (!file || file == this)
            return;
        // URL and share id are merged separately: a version with a new URL but no share id leaves
        // the old id in place.
        takeUnlessEmpty(url, file->url);
        takeUnlessEmpty(shareId, file->shareId);
        takeUnlessEmpty(thumbnailUrl, file->thumbnailUrl);
        takeUnlessEmpty(name, file->name);
        takeUnlessEmpty(mimeType, file->mimeType);
        takeUnlessEmpty(hash, file->hash);
        takeUnlessEmpty(localFile, file->localFile);
        takeUnlessEmpty(thumbnailLocalFile, file->thumbnailLocalFile);
        // Taken even when 0: a known name "a.png" outlives a version with an empty name, but a
        // known size of 5000 becomes 0 if that version has no size.
        size = file->size;
        width = file->width;
        height = file->height;
        duration = file->duration;
        // Here 0 stands for no status, so a version without one does not undo the progress already
        // recorded.
        if (file->status != 0)
            status = file->status;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new CloudFileEventPrivate(*this); }

    QString displayText() const override
    {
        const bool voice = isVoiceMessage();
        // An outgoing file names the conversation it went to, an incoming one its author.
        if (isOutgoing()) {
            return fillIn(voice ? tr("You sent a voice message to a user %0.") : tr("You sent a file to a user %0."),
                          {isolatedDisplayName(conversationId)});
        }
        return fillIn(voice ? tr("%0 sent a voice message.") : tr("%0 sent a file."), {isolatedDisplayName(authorId)});
    }

    // The whole text is compared, ignoring case: "Audio/Nuvv.Voice-Message" matches, the same type
    // with a parameter behind it does not.
    bool isVoiceMessage() const { return mimeType.compare(voiceMessageType, Qt::CaseInsensitive) == 0; }

    QString shareId;
    QString name;
    QString mimeType;
    QString hash;
    QString localFile;
    QString thumbnailLocalFile;
    QUrl url;
    QUrl thumbnailUrl;
    qint64 size = 0;
    qint64 duration = 0;
    int width = 0;
    int height = 0;
    // A plain number that takes FileTransfer values such as Completed; 0 until something sets it.
    int status = 0;
};

CloudFileEvent::CloudFileEvent(const nuvv::ICloudFile* item)
    : Event(new CloudFileEventPrivate(item))
{
}

// Like the constructor above it leaves a CloudFileEventPrivate behind the event, the type that all
// accessors below ask d_func() for.
CloudFileEvent::CloudFileEvent(const Event& event)
    : Event(privateAs<CloudFileEventPrivate>(event))
{
}

QString CloudFileEvent::shareId() const { return d_func<CloudFileEventPrivate>()->shareId; }
void CloudFileEvent::setShareId(const QString& shareId) { setField(&CloudFileEventPrivate::shareId, shareId); }
QString CloudFileEvent::name() const { return d_func<CloudFileEventPrivate>()->name; }
void CloudFileEvent::setName(const QString& name) { setField(&CloudFileEventPrivate::name, name); }
QString CloudFileEvent::mimeType() const { return d_func<CloudFileEventPrivate>()->mimeType; }
void CloudFileEvent::setMimeType(const QString& mimeType) { setField(&CloudFileEventPrivate::mimeType, mimeType); }
QString CloudFileEvent::hash() const { return d_func<CloudFileEventPrivate>()->hash; }
void CloudFileEvent::setHash(const QString& hash) { setField(&CloudFileEventPrivate::hash, hash); }
QString CloudFileEvent::localFile() const { return d_func<CloudFileEventPrivate>()->localFile; }
void CloudFileEvent::setLocalFile(const QString& localFile) { setField(&CloudFileEventPrivate::localFile, localFile); }
QString CloudFileEvent::thumbnailLocalFile() const { return d_func<CloudFileEventPrivate>()->thumbnailLocalFile; }
void CloudFileEvent::setThumbnailLocalFile(const QString& thumbnailLocalFile)
{
    setField(&CloudFileEventPrivate::thumbnailLocalFile, thumbnailLocalFile);
}
QUrl CloudFileEvent::url() const { return d_func<CloudFileEventPrivate>()->url; }
// Leaves shareId as it is: only the constructor from an engine item derives one from the other, so
// a caller that changes the URL sets both.
void CloudFileEvent::setUrl(const QUrl& url) { setField(&CloudFileEventPrivate::url, url); }
QUrl CloudFileEvent::thumbnailUrl() const { return d_func<CloudFileEventPrivate>()->thumbnailUrl; }
void CloudFileEvent::setThumbnailUrl(const QUrl& thumbnailUrl)
{
    setField(&CloudFileEventPrivate::thumbnailUrl, thumbnailUrl);
}
qint64 CloudFileEvent::size() const { return d_func<CloudFileEventPrivate>()->size; }
void CloudFileEvent::setSize(qint64 size) { setField(&CloudFileEventPrivate::size, size); }
qint64 CloudFileEvent::duration() const { return d_func<CloudFileEventPrivate>()->duration; }
void CloudFileEvent::setDuration(qint64 duration) { setField(&CloudFileEventPrivate::duration, duration); }
int CloudFileEvent::width() const { return d_func<CloudFileEventPrivate>()->width; }
void CloudFileEvent::setWidth(int width) { setField(&CloudFileEventPrivate::width, width); }
int CloudFileEvent::height() const { return d_func<CloudFileEventPrivate>()->height; }
void CloudFileEvent::setHeight(int height) { setField(&CloudFileEventPrivate::height, height); }
int CloudFileEvent::status() const { return d_func<CloudFileEventPrivate>()->status; }
// An event given status 0 leaves the other's status untouched when merged into it.
void CloudFileEvent::setStatus(int status) { setField(&CloudFileEventPrivate::status, status); }

bool CloudFileEvent::isVoiceMessage() const
{
    return d_func<CloudFileEventPrivate>()->isVoiceMessage();
}

// For callers that mark or look for voice messages, so that they need not repeat the text.
QString CloudFileEvent::voiceMessageMimeType()
{
    return voiceMessageType;
}

} // namespace EventStorage
