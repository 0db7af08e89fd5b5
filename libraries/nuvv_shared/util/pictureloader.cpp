/*
 * Decodes pictures on the global thread pool and reports them through a signal. Both load methods
 * pack their arguments by value into a closure, and start runs it under a new watcher whose
 * finished signal comes back on the loader's thread. The watcher pointer doubles as the loading
 * flag, so at most one request is current.
 */
#include "util/pictureloader.h"

#include "util/boundedimage.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Scaled to cover `box`: the picture is read within the bound, then scaled on the pool.
QImage covering(const QString& path, const QSize& box)
{
    const QImage image = BoundedImage::fromFile(path);
    if (image.isNull())
        return image;
    return image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

} // namespace

PictureLoader::PictureLoader(QObject* parent)
    : QObject(parent)
{
}

PictureLoader::~PictureLoader()
{
    cancel();
}

void PictureLoader::load(const QString& path, const QSize& fit, Qt::AspectRatioMode mode)
{
    // Only the path is compared: another fit or mode for the file under way keeps the first
    // request's size.
    if (isLoading() && path == m_key)
        return;
    if (mode == Qt::KeepAspectRatioByExpanding)
        start(path, [path, fit] { return covering(path, fit); });
    else
        start(path, [path, fit] { return BoundedImage::fromFile(path, fit); });
}

void PictureLoader::loadData(const QString& key, const QByteArray& data, const QSize& fit)
{
    start(key, [data, fit] { return BoundedImage::fromData(data, fit); });
}

bool PictureLoader::isLoading() const
{
    return !m_watcher.isNull();
}

void PictureLoader::start(const QString& key, std::function<QImage()> read)
{
    cancel();
    m_key = key;
    auto* watcher = new QFutureWatcher<QImage>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        // Cleared before the signal, so a slot that calls load at once finds the loader idle.
        m_watcher = nullptr;
        emit loaded(key, image);
    });
    // The task holds nothing of the loader: it may outlive it.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(read)));
}

void PictureLoader::cancel()
{
    if (!m_watcher)
        return;
    // The pool task runs on to its end; cutting the connection is what drops its result.
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}
