#pragma once

#include "signedin.h"

#include "commandline.h"
#include "login/loginwizard.h"
#include "mainwindow/mainwindow.h"
#include "widgets/application.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace NuvvTest {

// The suite's application object (the suite's main makes an Application).
inline Application& application()
{
    Application* app = Application::instance();
    if (!app)
        qFatal("The suite's application object is no Application");
    return *app;
}

// Starts the suite's application on a new service locator, as main does, and waits
// until the settings have loaded and the windows exist; null when they do not come.
// The service addresses point at the local test service.
inline std::unique_ptr<Factory> startedApplication(const CommandLine& commandLine = CommandLine())
{
    signInService();
    auto factory = std::make_unique<Factory>();
    QSignalSpy initialized(factory.get(), &Factory::initialized);
    application().start(factory.get(), commandLine);
    if (!initialized.wait(10000) || !application().loginWizard() || !application().mainWindow())
        return nullptr;
    return factory;
}

// The suite's application started and signed in as `jid` (made in the simulated engine
// when missing) through its login window, with the session Connected and the main
// window shown; null when it does not get there. `beforeSignIn` sees the locator once
// the windows exist.
inline std::unique_ptr<Factory> signedInApplication(const QString& jid,
                                                    const std::function<void(Factory&)>& beforeSignIn = {})
{
    const QString password = prepareSignIn(jid);
    std::unique_ptr<Factory> factory = startedApplication();
    if (!factory)
        return nullptr;
    if (beforeSignIn)
        beforeSignIn(*factory);
    LoginWizard* wizard = application().loginWizard();
    wizard->setUserName(jid);
    wizard->setPassword(password);
    emit wizard->loginRequested();
    SessionManager* session = factory->sessionManager();
    const bool shown = QTest::qWaitFor(
        [&] {
            return session->sessionState() == SessionManager::Connected && application().mainWindow()
                && application().mainWindow()->isVisible();
        },
        10000);
    return shown ? std::move(factory) : nullptr;
}

} // namespace NuvvTest
