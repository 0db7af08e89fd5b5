/*
 * Carries a text message with its plain and HTML bodies, a quoted reply and its edit state, filled
 * from the engine, from JSON or by merging a newer version. The edit flag ties the state together:
 * removal, the version time and the displayed text are all worked out from it and the bodies on
 * request, not stored. Setters change one field each, so code that marks an edit has to set the
 * flag and the time separately.
 */
#include "storage/messageevent.h"

#include "storage/eventprivate.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/imessage.h"

#include <QCoreApplication>

namespace EventStorage {

namespace {

// Saved messages are read back by these names, so they must stay as they are. The flag is called
// modified in the class but wasModified in JSON.
const QLatin1String bodyKey("body");
const QLatin1String htmlBodyKey("htmlBody");
const QLatin1String wasModifiedKey("wasModified");
const QLatin1String modifiedTimeKey("modifiedTime");
const QLatin1String repliedToIdKey("repliedToId");
const QLatin1String repliedToAuthorIdKey("repliedToAuthorId");
const QLatin1String repliedToBodyKey("repliedToBody");

} // namespace

class MessageEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(MessageEventPrivate)

public:
    explicit MessageEventPrivate(const nuvv::IMessage* message = nullptr)
        : EventPrivate(talk::MessageEventRecord, engineFields(message))
    {
        if (!message)
            return;
        body = talk::fromEngineText(message->body());
        htmlBody = talk::fromEngineText(message->htmlBody());
        modified = message->isModified();
        // The engine's time is asked for only on an edited message; otherwise modifiedTime stays
        // invalid.
        if (modified)
            modifiedTime = talk::fromEngineDateTime(message->modifiedTime());
        repliedToId = talk::fromEngineText(message->repliedToId());
        // Reduced to the bare JID, without a resource, so the reply names the account and not one
        // of its devices.
        repliedToAuthorId = talk::bareJid(message->repliedToAuthor());
        repliedToBody = talk::fromEngineText(message->repliedToBody());
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        body = talk::json::toString(json.value(bodyKey));
        htmlBody = talk::json::toString(json.value(htmlBodyKey));
        repliedToId = talk::json::toString(json.value(repliedToIdKey));
        repliedToAuthorId = talk::json::toString(json.value(repliedToAuthorIdKey));
        repliedToBody = talk::json::toString(json.value(repliedToBodyKey));
        modified = talk::json::toBool(json.value(wasModifiedKey));
        // The missing key is tested here and gives an invalid time, the counterpart of toJson,
        // which leaves the key out for such a time.
        modifiedTime = json.contains(modifiedTimeKey) ? talk::json::toUtcDateTime(json.value(modifiedTimeKey)) : QDateTime();
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(bodyKey, body);
        json.insert(htmlBodyKey, htmlBody);
        json.insert(wasModifiedKey, modified);
        if (modifiedTime.isValid())
            json.insert(modifiedTimeKey, talk::json::fromDateTime(modifiedTime));
        json.insert(repliedToIdKey, repliedToId);
        json.insert(repliedToAuthorIdKey, repliedToAuthorId);
        json.insert(repliedToBodyKey, repliedToBody);
        return json;
    }

    // An arriving version replaces the texts, also with empty ones; the id, the
    // conversation, the author and the new-event flag stay.
    void updateFrom(const talk::SharedData& other) override
    {
        const auto* message = sameTypeAs<MessageEventPrivate>(other);
        // A record of another type, or this very object, leaves the message untouched.
        if (!message || message == this)
            return;
        // Empty texts must be taken too, or a removal would never arrive: "hello" merged with an
        // edited version without texts becomes empty with the flag set, and isRemoved turns true.
        // No version times are compared here, so the caller has to pass the newer version as
        // other; an older one would bring its texts back.
        body = message->body;
        htmlBody = message->htmlBody;
        modified = message->wasModified();
        modifiedTime = message->modifiedTime;
        repliedToId = message->repliedToId;
        repliedToAuthorId = message->repliedToAuthorId;
        repliedToBody = message->repliedToBody;
        EventPrivate::updateFrom(other);
    }

    talk::SharedDataPrivate* clone() const override { return new MessageEventPrivate(*this); }

    bool wasModified() const override { return modified; }
    // The flag is required, so a message that was empty from the start does not count as removed.
    // Either body alone is enough to keep an edited message.
    bool isRemoved() const override { return modified && body.isEmpty() && htmlBody.isEmpty(); }
    // A time without the flag is ignored. With the flag the result can still be invalid, when no
    // time was given.
    QDateTime versionMadeAt() const override { return modified ? modifiedTime : QDateTime(); }
    // The notice is made when asked for, so body itself stays empty and the text follows the
    // current language.
    QString displayText() const override { return isRemoved() ? tr("This message was removed.") : body; }

    QString body;
    QString htmlBody;
    QString repliedToId;
    QString repliedToAuthorId;
    QString repliedToBody;
    bool modified = false;
    // When the author made this version; invalid for the first.
    QDateTime modifiedTime;
};

MessageEvent::MessageEvent(const nuvv::IMessage* message)
    : Event(new MessageEventPrivate(message))
{
}

MessageEvent::MessageEvent(const Event& event)
    : Event(privateAs<MessageEventPrivate>(event))
{
}

QString MessageEvent::body() const { return d_func<MessageEventPrivate>()->body; }
void MessageEvent::setBody(const QString& body) { setField(&MessageEventPrivate::body, body); }
QString MessageEvent::htmlBody() const { return d_func<MessageEventPrivate>()->htmlBody; }
void MessageEvent::setHtmlBody(const QString& htmlBody) { setField(&MessageEventPrivate::htmlBody, htmlBody); }
QString MessageEvent::repliedToId() const { return d_func<MessageEventPrivate>()->repliedToId; }
void MessageEvent::setRepliedToId(const QString& repliedToId) { setField(&MessageEventPrivate::repliedToId, repliedToId); }
QString MessageEvent::repliedToAuthorId() const { return d_func<MessageEventPrivate>()->repliedToAuthorId; }
void MessageEvent::setRepliedToAuthorId(const QString& repliedToAuthorId)
{
    setField(&MessageEventPrivate::repliedToAuthorId, repliedToAuthorId);
}
QString MessageEvent::repliedToBody() const { return d_func<MessageEventPrivate>()->repliedToBody; }
void MessageEvent::setRepliedToBody(const QString& repliedToBody)
{
    setField(&MessageEventPrivate::repliedToBody, repliedToBody);
}
// Leaves modifiedTime alone; versionMadeAt reports a time only once both are set.
void MessageEvent::setWasModified(bool wasModified) { setField(&MessageEventPrivate::modified, wasModified); }
QDateTime MessageEvent::modifiedTime() const { return d_func<MessageEventPrivate>()->modifiedTime; }
void MessageEvent::setModifiedTime(const QDateTime& time)
{
    // Kept in UTC, as fromJson also produces it, so loaded and set times agree. An invalid time
    // stays invalid.
    setField(&MessageEventPrivate::modifiedTime, time.toUTC());
}

} // namespace EventStorage
