// zubb-dev-service: the service side of the client on 127.0.0.1, for development runs.
//
//   zubb-dev-service --data <folder> [--port <n>] [--https <folder>] [--world <file.json>]
//                    [--token-lifetime <seconds>] [--hash-iterations <rounds>] [--ad-limit <count>]
//                    [--largest-upload <bytes>] [--gif-api-key <key>]
//                    [--engine-socket <path>]
//
// Keeps its state in <folder>/service.sqlite; an empty one is seeded from the world (by
// default the demo world drawn at build time). Without --port it listens on the port kept
// in <folder>/port, so that running clients find it again after a restart; the first start
// takes a free one. A kept port that another program holds stops the start, naming it.
// Serves the update feeds of the eight channels under /nuvv/releases/ from <folder>/releases,
// without a token; the default channel first offers the client's own version. Their
// installers record each start's arguments in <folder>/installs.log.
// Hosts the engine's world for clients run with ZUBB_ENGINE_SOCKET=<socket>, on a
// user-only socket (default: <runtime>/zubb-dev-engine-<port>.socket). The engine's world
// (accounts, lists with their versions, chats with history) is kept in the database too:
// made from the world on the first start, restored on later ones, stored after every
// change; engine logins are checked against the accounts' salted hashes. When
// ZUBB_ENGINE_WORLD names a file, the engine loads that one on every start instead, with
// its own passwords, and nothing of it is stored. Who is whose friend is the engine's record alone: a
// change of a profile or picture reaches the engine sessions of the account and of its
// friends as the notice "user_log_updated".
// Prints one JSON line {"address", "port", "database", "socket", "accounts"[, "ca"]} once it
// listens, then one {"request": "<method> <target>", "status"} per answered request (the
// values of "token" and "api_key" in the query shown as "(hidden)"). Reads
// control lines on its standard input, answering each with one JSON line:
//   expire-tokens     every token runs out now
//   drop-engine <jid> the engine connections of the account (a user name: on the client's
//                     domain) end as if the network dropped them
//   publish <channel> <version> [force]
//                     a new first entry of the channel's update feed, with its own installer
//   dump              {"dump": every table's rows, "releases": every update feed entry}
//   quit              stops (so does the end of the input)
#include "credentials.h"
#include "devdatabase.h"
#include "devenginestate.h"
#include "devport.h"
#include "devreleases.h"
#include "devrestservice.h"
#include "devworld.h"
#include "inputlines.h"
#include "testcertificates.h"
#include "testservice.h"

#include "util/devconfig.h"
#include "util/programnames.h"
#include "util/toolarguments.h"

#include "nuvv/sim.h"
#include "nuvv/types.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

void printLine(const QJsonObject& object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// The request's path and query for the log, without the values of query items that sign
// in ("token") or unlock the GIF service ("api_key").
QString loggedTarget(const QByteArray& target)
{
    const int query = target.indexOf('?');
    if (query < 0)
        return QString::fromUtf8(target);
    QList<QByteArray> items = target.mid(query + 1).split('&');
    for (QByteArray& item : items) {
        const int equals = item.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(item.left(equals));
        if (equals >= 0 && (name == "token" || name == "api_key"))
            item = item.left(equals) + "=(hidden)";
    }
    return QString::fromUtf8(target.left(query + 1) + items.join('&'));
}

// The engine's domain: the client signs in to the engine as <user name>@<domain>.
const QString engineDomain = QStringLiteral("talk.zubbapp.example");

QJsonObject control(const QByteArray& line, DevRestService& rest, DevDatabase& database, DevReleases& releases)
{
    if (line == "expire-tokens") {
        rest.expireTokens();
        return {{QStringLiteral("done"), QStringLiteral("expire-tokens")}};
    }
    if (line.startsWith("drop-engine ")) {
        QString jid = QString::fromUtf8(line.mid(int(qstrlen("drop-engine ")))).trimmed();
        if (!jid.contains(QLatin1Char('@')))
            jid += QLatin1Char('@') + engineDomain;
        nuvv::sim::dropAccountConnections(jid, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        return {{QStringLiteral("done"), QStringLiteral("drop-engine")}, {QStringLiteral("jid"), jid}};
    }
    if (line == "dump")
        return {{QStringLiteral("dump"), QJsonDocument::fromJson(database.dump()).object()},
                {QStringLiteral("releases"), releases.entries()}};
    if (line.startsWith("publish "))
        return releases.publish(line.mid(int(qstrlen("publish "))));
    return {{QStringLiteral("error"), QStringLiteral("unknown control line: %1").arg(QString::fromUtf8(line))}};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zubb-dev-service"));

    QCommandLineParser parser;
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder of the service's database."),
                                  QStringLiteral("folder"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (0: any free one; default: the one kept in the "
                                                 "data folder, else any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption https(QStringLiteral("https"),
                                   QStringLiteral("Serve HTTPS; certificates go to <folder> (ca.pem: the authority)."),
                                   QStringLiteral("folder"));
    const QCommandLineOption world(QStringLiteral("world"),
                                   QStringLiteral("World that seeds an empty database and the engine (JSON; default: "
                                                  "the demo world)."),
                                   QStringLiteral("file"), QStringLiteral(ZUBB_DEMO_WORLD));
    const QCommandLineOption tokenLifetime(QStringLiteral("token-lifetime"),
                                           QStringLiteral("Seconds a token lives (divided by ZUBB_TIME_SCALE)."),
                                           QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption hashIterations(QStringLiteral("hash-iterations"),
                                            QStringLiteral("PBKDF2 rounds for the passwords of a new world."),
                                            QStringLiteral("rounds"), QString::number(Credentials::defaultIterations));
    const QCommandLineOption adLimit(QStringLiteral("ad-limit"),
                                     QStringLiteral("Advertising requests per account and minute before 429."),
                                     QStringLiteral("count"), QStringLiteral("30"));
    const QCommandLineOption largestUpload(QStringLiteral("largest-upload"),
                                           QStringLiteral("Largest file an upload form admits, in bytes."),
                                           QStringLiteral("bytes"), QString::number(64 * 1024 * 1024));
    const QCommandLineOption gifApiKey(QStringLiteral("gif-api-key"),
                                       QStringLiteral("Access key the GIF endpoints take (default: the client's "
                                                      "placeholder, or ZUBB_GIF_API_KEY when set)."),
                                       QStringLiteral("key"), DevConfig::gifApiKey());
    
    const QCommandLineOption engineSocket(QStringLiteral("engine-socket"),
                                          QStringLiteral("Local socket of the engine's world (default: in the "
                                                         "runtime folder, named after the port)."),
                                          QStringLiteral("path"));
    parser.addOptions({data, port, https, world, tokenLifetime, hashIterations, adLimit, largestUpload, gifApiKey,
                       engineSocket});
    ToolArguments::parse(parser, app.arguments());

    QTextStream err(stderr);
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    bool lifetimeOk = false;
    const qint64 lifetime = parser.value(tokenLifetime).toLongLong(&lifetimeOk);
    const int rounds = parser.value(hashIterations).toInt();
    const int adsPerMinute = parser.value(adLimit).toInt();
    const qint64 uploadLimit = parser.value(largestUpload).toLongLong();
    if (!parser.isSet(data) || !portOk || portNumber > 65535 || !lifetimeOk || lifetime <= 0 || rounds < 1000
        || adsPerMinute < 1 || uploadLimit < 1 || parser.value(gifApiKey).isEmpty()) {
        err << "zubb-dev-service needs --data <folder>, a --port of 0 to 65535, a positive --token-lifetime, "
               "--ad-limit and --largest-upload, --hash-iterations of 1000 or more and a --gif-api-key"
            << Qt::endl;
        return ToolArguments::badUsage;
    }

    QJsonObject worldJson;
    {
        QFile file(parser.value(world));
        QJsonParseError error;
        const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                                       : QJsonDocument();
        if (!document.isObject()) {
            err << "cannot read the world " << file.fileName() << ": " << (file.isOpen() ? error.errorString() : file.errorString())
                << Qt::endl;
            return 2;
        }
        worldJson = document.object();
    }

    QString error;
    DevDatabase database;
    DevReleases releases;
    if (!QDir().mkpath(parser.value(data))
        || !database.open(QDir(parser.value(data)).filePath(QStringLiteral("service.sqlite")), &error)
        || !releases.open(parser.value(data), Util::programVersion, &error)
        || !DevWorld::seed(database, worldJson, QFileInfo(parser.value(world)).absoluteDir(), rounds, &error)) {
        err << "cannot start: " << error << Qt::endl;
        return 2;
    }
    // The seeding checked what the engine reads of the world.
    const bool engineKept = DevConfig::engineWorldFile().isEmpty();
    if (engineKept) {
        if (!DevEngineState::restore(database, parser.value(world), &error)) {
            err << "cannot start: " << error << Qt::endl;
            return 2;
        }
        DevEngineState::keep(database);
    }
    // Also makes the engine's world here, on the application's thread, before the service
    // threads ask it who is whose friend.
    nuvv::sim::setPeerMediaRouting(true);

    DevRestService::Options options;
    options.tokenLifetimeMs = qMax<qint64>(1, lifetime * 1000 / DevConfig::timeScale());
    options.adRequestsPerMinute = adsPerMinute;
    options.adWindowMs = qMax<qint64>(1, options.adWindowMs / DevConfig::timeScale());
    options.largestUpload = uploadLimit;
    options.formLifetimeMs = qMax<qint64>(1, options.formLifetimeMs / DevConfig::timeScale());
    options.gifApiKey = parser.value(gifApiKey);
    options.crashReportsFolder = QDir(parser.value(data)).filePath(QStringLiteral("crash-reports"));
    options.bugReportsFolder = QDir(parser.value(data)).filePath(QStringLiteral("bug-reports"));
    options.callQualityFolder = QDir(parser.value(data)).filePath(QStringLiteral("call-quality"));
    options.userLogChanged = [&app](const QStringList& usernames) {
        // The engine lives on the application's thread.
        QMetaObject::invokeMethod(&app, [usernames] {
            for (const QString& username : usernames)
                nuvv::sim::sendNotification(username + QLatin1Char('@') + engineDomain, QStringLiteral("user_log_updated"));
        });
    };
    options.runningPrivateSession = [](const QString& username, const QString& peer) {
        return nuvv::sim::runningPrivateSession(username + QLatin1Char('@') + engineDomain, peer);
    };
    options.friendsOf = [](const QString& username) {
        // The engine's accounts on the client's domain are the service's users.
        const QString domainPart = QLatin1Char('@') + engineDomain;
        QStringList names;
        for (const QString& jid : nuvv::sim::friendsOf(username + domainPart)) {
            if (jid.endsWith(domainPart))
                names.append(jid.chopped(domainPart.size()));
        }
        return names;
    };
    DevRestService rest(database, options);
    // On a later turn: the end may come while the engine's state is being stored.
    nuvv::sim::setPrivateSessionEndHandler([&app, &rest](const QString& session) {
        QMetaObject::invokeMethod(&app, [&rest, session] { rest.privateSessionEnded(session); }, Qt::QueuedConnection);
    });
    NuvvTest::TestService service;
    // One printf per line: stdio keeps the lines of the service threads whole.
    const auto logAnswer = [&service](const NuvvTest::LoggedRequest& request, const NuvvTest::TestAnswer& answer) {
        printLine({{QStringLiteral("request"), QString::fromLatin1(request.method) + QLatin1Char(' ') + loggedTarget(request.target)},
                   {QStringLiteral("status"), answer.status}});
        // The core logs every request with its body for tests to read; a service that runs
        // for hours keeps none of them (sign-ins carry passwords).
        service.clearLog();
    };
    rest.install(service, logAnswer);
    releases.install(service, logAnswer);

    quint16 listenPort = quint16(portNumber);
    const bool portKept = !parser.isSet(port);
    if (portKept && !DevPort::read(parser.value(data), &listenPort, &error)) {
        err << "cannot start: " << error << Qt::endl;
        return 2;
    }

    QJsonObject started;
    bool listening = false;
    if (parser.isSet(https)) {
        NuvvTest::TestCertificates certificates;
        if (!certificates.create(parser.value(https), &error)) {
            err << error << Qt::endl;
            return 2;
        }
        listening = service.startHttps(certificates.serverCertificate(), certificates.serverKey(), listenPort);
        started.insert(QStringLiteral("ca"), certificates.authorityCertificate());
    } else {
        listening = service.start(listenPort);
    }
    if (!listening) {
        err << "cannot listen on 127.0.0.1:" << listenPort;
        if (portKept && listenPort != 0)
            err << ", the port kept in " << DevPort::fileOf(parser.value(data))
                << ": another program holds it; stop that one, or remove the file to listen on a new port";
        err << Qt::endl;
        return 1;
    }
    if (!DevPort::write(parser.value(data), service.port(), &error)) {
        err << "cannot start: " << error << Qt::endl;
        return 2;
    }
    rest.setOrigin(service.origin());
    releases.setOrigin(service.origin());
    const QString socketPath = QFileInfo(parser.isSet(engineSocket)
                                             ? parser.value(engineSocket)
                                             : QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                                                   .filePath(QStringLiteral("zubb-dev-engine-%1.socket")
                                                                 .arg(service.port())))
                                   .absoluteFilePath();
    if (!nuvv::sim::serveWorld(socketPath, &error)) {
        err << "cannot start: " << error << Qt::endl;
        return 1;
    }
    started.insert(QStringLiteral("socket"), socketPath);
    QJsonArray accounts;
    for (const QJsonValue& account : worldJson.value(QStringLiteral("accounts")).toArray())
        accounts.append(account.toObject().value(QStringLiteral("jid")));
    started.insert(QStringLiteral("accounts"), accounts);
    started.insert(QStringLiteral("address"), service.origin().toString());
    started.insert(QStringLiteral("port"), int(service.port()));
    started.insert(QStringLiteral("database"), QDir(parser.value(data)).absoluteFilePath(QStringLiteral("service.sqlite")));
    printLine(started);

    InputLines input;
    bool quitLine = false;
    QObject::connect(&input, &InputLines::ended, &app, &QCoreApplication::quit);
    QObject::connect(&input, &InputLines::lineRead, &app, [&](const QByteArray& line) {
        if (line == "quit") {
            quitLine = true;
            app.quit();
        } else {
            printLine(control(line, rest, database, releases));
        }
    });
    const int code = app.exec();
    service.stop();
    // The engine's password checks read the database: none outlives it.
    nuvv::sim::setPasswordChecker(nullptr);
    // A change of the last turn has not been stored yet.
    if (engineKept && !DevEngineState::save(database, &error)) {
        err << "cannot store the engine state: " << error << Qt::endl;
        if (quitLine)
            printLine({{QStringLiteral("error"), QStringLiteral("cannot store the engine state: %1").arg(error)}});
        return 1;
    }
    // Answered once everything is stored and nothing listens any more.
    if (quitLine)
        printLine({{QStringLiteral("done"), QStringLiteral("quit")}});
    return code;
}
