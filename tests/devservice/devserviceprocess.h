#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QUrl>

// zubb-dev-service as a child process: started on a data folder, its JSON output lines
// collected, control lines sent to its standard input.
class DevServiceProcess
{
public:
    ~DevServiceProcess() { stop(); }

    // Starts the program and waits for the line with its address.
    bool start(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(ZUBB_DEV_SERVICE_PROGRAM));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        m_started = waitForLine(QStringLiteral("address"));
        m_origin = QUrl(m_started.value(QStringLiteral("address")).toString());
        return m_origin.isValid();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Exit code once it stopped with `arguments`; its first error line in `error`.
    static int runToEnd(const QStringList& arguments, QByteArray* error)
    {
        QProcess process;
        process.start(QStringLiteral(ZUBB_DEV_SERVICE_PROGRAM), arguments);
        process.closeWriteChannel();
        process.waitForFinished(30000);
        *error = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QUrl origin() const { return m_origin; }
    // The line the program printed once it listened.
    QJsonObject started() const { return m_started; }

    // Sends a control line and returns the line that answers it.
    QJsonObject control(const QByteArray& line, const QString& answerKey)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten();
        return waitForLine(answerKey);
    }

    // Every request line ({"request", "status"}) printed so far.
    QList<QJsonObject> requestLines()
    {
        readAvailable();
        QList<QJsonObject> requests;
        for (const QJsonObject& line : m_lines) {
            if (line.contains(QStringLiteral("request")))
                requests.append(line);
        }
        return requests;
    }

    // The next line not yet looked at that holds `key`; empty when none comes.
    QJsonObject waitForLine(const QString& key)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            readAvailable();
            for (; m_next < m_lines.size(); ++m_next) {
                if (m_lines.at(m_next).contains(key))
                    return m_lines.at(m_next++);
            }
            if (clock.elapsed() > 60000 || m_process.state() != QProcess::Running)
                return QJsonObject();
            m_process.waitForReadyRead(1000);
        }
    }

private:
    void readAvailable()
    {
        while (m_process.canReadLine())
            m_lines.append(QJsonDocument::fromJson(m_process.readLine()).object());
    }

    QProcess m_process;
    QUrl m_origin;
    QJsonObject m_started;
    QList<QJsonObject> m_lines;
    int m_next = 0;
};
