#include "attachmentmodel.h"

#include "attachmentlook.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>

namespace {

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

// QtConcurrent::mapped wants a functor that names its result type.
struct ThumbnailMaker
{
    using result_type = AttachmentModel::Thumbnail;
    qreal ratio;
    AttachmentModel::Thumbnail operator()(const QString& filePath) const
    {
        return AttachmentModel::makeThumbnail(filePath, ratio);
    }
};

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

AttachmentModel::Thumbnail AttachmentModel::makeThumbnail(const QString& filePath, qreal ratio)
{
    QImageReader reader(filePath);
    const QSize target = reader.size().scaled(AttachmentLook::thumbnailSize(), Qt::KeepAspectRatioByExpanding);
    if (target.isValid())
        reader.setScaledSize(QSize(qRound(target.width() * ratio), qRound(target.height() * ratio)));
    return {filePath, reader.read()};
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
        batch.append({path, AttachmentLook::placeholder(), info.size()});
        if (imageSuffixes().contains(info.suffix().toLower()))
            images << path;
    }
    if (batch.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size() + batch.size() - 1);
    m_items += batch;
    endInsertRows();

    if (images.isEmpty())
        return;
    auto* watcher = new QFutureWatcher<Thumbnail>(this);
    connect(watcher, &QFutureWatcher<Thumbnail>::resultReadyAt, this,
            [this, watcher](int index) { thumbnailReady(watcher, index); });
    connect(watcher, &QFutureWatcher<Thumbnail>::finished, this, [this, watcher] {
        watcher->deleteLater();
        emit thumbnailsFinished();
    });
    watcher->setFuture(QtConcurrent::mapped(images, ThumbnailMaker{qApp->devicePixelRatio()}));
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

void AttachmentModel::thumbnailReady(QFutureWatcher<Thumbnail>* watcher, int index)
{
    const Thumbnail thumbnail = watcher->resultAt(index);
    const int row = rowOf(thumbnail.filePath);
    // Removed while it was being decoded.
    if (row < 0)
        return;
    QPixmap pixmap = QPixmap::fromImage(thumbnail.image);
    pixmap.setDevicePixelRatio(qApp->devicePixelRatio());
    m_items[row].thumbnail = pixmap.isNull() ? AttachmentLook::placeholder() : pixmap;
    const QModelIndex changed = this->index(row);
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
