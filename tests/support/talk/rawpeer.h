#pragma once

#include "sim/inprocesstransport.h"
#include "sim/service.h"
#include "sim/world.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTest>

#include <algorithm>

namespace NuvvTest {

// A session half of its own making, joined to the simulated service: it signs in and then
// sends whatever messages a suite writes, as a hostile peer speaking the protocol would,
// and keeps every message the service sends it.
class RawPeer
{
public:
    RawPeer(const QString& jid, const QString& password)
    {
        auto* serviceEnd = new nuvv::sim::InProcessTransport;
        nuvv::sim::InProcessTransport::join(&m_end, serviceEnd);
        nuvv::sim::World::instance()->service()->attach(serviceEnd);
        QObject::connect(&m_end, &nuvv::sim::Transport::received,
                         [this](const QJsonObject& message) { m_heard.append(message); });
        send({{"op", "login"}, {"jid", jid}, {"password", password}});
    }

    void send(const QJsonObject& message) { m_end.send(message); }
    // The messages of that op so far.
    QList<QJsonObject> heardOf(const QString& op) const
    {
        QList<QJsonObject> found;
        std::copy_if(m_heard.cbegin(), m_heard.cend(), std::back_inserter(found),
                     [&op](const QJsonObject& message) { return message.value("op").toString() == op; });
        return found;
    }
    // Whether `count` messages of that op came, waiting for them.
    bool heard(const QString& op, int count = 1)
    {
        return QTest::qWaitFor([&] { return heardOf(op).size() >= count; }, 5000);
    }
    void forget() { m_heard.clear(); }

private:
    nuvv::sim::InProcessTransport m_end;
    QList<QJsonObject> m_heard;
};

} // namespace NuvvTest
