#pragma once

#include "nuvv/types.h"
#include "sim/privatesessionkeys.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace nuvv::sim {

class MediaWorld;
class Service;
class Session;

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

    int featureVersion(int feature) const;
    void setFeatureVersion(int feature, int version) { m_featureVersions.insert(feature, version); }
    void reset();
    bool load(const QString& path);

private:
    explicit World(QObject* parent);

    Service* m_service;
    MediaWorld* m_media;
    QHash<const Session*, int> m_connections;
    QList<Session*> m_sessions;
    QHash<int, int> m_featureVersions;
    PrivateSessionKeys m_privateSessionKeys;
};

} // namespace nuvv::sim
