/*
 * Interface to one remote party: getters give the present state, signals report changes and video
 * frames.
 */
#pragma once

#include "nuvv/iobject.h"
#include "nuvv/sigslot.h"
#include "nuvv/types.h"

namespace nuvv {

class IJid;
class IVideoFrame;

// One remote party of a call.
class ICallSession : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual bool remoteVideoMuted() const = 0;
    virtual const IJid* jid() const = 0;
    virtual bool isPhone() const = 0;
    virtual bool isMixer() const = 0;
    virtual CALL_SESSION_STATE state() const = 0;

    sigslot::signal2<ICallSession*, bool> videoMutedChanged;
    sigslot::signal2<ICallSession*, CALL_SESSION_STATE> stateChanged;
    // Unlike the two signals above, these carry no session, so a slot serving several sessions
    // cannot tell the sender from the arguments.
    sigslot::signal2<int, int> frameSizeChanged;
    sigslot::signal1<const IVideoFrame*> frameReceived;
};

} // namespace nuvv
