#pragma once

#include "talk/shareddata.h"

#include "nuvv/versionrule.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

namespace nuvv {
class IHistoryItem;
class IOnlineItem;
} // namespace nuvv

namespace EventStorage {

class EventPrivate;

// One chat event of a conversation's timeline. Each event type has its own handle
// class derived from this one; a base handle of a given type shares its private part
// with the handle class of that type, so callers check type() before viewing it as one.
class Event : public talk::SharedData
{
public:
    // Delivery status numbers.
    enum DeliveryStatus {
        BeingSent = 0,
        Settled = 1,
        NotDelivered = 2,
    };

    // The base event: type 0, not valid.
    Event();
    explicit Event(EventPrivate* d);
    // The event of an engine item; an item of a type without its own class, or no item,
    // gives the base event.
    explicit Event(const nuvv::IHistoryItem* item);
    explicit Event(const nuvv::IOnlineItem* item);

    QString id() const;
    void setId(const QString& id);
    // Bare JID of the contact or group the event belongs to.
    QString conversationId() const;
    void setConversationId(const QString& conversationId);
    // Bare JID of the participant who caused the event.
    QString authorId() const;
    void setAuthorId(const QString& authorId);
    // UTC; the setter converts what it is given.
    QDateTime timestamp() const;
    void setTimestamp(const QDateTime& timestamp);
    // The time the engine keeps the item under, which orders its history: the time shown
    // unless stored data gives the event a time of its own (a transfer stored when it
    // ended shows when it was offered). Invalid for an event made here.
    QDateTime engineTime() const;
    int deliveryStatus() const;
    void setDeliveryStatus(int deliveryStatus);
    // Just made on this machine or arrived live, as opposed to read from the history.
    bool isNew() const;

    // Written by the signed-in user.
    bool isOutgoing() const;
    bool isIncoming() const;
    // Handed to the engine's history by this client when finished.
    bool isStorable() const;
    // Drawn as a notice rather than a message bubble.
    bool isSystemEvent() const;
    // The user's own settled message of the last two hours.
    bool isEditable() const;
    bool wasModified() const;
    bool isRemoved() const;
    // This version of the item, as the rule of which version stands weighs it.
    nuvv::ItemVersion version() const;
    // One-line description.
    QString displayText() const;
    // Whose names the description holds: its author and whom it is about (the people a
    // notice adds or removes, a shared card's contact), so that it is told again when
    // one of them is renamed.
    QStringList namedJids() const;
    QString authorDisplayName() const;

    static Event create(int type);
    static Event createFromJson(const QJsonObject& json);
    static Event createFromBinaryData(const QByteArray& data);
    static Event createFromHistoryItem(const nuvv::IHistoryItem* item);
    static Event createFromOnlineItem(const nuvv::IOnlineItem* item);

protected:
    // The event's private part when it is a P; a new P otherwise. For the handle
    // classes' views of a base handle.
    template <class P>
    static P* privateAs(const Event& event)
    {
        auto* d = dynamic_cast<P*>(event.d_ptr);
        return d ? d : new P();
    }

private:
    void setNew(bool isNew);
};

QDebug operator<<(QDebug debug, const Event& event);

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::Event)
