/*
 * Keeps weak pointers to running requests, so one deleted elsewhere is skipped when all are
 * aborted.
 */
#include "filetransfer/pendingrequests.h"

#include "requests/abstracthttprequest.h"

void PendingRequests::add(AbstractHttpRequest* request)
{
    m_requests.append(request);
}

void PendingRequests::finish(AbstractHttpRequest* request)
{
    m_requests.removeAll(request);
}

void PendingRequests::abortAll(QObject* receiver)
{
    // Works on a copy, so changes to the list cannot disturb the loop.
    const QList<QPointer<AbstractHttpRequest>> requests = m_requests;
    m_requests.clear();
    for (const QPointer<AbstractHttpRequest>& request : requests) {
        if (!request)
            continue;
        request->dropUnanswered(receiver);
    }
}
