#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QVector>

template <typename T>
class QFutureWatcher;

// The files attached to a bug report, in the order they came, each with its size and a
// thumbnail: the placeholder, replaced for images by one decoded on the global pool.
class AttachmentModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        FilePathRole = Qt::UserRole + 1,
        SizeRole,
        ThumbnailRole,
        ThumbnailSizeRole,
    };

    struct Item
    {
        QString filePath;
        QPixmap thumbnail;
        qint64 size = 0;
    };

    // A decoded thumbnail and the file it belongs to.
    struct Thumbnail
    {
        QString filePath;
        QImage image;
    };

    explicit AttachmentModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QStringList files() const;

    // Decodes `filePath` at thumbnail size times `ratio`; a null image when unreadable.
    static Thumbnail makeThumbnail(const QString& filePath, qreal ratio);

public slots:
    // Adds the regular files not yet listed; images get their thumbnails later.
    void addFiles(const QStringList& files);
    void removeFile(const QString& filePath);

signals:
    // A thumbnail job has ended, its results applied.
    void thumbnailsFinished();

private:
    void thumbnailReady(QFutureWatcher<Thumbnail>* watcher, int index);
    int rowOf(const QString& filePath) const;

    QVector<Item> m_items;
};
