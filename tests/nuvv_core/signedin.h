#pragma once

#include "factory.h"
#include "talk/talk.h"

#include "nuvv/sim.h"

#include <QTest>

#include <memory>

namespace NuvvTest {

// A service locator whose engine wrapper is signed in to the simulated engine as
// `jid` (the account is made when missing); null when the login does not complete.
inline std::unique_ptr<Factory> signedInFactory(const QString& jid)
{
    const QString password = QStringLiteral("secret");
    nuvv::sim::addAccount(jid, password);
    auto factory = std::make_unique<Factory>();
    talk::Talk* talk = factory->createTalk();
    talk->login(jid, password);
    if (!QTest::qWaitFor([talk] { return talk->isLoggedIn(); }, 5000))
        return nullptr;
    return factory;
}

// The newest session of the simulated engine: the signed-in wrapper's own.
inline nuvv::ITalk* newestEngineSession()
{
    const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
    return sessions.isEmpty() ? nullptr : sessions.last();
}

} // namespace NuvvTest
