#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

// A development program as a child process that writes one JSON object a line: the lines
// are collected, input lines sent to its standard input.
class JsonLineProcess
{
public:
    using Match = std::function<bool(const QJsonObject& line)>;

    ~JsonLineProcess() { stop(); }

    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        return m_process.waitForStarted();
    }

    // Closes its input, which ends it, and waits.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Ends it at once, with no last word, as a crash or a kill does.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }

    void send(const QByteArray& line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten();
    }

    // The next line not yet looked at that matches; lines passed over are looked at. Empty
    // when none comes while the program runs.
    QJsonObject waitFor(const Match& match) { return waitFrom(m_next, match); }

    // The first line of all, written before or later, that matches; what was looked at
    // stays as it was.
    QJsonObject waitForAny(const Match& match)
    {
        int from = 0;
        return waitFrom(from, match);
    }

    // The next line not yet looked at that holds `key`.
    QJsonObject waitForLine(const QString& key)
    {
        return waitFor([&key](const QJsonObject& line) { return line.contains(key); });
    }

    // Every line written so far.
    QList<QJsonObject> lines()
    {
        readAvailable();
        return m_lines;
    }

    // Every line written so far as it was written, those that are no JSON among them.
    QList<QByteArray> texts()
    {
        readAvailable();
        return m_texts;
    }

    QProcess& process() { return m_process; }

private:
    QJsonObject waitFrom(int& next, const Match& match)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            readAvailable();
            for (; next < m_lines.size(); ++next) {
                if (match(m_lines.at(next)))
                    return m_lines.at(next++);
            }
            if (clock.elapsed() > 60000 || m_process.state() != QProcess::Running)
                return QJsonObject();
            m_process.waitForReadyRead(1000);
        }
    }

    void readAvailable()
    {
        while (m_process.canReadLine()) {
            m_texts.append(m_process.readLine().trimmed());
            m_lines.append(QJsonDocument::fromJson(m_texts.last()).object());
        }
    }

    QProcess m_process;
    QList<QJsonObject> m_lines;
    QList<QByteArray> m_texts;
    int m_next = 0;
};
