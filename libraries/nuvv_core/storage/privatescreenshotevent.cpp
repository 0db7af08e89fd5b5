/*
 * Supplies the record type, the copy and the display text for a screenshot notice. It adds no
 * fields, so loading, saving and merging are those of EventPrivate.
 */
#include "storage/privatescreenshotevent.h"

#include "storage/eventprivate.h"
#include "talk/recordtype.h"

#include "nuvv/ihistoryitem.h"

#include <QCoreApplication>

namespace EventStorage {

class PrivateScreenshotEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(PrivateScreenshotEventPrivate)

public:
    explicit PrivateScreenshotEventPrivate(const nuvv::IHistoryItem* item)
        : EventPrivate(talk::PrivateScreenshotEventRecord, engineFields(item))
    {
    }

    // Copies as this class, so that the copy keeps this display text.
    talk::SharedDataPrivate* clone() const override { return new PrivateScreenshotEventPrivate(*this); }

    QString displayText() const override
    {
        if (type != talk::EventRecord && authorId == ownJid())
            return tr("You have saved a screenshot");
        // Names the conversation, not the author.
        return fillIn(tr("%0 has saved a screenshot"), {isolatedDisplayName(conversationId)});
    }
};

PrivateScreenshotEvent::PrivateScreenshotEvent(const nuvv::IHistoryItem* item)
    : Event(new PrivateScreenshotEventPrivate(item))
{
}

} // namespace EventStorage
