#pragma once

#include "talk/enginevalue.h"
#include "talk/shareddata.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace EventStorage {

// Private part of every chat event: the fields all events share. Event classes derive
// their private parts from it and call its JSON and merge bodies before their own.
class EventPrivate : public talk::SharedDataPrivate
{
public:
    // What every engine item and payload carries: id, conversation, author and time.
    struct EngineFields
    {
        QString id;
        QString conversationId;
        QString authorId;
        QDateTime timestamp;
    };

    template <class Payload>
    static std::optional<EngineFields> engineFields(const Payload* payload)
    {
        if (!payload)
            return std::nullopt;
        return EngineFields{talk::fromEngineText(payload->id()), talk::bareJid(payload->conversation()),
                            talk::bareJid(payload->author()), talk::fromEngineDateTime(payload->time())};
    }

    // Without engine fields the event gets a fresh id, the signed-in user as author and
    // the current time.
    explicit EventPrivate(int type, const std::optional<EngineFields>& engine = std::nullopt);

    void fromJson(const QJsonObject& json) override;
    QJsonObject toJson() const override;
    // Takes the other event's time and delivery status, whatever its type.
    void updateFrom(const talk::SharedData& other) override;
    talk::SharedDataPrivate* clone() const override;

    virtual bool wasModified() const;
    virtual bool isRemoved() const;
    // When this version was made (an edit's moment); invalid for the item as first sent.
    virtual QDateTime versionMadeAt() const;
    virtual QString displayText() const;
    virtual QStringList namedJids() const;

    // The other record's private part when it is a chat event of this one's type.
    template <class P>
    const P* sameTypeAs(const talk::SharedData& other) const
    {
        return other.type() == type ? dynamic_cast<const P*>(talk::SharedData::privateOf(other)) : nullptr;
    }

    // Written by the signed-in user.
    bool isOutgoing() const;

    // The signed-in user's bare JID.
    static QString ownJid();
    // The name shown for a contact or group, isolated (Util::isolatedName): descriptions
    // set it among their own words, and a name someone chose must not reorder or break them.
    static QString isolatedDisplayName(const QString& jid);
    // Puts the texts in place of %0, %1, ... of a translated description, in order.
    static QString fillIn(QString text, const QStringList& texts);

    QString id;
    QString conversationId;
    QString authorId;
    QDateTime timestamp;
    // The time the engine keeps the item under; invalid for an event made here.
    QDateTime engineTime;
    int deliveryStatus = 1;
    bool isNew = true;
};

} // namespace EventStorage
