#pragma once

#include "interprocesshelper.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <memory>

// Plays the monitor program's listener on the user's "zubb.monitor" socket, on a thread of
// its own so that it keeps answering while the test blocks another thread. It keeps every
// connection's commands in arrival order and answers Pings with Pongs while asked to.
class FakeMonitor : public QObject
{
public:
    enum Start { ListenNow, ListenLater };

    explicit FakeMonitor(Start start = ListenNow)
    {
        m_thread.start();
        moveToThread(&m_thread);
        if (start == ListenNow)
            startListening();
    }

    // Listens on the socket, replacing a file left there.
    void startListening()
    {
        QMetaObject::invokeMethod(this, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }

    ~FakeMonitor() override
    {
        QMetaObject::invokeMethod(this, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Goes as a monitor that died: its socket and every connection with it.
    void stopListening()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server.reset();
                m_listening = false;
            },
            Qt::BlockingQueuedConnection);
    }

    bool isListening() const { return m_listening; }

    // The commands of each connection so far, oldest connection first.
    QList<QList<IPCCommand>> connections() const
    {
        QMutexLocker locker(&m_mutex);
        return m_connections;
    }

    // Every command of `action` over all connections.
    QList<IPCCommand> commands(int action) const
    {
        QList<IPCCommand> found;
        for (const QList<IPCCommand>& connection : connections()) {
            for (const IPCCommand& command : connection) {
                if (command.type() == action)
                    found.append(command);
            }
        }
        return found;
    }

    // Lines that did not decode, raw.
    int garbledLines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_garbled;
    }

    void setAnswerPings(bool answer)
    {
        QMutexLocker locker(&m_mutex);
        m_answerPings = answer;
    }

    // Bytes written to the newest connection as they are.
    void sendRaw(const QByteArray& bytes)
    {
        QMetaObject::invokeMethod(
            this,
            [this, bytes] {
                if (m_newest)
                    m_newest->write(bytes);
            },
            Qt::BlockingQueuedConnection);
    }

    // Keeps the monitor from reading for `ms`, as a busy one would; returns once the hold began.
    void hold(int ms)
    {
        QSemaphore holding;
        QMetaObject::invokeMethod(
            this,
            [ms, &holding] {
                holding.release();
                QThread::msleep(ulong(ms));
            },
            Qt::QueuedConnection);
        holding.acquire();
    }

    // Ends the newest connection, as a monitor that died would.
    void dropNewest()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_newest)
                    m_newest->abort();
            },
            Qt::BlockingQueuedConnection);
    }

private:
    void listen()
    {
        m_server = std::make_unique<QLocalServer>();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(IPCCommand::serverName());
        m_listening = m_server->listen(IPCCommand::serverName());
        connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection()) {
                int index;
                {
                    QMutexLocker locker(&m_mutex);
                    index = m_connections.size();
                    m_connections.append(QList<IPCCommand>());
                }
                m_newest = socket;
                connect(socket, &QLocalSocket::readyRead, this, [this, socket, index] { read(socket, index); });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                read(socket, index);
            }
        });
    }

    void read(QLocalSocket* socket, int index)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            if (line.isEmpty())
                continue;
            const IPCCommand command = IPCCommand::fromRawData(line);
            bool answer;
            {
                QMutexLocker locker(&m_mutex);
                if (command.type() == IPCCommand::Invalid)
                    ++m_garbled;
                else
                    m_connections[index].append(command);
                answer = m_answerPings;
            }
            if (command.type() == IPCCommand::Ping && answer)
                socket->write(PongCommand().toRawData());
        }
    }

    QThread m_thread;
    std::unique_ptr<QLocalServer> m_server;
    QPointer<QLocalSocket> m_newest;
    mutable QMutex m_mutex;
    QList<QList<IPCCommand>> m_connections;
    int m_garbled = 0;
    bool m_answerPings = true;
    bool m_listening = false;
};
