/*
 * Backs the file transfer handle with a private record that can be filled from an engine item,
 * from JSON or from another record of the same type. The handle keeps no data itself: getters read
 * through d_func, and setters name the target member for setField. Loading, saving and merging
 * each call the EventPrivate version for its part and handle only the four transfer fields here.
 */
#include "storage/filetransferevent.h"

#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/ifileshareinfo.h"

#include <QCoreApplication>

namespace EventStorage {

namespace {

using talk::json::sizeKey;
using talk::json::nameKey;
using talk::json::statusKey;
using talk::json::localFileKey;

} // namespace

class FileTransferEventPrivate : public EventPrivate
{
    // Provides tr() in a class that is no QObject. The class name is the translation context, so
    // renaming the class detaches its translations.
    Q_DECLARE_TR_FUNCTIONS(FileTransferEventPrivate)

public:
    explicit FileTransferEventPrivate(const nuvv::IFileShareInfo* item = nullptr)
        : EventPrivate(talk::FileTransferEventRecord, engineFields(item))
    {
        // The engine item supplies size and name only. Status and local path stay 0 and empty
        // until a setter, JSON or a merge fills them.
        if (!item)
            return;
        size = item->size();
        name = talk::fromEngineText(item->fileName());
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        size = talk::json::toInt64(json.value(sizeKey));
        name = talk::json::toString(json.value(nameKey));
        localFile = talk::json::toString(json.value(localFileKey));
        status = talk::json::toInt(json.value(statusKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(sizeKey, size);
        json.insert(nameKey, name);
        json.insert(statusKey, status);
        json.insert(localFileKey, localFile);
        return json;
    }

    // A name once known is never replaced: the engine's name wins over the stored one.
    void updateFrom(const talk::SharedData& other) override
    {
        const auto* transfer = sameTypeAs<FileTransferEventPrivate>(other);
        // A record of another type, or this very object, changes nothing.
        if (!transfer || transfer == this)
            return;
        if (name.isEmpty())
            name = transfer->name;
        // An empty path or a status of 0 means not known and must not erase a known one. With size
        // 2048, status 3 and a path held here, an incoming size 4096, status 0 and no path leave
        // size 4096, status 3 and the old path.
        if (!transfer->localFile.isEmpty())
            localFile = transfer->localFile;
        size = transfer->size;
        if (transfer->status != 0)
            status = transfer->status;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new FileTransferEventPrivate(*this); }

    QString displayText() const override
    {
        // For a sent file the author is the user, so the text names the conversation instead.
        if (isOutgoing())
            return fillIn(tr("You sent a file to a user %0."), {isolatedDisplayName(conversationId)});
        return fillIn(tr("%0 sent a file."), {isolatedDisplayName(authorId)});
    }

    QString name;
    QString localFile;
    qint64 size = 0;
    int status = 0;
};

FileTransferEvent::FileTransferEvent(const nuvv::IFileShareInfo* item)
    : Event(new FileTransferEventPrivate(item))
{
}

FileTransferEvent::FileTransferEvent(const Event& event)
    : Event(privateAs<FileTransferEventPrivate>(event))
{
}

QString FileTransferEvent::name() const { return d_func<FileTransferEventPrivate>()->name; }
void FileTransferEvent::setName(const QString& name) { setField(&FileTransferEventPrivate::name, name); }
QString FileTransferEvent::localFile() const { return d_func<FileTransferEventPrivate>()->localFile; }
void FileTransferEvent::setLocalFile(const QString& localFile)
{
    setField(&FileTransferEventPrivate::localFile, localFile);
}
qint64 FileTransferEvent::size() const { return d_func<FileTransferEventPrivate>()->size; }
void FileTransferEvent::setSize(qint64 size) { setField(&FileTransferEventPrivate::size, size); }
int FileTransferEvent::status() const { return d_func<FileTransferEventPrivate>()->status; }
void FileTransferEvent::setStatus(int status) { setField(&FileTransferEventPrivate::status, status); }

} // namespace EventStorage
