/*
 * Keeps the list behind the attachment tiles and fills it in two stages. addFiles first inserts
 * the accepted paths in one batch with the placeholder, then starts a PictureLoader for each image
 * among them. Each result comes back through thumbnailReady, which looks its row up by path,
 * because rows may have moved or gone in the meantime. The path is therefore the key of the list.
 */
#include "attachmentmodel.h"

#include "attachmentlook.h"
#include "util/pictureloader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QSet>
#include <QSharedPointer>

#include <algorithm>

namespace {

// Depends on the image plugins Qt finds at run time, and is asked for once.
const QSet<QString>& imageSuffixes()
{
    static const QSet<QString> set = [] {
        QSet<QString> result;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            result.insert(QString::fromUtf8(format));
        return result;
    }();
    return set;
}

} // namespace

AttachmentModel::AttachmentModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int AttachmentModel::rowCount(const QModelIndex&) const
{
    return m_items.size();
}

QVariant AttachmentModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // value() gives an empty item for a row out of range, where at() would assert.
    const Item item = m_items.value(index.row());
    switch (role) {
    case FilePathRole:
        return item.filePath;
    case SizeRole:
        return item.size;
    case ThumbnailRole:
        return item.thumbnail;
    case ThumbnailSizeRole:
        return AttachmentLook::thumbnailSize();
    default:
        return QVariant();
    }
}

QStringList AttachmentModel::files() const
{
    QStringList paths;
    for (const Item& item : m_items)
        paths << item.filePath;
    return paths;
}

void AttachmentModel::addFiles(const QStringList& files)
{
    QVector<Item> batch;
    QStringList images;
    for (const QString& path : files) {
        const QFileInfo info(path);
        // Only regular files can be packed; folders and vanished files are left out. A path
        // given twice in one call is one file too.
        const bool inBatch = std::any_of(batch.cbegin(), batch.cend(), [&](const Item& item) { return item.filePath == path; });
        if (!info.isFile() || rowOf(path) >= 0 || inBatch)
            continue;
        // The size is read once here and not refreshed if the file changes later.
        batch.append({path, AttachmentLook::placeholder(), info.size()});
        // Only the last suffix counts, in lower case: "shot.old.PNG" is looked up as "png".
        if (imageSuffixes().contains(info.suffix().toLower()))
            images << path;
    }
    // An empty batch would give beginInsertRows a last row before the first.
    if (batch.isEmpty())
        return;
    // With 3 files listed and 2 new ones, the new rows are 3 to 4.
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size() + batch.size() - 1);
    m_items += batch;
    endInsertRows();

    // Without images no job starts, and thumbnailsFinished is not emitted.
    if (images.isEmpty())
        return;
    const qreal ratio = qApp->devicePixelRatio();
    const QSize box = AttachmentLook::thumbnailSize();
    const QSize pixels(qRound(box.width() * ratio), qRound(box.height() * ratio));
    // One loader a picture, all read at once on the pool; the batch ends with its last one.
    auto pending = QSharedPointer<int>::create(images.size());
    for (const QString& path : qAsConst(images)) {
        auto* loader = new PictureLoader(this);
        connect(loader, &PictureLoader::loaded, this, [this, loader, pending](const QString& file, const QImage& image) {
            // The loader is still emitting its signal here, so it must not be deleted at once.
            loader->deleteLater();
            thumbnailReady(file, image);
            // Three images count 3, 2, 1, 0. A file removed meanwhile still counts, so the signal
            // is not held up.
            if (--*pending == 0)
                emit thumbnailsFinished();
        });
        loader->load(path, pixels, Qt::KeepAspectRatioByExpanding);
    }
}

void AttachmentModel::removeFile(const QString& filePath)
{
    const int row = rowOf(filePath);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_items.remove(row);
    endRemoveRows();
}

void AttachmentModel::thumbnailReady(const QString& filePath, const QImage& image)
{
    const int row = rowOf(filePath);
    // Removed while it was being decoded.
    if (row < 0)
        return;
    // A refused or unreadable picture keeps the placeholder a file without a picture has.
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
    m_items[row].thumbnail = pixmap.isNull() ? AttachmentLook::placeholder() : pixmap;
    const QModelIndex changed = this->index(row);
    // Names the one role that changed, so views need not reread the others.
    emit dataChanged(changed, changed, {ThumbnailRole});
}

int AttachmentModel::rowOf(const QString& filePath) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).filePath == filePath)
            return row;
    }
    return -1;
}
