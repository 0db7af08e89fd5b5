#pragma once

#include "support/talk/engineaccount.h"

#include "nuvv/icallinstance.h"
#include "nuvv/imediaengine.h"
#include "nuvv/sim.h"

#include <QString>

namespace NuvvTest {

// Another account signed in on a session of its own, holding the last call it got: the
// other party of a call the service routes.
class CallMember : public sigslot::has_slots<>
{
public:
    CallMember(const QString& jid, const QString& password)
    {
        nuvv::sim::addAccount(jid, password);
        signedIn = account.signIn(jid, password) == nuvv::NUVV_TALK_ERROR_NONE;
        account.talk()->mediaEngine()->callCreated.connect(this, &CallMember::onCreated);
        account.talk()->mediaEngine()->callDestroyed.connect(this, &CallMember::onDestroyed);
    }

    EngineAccount account;
    bool signedIn = false;
    nuvv::ICallInstance* call = nullptr;

private:
    void onCreated(nuvv::ICallInstance* created) { call = created; }
    void onDestroyed(nuvv::ICallInstance* destroyed)
    {
        if (destroyed == call)
            call = nullptr;
    }
};

} // namespace NuvvTest
