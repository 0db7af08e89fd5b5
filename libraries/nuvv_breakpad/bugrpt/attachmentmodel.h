#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QVector>

// The files attached to a bug report, in the order they came, each with its size and a
// thumbnail: the placeholder, replaced for images by one checked and decoded on the global pool.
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

    explicit AttachmentModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QStringList files() const;

public slots:
    // Adds the regular files not yet listed; images get their thumbnails later.
    void addFiles(const QStringList& files);
    void removeFile(const QString& filePath);

signals:
    // A thumbnail job has ended, its results applied.
    void thumbnailsFinished();

private:
    void thumbnailReady(const QString& filePath, const QImage& image);
    int rowOf(const QString& filePath) const;

    QVector<Item> m_items;
};
