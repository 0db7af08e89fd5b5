#pragma once

#include "nuvv/ihistoryrequest.h"
#include "nuvv/nuvvtalk.h"
#include "sim/datetime.h"
#include "sim/historyrequest.h"

#include <QTest>

#include <initializer_list>

namespace NuvvTest {

// A round trip through the simulated service, for a check that nothing (more) happened.
// The service handles a session's calls in order and answers it in order, so once the
// answer has come back the service has handled every earlier call of the session, with
// what they made it send to others, and the session has received everything the service
// sent it until then. The trip asks for a page of history that holds nothing: only the
// end of the request comes back (the client's wrapper, which did not ask for it, passes
// nothing on), and the session's engine calls show one more "fetchEvents".
class EngineRoundTrip : public sigslot::has_slots<>
{
public:
    explicit EngineRoundTrip(nuvv::ITalk* session)
        : m_session(session)
    {
        session->historyRequestFinished.connect(this, &EngineRoundTrip::onFinished);
    }

    // False when no answer came in time, or when the session is not signed in: such a
    // session answers by itself, which proves nothing about the service.
    bool pass()
    {
        if (!m_session->isLoggedIn())
            return false;
        m_marker = nextMarker();
        m_back = false;
        // Milliseconds after the epoch, before any item's time: the page is empty.
        const nuvv::sim::DateTime before(m_marker / 1000, int(m_marker % 1000));
        const nuvv::sim::HistoryRequest request(m_session->ownJid(), nullptr, &before, 1, 0, "round-trip");
        m_session->fetchEvents(&request);
        return QTest::qWaitFor([this] { return m_back; }, 5000);
    }

private:
    // One marker per trip in the process, so that a trip is not taken for another.
    static qint64 nextMarker()
    {
        static qint64 marker = 0;
        return ++marker;
    }

    void onFinished(const nuvv::IHistoryRequest* request, nuvv::NUVV_HISTORY_END)
    {
        const nuvv::IDateTime* to = request ? request->to() : nullptr;
        if (to && to->isValid() && to->seconds() * 1000 + to->milliseconds() == m_marker)
            m_back = true;
    }

    nuvv::ITalk* m_session;
    qint64 m_marker = 0;
    bool m_back = false;
};

// Round trips through the sessions in turn. With the sessions that acted first and those
// that would hear of it after, whatever the service passed on has arrived.
inline bool passRoundTrips(std::initializer_list<nuvv::ITalk*> sessions)
{
    for (nuvv::ITalk* session : sessions) {
        if (!EngineRoundTrip(session).pass())
            return false;
    }
    return true;
}

} // namespace NuvvTest
