#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

template <typename T>
class QFutureWatcher;

// Reads a picture from outside (a peer's thumbnail, a pasted picture, a GIF preview, a file
// attached to a report) on the thread pool and hands it back on the owner's thread: decoding a
// large or many-scan picture takes longer than a frame, and the window must go on answering
// meanwhile. The picture is checked and bounded as every outside picture is (BoundedImage).
// Deleting the loader, or asking for another picture, drops a read still under way; its result
// never arrives.
class PictureLoader : public QObject
{
    Q_OBJECT

public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;

    // Reads `path` scaled down to fit `fit` when larger, or, with Qt::KeepAspectRatioByExpanding,
    // scaled to cover it. Asking again for the file under way changes nothing.
    void load(const QString& path, const QSize& fit, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
    // Reads the picture bytes `data` as `load` reads a file; `key` comes back with the result.
    void loadData(const QString& key, const QByteArray& data, const QSize& fit);
    bool isLoading() const;
    // Drops the read under way.
    void cancel();

signals:
    // `image` is null for a picture that was refused or could not be read; `path` is the
    // file or the key asked for.
    void loaded(const QString& path, const QImage& image);

private:
    void start(const QString& key, std::function<QImage()> read);

    QPointer<QFutureWatcher<QImage>> m_watcher;
    QString m_key;
};
