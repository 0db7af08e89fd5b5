#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <iterator>

// One account's connection to the service's engine socket, in its frames: a length of
// four bytes (big-endian), a version byte, the message as JSON.
class SocketPeer
{
public:
    bool connectTo(const QString& socketPath)
    {
        m_socket.connectToServer(socketPath);
        return m_socket.waitForConnected(5000);
    }

    bool signIn(const QString& socketPath, const QString& jid, const QString& password)
    {
        if (!connectTo(socketPath))
            return false;
        send({{"op", "login"}, {"jid", jid}, {"password", password}});
        return heard("loginCompleted");
    }

    void send(const QJsonObject& message)
    {
        const QByteArray payload = QJsonDocument(message).toJson(QJsonDocument::Compact);
        QByteArray frame(5, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(payload.size()), frame.data());
        frame[4] = char(1);
        m_socket.write(frame + payload);
    }

    // The messages of that op so far.
    QList<QJsonObject> heardOf(const QString& op)
    {
        read();
        QList<QJsonObject> found;
        std::copy_if(m_heard.cbegin(), m_heard.cend(), std::back_inserter(found),
                     [&op](const QJsonObject& message) { return message.value("op").toString() == op; });
        return found;
    }

    // The peer takes nothing more from the socket: what the service sends stays with it.
    void stopReading() { m_socket.setReadBufferSize(1); }
    void resumeReading() { m_socket.setReadBufferSize(0); }
    bool isOpen() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    // Whether the service ended the connection; the peer reads again to hear of it.
    bool closedByTheService()
    {
        m_socket.setReadBufferSize(0);
        return QTest::qWaitFor([this] {
            read();
            return m_socket.state() == QLocalSocket::UnconnectedState;
        }, 10000);
    }

    // Whether `count` messages of that op came, waiting for them.
    bool heard(const QString& op, int count = 1)
    {
        return QTest::qWaitFor([&] { return heardOf(op).size() >= count; }, 10000);
    }

private:
    void read()
    {
        m_buffer += m_socket.readAll();
        while (m_buffer.size() >= 5) {
            const int length = int(qFromBigEndian<quint32>(m_buffer.constData()));
            if (m_buffer.size() < 5 + length)
                return;
            m_heard.append(QJsonDocument::fromJson(m_buffer.mid(5, length)).object());
            m_buffer.remove(0, 5 + length);
        }
    }

    QLocalSocket m_socket;
    QByteArray m_buffer;
    QList<QJsonObject> m_heard;
};
