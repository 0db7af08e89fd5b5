#pragma once

#include "support/devservice/devserviceprocess.h"
#include "support/devservice/jsonlineprocess.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

// zubb-dev-client as a child process of the suites, and matchers of the lines it writes.
namespace DevClientProcess {

inline const QString alice = QStringLiteral("alice@talk.zubbapp.example");
inline const QString bob = QStringLiteral("bob@talk.zubbapp.example");

// A line of `event` whose fields hold the given values.
inline JsonLineProcess::Match eventLine(const QString& name, const QJsonObject& fields)
{
    return [name, fields](const QJsonObject& line) {
        if (line.value(QStringLiteral("event")).toString() != name)
            return false;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (line.value(it.key()) != it.value())
                return false;
        }
        return true;
    };
}

inline JsonLineProcess::Match state(const QString& name)
{
    return [name](const QJsonObject& line) { return line.value(QStringLiteral("state")).toString() == name; };
}

inline JsonLineProcess::Match answerTo(const QString& command)
{
    return [command](const QJsonObject& line) {
        return line.value(QStringLiteral("done")).toString() == command || line.contains(QStringLiteral("error"));
    };
}

inline QByteArray command(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Sends `line` and waits for the line that answers its command; empty when none came.
inline QJsonObject run(JsonLineProcess& client, const QJsonObject& line)
{
    client.send(command(line));
    return client.waitFor(answerTo(line.value(QStringLiteral("command")).toString()));
}

// Asks the client to quit and lets it go.
inline void quit(std::unique_ptr<JsonLineProcess>& client)
{
    if (client)
        client->send(command({{QStringLiteral("command"), QStringLiteral("quit")}}));
    client.reset();
}

// The environment of a client with its own home under `home`, pointed at `service`.
inline QProcessEnvironment environment(const QString& home, DevServiceProcess& service, const QString& password)
{
    QDir().mkpath(home);
    QProcessEnvironment environment = service.clientEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZUBB_DEV_PASSWORD"), password);
    return environment;
}

// A client signed in as `user` to `service`, with its own home under `home`; null when it
// did not start.
inline std::unique_ptr<JsonLineProcess> start(const QString& home, DevServiceProcess& service, const QString& user,
                                              const QString& password)
{
    auto client = std::make_unique<JsonLineProcess>();
    if (!client->start(QStringLiteral(ZUBB_DEV_CLIENT_PROGRAM), {QStringLiteral("--account"), user},
                       environment(home, service, password)))
        return nullptr;
    return client;
}

// Alice and bob of the demo world, each with a home in `folder`, both Connected; false when
// either did not sign in.
inline bool startDemoPair(const QString& folder, DevServiceProcess& service, std::unique_ptr<JsonLineProcess>* alice,
                          std::unique_ptr<JsonLineProcess>* bob)
{
    *alice = start(folder + QStringLiteral("/alice"), service, QStringLiteral("alice"), QStringLiteral("alice-demo"));
    *bob = start(folder + QStringLiteral("/bob"), service, QStringLiteral("bob"), QStringLiteral("bob-demo"));
    return *alice && *bob && !(*alice)->waitFor(state(QStringLiteral("Connected"))).isEmpty()
        && !(*bob)->waitFor(state(QStringLiteral("Connected"))).isEmpty();
}

} // namespace DevClientProcess
