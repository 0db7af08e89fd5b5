/*
 * Follows at most one picture read at a time: load() puts a watcher on a pool task, and the
 * finished handler emits the result unless drop() has cut the watcher off first.
 */
#include "graphics/pictureloader.h"

#include "util/boundedimage.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

PictureLoader::PictureLoader(QObject* parent)
    : QObject(parent)
{
}

PictureLoader::~PictureLoader()
{
    drop();
}

void PictureLoader::load(const QString& path, const QSize& fit)
{
    if (isLoading() && path == m_path)
        return;
    drop();
    m_path = path;
    auto* watcher = new QFutureWatcher<QImage>(this);
    m_watcher = watcher;
    // Connected before setFuture(), so the end of a very quick task is not missed.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        // Cleared before the signal, so a slot may call load() again, even for the same path.
        m_watcher = nullptr;
        emit loaded(path, image);
    });
    // The task holds nothing of the loader: it may outlive it.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [path, fit] { return BoundedImage::fromFile(path, fit); }));
}

bool PictureLoader::isLoading() const
{
    return !m_watcher.isNull();
}

void PictureLoader::drop()
{
    if (!m_watcher)
        return;
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}
