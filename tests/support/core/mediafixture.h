#pragma once

#include "factory.h"
#include "signedin.h"
#include "settings/settings.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "nuvv/sim.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace NuvvTest {

// A service locator with loaded settings of a signed-in user and an engine wrapper
// over a fresh simulated engine (not logged in: the media side needs no login).
struct MediaFixture
{
    std::unique_ptr<Factory> factory;
    Settings* settings = nullptr;
    talk::MediaEngine* media = nullptr;
    nuvv::ITalk* engineSession = nullptr;

    // False when the settings never load.
    bool setUp()
    {
        nuvv::sim::resetWorld();
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::setAudioOutputEnabled(false);
        factory = NuvvTest::initializedFactory();
        if (!factory)
            return false;
        settings = factory->settings();
        // A user of its own for every fixture: the store outlives the fixture.
        static int users = 0;
        settings->setUserName(QStringLiteral("user%1@talk.zubbapp.example").arg(++users));
        media = factory->mediaEngine();
        const QList<nuvv::ITalk*> sessions = nuvv::sim::sessions();
        engineSession = sessions.isEmpty() ? nullptr : sessions.last();
        return media && engineSession;
    }

    nuvv::IMediaEngine* engine() const { return engineSession->mediaEngine(); }

    // The operations of one name the client called on the engine.
    int engineCallCount(const QString& operation) const
    {
        return nuvv::sim::engineCalls(engineSession, operation).size();
    }
};

} // namespace NuvvTest
