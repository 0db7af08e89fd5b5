#pragma once

#include "nuvv/types.h"
#include "sim/privatesessionkeys.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <utility>

namespace nuvv::sim {

class MediaWorld;
class Service;
class Session;
class SocketServer;
class SocketTransport;

// The process's simulated engine: the service half and the sessions joined to it.
// Made on first use as a child of the application object, so it goes with it.
class World : public QObject
{
    Q_OBJECT

public:
    static World* instance();

    Service* service() const { return m_service; }
    MediaWorld* media() const { return m_media; }
    PrivateSessionKeys& privateSessionKeys() { return m_privateSessionKeys; }
    Session* createSession();
    QList<Session*> sessions() const { return m_sessions; }
    void dropConnection(const Session* session, NUVV_DISCONNECT_REASON reason);
    // Serves the service half on a local socket, for sessions of any process.
    bool serve(const QString& path, QString* error);

    int featureVersion(int feature) const;
    void setFeatureVersion(int feature, int version) { m_featureVersions.insert(feature, version); }
    void answerNextGroupOutsideDomain() { m_nextGroupOutsideDomain = true; }
    // Whether the group being made now is to be answered from outside; clears the switch.
    bool takeGroupOutsideDomain() { return std::exchange(m_nextGroupOutsideDomain, false); }
    void reset();
    bool load(const QString& path);

private:
    explicit World(QObject* parent);

    Service* m_service;
    MediaWorld* m_media;
    QHash<const Session*, int> m_connections;
    // Sessions joined to a service through a socket (ZUBB_ENGINE_SOCKET).
    QHash<const Session*, QPointer<SocketTransport>> m_socketSessions;
    SocketServer* m_socketServer = nullptr;
    QList<Session*> m_sessions;
    QHash<int, int> m_featureVersions;
    PrivateSessionKeys m_privateSessionKeys;
    bool m_nextGroupOutsideDomain = false;
};

} // namespace nuvv::sim
