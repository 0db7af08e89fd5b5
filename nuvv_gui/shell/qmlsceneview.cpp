/*
 * Gets the view from the media module by the name of its factory function, and can load that
 * module ahead of time on a worker thread.
 */
#include "shell/qmlsceneview.h"

#include "shell/mediamodule.h"
#include "util/moduleloader.h"

#include <QPointer>
#include <QThread>

#include <atomic>

namespace {

const char createFunction[] = "nuvvCreateQmlSceneView";
// Atomic because the worker writes it while callers read it. It stays false after a failed load,
// so the next whenLoadable() tries again.
std::atomic_bool moduleLoaded{false};

} // namespace

QmlSceneView* QmlSceneView::create(QWidget* parent, QString* error)
{
    return mediaModule().create<QmlSceneView>(createFunction, parent, error);
}

void QmlSceneView::whenLoadable(QObject* receiver, const std::function<void()>& ready)
{
    if (moduleLoaded) {
        ready();
        return;
    }
    // The libraries map on a worker thread; the view itself is made on the receiver's.
    QThread* loader = QThread::create([] { moduleLoaded = mediaModule().resolve(createFunction) != nullptr; });
    const QPointer<QObject> guarded(receiver);
    // Runs after a failed load too.
    QObject::connect(loader, &QThread::finished, receiver, [guarded, ready] {
        if (guarded)
            ready();
    });
    QObject::connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    loader->start();
}
