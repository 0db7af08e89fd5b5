#pragma once

#include "storage/privatesessionevent.h"

#include "nuvv/sigslot.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

namespace nuvv {
class IJid;
class IPrivateSessionNotification;
class IStreamEncryption;
class ITalk;
} // namespace nuvv

namespace talk {

// The client's one session of the messaging engine. Without an engine every operation
// does nothing and every question answers empty, false or 0.
class Talk : public QObject, public sigslot::has_slots<sigslot::single_threaded>
{
    Q_OBJECT

public:
    explicit Talk(QObject* parent = nullptr);
    ~Talk() override;

    // Creates the engine session, which writes its own logs into `apiLogFolder`.
    void initialize(const QString& apiLogFolder);

    // Starts a login as `userName` (a user name or a JID); the engine answers later.
    void login(const QString& userName, const QString& password);
    bool isLoggedIn() const;

    // The signed-in user's JID, bare and with its resource; empty while the engine has
    // none. Safe to call from any thread.
    QString ownJid() const;
    QString ownFullJid() const;
    // The engine's own version of a protocol feature (capability bit).
    int featureVersion(int feature) const;

    // The engine's stream cipher of the private session with `conversationJid` in one
    // direction, for the caller to release; null without an engine. A cipher the
    // engine could not set up is still returned: it fails when used.
    nuvv::IStreamEncryption* createPrivateSessionStreamEncryption(const QString& conversationJid, bool encrypt) const;
    // The conversation's private session as the engine last reported it; an event
    // without session when there is none.
    EventStorage::PrivateSessionEvent privateSession(const QString& conversationJid) const;

    // ownJid() and ownFullJid() of the service locator's engine wrapper; empty while
    // there is no locator or no wrapper yet.
    static QString signedInJid();
    static QString signedInFullJid();

private:
    struct OwnJid
    {
        QString bare;
        QString full;
    };

    void onLoginCompleted(const nuvv::IJid* jid);
    void onPrivateSessionNotification(const nuvv::IPrivateSessionNotification* notification);
    OwnJid currentOwnJid() const;
    void storeOwnJid(const nuvv::IJid* jid) const;

    nuvv::ITalk* m_engine = nullptr;
    // The engine's own JID object changes on the GUI thread at login and logout, so
    // other threads read this copy, refreshed whenever the GUI thread looks.
    mutable QMutex m_ownJidMutex;
    mutable OwnJid m_ownJid;
    // The latest private-session state per conversation; ended sessions are dropped.
    QHash<QString, EventStorage::PrivateSessionEvent> m_privateSessions;
};

} // namespace talk
