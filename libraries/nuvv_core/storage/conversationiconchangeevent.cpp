/*
 * Represents a new group avatar as a chat event without fields of its own: the shared base handles
 * the item's data, JSON and merging, and only copying and the description are specific.
 */
#include "storage/conversationiconchangeevent.h"

#include "storage/eventprivate.h"
#include "talk/recordtype.h"

#include "nuvv/ihistoryitem.h"

#include <QCoreApplication>

namespace EventStorage {

class ConversationIconChangeEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(ConversationIconChangeEventPrivate)

public:
    explicit ConversationIconChangeEventPrivate(const nuvv::IHistoryItem* item)
        : EventPrivate(talk::ConversationIconChangeEventRecord, engineFields(item))
    {
    }

    // Keeps the copy's class and so its description; a plain EventPrivate would describe itself
    // with an empty text.
    talk::SharedDataPrivate* clone() const override { return new ConversationIconChangeEventPrivate(*this); }

    QString displayText() const override
    {
        return fillIn(tr("%0 changed this group's avatar"), {isolatedDisplayName(authorId)});
    }
};

ConversationIconChangeEvent::ConversationIconChangeEvent(const nuvv::IHistoryItem* item)
    : Event(new ConversationIconChangeEventPrivate(item))
{
}

} // namespace EventStorage
