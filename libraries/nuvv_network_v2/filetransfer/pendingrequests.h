#pragma once

#include <QList>
#include <QPointer>

class AbstractHttpRequest;
class QObject;

// The requests a worker has in flight, so that a cancel can reach them. Each leaves the
// list when it answers; sendOnce lets it go.
class PendingRequests
{
public:
    void add(AbstractHttpRequest* request);
    void finish(AbstractHttpRequest* request);
    // Aborts every request that still exists without telling `receiver`, and empties
    // the list.
    void abortAll(QObject* receiver);

private:
    QList<QPointer<AbstractHttpRequest>> m_requests;
};
