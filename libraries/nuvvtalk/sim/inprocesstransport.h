#pragma once

#include "sim/transport.h"

#include <QPointer>

namespace nuvv::sim {

// One end of a transport within the process. A message reaches the other end on the
// next turn of the event loop, never inside send().
class InProcessTransport : public Transport
{
    Q_OBJECT

public:
    using Transport::Transport;
    ~InProcessTransport() override;

    // Joins two ends; each end may be destroyed on its own.
    static void join(InProcessTransport* first, InProcessTransport* second);

    void send(const QJsonObject& message) override;

private:
    QPointer<InProcessTransport> m_peer;
};

} // namespace nuvv::sim
