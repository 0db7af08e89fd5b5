#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IDateTime;
class IMessage;
class IConversationChange;
class ISharedContact;
class IFriendRequest;
class IFileShareInfo;
class IConversationRename;
class IGeoLocation;
class ICloudFile;
class ISticker;

// One chat item of a conversation's history. The payload of the item's type is set,
// the others are null.
class IHistoryItem : public IObject
{
public:
    virtual int type() const = 0;
    virtual const char* id() const = 0;
    virtual const IJid* conversation() const = 0;
    virtual const IJid* author() const = 0;
    virtual const IDateTime* time() const = 0;
    virtual const IMessage* message() const = 0;
    virtual const IConversationChange* conversationChange() const = 0;
    virtual const ISharedContact* sharedContact() const = 0;
    virtual const IFriendRequest* friendRequest() const = 0;
    virtual const IFileShareInfo* fileShareInfo() const = 0;
    virtual const IConversationRename* conversationRename() const = 0;
    virtual const IGeoLocation* geoLocation() const = 0;
    virtual const ICloudFile* cloudFile() const = 0;
    virtual const ISticker* sticker() const = 0;
    // Text the client stored with the item (storeHistoryEvent); null when none.
    virtual const char* customData() const = 0;
};

} // namespace nuvv
