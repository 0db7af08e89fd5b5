/*
 * Passes JSON messages between two joined ends as queued calls, which make the peer emit
 * received() or closed() from its event loop. Without a peer, sending does nothing.
 */
#include "sim/inprocesstransport.h"

namespace nuvv::sim {

void InProcessTransport::join(InProcessTransport* first, InProcessTransport* second)
{
    first->m_peer = second;
    second->m_peer = first;
}

InProcessTransport::~InProcessTransport()
{
    if (!m_peer)
        return;
    QPointer<InProcessTransport> peer = m_peer;
    // Queued behind the messages already posted to the peer, so closed() comes after them.
    QMetaObject::invokeMethod(
        m_peer,
        [peer] {
            if (peer)
                emit peer->closed();
        },
        Qt::QueuedConnection);
}

void InProcessTransport::send(const QJsonObject& message)
{
    if (!m_peer)
        return;
    // Either end may be gone when the call runs, so both are held weakly; self is tested after
    // received(), whose handlers may destroy the sender.
    QPointer<InProcessTransport> peer = m_peer;
    QPointer<InProcessTransport> self = this;
    QMetaObject::invokeMethod(
        m_peer,
        [peer, self, message] {
            if (peer)
                emit peer->received(message);
            if (self)
                emit self->drained();
        },
        Qt::QueuedConnection);
}

} // namespace nuvv::sim
