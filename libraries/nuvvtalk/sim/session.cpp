/*
 * Drives one client session as a small state machine between the client's calls and the service at
 * the other end of a transport. An outgoing call is recorded first and checked against m_state
 * afterwards, so calls that the state then drops still show in the record. Chat calls pass on to
 * the chat session, while list, presence and login calls become JSON messages here. Incoming
 * messages arrive at handle, which sorts them by op and raises the signals. A login leads from
 * LoggedOut or Offline through LoggingIn to LoggedIn, and a lost connection leads to Offline
 * rather than LoggedOut, which changes how history requests are answered.
 */
#include "sim/session.h"

#include "nuvv/iconversationchange.h"
#include "nuvv/ilist.h"
#include "nuvv/iparticipant.h"
#include "nuvv/nuvvtalk.h"

#include "sim/chatprotocol.h"
#include "sim/chatsession.h"
#include "sim/contactitems.h"
#include "sim/list.h"
#include "sim/mediaengine.h"
#include "sim/mediaprotocol.h"
#include "sim/peermedialink.h"
#include "sim/protocol.h"
#include "sim/streamencryption.h"
#include "sim/transport.h"
#include "sim/world.h"

#include <QTimer>

#include <utility>

namespace nuvv::sim {

namespace {

// Calls are recorded before their arguments are checked, so describeObject is given null pointers
// too.
QVariant object(const IObject* value)
{
    return describeObject(value);
}

// uint64_t is unsigned long on some platforms, where QVariant has no single matching constructor;
// quint64 is the type Qt knows on all of them.
QVariant number(uint64_t value)
{
    return QVariant::fromValue<quint64>(value);
}

const char engineVersion[] = "1.4.0";

} // namespace

// m_calls is declared after the media engine and so is not yet constructed when its address is
// passed on: the engine's constructor may keep the pointer but must not use it.
Session::Session(Transport* transport, MediaWorld* media)
    : m_transport(transport)
    , m_mediaEngine(new MediaEngine(media, &m_calls, this))
    , m_peerMedia(new PeerMediaLink(
          m_mediaEngine,
          [this](const QJsonObject& message) {
              // Checked at the moment of sending, so logout has to end the peer media before it
              // leaves LoggedIn, or the closing messages would be dropped here.
              if (m_state == LoggedIn)
                  send(message);
          },
          this))
    , m_chat(new ChatSession(this, [this](const QJsonObject& message) { send(message); }, this))
{
    // As a child, the transport is deleted with the session; its creator must not delete it as
    // well.
    transport->setParent(this);
    connect(transport, &Transport::received, this, &Session::handle);
    connect(transport, &Transport::closed, this, &Session::handleTransportClosed);
    connect(m_mediaEngine, &MediaEngine::callStarted, this, &Session::sendCallStart);
    // The limit is reached while something is being logged. Waiting for the next turn of the event
    // loop keeps the client's slot, which may well set new log files, out of the call that was
    // being logged. With the session as context, the timer does nothing once the session is gone.
    m_apiLog.setLimitReachedHandler([this] { QTimer::singleShot(0, this, [this] { apiLogFilesRotationNeeded(); }); });
}

// The transport is deleted by QObject's destructor, after m_calls, m_apiLog and the other members
// are gone, so its destruction must not reach back into them.
Session::~Session() = default;

// Feeds two keepers: the list in memory that calls() returns, and the API log that the client can
// direct to a file.
void Session::record(const char* operation, const QVariantList& arguments)
{
    m_calls.add(operation, arguments);
    m_apiLog.logCall(QString::fromLatin1(operation), arguments);
}

// Logged before it is handed over, so that the traffic log shows a request ahead of whatever it
// brings about. The flag is true for outgoing messages; handle logs incoming ones with false.
void Session::send(const QJsonObject& message)
{
    m_apiLog.logTraffic(true, message);
    m_transport->send(message);
}

IObjectFactory* Session::factory()
{
    return &m_factory;
}

// Starts an attempt from LoggedOut or Offline only. The outcome comes later as loginCompleted or
// loginFailed, never from within this call.
void Session::login(const char* jid, const char* password)
{
    record("login", {describeText(jid), describeText(password)});
    if (m_state == LoggingIn || m_state == LoggedIn) {
        failLoginLater(NUVV_TALK_ERROR_ALREADY_CONNECTING);
        return;
    }
    // A failed attempt returns here: a session that was Offline goes back to Offline, not to
    // LoggedOut, and isOffline stays true throughout the attempt.
    m_stateBeforeLogin = m_state;
    m_state = LoggingIn;
    // Restarted for each login sent, so handleLoginCompleted measures the round trip of the latest
    // one.
    m_loginSent.start();
    send({{protocol::op, protocol::login},
                       {protocol::jid, QString::fromUtf8(jid ? jid : "")},
                       {protocol::password, QString::fromUtf8(password ? password : "")}});
}

// A login refused by the session itself is answered like one refused by the
// service: on a later turn of the event loop.
void Session::failLoginLater(NUVV_TALK_ERROR_CODE code)
{
    // Raises the signal directly instead of going through handleLoginFailed, which would reset
    // m_state and so break off the login underway that caused the refusal.
    QTimer::singleShot(0, this, [this, code] { loginFailed(code); });
}

// Also valid while LoggingIn or Offline: the service is told in both cases, and an answer still on
// its way to that login is ignored because the state is no longer LoggingIn.
void Session::logout()
{
    record("logout", {});
    if (m_state == LoggedOut)
        return;
    // Must come before the state changes, since the peer media link sends only while LoggedIn.
    if (m_state == LoggedIn)
        m_peerMedia->endAll();
    m_state = LoggedOut;
    // An invalid own address makes initStreamEncryption refuse until the next login completes.
    m_ownJid = Jid(nullptr);
    send({{protocol::op, protocol::logout}});
}

// Returns true when the presence was sent, which says nothing of whether the service took it.
bool Session::setPresence(const IStatus* status)
{
    record("setPresence", {object(status)});
    if (m_state != LoggedIn || !status)
        return false;
    send(presenceMessage(status));
    return true;
}

void Session::sendMessage(const IMessage* message)
{
    record("sendMessage", {object(message)});
    // Outside LoggedIn the message goes no further than the record, and no signal tells the client
    // so.
    if (m_state == LoggedIn)
        m_chat->sendMessage(message);
}

void Session::sendSubscription(const ISubscription* subscription)
{
    record("sendSubscription", {object(subscription)});
    if (subscription)
        sendContactListChange(protocol::subscription, {{protocol::item, contactitems::fromSubscription(subscription)}});
}

// The whole list travels in one message, so all its items share the one mark set by
// markNextListChange.
void Session::updateRosterItems(const IList* items)
{
    record("updateRosterItems", {object(items)});
    sendContactListChange(protocol::updateRoster,
                          {{protocol::items, contactitems::fromList<IRosterItem>(items, contactitems::fromRosterItem)}});
}

void Session::requestPrivacyLists(uint64_t version)
{
    record("requestPrivacyLists", {number(version)});
    requestList(EngineList::PrivacyLists, version);
}

void Session::updatePrivacyItems(const IList* items)
{
    record("updatePrivacyItems", {object(items)});
    sendContactListChange(
        protocol::updatePrivacy,
        {{protocol::items, contactitems::fromList<IPrivacyListItem>(items, contactitems::fromPrivacyItem)}});
}

// Sets a mark for one change only. The next contact-list change, or the next call that creates,
// changes or renames a conversation, takes it and leaves it empty; a second mark set before that
// replaces the first.
void Session::markNextListChange(const char* changeId, int64_t madeAt)
{
    record("markNextListChange", {describeText(changeId), QVariant(qint64(madeAt))});
    // JSON numbers are doubles, so madeAt stays exact up to 2^53, which is 9007199254740992.
    m_nextListChange = {{protocol::changeId, QString::fromUtf8(changeId ? changeId : "")},
                        {protocol::madeAt, double(madeAt)}};
}

void Session::setApiLogKey(const char* key, std::size_t length)
{
    // A null key is recorded as an invalid variant, which tells it apart from a key of length 0.
    // The length is needed because key bytes may include zeros.
    record("setApiLogKey", {key ? QVariant(QByteArray(key, int(length))) : QVariant()});
    m_apiLog.setKey(key ? QByteArray(key, int(length)) : QByteArray());
}

// This file takes the messages logged by send and handle; the second file takes the calls logged
// by record.
void Session::setFirstApiLogFile(const char* path, uint64_t sizeLimit)
{
    record("setFirstApiLogFile", {describeText(path), number(sizeLimit)});
    m_apiLog.setFile(ApiLog::Traffic, QString::fromUtf8(path ? path : ""), sizeLimit);
}

void Session::setSecondApiLogFile(const char* path, uint64_t sizeLimit)
{
    const QString file = QString::fromUtf8(path ? path : "");
    // A closing logs nothing into the file it closes: the client closes the logs when it
    // crashes, where sealing a line could wait on a lock the crashed thread holds.
    if (file.isEmpty())
        m_apiLog.setFile(ApiLog::Calls, file, sizeLimit);
    // When a file is opened, this call is logged before the switch, so the new file begins with
    // the call after it.
    record("setSecondApiLogFile", {describeText(path), number(sizeLimit)});
    if (!file.isEmpty())
        m_apiLog.setFile(ApiLog::Calls, file, sizeLimit);
}

IMediaEngine* Session::mediaEngine()
{
    return m_mediaEngine;
}

// The service's clock as reckoned at the latest completed login, and 0 before the first. It does
// not run on, and it survives a logout.
int64_t Session::loginServiceTime() const
{
    return m_loginServiceTime;
}

// Never null, but it points to a member whose value changes at login and logout, so a caller that
// needs the old address must copy it.
const IJid* Session::ownJid() const
{
    return &m_ownJid;
}

bool Session::isLoggedIn() const
{
    return m_state == LoggedIn;
}

// A login that began from Offline still counts as offline, so history asked for during a reconnect
// is answered at once by the offline path. A first login, begun from LoggedOut, does not count.
bool Session::isOffline() const
{
    return m_state == Offline || (m_state == LoggingIn && m_stateBeforeLogin == Offline);
}

// Recorded and nothing more, as are setServer, setLogDirectory, setClientInfo, postLoginSetup and
// sendScreenshotNotification: the connection is the transport given to the constructor.
void Session::setProxy(const IProxy* proxy)
{
    record("setProxy", {object(proxy)});
}

// Contact info, address book items and follow-ups share the updateContact op, and listKind tells
// them apart. Changes coming back are sorted by the same field in handleContactListChange.
void Session::updateContactInfo(const IContactInfo* contact)
{
    record("updateContactInfo", {object(contact)});
    if (contact)
        sendContactListChange(protocol::updateContact, {{protocol::listKind, int(EngineList::ContactInfo)},
                                                        {protocol::item, contactitems::fromContactInfo(contact)}});
}

void Session::setServer(const char* domain, int port)
{
    record("setServer", {describeText(domain), port});
}

void Session::sendGeoLocation(const IGeoLocation* location)
{
    record("sendGeoLocation", {object(location)});
    if (m_state == LoggedIn)
        m_chat->sendGeoLocation(location);
}

void Session::updateAddressBookItem(const IAddressBookItem* item)
{
    record("updateAddressBookItem", {object(item)});
    if (item)
        sendContactListChange(protocol::updateContact, {{protocol::listKind, int(EngineList::AddressBook)},
                                                        {protocol::item, contactitems::fromAddressBookItem(item)}});
}

void Session::sendChatState(const IChatState* state)
{
    record("sendChatState", {object(state)});
    if (m_state == LoggedIn)
        m_chat->sendChatState(state);
}

void Session::sendSharedContact(const ISharedContact* contact)
{
    record("sendSharedContact", {object(contact)});
    if (m_state == LoggedIn)
        m_chat->sendSharedContact(contact);
}

// Offline requests are finished by the chat session so that the client is not left waiting. In
// LoggedOut, or during a first login, the request is only recorded.
void Session::fetchEvents(const IHistoryRequest* request)
{
    record("fetchEvents", {object(request)});
    if (m_state == LoggedIn)
        m_chat->fetchEvents(request);
    else if (isOffline())
        m_chat->finishOffline(request);
}

const IJid* Session::createConversation(const IConversationChange* change, const char* name)
{
    record("createConversation", {object(change), describeText(name)});
    // Taken before the state check, so that the mark of a group that is not created cannot end up
    // on a later change.
    const QJsonObject mark = std::exchange(m_nextListChange, {});
    if (m_state != LoggedIn)
        return nullptr;
    // With a null change the world is not asked at all, so the call cannot use up its answer.
    if (change && World::instance()->takeGroupOutsideDomain()) {
        // Kept in a member because the caller gets a bare pointer that must outlive this call.
        m_foreignGroupJid = Jid("group-1@conference.elsewhere.example");
        return &m_foreignGroupJid;
    }
    const IJid* created = m_chat->createConversation(change, name, mark);
    // A group that grows out of an existing conversation takes a call in that conversation along.
    // Without a valid conversation in the change there is nothing to move.
    if (created && change && change->conversation() && change->conversation()->isValid()) {
        QStringList participants;
        const IList* list = change->participants();
        // A null list leaves the participants empty. Null entries and invalid addresses are
        // skipped, so a list of one valid, one null and one valid participant yields two names.
        for (int i = 0; list && i < list->count(); ++i) {
            const auto* participant = listItem<const IParticipant>(list, i);
            if (participant && participant->jid() && participant->jid()->isValid())
                participants << QString::fromUtf8(participant->jid()->bare());
        }
        m_mediaEngine->turnCallIntoConference(QString::fromUtf8(change->conversation()->bare()),
                                              QString::fromUtf8(created->bare()), participants);
    }
    return created;
}

void Session::changeConversation(const IConversationChange* change)
{
    record("changeConversation", {object(change)});
    // Taken even when the change is then dropped, as in createConversation.
    const QJsonObject mark = std::exchange(m_nextListChange, {});
    if (m_state == LoggedIn)
        m_chat->changeConversation(change, mark);
}

void Session::renameConversation(const IConversationRename* rename)
{
    record("renameConversation", {object(rename)});
    const QJsonObject mark = std::exchange(m_nextListChange, {});
    if (m_state == LoggedIn)
        m_chat->renameConversation(rename, mark);
}

void Session::requestConversationInfo(const IJid* conversation)
{
    record("requestConversationInfo", {object(conversation)});
    if (m_state == LoggedIn)
        m_chat->requestConversationInfo(conversation);
}

// offset and flags reach only the record. Offline, the request is finished under its id, which is
// how the client can match the answer to it.
void Session::fetchConversations(const IDateTime* from, const IDateTime* to, int limit, int offset, int flags,
                                 const char* id)
{
    record("fetchConversations", {object(from), object(to), limit, offset, flags, describeText(id)});
    if (m_state == LoggedIn)
        m_chat->fetchConversations(from, to, limit, id);
    else if (isOffline())
        m_chat->finishConversationsOffline(id);
}

int Session::featureVersion(int feature) const
{
    return World::instance()->featureVersion(feature);
}

void Session::setLogDirectory(const char* path)
{
    record("setLogDirectory", {describeText(path)});
}

void Session::setClientInfo(const char* clientType, const char* version)
{
    record("setClientInfo", {describeText(clientType), describeText(version)});
}

void Session::deleteEvents(const IJid* conversation, const IList* events)
{
    record("deleteEvents", {object(conversation), object(events)});
    if (m_state == LoggedIn)
        m_chat->deleteEvents(conversation, events);
}

void Session::markConversationRead(const IJid* conversation)
{
    record("markConversationRead", {object(conversation)});
    if (m_state == LoggedIn)
        m_chat->markConversationRead(conversation);
}

void Session::sendCloudFile(const ICloudFile* file)
{
    record("sendCloudFile", {object(file)});
    if (m_state == LoggedIn)
        m_chat->sendCloudFile(file);
}

void Session::requestRoster(uint64_t version)
{
    record("requestRoster", {number(version)});
    requestList(EngineList::Roster, version);
}

void Session::requestAddressBook(uint64_t version)
{
    record("requestAddressBook", {number(version)});
    requestList(EngineList::AddressBook, version);
}

void Session::requestContactInfo(uint64_t version)
{
    record("requestContactInfo", {number(version)});
    requestList(EngineList::ContactInfo, version);
}

void Session::postLoginSetup(int flags)
{
    record("postLoginSetup", {flags});
}

const char* Session::version() const
{
    return engineVersion;
}

void Session::sendSticker(const ISticker* sticker)
{
    record("sendSticker", {object(sticker)});
    if (m_state == LoggedIn)
        m_chat->sendSticker(sticker);
}

void Session::sendPrivateSessionState(const IPrivateSession* state)
{
    record("sendPrivateSessionState", {object(state)});
    sendPrivateSessionStep(state);
}

void Session::sendScreenshotNotification(const IJid* conversation)
{
    record("sendScreenshotNotification", {object(conversation)});
}

void Session::requestRooms(uint64_t version)
{
    record("requestRooms", {number(version)});
    requestList(EngineList::Rooms, version);
}

// Works on keys held by the shared World and sends no message. It also works Offline, since a lost
// connection keeps m_ownJid, but not before the first login or after a logout.
bool Session::initStreamEncryption(IStreamEncryption* encryption, const IJid* conversation, bool encrypt)
{
    record("initStreamEncryption", {object(encryption), object(conversation), encrypt});
    if (!m_ownJid.isValid() || !conversation || !conversation->isValid())
        return false;
    return World::instance()->privateSessionKeys().setUp(dynamic_cast<StreamEncryption*>(encryption),
                                                         m_ownJid.bareText(),
                                                         QString::fromUtf8(conversation->bare()), encrypt);
}

void Session::requestFollowups(uint64_t version)
{
    record("requestFollowups", {number(version)});
    requestList(EngineList::Followups, version);
}

void Session::updateFollowup(const IFollowup* followup)
{
    record("updateFollowup", {object(followup)});
    if (followup)
        sendContactListChange(protocol::updateContact, {{protocol::listKind, int(EngineList::Followups)},
                                                        {protocol::item, contactitems::fromFollowup(followup)}});
}

// data is counted by length and may hold zero bytes; flags go no further than the record.
void Session::storeHistoryEvent(const IJid* conversation, const IJid* author, const char* id, int flags,
                                const char* data, std::size_t length)
{
    record("storeHistoryEvent",
           {object(conversation), object(author), describeText(id), flags,
            data ? QVariant(QByteArray(data, int(length))) : QVariant()});
    if (m_state == LoggedIn)
        m_chat->storeHistoryEvent(conversation, author, id, data, length);
}

// The session must have been created with new. Pointers got from factory, ownJid or mediaEngine
// are invalid afterwards.
void Session::release()
{
    delete this;
}

void Session::handle(const QJsonObject& message)
{
    // Comes before any sorting, so the log also shows messages that the state or an unknown op
    // then discards.
    m_apiLog.logTraffic(false, message);
    const QString op = message.value(protocol::op).toString();
    if (op.startsWith(chatprotocol::prefix)) {
        // Chats of a session that has since gone offline or logged out are not its own.
        if (m_state == LoggedIn)
            m_chat->handle(message);
        // Returns whether or not the message was handled, so a chat op never falls through to the
        // comparisons below. Media ops work the same way.
        return;
    }
    if (op.startsWith(mediaprotocol::prefix)) {
        if (m_state == LoggedIn)
            m_peerMedia->handle(message);
        return;
    }
    if (op == protocol::loginCompleted)
        handleLoginCompleted(message);
    else if (op == protocol::loginFailed)
        handleLoginFailed(message);
    else if (op == protocol::connectionLost)
        handleConnectionLost(message);
    else if (op == protocol::presence)
        handlePresence(message);
    else if (op == protocol::presenceList)
        handlePresenceList(message);
    else if (op == protocol::list)
        handleList(message);
    else if (op == protocol::notification)
        handleNotification(message);
    else if (op == protocol::xmlNotification)
        handleXmlNotification(message);
    else if (op == protocol::systemMessage)
        handleSystemMessage(message);
    else if (op == protocol::privateSessionNotification)
        handlePrivateSessionNotification(message);
    else if (op == protocol::rosterItemChanged || op == protocol::subscriptionChanged
             || op == protocol::privacyListChanged || op == protocol::contactChanged
             || op == protocol::listChangeRefused || op == protocol::listChangeAnswered)
        handleContactListChange(message);
}

void Session::handleLoginCompleted(const QJsonObject& message)
{
    // A late answer to a login the client has since logged out of.
    if (m_state != LoggingIn)
        return;
    // Set before the signal, so that a slot of loginCompleted can already send and request lists.
    m_state = LoggedIn;
    m_ownJid = Jid(message.value(protocol::jid).toString().toUtf8().constData());
    // What the round trip took beyond the service's own work was on the way, and the answer
    // at most all of it; past a second it waited somewhere (a paused service) rather than
    // travelled, and the service's time would be reckoned ahead of what others do meanwhile.
    const qint64 onTheWay = m_loginSent.elapsed() - qint64(message.value(protocol::loginTook).toDouble());
    // With 250 ms elapsed and 100 ms of service work, 150 is added; with 5000 ms elapsed, the
    // remaining 4900 is cut to 1000. A negative difference, possible as two clocks are compared,
    // counts as 0.
    m_loginServiceTime = int64_t(message.value(protocol::serviceTime).toDouble()) + qBound<qint64>(0, onTheWay, 1000);
    loginCompleted(&m_ownJid);
}

void Session::handleLoginFailed(const QJsonObject& message)
{
    if (m_state != LoggingIn)
        return;
    // Restored before the signal, so a slot may call login again straight away without being
    // refused as already connecting.
    m_state = m_stateBeforeLogin;
    loginFailed(NUVV_TALK_ERROR_CODE(message.value(protocol::code).toInt()));
}

void Session::handleConnectionLost(const QJsonObject& message)
{
    if (m_state != LoggedIn)
        return;
    // Set before endAll, unlike in logout: the connection is gone, so whatever the peer media link
    // still tries to send is dropped.
    m_state = Offline;
    m_peerMedia->endAll();
    // A list cut off half-way is asked for again after the next login.
    m_listItems = QJsonArray();
    // Parts left over here would otherwise be joined to the first list or presences received after
    // the reconnect.
    m_listRequests = QJsonArray();
    m_presenceItems = QJsonArray();
    connectionLost(NUVV_DISCONNECT_REASON(message.value(protocol::reason).toInt()));
}

// The service went away: a login underway fails, a signed-in session goes offline.
void Session::handleTransportClosed()
{
    // Both handlers check the state, so at most one of them raises a signal: a failed login leaves
    // LoggingIn for a state that the second ignores. Called directly, they leave no entry in the
    // traffic log.
    handleLoginFailed({{protocol::code, NUVV_TALK_ERROR_CONNECTION_FAILED}});
    handleConnectionLost({{protocol::reason, NUVV_DISCONNECT_NETWORK_ERROR}});
}

} // namespace nuvv::sim
