#pragma once

#include "nuvv/italk.h"
#include "nuvv/sim.h"
#include "sim/apilog.h"
#include "sim/callrecord.h"
#include "sim/jid.h"
#include "sim/objectfactory.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

namespace nuvv::sim {

class ChatSession;
class List;
class MediaEngine;
class MediaWorld;
class PeerMediaLink;
class Transport;

// The session half of the simulated engine: what the client drives through ITalk.
// It keeps the session state and talks to the service half through its transport;
// every signal comes from a transport message and so from the event loop.
class Session : public QObject, public ITalk
{
    Q_OBJECT

public:
    enum State { LoggedOut, LoggingIn, LoggedIn, Offline };

    // Takes over the transport end.
    Session(Transport* transport, MediaWorld* media);
    ~Session() override;

    IObjectFactory* factory() override;
    void login(const char* jid, const char* password) override;
    void logout() override;
    bool setPresence(const IStatus* status) override;
    void sendMessage(const IMessage* message) override;
    void sendSubscription(const ISubscription* subscription) override;
    void updateRosterItems(const IList* items) override;
    void requestPrivacyLists(uint64_t version) override;
    void updatePrivacyItems(const IList* items) override;
    void markNextListChange(const char* changeId, int64_t madeAt) override;
    void setApiLogKey(const char* key, std::size_t length) override;
    void setFirstApiLogFile(const char* path, uint64_t sizeLimit) override;
    void setSecondApiLogFile(const char* path, uint64_t sizeLimit) override;
    IMediaEngine* mediaEngine() override;
    const IJid* ownJid() const override;
    bool isLoggedIn() const override;
    bool isOffline() const override;
    int64_t loginServiceTime() const override;
    void setProxy(const IProxy* proxy) override;
    void updateContactInfo(const IContactInfo* contact) override;
    void setServer(const char* domain, int port) override;
    void sendGeoLocation(const IGeoLocation* location) override;
    void updateAddressBookItem(const IAddressBookItem* item) override;
    void sendChatState(const IChatState* state) override;
    void sendSharedContact(const ISharedContact* contact) override;
    void fetchEvents(const IHistoryRequest* request) override;
    const IJid* createConversation(const IConversationChange* change, const char* name) override;
    void changeConversation(const IConversationChange* change) override;
    void renameConversation(const IConversationRename* rename) override;
    void requestConversationInfo(const IJid* conversation) override;
    void fetchConversations(const IDateTime* from, const IDateTime* to, int limit, int offset, int flags,
                            const char* id) override;
    int featureVersion(int feature) const override;
    void setLogDirectory(const char* path) override;
    void setClientInfo(const char* clientType, const char* version) override;
    void deleteEvents(const IJid* conversation, const IList* events) override;
    void markConversationRead(const IJid* conversation) override;
    void sendCloudFile(const ICloudFile* file) override;
    void requestRoster(uint64_t version) override;
    void requestAddressBook(uint64_t version) override;
    void requestContactInfo(uint64_t version) override;
    void postLoginSetup(int flags) override;
    const char* version() const override;
    void sendSticker(const ISticker* sticker) override;
    void sendPrivateSessionState(const IPrivateSession* state) override;
    void sendScreenshotNotification(const IJid* conversation) override;
    void requestRooms(uint64_t version) override;
    bool initStreamEncryption(IStreamEncryption* encryption, const IJid* conversation, bool encrypt) override;
    void requestFollowups(uint64_t version) override;
    void updateFollowup(const IFollowup* followup) override;
    void storeHistoryEvent(const IJid* conversation, const IJid* author, const char* id, int flags, const char* data,
                           std::size_t length) override;
    void release() override;

    State state() const { return m_state; }
    const QList<EngineCall>& calls() const { return m_calls.calls(); }
    void clearCalls() { m_calls.clear(); }

private:
    void record(const char* operation, const QVariantList& arguments);
    void send(const QJsonObject& message);
    void requestList(EngineList list, uint64_t version);
    void handle(const QJsonObject& message);
    void handleLoginCompleted(const QJsonObject& message);
    void handleLoginFailed(const QJsonObject& message);
    void handleConnectionLost(const QJsonObject& message);
    void handleTransportClosed();
    void handlePresence(const QJsonObject& message);
    void handlePresenceList(const QJsonObject& message);
    // The presence the client sets, with this engine's version of every capability it announces.
    static QJsonObject presenceMessage(const IStatus* status);
    void handleList(const QJsonObject& message);
    void handleNotification(const QJsonObject& message);
    void handleXmlNotification(const QJsonObject& message);
    void handleSystemMessage(const QJsonObject& message);
    void sendPrivateSessionStep(const IPrivateSession* state);
    void handlePrivateSessionNotification(const QJsonObject& message);
    void sendContactListChange(QLatin1String op, const QJsonObject& fields);
    void handleContactListChange(const QJsonObject& message);
    static void fillList(List& list, EngineList kind, const QJsonArray& items);
    static void fillRequests(List& list, const QJsonArray& items);
    void failLoginLater(NUVV_TALK_ERROR_CODE code);
    // The engine writes a call's item into the chats as the call starts.
    void sendCallStart(const QString& callId, const QString& remoteJid, bool incoming);

    Transport* m_transport;
    MediaEngine* m_mediaEngine;
    PeerMediaLink* m_peerMedia;
    ChatSession* m_chat;
    ObjectFactory m_factory;
    State m_state = LoggedOut;
    // The id and moment that the next contact-list or group change carries (markNextListChange).
    QJsonObject m_nextListChange;
    // The state to go back to when a login attempt fails.
    State m_stateBeforeLogin = LoggedOut;
    Jid m_ownJid{nullptr};
    int64_t m_loginServiceTime = 0;
    // Runs from the latest login sent.
    QElapsedTimer m_loginSent;
    // The answer to a group made while the world answers from outside its domains.
    Jid m_foreignGroupJid{nullptr};
    CallRecord m_calls;
    ApiLog m_apiLog;
    // The items and requests of a list, and the presences, that come in parts, until the last part.
    QJsonArray m_listItems;
    QJsonArray m_listRequests;
    QJsonArray m_presenceItems;
};

} // namespace nuvv::sim
