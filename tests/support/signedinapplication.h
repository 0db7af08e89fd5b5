#pragma once

#include "signedin.h"

#include "commandline.h"
#include "login/loginwizard.h"
#include "mainwindow/mainwindow.h"
#include "shell/application.h"
#include "util/apppath.h"

#include <QAbstractButton>
#include <QDate>
#include <QFileInfo>
#include <QLineEdit>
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

// Drops a remembered login from the stored settings, so that the next start begins signed
// out; false when the store exists and could not be written.
inline bool forgetStoredLogin()
{
    if (!QFileInfo(Util::settingsDatabasePath()).isFile())
        return true;
    return storeSettings([](Settings& settings) {
        settings.removeLoginUser();
        settings.removeLoginPass();
    });
}

// Starts the suite's application on a new service locator, as main does, and waits
// until the settings have loaded and the windows exist; null when they do not come.
// The service addresses point at the local test service.
inline std::unique_ptr<Factory> startedApplication(const CommandLine& commandLine = CommandLine())
{
    // The onboarding of a first sign-in stores the typed profile.
    signInService().script("POST", QStringLiteral("/v3/account/registration/update-account"),
                           {TestAnswer::withStatus(200, "{}")});
    auto factory = std::make_unique<Factory>();
    QSignalSpy initialized(factory.get(), &Factory::initialized);
    application().start(factory.get(), commandLine);
    // The main window is built once the login window is on the screen.
    if (!initialized.wait(10000) || !application().loginWizard()
        || !QTest::qWaitFor([] { return application().mainWindow() != nullptr; }, 10000))
        return nullptr;
    return factory;
}

// Walks the onboarding that a first sign-in opens, as a user would: a name, a birthday
// and a gender, the devices as they are, no picture, the consent when owed. True once
// the main window shows.
inline bool walkOnboarding(LoginWizard* wizard, MainWindow* mainWindow)
{
    for (int step = 0; step < 8 && !mainWindow->isVisible(); ++step) {
        auto* next = wizard->findChild<QAbstractButton*>(QStringLiteral("nextButton"));
        switch (wizard->currentPage()) {
        case LoginWizard::Login:
            if (!QTest::qWaitFor([&] { return mainWindow->isVisible() || wizard->currentPage() != LoginWizard::Login; },
                                 10000))
                return false;
            continue;
        case LoginWizard::PersonalInfo: {
            auto* form = wizard->findChild<QWidget*>(QStringLiteral("OnboardingProfile"));
            form->findChild<QLineEdit*>(QStringLiteral("firstNameEdit"))->setText(QStringLiteral("Test"));
            form->findChild<QLineEdit*>(QStringLiteral("lastNameEdit"))->setText(QStringLiteral("User"));
            QMetaObject::invokeMethod(form, "setBirthday", Q_ARG(QDate, QDate(1990, 6, 15)));
            form->findChild<QAbstractButton*>(QStringLiteral("femaleBox"))->setChecked(true);
            next->click();
            break;
        }
        case LoginWizard::Consent: {
            auto* agree = wizard->findChild<QAbstractButton*>(QStringLiteral("agreeButton"));
            if (!QTest::qWaitFor([agree] { return agree->isEnabled(); }, 10000))
                return false;
            agree->click();
            return QTest::qWaitFor([&] { return mainWindow->isVisible(); }, 10000);
        }
        default:
            next->click();
            break;
        }
    }
    return mainWindow->isVisible();
}

// The suite's application started and signed in as `jid` (made in the simulated engine
// when missing) through its login window, with the session Connected and the main
// window shown; null when it does not get there. `beforeSignIn` sees the locator once
// the windows exist. The application starts with `commandLine`.
inline std::unique_ptr<Factory> signedInApplication(const QString& jid,
                                                    const std::function<void(Factory&)>& beforeSignIn = {},
                                                    const CommandLine& commandLine = CommandLine())
{
    const QString password = prepareSignIn(jid);
    // A login an earlier start remembered would sign in by itself once the service answers.
    if (!forgetStoredLogin())
        return nullptr;
    std::unique_ptr<Factory> factory = startedApplication(commandLine);
    if (!factory)
        return nullptr;
    if (beforeSignIn)
        beforeSignIn(*factory);
    LoginWizard* wizard = application().loginWizard();
    wizard->setUserName(jid);
    wizard->setPassword(password);
    emit wizard->loginRequested();
    SessionManager* session = factory->sessionManager();
    // The onboarding's form needs the connection.
    if (!QTest::qWaitFor([&] { return session->sessionState() == SessionManager::Connected; }, 10000)
        || !walkOnboarding(wizard, application().mainWindow()))
        return nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            return session->sessionState() == SessionManager::Connected && application().mainWindow()
                && application().mainWindow()->isVisible();
        },
        10000);
    return shown ? std::move(factory) : nullptr;
}

} // namespace NuvvTest
