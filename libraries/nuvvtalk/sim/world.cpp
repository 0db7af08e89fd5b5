/*
 * Keeps the process's one engine world: the service with its accounts, lists and chats, the media
 * side, and the sessions that use them. instance() creates it on first use and may seed it from a
 * JSON file. createSession() links a session to a service in memory or over a socket and records
 * which, so that dropConnection() can find the connection later. load() adds accounts before
 * anything that refers to them, and reset() clears the data while the World object itself stays.
 */
#include "sim/world.h"

#include "sim/chatservice.h"
#include "sim/inprocesstransport.h"
#include "sim/jid.h"
#include "sim/logging.h"
#include "sim/mediaworld.h"
#include "sim/service.h"
#include "sim/session.h"
#include "sim/socketserver.h"
#include "sim/sockettransport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nuvv::sim {

namespace {

// The capability bits this engine announces, each in its first version.
const int defaultFeatures[] = {0x1, 0x10, 0x20, 0x40, 0x400, 0x800, 0x2000, 0x4000, 0x8000};

// A QPointer turns null when the application object deletes the world as its child, so a later
// instance() makes a new one instead of returning a dangling pointer.
QPointer<World> theWorld;

// The bare JID of an account a world file names; empty when it is no JID.
QString worldAccountJid(const QJsonValue& value)
{
    const Jid jid(value.toString().toUtf8().constData());
    return jid.isValid() ? jid.bareText() : QString();
}

// The engine's field codes and types of what a world file's address book and contact
// infos hold.
constexpr int textFieldType = 1;
constexpr int phoneFieldType = 7;
constexpr int firstNameCode = 1;
constexpr int lastNameCode = 3;
constexpr int notesCode = 41;
// No code in these tables may be 0, because appendKindFields() takes 0, the result of a failed
// lookup, as an unknown kind.
const QHash<QString, int> phoneCodes{{QStringLiteral("mobile"), 8},
                                     {QStringLiteral("home"), 13},
                                     {QStringLiteral("office"), 14},
                                     {QStringLiteral("other"), 15}};
const QHash<QString, int> emailCodes{{QStringLiteral("home"), 22},
                                     {QStringLiteral("office"), 23},
                                     {QStringLiteral("other"), 24}};

void appendField(QJsonArray& fields, int code, int type, const QString& value)
{
    // The id is the field's position counted from 1. The same array is passed along for names,
    // phones and the rest, so numbering runs on: two names get "1" and "2", and the first phone
    // "3".
    fields.append(QJsonObject{{QStringLiteral("id"), QString::number(fields.size() + 1)},
                              {QStringLiteral("value"), value},
                              {QStringLiteral("type"), type},
                              {QStringLiteral("code"), code}});
}

// Appends the coded fields of an entry's list `key` ([{"kind", valueKey}]); false when one
// has an unknown kind or no text.
bool appendKindFields(QJsonArray& fields, const QJsonObject& entry, const char* key, const char* valueKey,
                      const QHash<QString, int>& codes, int type)
{
    // A missing list reads as an empty array and succeeds, which makes it optional. On false,
    // fields added before the bad one stay in the array, so callers must discard it.
    for (const QJsonValue& value : entry.value(QLatin1String(key)).toArray()) {
        const QJsonObject object = value.toObject();
        const int code = codes.value(object.value(QLatin1String("kind")).toString());
        const QString text = object.value(QLatin1String(valueKey)).toString().trimmed();
        if (code == 0 || text.isEmpty())
            return false;
        appendField(fields, code, type, text);
    }
    return true;
}

// The engine's address-book item of a world file's entry {"id", "firstName",
// "lastName", "phones": [{"kind", "number"}]}; empty when the entry is malformed.
QJsonObject worldAddressBookItem(const QJsonObject& entry)
{
    const QString id = entry.value(QLatin1String("id")).toString();
    if (id.isEmpty())
        return QJsonObject();
    QJsonArray fields;
    const std::pair<const char*, int> names[] = {{"firstName", firstNameCode}, {"lastName", lastNameCode}};
    // A missing name is skipped, but one that is present and not a string, null included, makes
    // the whole entry malformed.
    for (const auto& [key, code] : names) {
        const QJsonValue name = entry.value(QLatin1String(key));
        if (name.isUndefined())
            continue;
        if (!name.isString())
            return QJsonObject();
        appendField(fields, code, textFieldType, name.toString());
    }
    // Phones are appended before the emptiness test, so an entry with phones and no names is
    // accepted, while one with neither is not.
    if (!appendKindFields(fields, entry, "phones", "number", phoneCodes, phoneFieldType) || fields.isEmpty())
        return QJsonObject();
    return {{QStringLiteral("id"), id}, {QStringLiteral("fields"), fields}};
}

// The engine's contact info of a world file's entry {"jid", "emails": [{"kind",
// "address"}], "phones": [{"kind", "number"}], "notes"}; empty when the entry is
// malformed. The JID is checked by the caller.
QJsonObject worldContactInfoItem(const QJsonObject& entry)
{
    // The item's id is the contact's bare JID, unlike an address book item, which keeps the id
    // given in the file.
    const QString jid = worldAccountJid(entry.value(QLatin1String("jid")));
    if (jid.isEmpty())
        return QJsonObject();
    QJsonArray fields;
    if (!appendKindFields(fields, entry, "emails", "address", emailCodes, textFieldType)
        || !appendKindFields(fields, entry, "phones", "number", phoneCodes, phoneFieldType))
        return QJsonObject();
    const QJsonValue notes = entry.value(QLatin1String("notes"));
    if (!notes.isUndefined()) {
        // Blank notes are refused, but accepted notes keep their outer spaces, whereas emails and
        // phones are stored trimmed.
        if (!notes.isString() || notes.toString().trimmed().isEmpty())
            return QJsonObject();
        appendField(fields, notesCode, textFieldType, notes.toString());
    }
    if (fields.isEmpty())
        return QJsonObject();
    return {{QStringLiteral("id"), jid}, {QStringLiteral("fields"), fields}};
}

} // namespace

World* World::instance()
{
    // The pointer is set before loading, so a call of instance() made during load() gets this
    // world and does not create a second. A failed load is only logged: the world is still
    // returned, with whatever was added before the bad entry.
    if (!theWorld) {
        theWorld = new World(QCoreApplication::instance());
        const QString seed = qEnvironmentVariable("ZUBB_ENGINE_WORLD");
        if (!seed.isEmpty() && !theWorld->load(seed))
            qCWarning(lcEngine) << "Engine world file could not be read:" << seed;
    }
    return theWorld;
}

World::World(QObject* parent)
    : QObject(parent)
    , m_service(new Service(this))
    , m_media(new MediaWorld(this))
{
    for (int feature : defaultFeatures)
        m_featureVersions.insert(feature, 1);
}

Session* World::createSession()
{
    Session* session = nullptr;
    // Read for each new session, so a change of the variable affects sessions created afterwards
    // and leaves existing ones as they are.
    const QString socketPath = qEnvironmentVariable("ZUBB_ENGINE_SOCKET");
    if (!socketPath.isEmpty()) {
        auto* sessionEnd = new SocketTransport(socketPath);
        session = new Session(sessionEnd, m_media);
        m_socketSessions.insert(session, sessionEnd);
    } else {
        auto* sessionEnd = new InProcessTransport;
        auto* serviceEnd = new InProcessTransport;
        // The two ends are joined before either is handed over, so each already has its peer when
        // the session and the service start to use it.
        InProcessTransport::join(sessionEnd, serviceEnd);
        session = new Session(sessionEnd, m_media);
        // In memory the connection id is known at once and can be stored. For a socket the
        // transport is stored instead, and asked for its id when a drop is wanted.
        m_connections.insert(session, m_service->attach(serviceEnd));
    }
    m_sessions.append(session);
    // destroyed() is emitted when the Session part of the object is already gone, so the pointer
    // may serve only as a key here and must not be dereferenced. Passing `this` as context ends
    // the connection if the world goes first.
    connect(session, &QObject::destroyed, this, [this, session] {
        m_connections.remove(session);
        m_socketSessions.remove(session);
        m_sessions.removeOne(session);
    });
    return session;
}

void World::dropConnection(const Session* session, NUVV_DISCONNECT_REASON reason)
{
    auto it = m_connections.constFind(session);
    if (it != m_connections.constEnd()) {
        m_service->drop(*it, reason);
        return;
    }
    // Through a socket, only the service this process serves can drop the session.
    const SocketTransport* transport = m_socketSessions.value(session);
    // Connection ids have meaning only within the service that gave them, so the paths must match;
    // otherwise the same number could drop an unrelated connection of this process's service.
    // Without an id above 0 nothing is dropped.
    if (transport && m_socketServer && transport->path() == m_socketServer->path() && transport->connectionId() > 0)
        m_service->drop(transport->connectionId(), reason);
}

bool World::serve(const QString& path, QString* error)
{
    // The server is created once and kept, even when listen() fails, so a later call tries again
    // with the same object.
    if (!m_socketServer)
        m_socketServer = new SocketServer(m_service, this);
    return m_socketServer->listen(path, error);
}

// Gives 0 for a feature that is not announced.
int World::featureVersion(int feature) const
{
    return m_featureVersions.value(feature, 0);
}

void World::reset()
{
    // Connections are dropped first, before the accounts, lists and chats behind them are cleared.
    // The session objects and a socket server stay, and the seed file is not loaded again.
    m_service->dropAll(NUVV_DISCONNECT_UNKNOWN);
    m_service->setPaused(false);
    m_service->accounts().clear();
    m_service->listVersions().clear();
    m_service->chat()->reset();
    m_service->clearForcedFailures();
    m_media->reset();
    m_featureVersions.clear();
    m_privateSessionKeys.clear();
    m_nextGroupOutsideDomain = false;
    m_service->privateSessions().clear();
    m_service->contactLists().clear();
    m_service->peerMedia().setEnabled(false);
    // The table was emptied above, so changed versions and added features disappear and only the
    // defaults remain, each at version 1.
    for (int feature : defaultFeatures)
        m_featureVersions.insert(feature, 1);
    m_service->accounts().setPasswordChecker(nullptr);
    // The handler is removed before the whole state is marked as changed, so the old one is no
    // longer set at that point.
    m_service->setChangeHandler(nullptr);
    m_service->markWholeChanged();
}

bool World::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonArray accounts = document.object().value(QLatin1String("accounts")).toArray();
    // Marked before anything is added, because a load that stops at a bad entry keeps what came
    // before it, and that must count as changed too.
    m_service->noteChange();
    m_service->markWholeChanged();
    if (!m_service->accounts().addFromJson(accounts))
        return false;
    // Contacts and chats may name accounts listed after theirs.
    const qint64 loaded = QDateTime::currentMSecsSinceEpoch();
    // Each entry is applied as soon as it is checked, and the first bad one ends the load without
    // undoing earlier ones. Missing lists read as empty arrays and are skipped.
    for (const QJsonValue& value : accounts) {
        const QJsonObject account = value.toObject();
        const QString jid = worldAccountJid(account.value(QLatin1String("jid")));
        for (const QJsonValue& contact : account.value(QLatin1String("contacts")).toArray()) {
            const QString contactJid = worldAccountJid(contact);
            if (!m_service->accounts().contains(contactJid))
                return false;
            m_service->contactLists().addMutualContacts(jid, contactJid);
        }
        for (const QJsonValue& chatValue : account.value(QLatin1String("chats")).toArray()) {
            const QJsonObject chat = chatValue.toObject();
            const QString with = worldAccountJid(chat.value(QLatin1String("with")));
            if (!m_service->accounts().contains(with))
                return false;
            for (const QJsonValue& messageValue : chat.value(QLatin1String("messages")).toArray()) {
                const QJsonObject message = messageValue.toObject();
                const QString from = worldAccountJid(message.value(QLatin1String("from")));
                const QJsonValue text = message.value(QLatin1String("text"));
                // The sender must be one of the chat's two parties; the receiver is then the other
                // one. In the chat of a with b, a message from b goes to a.
                if ((from != jid && from != with) || !text.isString())
                    return false;
                // Ages count back from the single time taken before the loop, so messages keep
                // their distances however long loading takes: 5 gives a time 300000 ms earlier. A
                // missing age reads as 0, the time of loading.
                const qint64 minutesAgo = message.value(QLatin1String("minutesAgo")).toInt();
                m_service->chat()->addHistoryMessage(from, from == jid ? with : jid, text.toString(),
                                                     loaded - minutesAgo * 60 * 1000,
                                                     message.value(QLatin1String("unread")).toBool());
            }
        }
        for (const QJsonValue& entry : account.value(QLatin1String("addressBook")).toArray()) {
            const QJsonObject item = worldAddressBookItem(entry.toObject());
            if (item.isEmpty())
                return false;
            m_service->contactLists().updateContact(jid, EngineList::AddressBook, item);
        }
        for (const QJsonValue& entry : account.value(QLatin1String("contactInfo")).toArray()) {
            const QJsonObject item = worldContactInfoItem(entry.toObject());
            // This is the check that worldContactInfoItem() leaves to its caller: the contact must
            // be an account of this world.
            if (item.isEmpty() || !m_service->accounts().contains(item.value(QLatin1String("id")).toString()))
                return false;
            m_service->contactLists().updateContact(jid, EngineList::ContactInfo, item);
        }
    }
    // Groups come last and may name any account in the file. An unknown member fails the load
    // before its group is added.
    for (const QJsonValue& value : document.object().value(QLatin1String("groups")).toArray()) {
        const QJsonObject group = value.toObject();
        QStringList members;
        for (const QJsonValue& member : group.value(QLatin1String("members")).toArray()) {
            const QString memberJid = worldAccountJid(member);
            if (!m_service->accounts().contains(memberJid))
                return false;
            members << memberJid;
        }
        const Jid groupJid(group.value(QLatin1String("jid")).toString().toUtf8().constData());
        // The group's own JID only has to be valid and is not looked up among the accounts; a
        // refusal by addGroup() also fails the load.
        if (!groupJid.isValid() ||
            !m_service->chat()->addGroup(groupJid.bareText(), group.value(QLatin1String("name")).toString(), members))
            return false;
    }
    return true;
}

} // namespace nuvv::sim
