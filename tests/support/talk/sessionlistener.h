/*
 * Gives tests an owned engine session and a way to wait on what it reports. newSession() returns a
 * pointer that releases the session when it goes out of scope, and a SessionListener built on the
 * raw session re-emits its sigslot callbacks. Texts are copied into QString before each emit, so a
 * recorded signal stays readable after the callback has returned. Connect the listener before
 * signing in: results that came earlier are not replayed.
 */
#pragma once

#include "nuvv/nuvvtalk.h"

#include <QObject>
#include <QString>

#include <memory>

namespace NuvvTest {

// Turns a session's sign-in, presence and notification signals into Qt signals, so that tests can
// wait for them.
class SessionListener : public QObject, public sigslot::has_slots<>
{
    Q_OBJECT

public:
    explicit SessionListener(nuvv::ITalk* talk)
    {
        // The has_slots base undoes these connections when the listener is destroyed.
        talk->loginCompleted.connect(this, &SessionListener::onLoginCompleted);
        talk->loginFailed.connect(this, &SessionListener::onLoginFailed);
        talk->connectionLost.connect(this, &SessionListener::onConnectionLost);
        talk->presenceChanged.connect(this, &SessionListener::onPresenceChanged);
        talk->rosterItemChanged.connect(this, &SessionListener::onRosterItemChanged);
        talk->notificationReceived.connect(this, &SessionListener::onNotificationReceived);
    }

    void onLoginCompleted(const nuvv::IJid* jid) { emit loggedIn(QString::fromUtf8(jid->full())); }
    void onLoginFailed(nuvv::NUVV_TALK_ERROR_CODE code) { emit loginFailed(code); }
    void onConnectionLost(nuvv::NUVV_DISCONNECT_REASON reason) { emit connectionLost(reason); }
    void onPresenceChanged(const nuvv::IStatus* status)
    {
        emit presence(QString::fromUtf8(status->jid()->full()), status->presence(),
                      QString::fromUtf8(status->message()));
    }
    void onRosterItemChanged(const nuvv::IRosterItem* item, uint64_t version)
    {
        // A null item becomes the text "<null>", so a test can tell it from an item with an empty
        // jid.
        emit rosterItem(item ? QString::fromUtf8(item->jid()->bare()) : QStringLiteral("<null>"), version);
    }

    void onNotificationReceived(const char* text) { emit notification(QString::fromUtf8(text)); }

signals:
    void loggedIn(const QString& fullJid);
    // Codes travel as int, which QSignalSpy records without the engine's enums being registered as
    // meta-types.
    void loginFailed(int code);
    void connectionLost(int reason);
    void presence(const QString& jid, int presence, const QString& message);
    void rosterItem(const QString& jid, quint64 version);
    void notification(const QString& text);
};

// Ends a session through release() in place of delete; unique_ptr skips the call for null.
struct SessionReleaser
{
    void operator()(nuvv::ITalk* talk) const { talk->release(); }
};
using SessionPtr = std::unique_ptr<nuvv::ITalk, SessionReleaser>;

// A new engine session; null when the engine makes none.
inline SessionPtr newSession()
{
    nuvv::ITalk* talk = nullptr;
    if (!CreateNuvvTalk(&talk))
        return nullptr;
    return SessionPtr(talk);
}

} // namespace NuvvTest
