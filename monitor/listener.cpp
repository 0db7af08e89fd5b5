#include "listener.h"

#include "util/logging.h"
#include "util/peercredentials.h"

#include <QLocalServer>
#include <QQueue>

Listener::Listener(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    qRegisterMetaType<FreezeCommand>("FreezeCommand");
    qRegisterMetaType<CrashCommand>("CrashCommand");
    qRegisterMetaType<ProxyChangedCommand>("ProxyChangedCommand");
    // Crash commands carry a proxy password and name files the monitor uploads and deletes:
    // only the user's own processes may reach the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &Listener::newConnection);
}

Listener::~Listener()
{
    qCDebug(lcMonitor) << "Listener destroyed";
}

bool Listener::run()
{
    const QString path = IPCCommand::serverName();
    if (path.isEmpty()) {
        qCCritical(lcMonitor) << "No runtime folder for the monitor's socket";
        return false;
    }
    // A monitor that was killed leaves its socket file behind, and listen() refuses an
    // existing path. The single-instance lock says that no other monitor serves it.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qCCritical(lcMonitor) << m_server->errorString();
        return false;
    }
    qCDebug(lcMonitor) << "Listening on" << m_server->fullServerName();
    return true;
}

void Listener::stop()
{
    qCDebug(lcMonitor) << "Listener stopped";
    m_server->close();
    dropConnection();
}

void Listener::exit()
{
    if (!m_socket)
        return;
    ExitCommand command;
    command.setValue(IPCValue::reason, IPCValue::monitorExitReason);
    write(command);
}

void Listener::crashOnFreeze()
{
    if (!m_socket)
        return;
    qCDebug(lcMonitor) << "Ordering the frozen client to crash";
    write(CrashCommand());
}

void Listener::newConnection()
{
    qCDebug(lcMonitor) << "New connection";
    QLocalSocket* socket = m_server->nextPendingConnection();
    if (!socket) {
        qCWarning(lcMonitor) << "Null socket incoming!";
        return;
    }
    // Turned away before it can replace the client's connection.
    if (!Util::peerIsOwnUser(socket->socketDescriptor())) {
        qCWarning(lcMonitor) << "Connection of another user refused";
        socket->abort();
        socket->deleteLater();
        return;
    }
    dropConnection();
    m_socket = socket;
    // A full buffer without a line feed is a line too long: readyRead closes the connection.
    socket->setReadBufferSize(maxLineBytes + 1);
    connect(socket, &QLocalSocket::readyRead, this, &Listener::readyRead);
    connect(socket, &QLocalSocket::disconnected, this, &Listener::disconnected);
    connect(socket, &QLocalSocket::errorOccurred, this, &Listener::socketError);
}

void Listener::disconnected()
{
    qCDebug(lcMonitor) << "Client disconnected" << sender();
    if (!m_socket) {
        qCWarning(lcMonitor) << "Dead socket.";
        return;
    }
    // Lines the client wrote just before closing are still in the buffer.
    readyRead();
    if (m_socket) {
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void Listener::readyRead()
{
    if (!m_socket) {
        qCWarning(lcMonitor) << "Dead socket.";
        return;
    }
    // Every line at hand is decoded before the first is acted on.
    QQueue<IPCCommand> queue;
    while (m_socket->canReadLine() && m_socket->isReadable()) {
        const QByteArray line = m_socket->readLine().trimmed();
        if (line.isEmpty()) {
            qCWarning(lcMonitor) << "Empty request!";
            continue;
        }
        const IPCCommand command = IPCCommand::fromRawData(line);
        if (command.type() != IPCCommand::Invalid)
            queue.enqueue(command);
    }
    if (m_socket->bytesAvailable() > maxLineBytes) {
        qCWarning(lcMonitor) << "Line longer than" << maxLineBytes << "bytes, connection closed";
        dropConnection();
    }
    while (!queue.isEmpty()) {
        const IPCCommand command = queue.dequeue();
        qCInfo(lcMonitor) << "Queue size:" << queue.size() << "type:" << command.type();
        dispatch(command);
    }
}

void Listener::socketError(QLocalSocket::LocalSocketError error)
{
    qCCritical(lcMonitor) << "Socket error" << int(error);
    if (m_socket)
        qCCritical(lcMonitor) << m_socket->errorString();
}

void Listener::dispatch(const IPCCommand& command)
{
    switch (command.type()) {
    case IPCCommand::ClientConnected:
        emit clientConnected(command.integerValue(IPCValue::pid));
        break;
    case IPCCommand::Ping:
        write(PongCommand());
        break;
    case IPCCommand::Crash:
        emit crash(command.as<CrashCommand>());
        break;
    case IPCCommand::Exit:
        stop();
        emit quit();
        break;
    case IPCCommand::ProxyChanged:
        emit proxyChanged(command.as<ProxyChangedCommand>());
        break;
    case IPCCommand::LanguageChanged: {
        const QVariant language = command.data().value(IPCValue::lang);
        const bool given = language.userType() == QMetaType::QString && !language.toString().isEmpty();
        emit languageChanged(given ? language.toString() : QStringLiteral("en"));
        break;
    }
    case IPCCommand::UnFreeze:
        emit unfreeze();
        break;
    case IPCCommand::Freeze:
        emit freeze(command.as<FreezeCommand>());
        break;
    default:
        qCWarning(lcMonitor) << "not implemented or empty/wrong request";
        break;
    }
}

void Listener::dropConnection()
{
    if (!m_socket)
        return;
    QLocalSocket* socket = m_socket;
    m_socket = nullptr;
    // Whatever it still buffers is discarded.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void Listener::write(const IPCCommand& command)
{
    if (m_socket)
        m_socket->write(command.toRawData());
}
