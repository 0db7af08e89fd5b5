/*
 * Builds a presence status in two shapes: the simulated engine's object and the client's record
 * constructed from it. The second function goes through the first, so both share the same
 * defaults.
 */
#pragma once

#include "talk/status.h"

#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/status.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

namespace NuvvTest {

// An engine status of one resource; capabilities without a version in `versions` get
// this client's version in the simulated engine: 1 for those it announces, else 0.
inline nuvv::sim::Status* engineStatus(const QString& jid, int presence, int capabilities = 0,
                                       const QHash<int, int>& versions = {}, const QString& message = QString(),
                                       const QDateTime& lastOnMobile = QDateTime())
{
    // Versions are set for these bits alone; an entry in `versions` for another bit, such as 0x4,
    // is ignored.
    static const QList<int> versioned = {0x1, 0x2, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000,
                                         0x2000, 0x4000, 0x8000};
    auto* engine = new nuvv::sim::Status;
    engine->setJid(nuvv::sim::jid(jid).get());
    engine->setPresence(presence, 0);
    engine->setMessage(message.toUtf8().constData());
    // A fixed time keeps this field equal between statuses, whenever the test runs.
    engine->setTimestamp(nuvv::sim::time(QDateTime(QDate(2026, 3, 4), QTime(8, 0), Qt::UTC)).get());
    engine->setLastOnMobile(nuvv::sim::time(lastOnMobile).get());
    engine->setCapabilities(capabilities);
    // With versions {0x10: 3}, 0x10 gets 3 whatever the mask says, and 0x20 gets 1 or 0 by the
    // mask. `capabilities` plays no part here.
    for (int capability : versioned)
        engine->setCapabilityVersion(
            capability, versions.value(capability, (capability & talk::Status::localCapabilityMask) ? 1 : 0));
    // The caller owns the returned object.
    return engine;
}

// The same as the client's record.
inline talk::Status presence(const QString& jid, int presence, int capabilities = 0,
                             const QHash<int, int>& versions = {}, const QString& message = QString(),
                             const QDateTime& lastOnMobile = QDateTime())
{
    // Takes ownership, so the engine object is freed on return, after the client's record has been
    // built.
    const std::unique_ptr<nuvv::sim::Status> engine(
        engineStatus(jid, presence, capabilities, versions, message, lastOnMobile));
    return talk::Status(engine.get());
}

} // namespace NuvvTest
