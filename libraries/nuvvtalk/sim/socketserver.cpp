#include "sim/socketserver.h"

#include "sim/connectionbudget.h"
#include "sim/logging.h"
#include "sim/service.h"
#include "sim/sockettransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/resource.h>
#include <sys/stat.h>

namespace nuvv::sim {

namespace {

// Descriptors kept free below the process's limit: an accept that fails for want of one
// ends the server's listening for good.
constexpr qintptr descriptorHeadroom = 64;

bool isSocketFile(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Whether a descriptor this high leaves the headroom free; descriptors are given lowest first.
bool leavesHeadroom(qintptr descriptor)
{
    rlimit files = {};
    return ::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY
        || descriptor < qintptr(files.rlim_cur) - descriptorHeadroom;
}

} // namespace

SocketServer::SocketServer(Service* service, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_server(new QLocalServer(this))
    , m_budget(new ConnectionBudget(this))
{
    // Made with the owner's bits only, before the socket appears at its path.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SocketServer::accept);
}

QString SocketServer::path() const
{
    return m_server->isListening() ? m_server->fullServerName() : QString();
}

bool SocketServer::listen(const QString& path, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // A bare name would land in the shared temporary folder.
    if (!QDir::isAbsolutePath(path))
        return fail(QStringLiteral("the engine socket needs an absolute path: %1").arg(path));
    if (m_server->isListening() && m_server->fullServerName() == path)
        return true;
    // The server moves its socket into place over whatever is there: only a socket that
    // nobody answers at any more may go.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!isSocketFile(path))
            return fail(QStringLiteral("%1 exists and is not a socket").arg(path));
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.state() == QLocalSocket::ConnectedState || probe.waitForConnected(1000))
            return fail(QStringLiteral("another engine service answers at %1").arg(path));
        QLocalServer::removeServer(path);
    }
    m_server->close();
    if (!m_server->listen(path))
        return fail(QStringLiteral("cannot serve the engine at %1: %2").arg(path, m_server->errorString()));
    return true;
}

void SocketServer::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!SocketTransport::peerIsOwnUser(socket->socketDescriptor())) {
            qCWarning(lcEngine) << "Engine connection of another user turned away";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The connections there already are served on; the newest waits for no room. It
        // takes nothing yet: it counts what it receives, up to a stranger's frame.
        const bool hasRoom = leavesHeadroom(socket->socketDescriptor());
        if (!hasRoom || !m_budget->hasRoom(SocketTransport::strangerRoom())) {
            qCWarning(lcEngine) << "Engine connection refused: the connections hold all the"
                                << (hasRoom ? "memory" : "files") << "they may";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* transport = new SocketTransport(socket, m_budget);
        transport->greet(m_service->attach(transport));
    }
}

} // namespace nuvv::sim
