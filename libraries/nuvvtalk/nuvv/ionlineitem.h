#pragma once

#include "nuvv/ihistoryitem.h"

namespace nuvv {

class IChatState;
class IList;
class ISeen;

// A chat item delivered live. Besides the history payloads it can carry a chat
// state, a list of hidden messages (IHideMessage items) or a read receipt.
class IOnlineItem : public IHistoryItem
{
public:
    virtual const IChatState* chatState() const = 0;
    virtual const IList* hiddenMessages() const = 0;
    virtual const ISeen* seen() const = 0;
};

} // namespace nuvv
