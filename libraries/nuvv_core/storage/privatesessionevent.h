#pragma once

#include "storage/event.h"

#include <QByteArray>
#include <QString>

namespace nuvv {
class IPrivateSessionNotification;
} // namespace nuvv

namespace EventStorage {

// A conversation's private session as the engine last reported it. While a session
// that protects media runs, media are encrypted through the engine's stream cipher of
// the conversation.
class PrivateSessionEvent : public Event
{
public:
    // Session states; any other non-zero state runs like Accepted.
    enum State {
        NoSession = 0,
        Requested = 1,
        Accepted = 2,
        Ended = 4,
    };

    // The engine's notification; without one an event of a conversation without session.
    explicit PrivateSessionEvent(const nuvv::IPrivateSessionNotification* notification = nullptr);
    // A view of an event of type 34 (an event without session for another class).
    explicit PrivateSessionEvent(const Event& event);

    int state() const;
    void setState(int state);
    // The reason sent with an end.
    int reason() const;
    void setReason(int reason);
    // Full JID of the session's party on the contact's side.
    QString peerJid() const;
    void setPeerJid(const QString& peerJid);

    bool hasSession() const;
    bool isStarting() const;
    bool isActive() const;
    // This client's own side of the session is this very client.
    bool isOnThisDevice() const;
    // Media of the conversation are kept apart and encrypted.
    bool usesPrivateStorage() const;

    // Appends `input` run through the session's stream cipher to `output`; false when
    // there is no cipher or it fails, keeping what it produced before.
    bool encrypt(const QByteArray& input, QByteArray& output) const;
    bool decrypt(const QByteArray& input, QByteArray& output) const;
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::PrivateSessionEvent)
