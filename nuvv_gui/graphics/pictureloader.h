#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

template <typename T>
class QFutureWatcher;

// Reads a picture file from outside (a peer's thumbnail) on the thread pool and hands it back
// on the owner's thread: decoding a large or many-scan picture takes longer than a frame,
// and the window must go on answering meanwhile. The picture is checked and bounded as every
// outside picture is (BoundedImage). Deleting the loader, or asking for another file, drops a
// read still under way; its result never arrives.
class PictureLoader : public QObject
{
    Q_OBJECT

public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;

    // Reads `path` scaled down to fit `fit` when larger. Asking again for the file under way
    // changes nothing.
    void load(const QString& path, const QSize& fit);
    bool isLoading() const;

signals:
    // `image` is null for a picture that was refused or could not be read.
    void loaded(const QString& path, const QImage& image);

private:
    void drop();

    QPointer<QFutureWatcher<QImage>> m_watcher;
    QString m_path;
};
