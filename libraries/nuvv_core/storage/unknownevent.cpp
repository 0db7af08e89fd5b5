/*
 * Represents a history item that the client cannot show: it adds no fields to the base and brings
 * just its record type and a text asking for an upgrade.
 */
#include "storage/unknownevent.h"

#include "storage/eventprivate.h"
#include "talk/recordtype.h"

#include "nuvv/ihistoryitem.h"

#include <QCoreApplication>

namespace EventStorage {

class UnknownEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(UnknownEventPrivate)

public:
    // The record type is fixed here, whatever the item is; a null item is passed on to
    // engineFields() as well.
    explicit UnknownEventPrivate(const nuvv::IHistoryItem* item = nullptr)
        : EventPrivate(talk::UnknownEventRecord, engineFields(item))
    {
    }

    talk::SharedDataPrivate* clone() const override { return new UnknownEventPrivate(*this); }

    QString displayText() const override
    {
        // Both texts are filled from this one list. The second uses %1 alone, yet needs the first
        // entry so that the application's name keeps position 1.
        const QStringList names{isolatedDisplayName(conversationId), QCoreApplication::applicationName()};
        return fillIn(tr("%0 used a feature with you that is available on a newer version of %1."), names)
            + QLatin1Char('\n') + fillIn(tr("Please upgrade in order to benefit of the full set of %1 features!"), names);
    }
};

UnknownEvent::UnknownEvent()
    : Event(new UnknownEventPrivate)
{
}

UnknownEvent::UnknownEvent(const nuvv::IHistoryItem* item)
    : Event(new UnknownEventPrivate(item))
{
}

UnknownEvent::UnknownEvent(const Event& event)
    : Event(privateAs<UnknownEventPrivate>(event))
{
}

} // namespace EventStorage
