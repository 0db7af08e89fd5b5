#pragma once

#include "factory.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "signinanswer.h"
#include "talk/talk.h"
#include "testservice.h"

#include "nuvv/sim.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace NuvvTest {

// A service locator whose settings have loaded and which has created everything, over
// the test process's temporary data root; null when the settings did not load.
inline std::unique_ptr<Factory> initializedFactory()
{
    auto factory = std::make_unique<Factory>();
    QSignalSpy initialized(factory.get(), &Factory::initialized);
    factory->initSettings(false);
    if (!initialized.wait(10000))
        return nullptr;
    return factory;
}

// Stores settings as a previous run would have, through a locator of its own: the next
// locator loads them. False when they were not stored.
inline bool storeSettings(const std::function<void(Settings&)>& change)
{
    std::unique_ptr<Factory> factory = initializedFactory();
    if (!factory)
        return false;
    change(*factory->settings());
    QSignalSpy closed(factory->settings(), &SqliteSettingsQueuedThread::storageClosed);
    factory->settings()->closeStorage();
    return closed.wait(5000);
}

// The local service of this process, answering the connectivity check and the sign-ins
// of the simulated engine's accounts; every service address points at it.
inline TestService& signInService()
{
    static TestService* service = [] {
        auto* started = new TestService;
        if (!started->start())
            qFatal("The local test service does not start");
        started->script("GET", QStringLiteral("/conectivitiycheck"), {TestAnswer::withStatus(204)});
        qputenv("ZUBB_SERVICE_URL", started->origin().toString().toUtf8());
        return started;
    }();
    return *service;
}

// Makes the simulated account `jid` when missing and lets the local service sign it in;
// returns its password.
inline QString prepareSignIn(const QString& jid)
{
    const QString password = QStringLiteral("secret");
    nuvv::sim::addAccount(jid, password);
    serveSignIn(signInService(), jid.section(QLatin1Char('@'), 1));
    return password;
}

// An initialized service locator signed in as `jid` (the simulated account is made
// when missing) through the local service, with the session at Connected; null when
// the sign-in does not get there. `beforeSignIn` sees the locator once it is initialized.
inline std::unique_ptr<Factory> signedInFactory(const QString& jid,
                                                const std::function<void(Factory&)>& beforeSignIn = {})
{
    const QString password = prepareSignIn(jid);
    std::unique_ptr<Factory> factory = initializedFactory();
    if (!factory)
        return nullptr;
    if (beforeSignIn)
        beforeSignIn(*factory);
    SessionManager* session = factory->sessionManager();
    session->setUsername(jid);
    session->setPassword(password);
    session->startConnectionMonitoring();
    const bool connected = QTest::qWaitFor(
        [session] { return session->sessionState() == SessionManager::Connected; }, 10000);
    if (!connected || !factory->talk()->isLoggedIn())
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
