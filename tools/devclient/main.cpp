// zubb-dev-client: the client's service locator, session, engine wrapper and models in a
// plain window, for development runs against zubb-dev-service and for its suites.
//
//   ZUBB_SERVICE_URL=<service address> ZUBB_ENGINE_SOCKET=<engine socket>
//       ZUBB_DEV_PASSWORD=<password> zubb-dev-client --account <user name or JID>
//
// The password comes from the environment, so that it shows in no process list. The
// client keeps its data under the usual folders of HOME and XDG_*: give each client its
// own. It signs in at once; the JSON lines it reads and writes are those of ClientScript.
#include "clientscript.h"
#include "devclientwindow.h"

#include "factory.h"
#include "sessionmanager.h"

#include "util/devconfig.h"
#include "util/toolarguments.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <memory>

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("User name or JID to sign in with."),
                                     QStringLiteral("name"));
    const QCommandLineOption hidden(QStringLiteral("hidden"), QStringLiteral("Do not show the window."));
    parser.addOptions({account, hidden});
    ToolArguments::parseBeforeApplication(parser, argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zubb-dev-client"));

    QTextStream err(stderr);
    const QString password = qEnvironmentVariable("ZUBB_DEV_PASSWORD");
    if (!parser.isSet(account) || password.isEmpty()) {
        err << "zubb-dev-client needs --account <name> and the password in ZUBB_DEV_PASSWORD" << Qt::endl;
        return 2;
    }
    if (DevConfig::serviceUrl().isEmpty() || DevConfig::engineSocket().isEmpty()) {
        err << "zubb-dev-client needs ZUBB_SERVICE_URL and ZUBB_ENGINE_SOCKET of a running zubb-dev-service"
            << Qt::endl;
        return 2;
    }
    DevConfig::logActiveOverrides();

    Factory factory;
    std::unique_ptr<DevClientWindow> window;
    std::unique_ptr<ClientScript> script;
    QObject::connect(&factory, &Factory::initialized, &app, [&] {
        window = std::make_unique<DevClientWindow>(&factory);
        window->setWindowTitle(QStringLiteral("zubb-dev-client: %1").arg(parser.value(account)));
        script = std::make_unique<ClientScript>(&factory, window.get());
        if (!parser.isSet(hidden))
            window->show();
        SessionManager* session = factory.sessionManager();
        session->setUsername(parser.value(account));
        session->setPassword(password);
        session->startConnectionMonitoring();
    });
    factory.initSettings(false);
    const int code = app.exec();
    script.reset();
    window.reset();
    return code;
}
