#pragma once

#include "nuvv/types.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>

namespace nuvv {
class ICallSession;
} // namespace nuvv

namespace talk {

class CallInstance;
class CallSessionPrivate;

// The client's handle of one party of a call. Copies share one private part that
// follows the engine session and reports to the owning call instance; a party that
// does not answer within a minute is hung up with reason 5 (no answer).
class CallSession
{
public:
    using Private = CallSessionPrivate;

    // The empty handle: no session, state -1.
    CallSession() = default;
    CallSession(nuvv::ICallSession* engineSession, const QPointer<CallInstance>& call);

    QString id() const;
    // Full form.
    QString jid() const;
    QString callJid() const;
    int state() const;
    // Has an id and a state from 0 to 8.
    bool isValid() const;
    bool isPhone() const;
    bool isMixer() const;
    // Remote video muted, or a telephone.
    bool hasNoVideo() const;
    bool isActiveSpeaker() const;
    void setActiveSpeaker(bool on);
    bool isRinging() const;
    bool isConnecting() const;
    bool isActive() const;
    bool isHeld() const;

private:
    QSharedPointer<Private> d;
};

} // namespace talk
