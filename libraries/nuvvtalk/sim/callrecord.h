#pragma once

#include "nuvv/sim.h"

#include <QList>

namespace nuvv::sim {

// The calls the client made on one session and its media engine, in order. Kept only while
// a test or script switched recording on (recordEngineCalls): a client in use made calls for
// as long as it ran and would hold every one of them.
class CallRecord
{
public:
    void add(const char* operation, const QVariantList& arguments);
    const QList<EngineCall>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }

    static void setRecording(bool on);

private:
    QList<EngineCall> m_calls;
};

} // namespace nuvv::sim
