#pragma once

#include "nuvv/iobject.h"
#include "nuvv/sigslot.h"
#include "nuvv/types.h"

namespace nuvv {

class IJid;
class IList;
class ICallSession;
class IVideoFrame;

// One call, with one session per remote party.
class ICallInstance : public IObject
{
public:
    virtual bool accept(bool video) = 0;
    // busy 1 refuses with a busy signal, 0 plainly.
    virtual bool reject(int busy) = 0;
    virtual void hangup(int reserved) = 0;
    virtual bool hangupSession(const char* sessionId, HANGUP_REASON reason) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool isFocused() const = 0;
    virtual bool isVideoMuted() const = 0;
    virtual bool setVideoMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
    virtual const char* id() const = 0;
    virtual void sendDtmf(int digit) = 0;
    virtual bool addParticipant(const IJid* jid, const char* displayText) = 0;
    virtual bool isIncoming() const = 0;
    // A new list of the live ICallSession items; the caller releases the list.
    virtual bool sessions(IList** out) const = 0;
    virtual const IJid* remoteJid() const = 0;
    virtual bool setConferenceJid(const IJid* jid) = 0;
    virtual bool isAutoAnswer() const = 0;
    virtual bool autoAnswerWithVideo() const = 0;
    // The id of the call this one replaces; empty when none.
    virtual const char* replacedCallId() const = 0;

    sigslot::signal2<ICallInstance*, ICallSession*> activeSpeakerChanged;
    sigslot::signal2<ICallInstance*, bool> callInitiated;
    sigslot::signal2<ICallInstance*, ICallSession*> sessionAdded;
    sigslot::signal3<ICallInstance*, ICallSession*, HANGUP_REASON> sessionHangup;
    sigslot::signal2<int, int> localFrameSizeChanged;
    sigslot::signal1<const IVideoFrame*> localFrameReceived;
    sigslot::signal1<ICallInstance*> localVideoMutedChanged;
    sigslot::signal2<ICallInstance*, const IJid*> conferenceJidChanged;
    sigslot::signal4<ICallInstance*, ICallSession*, const IJid*, const char*> sessionForwarded;
};

} // namespace nuvv
