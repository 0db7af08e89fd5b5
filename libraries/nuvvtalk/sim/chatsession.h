#pragma once

#include "sim/jid.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <functional>

namespace nuvv {
class IChatState;
class ICloudFile;
class IConversationChange;
class IConversationRename;
class IDateTime;
class IGeoLocation;
class IHistoryRequest;
class IJid;
class IList;
class IMessage;
class ISharedContact;
class ISticker;
class ITalk;
} // namespace nuvv

namespace nuvv::sim {

// The chat part of a session: turns the client's chat calls into messages for the
// service and the service's chat messages into the session's signals.
class ChatSession : public QObject
{
    Q_OBJECT

public:
    using Sender = std::function<void(const QJsonObject&)>;

    ChatSession(ITalk* talk, Sender send, QObject* parent);

    void sendMessage(const IMessage* message);
    void sendSticker(const ISticker* sticker);
    void sendCloudFile(const ICloudFile* file);
    void sendSharedContact(const ISharedContact* contact);
    void sendGeoLocation(const IGeoLocation* location);
    void sendChatState(const IChatState* state);
    void storeHistoryEvent(const IJid* conversation, const IJid* author, const char* id, const char* data,
                           std::size_t length);
    void fetchEvents(const IHistoryRequest* request);
    // Working offline there is no one to answer: the request finishes unanswered.
    void finishOffline(const IHistoryRequest* request);
    void deleteEvents(const IJid* conversation, const IList* references);
    void markConversationRead(const IJid* conversation);
    void fetchConversations(const IDateTime* from, const IDateTime* to, int limit, const char* id);
    // Working offline the conversation request of that id is not answered.
    void finishConversationsOffline(const char* id);
    // The group's JID, valid until the next call: a new group's, or that of the group the
    // change names, which the listed people join. A group change carries the fields of
    // `mark` (the id and moment ITalk::markNextListChange gave it).
    const IJid* createConversation(const IConversationChange* change, const char* name, const QJsonObject& mark);
    void changeConversation(const IConversationChange* change, const QJsonObject& mark);
    void renameConversation(const IConversationRename* rename, const QJsonObject& mark);
    void requestConversationInfo(const IJid* conversation);

    // A message of the service; false when it is not a chat message.
    bool handle(const QJsonObject& message);

private:
    void post(const QJsonObject& item);
    void handleOnline(const QJsonObject& message);

    ITalk* m_talk;
    Sender m_send;
    Jid m_createdJid{nullptr};
    // The conversation list's entries so far, of a list that comes in parts.
    QJsonArray m_conversationParts;
};

} // namespace nuvv::sim
