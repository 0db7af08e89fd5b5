/*
 * Translates between the client's chat interfaces and the JSON messages exchanged with the chat
 * service. Requests copy their arguments into a message and pass it to the sender given at
 * construction; what comes back enters through handle, which rebuilds the objects and reports them
 * to ITalk. When no answer can be had, the offline variants queue a message of the same form into
 * handle, so the client gets its callback by the same path. Between calls the session keeps the
 * parts of an unfinished conversation list and the JID of the conversation created last.
 */
#include "sim/chatsession.h"

#include "nuvv/ieventreference.h"
#include "nuvv/italk.h"
#include "nuvv/types.h"
#include "sim/chatitem.h"
#include "sim/chatprotocol.h"
#include "sim/datetime.h"
#include "sim/logging.h"
#include "sim/protocol.h"

#include <QJsonArray>
#include <QUuid>

#include <memory>
#include <utility>

namespace nuvv::sim {

namespace cp = chatprotocol;

namespace {

// Lets a unique_ptr give its object back with release() instead of delete. No null check is
// needed, since unique_ptr does not call its deleter for a null pointer.
template<class T>
struct Releaser
{
    void operator()(T* object) const { object->release(); }
};
template<class T>
using Owned = std::unique_ptr<T, Releaser<T>>;

// A missing or invalid JID becomes JSON null, and a valid one loses its resource, so conversations
// are named by their bare address.
QJsonValue jidValue(const IJid* jid)
{
    return jid && jid->isValid() ? QJsonValue(QString::fromUtf8(jid->bare())) : QJsonValue();
}

} // namespace

// The talk is used without a null check whenever a message is handled, so it must be valid and
// outlive the session.
ChatSession::ChatSession(ITalk* talk, Sender send, QObject* parent)
    : QObject(parent)
    , m_talk(talk)
    , m_send(std::move(send))
{
}

void ChatSession::sendMessage(const IMessage* message)
{
    if (message)
        post(chat::fromMessage(message));
}

void ChatSession::sendSticker(const ISticker* sticker)
{
    if (sticker)
        post(chat::fromSticker(sticker));
}

void ChatSession::sendCloudFile(const ICloudFile* file)
{
    if (file)
        post(chat::fromCloudFile(file));
}

void ChatSession::sendSharedContact(const ISharedContact* contact)
{
    if (contact)
        post(chat::fromSharedContact(contact));
}

void ChatSession::sendGeoLocation(const IGeoLocation* location)
{
    if (location)
        post(chat::fromGeoLocation(location));
}

// Chat states travel under an operation of their own instead of going through post like the other
// items.
void ChatSession::sendChatState(const IChatState* state)
{
    if (state)
        m_send({{protocol::op, cp::chatState}, {cp::item, chat::fromChatState(state)}});
}

void ChatSession::storeHistoryEvent(const IJid* conversation, const IJid* author, const char* id, const char* data,
                                    std::size_t length)
{
    if (!data)
        return;
    // The author keeps its resource while the conversation is sent bare. Latin-1 turns every byte
    // of data into one character, so byte 0xE9 becomes U+00E9, and bytes that are not valid UTF-8
    // survive the trip through JSON. The explicit length also keeps zero bytes inside the data.
    m_send({{protocol::op, cp::store},
            {cp::conversation, jidValue(conversation)},
            {cp::author, author && author->isValid() ? QJsonValue(QString::fromUtf8(author->full())) : QJsonValue()},
            {cp::id, QString::fromUtf8(id ? id : "")},
            {cp::data, QString::fromLatin1(data, int(length))}});
}

void ChatSession::fetchEvents(const IHistoryRequest* request)
{
    if (request)
        m_send({{protocol::op, cp::fetchHistory}, {cp::request, chat::fromHistoryRequest(request)}});
}

void ChatSession::finishOffline(const IHistoryRequest* request)
{
    if (!request)
        return;
    // Copied now because the call below runs later, when the caller's request may no longer exist.
    // Queuing lets this method return before the client hears that the request is finished, and
    // with this as context the call is dropped if the session is destroyed first.
    const QJsonObject copy = chat::fromHistoryRequest(request);
    QMetaObject::invokeMethod(
        this,
        [this, copy] { handle({{protocol::op, cp::historyFinished}, {cp::request, copy}, {cp::unanswered, true}}); },
        Qt::QueuedConnection);
}

// No list at all asks for the account's whole history of the conversation; a reference
// without an id, for the history up to its time, and those with an id for their items too.
void ChatSession::deleteEvents(const IJid* conversation, const IList* references)
{
    // References with an id "a" and one without an id but with time T give ids ["a"], all true and
    // to T. A null list gives all alone, with neither ids nor an end time.
    QJsonObject message{{protocol::op, cp::deleteItems}, {cp::conversation, jidValue(conversation)}};
    if (!references)
        message.insert(cp::all, true);
    QJsonArray ids;
    for (int i = 0; references && i < references->count(); ++i) {
        const auto* reference = listItem<const IEventReference>(references, i);
        // List entries that yield no event reference are passed over.
        if (!reference)
            continue;
        // An empty id counts as no id. If several references lack one, each overwrites the time
        // before it and the last one's is sent.
        if (reference->id() && *reference->id()) {
            ids.append(QString::fromLatin1(reference->id()));
        } else {
            message.insert(cp::all, true);
            message.insert(cp::to, chat::timeToJson(reference->time()));
        }
    }
    // The ids are left out only if all is set and there are none to name. An empty list that is
    // not null therefore sends an empty ids array and is not mistaken for a request to delete
    // everything.
    if (!message.contains(cp::all) || !ids.isEmpty())
        message.insert(cp::ids, ids);
    m_send(message);
}

void ChatSession::markConversationRead(const IJid* conversation)
{
    m_send({{protocol::op, cp::markRead}, {cp::conversation, jidValue(conversation)}});
}

void ChatSession::fetchConversations(const IDateTime* from, const IDateTime* to, int limit, const char* id)
{
    // The id travels inside the request, and handle reads it from there in the answer, so the
    // client can match the answer to its call. The time limits go through timeToJson.
    m_send({{protocol::op, cp::fetchConversations},
            {cp::request, QJsonObject{{cp::id, QString::fromUtf8(id ? id : "")},
                                      {cp::from, chat::timeToJson(from)},
                                      {cp::to, chat::timeToJson(to)},
                                      {cp::limit, limit}}}});
}

void ChatSession::finishConversationsOffline(const char* id)
{
    // Only the id is needed: for an unanswered request handle reports that id with a null list and
    // looks at nothing else of the request.
    const QJsonObject request{{cp::id, QString::fromUtf8(id ? id : "")}};
    QMetaObject::invokeMethod(
        this,
        [this, request] { handle({{protocol::op, cp::conversations}, {cp::request, request}, {cp::unanswered, true}}); },
        Qt::QueuedConnection);
}

// Made from a group, the listed people join that group; made from a chat with a contact,
// the new group holds the contact too; made from nothing (or the own JID), the listed.
const IJid* ChatSession::createConversation(const IConversationChange* change, const char* name,
                                            const QJsonObject& mark)
{
    // The returned pointer refers to m_createdJid, which the session owns and the next creation
    // overwrites, so a caller that needs it longer must copy it. It is returned before the service
    // has answered. Without a change or a valid own JID nothing is sent and the result is null.
    const IJid* own = m_talk->ownJid();
    if (!change || !own || !own->isValid())
        return nullptr;
    const QString from = QString::fromUtf8(change->conversation() && change->conversation()->isValid()
                                               ? change->conversation()->bare()
                                               : "");
    QJsonArray participants = chat::participantsToJson(change->participants());
    // A group's own address: those not in it join it, or, where no group has it yet (a
    // creation sent again under the address first made for it), it is made with the name.
    if (from.contains(QLatin1String("@conference."))) {
        m_createdJid = Jid(from.toUtf8().constData());
        // The message starts as a copy of mark, and the fields set afterwards replace any of the
        // same name. This holds for the changes and renames below too.
        QJsonObject message = mark;
        message.insert(protocol::op, cp::createGroup);
        message.insert(cp::conversation, from);
        message.insert(cp::participants, participants);
        // Here the name is sent only if there is one, whereas a new group further down always
        // carries the field, empty if need be.
        if (name && *name)
            message.insert(cp::name, QString::fromUtf8(name));
        m_send(message);
        return &m_createdJid;
    }
    if (!from.isEmpty() && from != QString::fromUtf8(own->bare()))
        participants.prepend(QJsonArray{from, 2});
    const QString full = QString::fromUtf8(own->full());
    const QString domain = full.section(QLatin1Char('@'), 1).section(QLatin1Char('/'), 0, 0);
    // Random, so that nobody can take the address of someone else's next group before it is made.
    const QString group = QStringLiteral("group-%1@conference.%2")
                              .arg(QUuid::createUuid().toString(QUuid::Id128), domain);
    // The address contains "@conference.", so passing this JID back in as the conversation takes
    // the branch for existing groups above.
    m_createdJid = Jid(group.toUtf8().constData());
    QJsonObject message = mark;
    message.insert(protocol::op, cp::createGroup);
    message.insert(cp::conversation, group);
    message.insert(cp::name, QString::fromUtf8(name ? name : ""));
    message.insert(cp::participants, participants);
    m_send(message);
    return &m_createdJid;
}

void ChatSession::changeConversation(const IConversationChange* change, const QJsonObject& mark)
{
    if (!change)
        return;
    QJsonObject message = mark;
    message.insert(protocol::op, cp::changeGroup);
    message.insert(cp::conversation, jidValue(change->conversation()));
    message.insert(cp::participants, chat::participantsToJson(change->participants()));
    m_send(message);
}

void ChatSession::renameConversation(const IConversationRename* rename, const QJsonObject& mark)
{
    if (!rename)
        return;
    QJsonObject message = mark;
    message.insert(protocol::op, cp::renameGroup);
    message.insert(cp::conversation, jidValue(rename->conversation()));
    // A missing name is sent as an empty string, so the field is present in every rename.
    message.insert(cp::name, QString::fromUtf8(rename->name() ? rename->name() : ""));
    m_send(message);
}

void ChatSession::requestConversationInfo(const IJid* conversation)
{
    m_send({{protocol::op, cp::requestInfo}, {cp::conversation, jidValue(conversation)}});
}

// Reports one message to the talk and returns true, or returns false for an operation it does not
// know, leaving it to the caller. The objects built with Owned are released once their branch
// ends, after the callback.
bool ChatSession::handle(const QJsonObject& message)
{
    const QString op = message.value(protocol::op).toString();
    // These read their field only when a branch calls them. A missing version reads as 0, as in
    // the message finishConversationsOffline queues.
    const auto conversation = [&message] {
        return Owned<Conversation>(chat::conversation(message.value(cp::conversation).toObject()));
    };
    const auto version = [&message] { return uint64_t(message.value(cp::version).toDouble()); };
    if (op == cp::online) {
        handleOnline(message);
    } else if (op == cp::history) {
        const Owned<HistoryRequest> request(chat::historyRequest(message.value(cp::request).toObject()));
        List items;
        for (const QJsonValue& item : message.value(cp::items).toArray())
            items.append(chat::historyItem(item.toObject()));
        m_talk->historyReceived(request.get(), &items);
    } else if (op == cp::historyFinished) {
        const Owned<HistoryRequest> request(chat::historyRequest(message.value(cp::request).toObject()));
        // Unanswered is tested first and wins over start; a message with neither flag means that
        // more history can be asked for.
        const NUVV_HISTORY_END end = message.value(cp::unanswered).toBool() ? NUVV_HISTORY_UNANSWERED
            : message.value(cp::start).toBool()                             ? NUVV_HISTORY_START
                                                                            : NUVV_HISTORY_MORE;
        m_talk->historyRequestFinished(request.get(), end);
    } else if (op == cp::conversations) {
        // Held in a variable so that the pointer from constData stays valid during the callback.
        const QByteArray id = message.value(cp::request).toObject().value(cp::id).toString().toUtf8();
        if (message.value(cp::unanswered).toBool()) {
            m_talk->conversationsReceived(id.constData(), nullptr, version());
            return true;
        }
        // A list too long for one frame comes in parts: it is handed on whole.
        for (const QJsonValue& entry : message.value(cp::items).toArray())
            m_conversationParts.append(entry);
        // Parts are joined without comparing request ids, so one list must be complete before the
        // next begins. Parts of 50, 50 and 20 entries, the first two marked more, reach the client
        // as one list of 120, with the id and version of the last part.
        if (message.value(cp::more).toBool())
            return true;
        List conversations;
        // The exchange empties the store before the callback runs, so the next list starts from
        // nothing.
        for (const QJsonValue& entry : std::exchange(m_conversationParts, QJsonArray()))
            conversations.append(chat::conversation(entry.toObject()));
        m_talk->conversationsReceived(id.constData(), &conversations, version());
    } else if (op == cp::createdOrRemoved) {
        // Without a JID string in the message the talk gets a null pointer here.
        const JidPtr jid = message.value(cp::jid).isString() ? sim::jid(message.value(cp::jid).toString()) : nullptr;
        m_talk->conversationCreatedOrRemoved(conversation().get(), message.value(cp::created).toBool(), jid.get(),
                                             version());
    } else if (op == cp::renamed) {
        m_talk->conversationRenamed(conversation().get(), version());
    } else if (op == cp::participantsChanged) {
        m_talk->conversationParticipantsChanged(conversation().get(), version());
    } else if (op == cp::info) {
        m_talk->conversationInfoReceived(conversation().get());
    } else if (op == cp::pending) {
        // Items that waited for this account: one batch, each with the time it was posted.
        for (const QJsonValue& item : message.value(cp::items).toArray()) {
            const Owned<OnlineItem> online(chat::onlineItem(item.toObject()));
            m_talk->pendingOnlineItemReceived(online.get());
        }
    } else if (op == cp::readUpTo) {
        const TimePtr upTo(chat::timeFromJson(message.value(cp::upTo)));
        m_talk->conversationUpdated(upTo.get(), version());
    } else if (op == cp::refused) {
        if (message.contains(cp::reason))
            qCWarning(lcEngine) << "The service refused what was sent to" << message.value(cp::conversation).toString()
                                << message.value(cp::id).toString() << "as" << message.value(cp::reason).toString();
        const JidPtr refused = sim::jid(message.value(cp::conversation).toString());
        // A refused deletion names each item it would have hidden.
        if (message.value(cp::ids).isArray()) {
            for (const QJsonValue& id : message.value(cp::ids).toArray())
                m_talk->itemRefused(refused.get(), id.toString().toUtf8().constData());
        } else {
            m_talk->itemRefused(refused.get(), message.value(cp::id).toString().toUtf8().constData());
        }
    } else if (op == cp::unreadCount) {
        // JSON numbers are doubles, so counts and versions are read as such and then converted to
        // whole numbers.
        m_talk->unreadCountChanged(uint64_t(message.value(cp::count).toDouble()));
    } else {
        return false;
    }
    return true;
}

// The common envelope for messages, stickers, files, contacts and locations, whose senders differ
// only in how they build the item.
void ChatSession::post(const QJsonObject& item)
{
    m_send({{protocol::op, cp::post}, {cp::item, item}});
}

void ChatSession::handleOnline(const QJsonObject& message)
{
    // The service tells every session of the account, the one that sent the item too:
    // its copy, with the service's time, confirms that the service accepted it.
    const Owned<OnlineItem> online(chat::onlineItem(message.value(cp::item).toObject()));
    m_talk->onlineItemReceived(online.get());
}

} // namespace nuvv::sim
