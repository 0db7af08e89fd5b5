#include "singleinstance.h"

#include "util/logging.h"
#include "util/processwaiter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#include <memory>
#include <optional>

#include <sys/un.h>

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ok\n");
// The sender's word that it still waits, once it has the acknowledgement in time.
const QByteArray confirmation = QByteArrayLiteral("go\n");

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock && m_holdsLock)
        m_lock->unlock();
}

QString SingleInstance::lockFilePath() const
{
    return QDir(runtimeFolder()).filePath(m_id + QStringLiteral(".lock"));
}

QString SingleInstance::serverName() const
{
    return QDir(runtimeFolder()).filePath(m_id + QStringLiteral(".sock"));
}

bool SingleInstance::isRunning()
{
    if (m_holdsLock)
        return false;
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockFilePath());
        // Only a dead holder's lock is stale, however old it is.
        m_lock->setStaleLockTime(0);
    }
    bool locked = m_lock->tryLock(0);
    if (!locked && m_lock->error() == QLockFile::LockFailedError && lockIsAbandoned()
        && m_lock->removeStaleLockFile()) {
        qCWarning(lcShared) << "[WRN] Removed the instance lock" << lockFilePath() << "that names no holder";
        locked = m_lock->tryLock(0);
    }
    if (!locked) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return true;
        qCWarning(lcShared) << "[ERR] Cannot create the instance lock" << lockFilePath() << m_lock->error();
        return false;
    }
    m_holdsLock = true;
    listen();
    return false;
}

bool SingleInstance::lockIsAbandoned() const
{
    // A start writes its process id right after making the file: a file without one that is
    // older than that moment belongs to a start that was ended in between, and would keep
    // every later start out. A younger one may be another start's, still writing; and one
    // put in place of a running holder's file must not start a second program beside it.
    constexpr qint64 writingMs = 5000;
    constexpr int answerMs = 1000;
    qint64 pid = 0;
    QString host;
    QString application;
    const QFileInfo file(lockFilePath());
    if (QLockFile(lockFilePath()).getLockInfo(&pid, &host, &application) || !file.exists()
        || qAbs(file.lastModified().msecsTo(QDateTime::currentDateTime())) <= writingMs)
        return false;
    QLocalSocket holder;
    holder.connectToServer(serverName());
    const bool answers = holder.waitForConnected(answerMs);
    holder.abort();
    return !answers;
}

qint64 SingleInstance::otherHolderPid() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(lockFilePath()).getLockInfo(&pid, &host, &application) || pid <= 0
        || pid == QCoreApplication::applicationPid())
        return 0;
    return ProcessWaiter::system().isRunning(quint64(pid)) ? pid : 0;
}

void SingleInstance::listen()
{
    // A longer path would be cut short by the kernel, and the socket made under another name.
    const int pathBytes = QFile::encodeName(serverName()).size();
    const int largestPath = int(sizeof(sockaddr_un::sun_path)) - 1;
    if (pathBytes > largestPath) {
        m_listenError = tr("The path %1 is %2 bytes long; a local socket takes at most %3.")
                            .arg(serverName())
                            .arg(pathBytes)
                            .arg(largestPath);
    } else {
        QLocalServer::removeServer(serverName());
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
        if (!m_server->listen(serverName()))
            m_listenError = m_server->errorString();
    }
    if (!m_listenError.isEmpty())
        qCWarning(lcShared).noquote() << "[ERR] Cannot listen for instance messages:" << m_listenError;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The message is carried out only once its sender confirmed it: one that gave up
        // waiting (this instance did not answer in time) has told its caller the message
        // was not taken, and its socket ends unconfirmed.
        auto message = std::make_shared<std::optional<QString>>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::disconnected, this, [message] {
            if (message->has_value())
                qCWarning(lcShared).noquote() << "[WRN] Instance message withdrawn by its sender:" << **message;
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, message] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                if (!message->has_value()) {
                    *message = decodeMessage(line);
                    socket->write(acknowledgement);
                    socket->flush();
                    continue;
                }
                if (line != confirmation)
                    continue;
                const QString confirmed = message->value();
                message->reset();
                if (m_activateOnMessage)
                    activateWindow();
                emit messageReceived(confirmed);
            }
        });
    }
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encodeMessage(message));
    const auto remaining = [&] { return qMax(0, timeoutMs - int(elapsed.elapsed())); };
    if (!socket.waitForBytesWritten(remaining()))
        return false;
    while (!socket.canReadLine()) {
        if (remaining() == 0 || !socket.waitForReadyRead(remaining()))
            return false;
    }
    if (socket.readLine() != acknowledgement)
        return false;
    // Past the acknowledgement the message is the instance's: the confirmation is written
    // whatever the time left, and the instance carries it out once it reads it.
    socket.write(confirmation);
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
}

void SingleInstance::activateWindow()
{
    if (!m_activationWindow)
        return;
    m_activationWindow->show();
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}

QByteArray SingleInstance::encodeMessage(const QString& message)
{
    QByteArray line = message.toUtf8();
    line.replace('\\', QByteArrayLiteral("\\\\"));
    line.replace('\n', QByteArrayLiteral("\\n"));
    line.replace('\r', QByteArrayLiteral("\\r"));
    return line + '\n';
}

QString SingleInstance::decodeMessage(const QByteArray& line)
{
    QByteArray text = line;
    if (text.endsWith('\n'))
        text.chop(1);
    QByteArray decoded;
    decoded.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\\' || i + 1 == text.size()) {
            decoded.append(text.at(i));
            continue;
        }
        const char next = text.at(++i);
        decoded.append(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    }
    return QString::fromUtf8(decoded);
}
