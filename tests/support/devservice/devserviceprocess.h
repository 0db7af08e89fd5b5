#pragma once

#include "support/devservice/jsonlineprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

// zubb-dev-service as a child process: started on a data folder, its JSON output lines
// collected, control lines sent to its standard input.
class DevServiceProcess
{
public:
    // Starts the program and waits for the line with its address.
    bool start(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        if (!m_process.start(QStringLiteral(ZUBB_DEV_SERVICE_PROGRAM), arguments, environment))
            return false;
        m_started = waitForLine(QStringLiteral("address"));
        m_origin = QUrl(m_started.value(QStringLiteral("address")).toString());
        return m_origin.isValid();
    }

    // Starts on the data folder `data` at a port of its own choosing, as the running-client
    // suites use it; `more` are further arguments.
    bool startOn(const QString& data, const QStringList& more = {},
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        return start(QStringList{QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")} + more,
                     environment);
    }

    // Starts on the data folder `folder`/data with an engine world of these accounts
    // (`folder`/world.json) served at `folder`/engine.socket, without the engine world and
    // socket of this process's environment. Its passwords are hashed in `hashIterations` rounds.
    bool startWithWorld(const QString& folder, const QJsonArray& accounts, int hashIterations = 1000)
    {
        QFile file(QDir(folder).filePath(QStringLiteral("world.json")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"), accounts}}).toJson());
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ZUBB_ENGINE_WORLD"));
        environment.remove(QStringLiteral("ZUBB_ENGINE_SOCKET"));
        return start({QStringLiteral("--data"), QDir(folder).filePath(QStringLiteral("data")), QStringLiteral("--world"),
                      file.fileName(), QStringLiteral("--hash-iterations"), QString::number(hashIterations),
                      QStringLiteral("--engine-socket"), QDir(folder).filePath(QStringLiteral("engine.socket"))},
                     environment);
    }

    void stop() { m_process.stop(); }
    // Ends it at once, with no last word, as a crash or a kill does.
    void kill() { m_process.kill(); }

    // `base` for a client of this service: its address, its engine socket and, over HTTPS,
    // the authority of its certificate.
    QProcessEnvironment clientEnvironment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert(QStringLiteral("ZUBB_SERVICE_URL"), m_origin.toString());
        base.insert(QStringLiteral("ZUBB_ENGINE_SOCKET"), m_started.value(QStringLiteral("socket")).toString());
        if (m_origin.scheme() == QLatin1String("https"))
            base.insert(QStringLiteral("ZUBB_SERVICE_CA"), m_started.value(QStringLiteral("ca")).toString());
        return base;
    }

    // Exit code once it stopped with `arguments`; its first error line in `error`.
    static int runToEnd(const QStringList& arguments, QByteArray* error,
                        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZUBB_DEV_SERVICE_PROGRAM), arguments);
        process.closeWriteChannel();
        process.waitForFinished(30000);
        *error = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QUrl origin() const { return m_origin; }
    qint64 processId() { return m_process.process().processId(); }
    // The line the program printed once it listened.
    QJsonObject started() const { return m_started; }

    // Sends a control line and returns the line that answers it.
    QJsonObject control(const QByteArray& line, const QString& answerKey)
    {
        m_process.send(line);
        return waitForLine(answerKey);
    }

    // Every request line ({"request", "status"}) printed so far.
    QList<QJsonObject> requestLines()
    {
        QList<QJsonObject> requests;
        for (const QJsonObject& line : m_process.lines()) {
            if (line.contains(QStringLiteral("request")))
                requests.append(line);
        }
        return requests;
    }

    // How many request lines so far (of every run) have a target that holds `part`.
    int requestCount(const QString& part)
    {
        int count = 0;
        for (const QJsonObject& line : requestLines()) {
            if (line.value(QStringLiteral("request")).toString().contains(part))
                ++count;
        }
        return count;
    }

    // The next line not yet looked at that holds `key`; empty when none comes.
    QJsonObject waitForLine(const QString& key) { return m_process.waitForLine(key); }

private:
    JsonLineProcess m_process;
    QUrl m_origin;
    QJsonObject m_started;
};
