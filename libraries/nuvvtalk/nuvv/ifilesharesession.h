#pragma once

#include "nuvv/iobject.h"
#include "nuvv/sigslot.h"
#include "nuvv/types.h"

#include <cstdint>

namespace nuvv {

class IJid;

// One file sent or offered peer to peer. The error codes of accept, reject and
// cancel are 0 on success.
class IFileShareSession : public IObject
{
public:
    virtual const char* id() const = 0;
    virtual const IJid* remoteJid() const = 0;
    virtual const char* fileName() const = 0;
    virtual bool isIncoming() const = 0;
    virtual int64_t bytesTransferred() const = 0;
    virtual int64_t fileSize() const = 0;
    virtual int accept(const char* localPath) = 0;
    virtual int reject() = 0;
    virtual int cancel() = 0;

    sigslot::signal2<IFileShareSession*, FILE_SHARING_HANGUP_REASON> finished;
    sigslot::signal1<IFileShareSession*> progress;
};

} // namespace nuvv
