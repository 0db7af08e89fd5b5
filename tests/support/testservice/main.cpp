// zubb-test-service: the scripted local service as a process, for development runs and
// tests that need it outside their own process.
//
//   zubb-test-service [--https <folder>] [--script <file.json>] [--world <file.json>]
//                     [--lifetime <seconds>]
//
// Prints the port on the first line of its output, then one line per request
// ("<method> <target>"). With --https it makes a test certificate authority and a server
// certificate in <folder> ("ca.pem" there is the authority to trust). With --world it
// answers sign-ins from the accounts of that engine world file (the file the engine
// reads from ZUBB_ENGINE_WORLD). It stops when its standard input closes or after its
// lifetime (600 s by default).
#include "signinanswer.h"
#include "testcertificates.h"
#include "testservice.h"

#include "nuvv/sim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zubb-test-service"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption https(QStringLiteral("https"), QStringLiteral("Serve HTTPS; certificates go to <folder>."),
                                   QStringLiteral("folder"));
    const QCommandLineOption scriptFile(QStringLiteral("script"), QStringLiteral("Answers to give (JSON)."),
                                        QStringLiteral("file"));
    const QCommandLineOption world(QStringLiteral("world"), QStringLiteral("Sign-ins from this engine world (JSON)."),
                                   QStringLiteral("file"));
    const QCommandLineOption lifetime(QStringLiteral("lifetime"), QStringLiteral("Stop after <seconds>."),
                                      QStringLiteral("seconds"), QStringLiteral("600"));
    parser.addOptions({https, scriptFile, world, lifetime});
    parser.process(app);

    QTextStream err(stderr);
    NuvvTest::TestService service;
    if (parser.isSet(scriptFile)) {
        QFile file(parser.value(scriptFile));
        QString error;
        if (!file.open(QIODevice::ReadOnly)
            || !service.loadScript(QJsonDocument::fromJson(file.readAll()).object(), &error)) {
            err << "cannot load the script " << file.fileName() << ": " << error << Qt::endl;
            return 2;
        }
    }

    if (parser.isSet(world)) {
        if (!nuvv::sim::loadWorld(parser.value(world))) {
            err << "cannot load the world " << parser.value(world) << Qt::endl;
            return 2;
        }
        NuvvTest::serveSignIn(service);
    }

    bool started = false;
    if (parser.isSet(https)) {
        NuvvTest::TestCertificates certificates;
        QString error;
        if (!certificates.create(parser.value(https), &error)) {
            err << error << Qt::endl;
            return 2;
        }
        started = service.startHttps(certificates.serverCertificate(), certificates.serverKey());
    } else {
        started = service.start();
    }
    if (!started) {
        err << "cannot listen on 127.0.0.1" << Qt::endl;
        return 1;
    }

    service.setRequestObserver([](const NuvvTest::LoggedRequest& request) {
        std::printf("%s %s\n", request.method.constData(), request.target.constData());
        std::fflush(stdout);
    });
    std::printf("%u\n", unsigned(service.port()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QTimer::singleShot(parser.value(lifetime).toInt() * 1000, &app, &QCoreApplication::quit);
    const int code = app.exec();
    service.stop();
    return code;
}
