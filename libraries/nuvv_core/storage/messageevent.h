#pragma once

#include "storage/event.h"

#include <QDateTime>
#include <QString>

namespace nuvv {
class IMessage;
} // namespace nuvv

namespace EventStorage {

// A text message. An edit is the message again under the same id with the edited flag
// set; an edited message without any text is shown as removed.
class MessageEvent : public Event
{
public:
    // The engine's message; without one an empty message of the signed-in user.
    explicit MessageEvent(const nuvv::IMessage* message = nullptr);
    // A view of an event of type 1 (an empty message for an event of another class).
    explicit MessageEvent(const Event& event);

    QString body() const;
    void setBody(const QString& body);
    QString htmlBody() const;
    void setHtmlBody(const QString& htmlBody);
    // The message this one replies to: its id, its author's bare JID and its quoted text.
    QString repliedToId() const;
    void setRepliedToId(const QString& repliedToId);
    QString repliedToAuthorId() const;
    void setRepliedToAuthorId(const QString& repliedToAuthorId);
    QString repliedToBody() const;
    void setRepliedToBody(const QString& repliedToBody);
    void setWasModified(bool wasModified);
    // When the author made this version (an edit, a deletion for all): versions stand in
    // that order. Invalid for a first version, or one of a client that did not tell.
    QDateTime modifiedTime() const;
    void setModifiedTime(const QDateTime& time);
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::MessageEvent)
