/*
 * Owns the engine session and stands between it and the rest of the program. initialize() has to
 * run first; until then, calls that need the engine do nothing or give empty results. Engine
 * events arrive in the on...() handlers, which update the stored state and emit Qt signals. A
 * login asks for each list from the version last stored; a lost connection keeps lists and
 * versions, while logout() drops both together. The own JID has a mutex of its own, and the cached
 * lists are changed under a write lock.
 */
#include "talk/talk.h"

#include "clientservices.h"
#include "talk/engineconversions.h"
#include "talk/enginetext.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/status.h"
#include "util/logging.h"
#include "util/programnames.h"
#include "util/serviceclock.h"

#include "nuvv/exports.h"
#include "nuvv/ijid.h"
#include "nuvv/ilist.h"
#include "nuvv/iobjectfactory.h"
#include "nuvv/iproxy.h"
#include "nuvv/istatus.h"
#include "nuvv/istreamencryption.h"
#include "nuvv/italk.h"

#include <QNetworkProxy>
#include <QWriteLocker>
#include <QThread>
#include <QXmlStreamReader>

namespace talk {

namespace {

const char clientType[] = "ZA";

const Talk* installedTalk()
{
    // May be null, so the static methods that use it check before they call anything on it.
    return ClientServices::talk();
}

// The first three sections of the program version and the build's channel.
QByteArray clientVersion()
{
    // A program version of 7.1.2.3456 becomes 7.1.2.DEV-BETA.
    const QString version = QString(Util::programVersion).section(QLatin1Char('.'), 0, 2);
    return (version + QLatin1String(".DEV-BETA")).toUtf8();
}

void registerMetaTypes()
{
    // Queued connections find an argument's type by the name written in the signal's declaration,
    // so the names given here have to match that spelling, with or without the namespace.
    qRegisterMetaType<nuvv::NUVV_TALK_ERROR_CODE>("nuvv::NUVV_TALK_ERROR_CODE");
    qRegisterMetaType<nuvv::NUVV_DISCONNECT_REASON>("nuvv::NUVV_DISCONNECT_REASON");
    qRegisterMetaType<EventStorage::FetchEnd>("EventStorage::FetchEnd");
    qRegisterMetaType<QHash<QString, QString>>("QHash<QString,QString>");
    qRegisterMetaType<RosterItem>();
    qRegisterMetaType<Subscription>();
    qRegisterMetaType<ContactInfo>();
    qRegisterMetaType<QList<ContactInfo>>();
    qRegisterMetaType<talk::Conversation>("talk::Conversation");
    qRegisterMetaType<QList<talk::Conversation>>("QList<talk::Conversation>");
    qRegisterMetaType<talk::Room>("talk::Room");
}

// The text of the element the reader stands on, or a null text when the document
// breaks off inside it: only whole elements count.
QString wholeElementText(QXmlStreamReader& reader)
{
    // Text inside child elements is left out. Afterwards the reader stands on the end of this
    // element, which lets the calling loop go on with the next sibling.
    const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
    return reader.hasError() ? QString() : text;
}

} // namespace

Talk::Talk(QObject* parent)
    : QObject(parent)
{
    registerMetaTypes();
}

Talk::~Talk()
{
    // The media engine was built on a part of the engine, so it goes before the engine is
    // released.
    delete m_mediaEngine;
    // The session's signals tell this receiver when they go, so nothing dangles.
    if (m_engine)
        m_engine->release();
}

void Talk::initialize(const QString& apiLogFolder)
{
    // A second call would connect each handler twice. After a failed creation the pointer is still
    // null, so a later call can try again.
    if (m_engine)
        return;
    nuvv::ITalk* engine = nullptr;
    if (!CreateNuvvTalk(&engine) || !engine)
        return;
    m_engine = engine;
    m_engine->setClientInfo(clientType, clientVersion().constData());
    m_engine->setLogDirectory(apiLogFolder.toUtf8().constData());
    // The handlers are connected before anyone can log in through this object, so no event of a
    // session is missed.
    connectEngineSignals();
    // Has to exist before connectMediaEngine(), which connects to its signals.
    m_mediaEngine = new MediaEngine(m_engine->mediaEngine());
    connectMediaEngine();
}

// A call or a transfer keeps a private session from timing out; its end starts the
// idle period again.
void Talk::connectMediaEngine()
{
    // Calls and transfers in ordinary conversations pass through here too; the lookup leaves them
    // alone.
    const auto pauseInactivity = [this](const QString& jid) {
        if (m_privateSessions.contains(jid))
            stopInactivityTimer(jid);
    };
    const auto resumeInactivity = [this](const QString& jid) { restartInactivityTimerIfActive(jid); };
    connect(m_mediaEngine, &MediaEngine::callInitiated, this, pauseInactivity);
    connect(m_mediaEngine, &MediaEngine::fileTransferStartedInConversation, this, pauseInactivity);
    connect(m_mediaEngine, &MediaEngine::callDestroyed, this, resumeInactivity);
    connect(m_mediaEngine, &MediaEngine::fileTransferFinishedInConversation, this, resumeInactivity);
    // This one runs the other way: a change of participants is passed on to the calls.
    connect(this, &Talk::conversationParticipantsChanged, m_mediaEngine, &MediaEngine::updateCallParticipants);
}

void Talk::connectEngineSignals()
{
    m_engine->loginCompleted.connect(this, &Talk::onLoginCompleted);
    m_engine->loginFailed.connect(this, &Talk::onLoginFailed);
    m_engine->connectionLost.connect(this, &Talk::onConnectionLost);
    m_engine->presenceChanged.connect(this, &Talk::onPresenceChange);
    m_engine->presenceListReceived.connect(this, &Talk::onPresenceListReceived);
    m_engine->rosterReceived.connect(this, &Talk::onRosterReceived);
    m_engine->rosterItemChanged.connect(this, &Talk::onRosterItemChanged);
    m_engine->contactInfoListReceived.connect(this, &Talk::onContactInfoListReceived);
    m_engine->contactInfoChanged.connect(this, &Talk::onContactInfoChanged);
    m_engine->subscriptionChanged.connect(this, &Talk::onSubscriptionChanged);
    m_engine->privacyListReceived.connect(this, &Talk::onPrivacyListReceived);
    m_engine->privacyListChanged.connect(this, &Talk::onPrivacyListChanged);
    m_engine->notificationReceived.connect(this, &Talk::onNuvvNotificationReceived);
    m_engine->addressBookReceived.connect(this, &Talk::onAddressBookReceived);
    m_engine->addressBookItemChanged.connect(this, &Talk::onAddressBookItemChanged);
    m_engine->systemMessageArrived.connect(this, &Talk::onSystemMessageArrived);
    m_engine->xmlNotificationReceived.connect(this, &Talk::onNuvvXMLNotificationReceived);
    m_engine->privateSessionNotification.connect(this, &Talk::onPrivateSessionNotification);
    m_engine->roomsReceived.connect(this, &Talk::onRoomsReceived);
    m_engine->apiLogFilesRotationNeeded.connect(this, &Talk::onNotifyAPILogFilesRotation);
    m_engine->followupsReceived.connect(this, &Talk::onFollowupsReceived);
    m_engine->onlineItemReceived.connect(this, &Talk::onOnlineItemReceived);
    m_engine->itemRefused.connect(this, &Talk::onItemRefused);
    m_engine->listChangeRefused.connect(this, &Talk::onListChangeRefused);
    m_engine->listChangeAnswered.connect(this, &Talk::onListChangeAnswered);
    // Pending items take the same path as the online items above.
    m_engine->pendingOnlineItemReceived.connect(this, &Talk::onOnlineItemReceived);
    m_engine->historyReceived.connect(this, &Talk::onHistoryReceived);
    m_engine->historyRequestFinished.connect(this, &Talk::onHistoryRequestFinished);
    m_engine->followupChanged.connect(this, &Talk::onFollowupChanged);
    m_engine->conversationsReceived.connect(this, &Talk::onConversationsReceived);
    m_engine->conversationCreatedOrRemoved.connect(this, &Talk::onConversationCreatedOrRemoved);
    m_engine->conversationRenamed.connect(this, &Talk::onConversationRenamed);
    m_engine->conversationParticipantsChanged.connect(this, &Talk::onConversationParticipantsChanged);
    m_engine->conversationInfoReceived.connect(this, &Talk::onConversationInfoReceived);
    m_engine->conversationUpdated.connect(this, &Talk::onConversationUpdated);
    m_engine->unreadCountChanged.connect(this, &Talk::onUnreadCountChanged);
    m_engine->roomAddedOrRemoved.connect(this, &Talk::onRoomAddedOrRemoved);
    m_engine->roomUpdated.connect(this, &Talk::onRoomUpdated);
}

void Talk::login(const QString& userName, const QString& password)
{
    if (!m_engine || m_engine->isLoggedIn())
        return;
    const QString jid = userJid(userName);
    // The mask is a fixed text, so not even the length of the password reaches the log.
    qCDebug(lcCore).nospace().noquote() << "userName=" << jid << " password=********";
    // The converted texts are temporaries that live until the end of this statement, so the
    // pointers are valid during the call but not after it.
    m_engine->login(cleanUtf8(jid).constData(), cleanUtf8(password).constData());
}

void Talk::logout()
{
    dropUnkeptOutbox();
    dropFetches();
    clearPrivateSessions();
    m_subscriptions.clear();
    // All lists are emptied under one lock, so a reader that takes the lock finds either the old
    // account's lists or none, not a mixture.
    writeCaches([this] {
        m_roster.clear();
        m_rooms.clear();
        m_addressBook.clear();
        m_contactInfos.clear();
        // Pending group creations stay: the engine may still confirm them.
        m_conversations.clear();
        m_conversationInfos.clear();
        m_privacyItems.clear();
    });
    m_followups.clear();
    m_conversationsVersion = 0;
    m_unreadConversationsCount = 0;
    m_shownEvents.clear();
    m_unreadShown.clear();
    m_deletedHistories.clear();
    // The versions go back to 0 with their lists. If the roster were emptied but its version
    // stayed at 40, the next login would ask only for changes after 40 and the earlier contacts
    // would stay missing.
    m_rosterVersion = 0;
    m_addressBookVersion = 0;
    m_contactInfoVersion = 0;
    m_followupsVersion = 0;
    m_privacyVersion = 0;
    m_roomsVersion = 0;
    if (m_engine && m_engine->isLoggedIn()) {
        // Calls and transfers are ended while the session they run in is still up.
        if (m_mediaEngine) {
            m_mediaEngine->clearCalls();
            m_mediaEngine->cancelTransfers();
        }
        m_engine->logout();
    }
    // Runs even when nobody was logged in, so the stored JID follows what the engine reports after
    // the logout.
    storeOwnJid(m_engine ? m_engine->ownJid() : nullptr);
}

bool Talk::isLoggedIn() const
{
    return m_engine && m_engine->isLoggedIn();
}

bool Talk::isOffline() const
{
    // False without an engine as well, so this is not simply the opposite of isLoggedIn().
    return m_engine && m_engine->isOffline();
}

QString Talk::ownJid() const
{
    return currentOwnJid().bare;
}

QString Talk::ownFullJid() const
{
    return currentOwnJid().full;
}

void Talk::setServer(const QString& domain, int port)
{
    if (m_engine)
        m_engine->setServer(domain.toUtf8().constData(), port);
}

void Talk::setProxy(const QNetworkProxy& proxy)
{
    // Null both without an engine and when the proxy could not be converted; in either case the
    // engine keeps its present proxy.
    const EnginePtr<nuvv::IProxy> engineProxy(m_engine ? toEngineProxy(m_engine->factory(), proxy) : nullptr);
    if (!engineProxy)
        return;
    m_engine->setProxy(engineProxy.get());
    // Host and port are logged, but not the proxy's user name or password.
    qCDebug(lcCore) << "Proxy settings changed" << proxy.hostName() << proxy.port();
}

void Talk::pushStatus(const Status& status)
{
    const EnginePtr<nuvv::IStatus> engineStatus(m_engine ? toEngineStatus(m_engine->factory(), status) : nullptr);
    if (!engineStatus)
        return;
    qCDebug(lcCore) << "Pushing status" << status;
    // The result is only logged: callers do not learn whether the status went out.
    const bool sent = m_engine->setPresence(engineStatus.get());
    qCDebug(lcCore) << "Status pushed:" << sent;
}

void Talk::openApiLogs(const QString& firstPath, const QString& secondPath, const QByteArray& key,
                       quint64 sizeLimit)
{
    if (!m_engine)
        return;
    qCDebug(lcCore) << "API logs:" << firstPath << secondPath;
    // The key is handed over before either file is named, and with its length, so it may contain
    // zero bytes. An empty key leaves the engine's setting untouched.
    if (!key.isEmpty())
        m_engine->setApiLogKey(key.constData(), std::size_t(key.size()));
    m_engine->setSecondApiLogFile(secondPath.toUtf8().constData(), sizeLimit);
    m_engine->setFirstApiLogFile(firstPath.toUtf8().constData(), sizeLimit);
}

void Talk::closeApiLogs()
{
    if (!m_engine)
        return;
    m_engine->setSecondApiLogFile("", 0);
    m_engine->setFirstApiLogFile("", 0);
}

int Talk::featureVersion(int feature) const
{
    return m_engine ? m_engine->featureVersion(feature) : 0;
}

QString Talk::engineVersion() const
{
    return m_engine ? fromEngineText(m_engine->version()) : QString();
}

nuvv::IObjectFactory* Talk::engineFactory() const
{
    return m_engine ? m_engine->factory() : nullptr;
}

MediaEngine* Talk::mediaEngine() const
{
    return m_mediaEngine;
}

nuvv::IStreamEncryption* Talk::createPrivateSessionStreamEncryption(const QString& conversationJid, bool encrypt) const
{
    if (!m_engine)
        return nullptr;
    nuvv::IObjectFactory* factory = m_engine->factory();
    nuvv::IStreamEncryption* encryption = factory->createStreamEncryption();
    if (!encryption)
        return nullptr;
    nuvv::IJid* conversation = factory->createJid(conversationJid.toUtf8().constData());
    if (!m_engine->initStreamEncryption(encryption, conversation, encrypt))
        qCDebug(lcCore) << "Unable to initialize stream encryption";
    // The JID was needed only for the call above. The encryption object is not released here: it
    // passes to the caller.
    if (conversation)
        conversation->release();
    return encryption;
}

EventStorage::PrivateSessionEvent Talk::privateSession(const QString& conversationJid) const
{
    // An unknown conversation gives a default-constructed event, not an error.
    return m_privateSessions.value(conversationJid);
}

nuvv::IObjectFactory* Talk::locatorEngineFactory()
{
    const Talk* talk = installedTalk();
    // Null when no Talk is installed or its engine has not been created; the factory belongs to
    // the engine.
    return talk ? talk->engineFactory() : nullptr;
}

void Talk::writeCaches(const std::function<void()>& write)
{
    // The lock is held until write() returns, so slow work and engine calls belong outside the
    // callback, as in logout().
    QWriteLocker locker(&m_cacheLock);
    write();
}

void Talk::setPresenceStore(PresenceStore* store)
{
    // The destructor does not delete the store. Null is allowed: the handlers then skip passing
    // presences on.
    m_presenceStore = store;
}

PresenceStore* Talk::presenceStore() const
{
    return m_presenceStore;
}

QString Talk::signedInJid()
{
    const Talk* talk = installedTalk();
    return talk ? talk->ownJid() : QString();
}

QString Talk::signedInFullJid()
{
    const Talk* talk = installedTalk();
    return talk ? talk->ownFullJid() : QString();
}

void Talk::onLoginCompleted(const nuvv::IJid* jid)
{
    // Before anything is stamped: what was kept while the service did not answer goes out
    // with the moments reckoned when the user made it.
    ServiceClock::learn(m_engine->loginServiceTime());
    // A page asked of an earlier session, as one asked while signing out, is never answered
    // on this one: it ends unanswered, so that its chat asks again.
    dropFetches();
    // Stored before the presence is pushed and loggedIn() is emitted, so code run by either
    // already finds the new JID.
    storeOwnJid(jid);
    qCDebug(lcCore) << "Logged in. Pushing initial presence..." << bareJid(jid);
    pushStatus(Status(nuvv::STATUS_AVAILABLE, QString()));
    m_engine->postLoginSetup(0);
    // Each request passes the version last stored. It is 0 on a first login or after logout(),
    // which asks for the whole list; after a lost connection it is the kept one, which asks for
    // the changes since.
    m_engine->requestPrivacyLists(m_privacyVersion);
    m_engine->requestContactInfo(m_contactInfoVersion);
    m_engine->requestRoster(m_rosterVersion);
    m_engine->requestAddressBook(m_addressBookVersion);
    m_engine->requestFollowups(m_followupsVersion);
    m_engine->requestRooms(m_roomsVersion);
    openKeptChanges();
    resendKeptChanges();
    restoreShownEvents();
    // Emitted last: receivers find the own JID stored and the list requests already sent.
    emit loggedIn();
}

void Talk::onLoginFailed(nuvv::NUVV_TALK_ERROR_CODE error)
{
    qCDebug(lcCore) << "Login failed with code" << int(error);
    emit loginFailed(error);
}

// Lists and versions stay, so that the next login asks only for changes.
void Talk::onConnectionLost(nuvv::NUVV_DISCONNECT_REASON reason)
{
    qCDebug(lcCore) << "Connection lost, reason" << int(reason);
    // The service ends the private sessions of a device that leaves it.
    clearPrivateSessions();
    if (m_mediaEngine)
        m_mediaEngine->refreshActiveGroupChatCalls();
    // Presences are known only through the connection, so old ones would mislead; the next
    // session's reports fill the store again.
    if (PresenceStore* statuses = m_presenceStore)
        statuses->clear();
    dropUnkeptOutbox();
    dropFetches();
    // Receivers run after the cleanup, so they no longer see the private sessions or presences of
    // the lost connection.
    emit connectionLost(reason);
}

// A contact that goes offline stops typing.
void Talk::onPresenceChange(const nuvv::IStatus* engineStatus)
{
    const Status status(engineStatus);
    qCDebug(lcCore) << "Presence changed:" << status;
    PresenceStore* statuses = m_presenceStore;
    // Bare JIDs are compared, so a report from any of the user's devices matches. It returns
    // before the typing event below, which is meant for contacts.
    if (status.bareJid() == ownJid()) {
        if (statuses)
            statuses->onOwnStatusReceived(status);
        return;
    }
    // This looks at the single report, before the store merges it: a contact whose phone goes
    // offline stops typing here even while another device stays online.
    if (status.isOffline()) {
        EventStorage::ChatStateEvent gone;
        gone.setAuthorId(status.bareJid());
        gone.setState(EventStorage::ChatStateEvent::Gone);
        emit chatStateMessageReceived(gone);
    }
    if (statuses)
        statuses->updateStatuses({status});
}

void Talk::onPresenceListReceived(const nuvv::IList* list)
{
    QList<Status> received;
    const int count = list ? list->count() : 0;
    for (int i = 0; i < count; ++i)
        received.append(Status(nuvv::listItem<nuvv::IStatus>(list, i)));
    // The list goes over in one call instead of one per contact. A null list from the engine
    // counts as an empty one.
    if (PresenceStore* statuses = m_presenceStore)
        statuses->updateStatuses(received);
}

void Talk::onNotifyAPILogFilesRotation()
{
    qCDebug(lcCore) << "API logs need rotate";
    emit rotateAPILogFiles();
}

void Talk::onNuvvNotificationReceived(const char* text)
{
    const QString word = fromEngineText(text);
    qCDebug(lcCore).noquote() << "NUVV notification received: " + word;
    // Words are matched exactly: case and spaces count.
    static const QHash<QString, void (Talk::*)()> signalOfWord = {
        {QStringLiteral("balance_updated"), &Talk::balanceUpdateNotification},
        {QStringLiteral("earnings_updated"), &Talk::earningsUpdateNotification},
        {QStringLiteral("earnings_delta_updated"), &Talk::earningsDeltaUpdateNotification},
        {QStringLiteral("network_updated"), &Talk::networkUpdateNotification},
        {QStringLiteral("network_delta_updated"), &Talk::networkDeltaUpdateNotification},
        {QStringLiteral("user_log_updated"), &Talk::userLogUpdateNotification},
    };
    // An unknown word gives a null method pointer, so it is logged above and otherwise ignored.
    if (const auto signal = signalOfWord.value(word))
        (this->*signal)();
}

// Every start element of the document is looked at, however deeply nested; what was
// read before a break in the XML still counts.
void Talk::onNuvvXMLNotificationReceived(const char* xml)
{
    const QString text = fromEngineText(xml);
    qCDebug(lcCore).noquote() << "NUVVXML notification received: " + text;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The name points into the reader's own data and holds only until the next read, so it is
        // compared before a helper moves on. Each helper reads to the end of its element, and this
        // loop continues behind it.
        const QStringRef name = reader.name();
        if (name == QLatin1String("updateNotification"))
            readUpdateNotification(reader);
        else if (name == QLatin1String("jabberEventsManagementProfile") || name == QLatin1String("zubbcastProfile"))
            readSettingsNotification(reader);
    }
    // Signals for elements read before the break have already been emitted; the error is only
    // logged.
    if (reader.hasError())
        qCDebug(lcCore) << "NUVVXML notification unreadable:" << reader.errorString();
}

void Talk::readUpdateNotification(QXmlStreamReader& reader)
{
    QString resource;
    QString resourceId;
    QString resourceAltId;
    // Ends at the closing tag of the notification or at an error. Each branch has to consume its
    // whole element, or the next round would step into that element's children.
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("resource"))
            resource = wholeElementText(reader);
        else if (name == QLatin1String("resourceId"))
            resourceId = wholeElementText(reader);
        else if (name == QLatin1String("resourceAltId"))
            resourceAltId = wholeElementText(reader);
        else
            reader.skipCurrentElement();
    }
    // When the XML breaks off inside resourceId after a complete resource of "avatar", that
    // resource is still set and its signal is emitted below.
    if (resource.isEmpty() && resourceId.isEmpty() && resourceAltId.isEmpty())
        return;
    // Both lead to the same signal as the plain word "user_log_updated".
    if (resource == QLatin1String("profile") || resource == QLatin1String("avatar"))
        emit userLogUpdateNotification();
    else if (resource == QLatin1String("nuvv notifications count"))
        emit newAccountNotifications();
}

void Talk::readSettingsNotification(QXmlStreamReader& reader)
{
    QHash<QString, QString> values;
    while (reader.readNextStartElement()) {
        // Copied, because reading the value on the next line moves the reader and would invalidate
        // a reference to the name.
        const QString name = reader.name().toString();
        const QString value = wholeElementText(reader);
        // Empty and cut-off values are left out, so receivers cannot take them for a cleared
        // setting. When a name occurs twice, the later value wins.
        if (!name.isEmpty() && !value.isEmpty())
            values.insert(name, value);
    }
    // All values of one profile go out in a single signal.
    if (!values.isEmpty())
        emit settingsChanged(values);
}

void Talk::onSystemMessageArrived(const char* subject, const char* message)
{
    const QString subjectText = fromEngineText(subject);
    const QString messageText = fromEngineText(message);
    qCDebug(lcCore) << "System message:" << subjectText << messageText;
    emit systemMessageReceived(subjectText, messageText);
}

bool Talk::takeVersion(quint64& stored, uint64_t version)
{
    // Any difference counts, not only a higher number: with 7 stored, an incoming 5 is stored and
    // gives true, while another 7 gives false and changes nothing.
    if (stored == version)
        return false;
    stored = version;
    return true;
}

Talk::OwnJid Talk::currentOwnJid() const
{
    // Only the thread this object lives in asks the engine; other threads get the copy stored
    // last. storeOwnJid() takes the mutex itself, so it has to finish before the lock below.
    if (m_engine && QThread::currentThread() == thread())
        storeOwnJid(m_engine->ownJid());
    QMutexLocker lock(&m_ownJidMutex);
    return m_ownJid;
}

void Talk::storeOwnJid(const nuvv::IJid* jid) const
{
    // Both texts are made before the lock, which then covers just the move. Bare and full JID
    // change together, so one read cannot pair the bare JID of one account with the full JID of
    // another.
    OwnJid own{bareJid(jid), fullJid(jid)};
    QMutexLocker lock(&m_ownJidMutex);
    m_ownJid = std::move(own);
}

} // namespace talk
