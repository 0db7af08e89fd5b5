#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

// Runs `job` on the global thread pool and hands its result to `apply` on the owner's
// thread, unless another build was counted on `builds` meanwhile: a build that ends
// after a newer one would bring back what the newer one replaced. `builds` belongs to
// the owner, which may also bump it to drop every build still running.
template <class Result, class Job, class Apply>
void runNewestBuild(QObject* owner, quint64& builds, Job job, Apply apply)
{
    auto* watcher = new QFutureWatcher<Result>(owner);
    const quint64 build = ++builds;
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, owner, [watcher, build, &builds, apply] {
        watcher->deleteLater();
        if (build == builds)
            apply(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), job));
}
