#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace nuvv::sim {

class ConnectionBudget;
class Service;

// Serves the service half to sessions of other processes: a user-only local socket
// whose connections are each attached to the service over their own SocketTransport.
// Peers of another user are turned away, and so is a new connection while those there
// hold so much of the ConnectionBudget that a stranger's frame would not fit; one
// account's signed-in connections hold no more than its share of it.
class SocketServer : public QObject
{
    Q_OBJECT

public:
    SocketServer(Service* service, QObject* parent = nullptr);

    // Listens at `path`, replacing a socket file that nobody serves any more; false
    // with the reason in `error` when that fails, another server answers there or the
    // path holds something else.
    bool listen(const QString& path, QString* error);
    QString path() const;

private:
    void accept();

    Service* m_service;
    QLocalServer* m_server;
    ConnectionBudget* m_budget;
};

} // namespace nuvv::sim
