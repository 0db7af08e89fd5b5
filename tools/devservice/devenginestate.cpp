#include "devenginestate.h"

#include "accountrecords.h"
#include "devdatabase.h"
#include "resterror.h"

#include "nuvv/sim.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextStream>

namespace DevEngineState {

namespace {

const QString conversationsKey = QStringLiteral("conversations");
const QString listsKey = QStringLiteral("lists");
const QString accountKey = QStringLiteral("account");
const QString versionsKey = QStringLiteral("versions");
const QString chatsKey = QStringLiteral("chats");
const QString itemsKey = QStringLiteral("items");
const QString jidKey = QStringLiteral("jid");
const QString timeKey = QStringLiteral("time");
const QString waitingKey = QStringLiteral("waiting");
// The parts stored by entries; before those rows each was stored whole in engine_parts.
const QStringList entryParts{QStringLiteral("accounts"), QStringLiteral("groups"), QStringLiteral("privateSessions"),
                             QStringLiteral("scriptedPeers")};

// What the tables hold of the parts, so that an unchanged part is not written again;
// after a failed write, the next one stores the whole state.
struct Stored
{
    QHash<QString, QString> parts;
    bool whole = true;
};

Stored& stored()
{
    static Stored instance;
    return instance;
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString partText(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

void writePart(DevDatabase::Transaction& db, const QString& key, const QJsonValue& value)
{
    const QString text = partText(value);
    if (stored().parts.value(key) == text)
        return;
    db.exec("INSERT OR REPLACE INTO engine_parts (key, value) VALUES (?, ?)", {key, text});
    stored().parts.insert(key, text);
}

void writeItem(DevDatabase::Transaction& db, const QString& account, const QString& chat, const QJsonObject& item)
{
    // An edited item keeps its seq, and with it its place among items of its time.
    db.exec("INSERT INTO engine_items (account, chat, id, time, item) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT (account, chat, id) DO UPDATE SET time = excluded.time, item = excluded.item",
            {account, chat, item.value(QStringLiteral("id")).toString(),
             item.value(timeKey).toDouble(), compact(item)});
}

// The account's conversations entry without its chats; with the entry, its chats and
// their items go.
void writeConversations(DevDatabase::Transaction& db, const QString& account, QJsonObject entry)
{
    if (entry.isEmpty()) {
        db.exec("DELETE FROM engine_conversations WHERE account = ?", {account});
        db.exec("DELETE FROM engine_chats WHERE account = ?", {account});
        db.exec("DELETE FROM engine_items WHERE account = ?", {account});
        return;
    }
    entry.remove(chatsKey);
    db.exec("INSERT OR REPLACE INTO engine_conversations (account, entry) VALUES (?, ?)", {account, compact(entry)});
}

// One chat of the account without its items; with the chat, its items go.
void writeChat(DevDatabase::Transaction& db, const QString& account, const QString& jid, QJsonObject chat)
{
    if (chat.isEmpty()) {
        db.exec("DELETE FROM engine_chats WHERE account = ? AND jid = ?", {account, jid});
        db.exec("DELETE FROM engine_items WHERE account = ? AND chat = ?", {account, jid});
        return;
    }
    chat.remove(itemsKey);
    db.exec("INSERT OR REPLACE INTO engine_chats (account, jid, chat) VALUES (?, ?, ?)", {account, jid, compact(chat)});
}

// The versions and items of the lists that changed: a change costs its own rows alone.
void writeLists(DevDatabase::Transaction& db, const nuvv::sim::ServiceStateChanges& changes)
{
    for (auto it = changes.listVersions.cbegin(); it != changes.listVersions.cend(); ++it)
        db.exec("INSERT OR REPLACE INTO engine_lists (account, versions) VALUES (?, ?)", {it.key(), compact(it.value())});
    for (const auto& change : changes.listItems) {
        if (change.item.isEmpty())
            db.exec("DELETE FROM engine_list_items WHERE account = ? AND list = ? AND id = ?",
                    {change.account, change.list, change.id});
        else
            db.exec("INSERT OR REPLACE INTO engine_list_items (account, list, id, item) VALUES (?, ?, ?, ?)",
                    {change.account, change.list, change.id, compact(change.item)});
    }
}

// The entries of accounts, groups, private sessions and scripted peers that changed, and
// the waiting items: each change its own row.
void writeEntries(DevDatabase::Transaction& db, const nuvv::sim::ServiceStateChanges& changes)
{
    for (auto part = changes.entries.cbegin(); part != changes.entries.cend(); ++part) {
        for (auto it = part->cbegin(); it != part->cend(); ++it) {
            if (it.value().isNull())
                db.exec("DELETE FROM engine_entries WHERE part = ? AND key = ?", {part.key(), it.key()});
            else
                db.exec("INSERT OR REPLACE INTO engine_entries (part, key, entry) VALUES (?, ?, ?)",
                        {part.key(), it.key(), partText(it.value())});
        }
    }
    for (const QString& account : changes.waitingTaken)
        db.exec("DELETE FROM engine_waiting WHERE account = ?", {account});
    for (const auto& waiting : changes.waiting)
        db.exec("INSERT OR REPLACE INTO engine_waiting (account, place, item) VALUES (?, ?, ?)",
                {waiting.account, waiting.place, compact(waiting.item)});
}

// `state` is the engine's, and `whole` its whole changes, which hold all but the conversations.
void writeWhole(DevDatabase::Transaction& db, const QJsonObject& state, const nuvv::sim::ServiceStateChanges& whole)
{
    for (const char* table : {"engine_parts", "engine_conversations", "engine_chats", "engine_items", "engine_lists",
                              "engine_list_items", "engine_entries", "engine_waiting"})
        db.exec((QByteArrayLiteral("DELETE FROM ") + table).constData());
    stored().parts.clear();
    for (auto it = whole.parts.begin(); it != whole.parts.end(); ++it)
        writePart(db, it.key(), it.value());
    writeLists(db, whole);
    writeEntries(db, whole);
    for (const QJsonValue& value : state.value(conversationsKey).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString account = entry.value(accountKey).toString();
        writeConversations(db, account, entry);
        for (const QJsonValue& chat : entry.value(chatsKey).toArray()) {
            const QString jid = chat.toObject().value(jidKey).toString();
            writeChat(db, account, jid, chat.toObject());
            for (const QJsonValue& item : chat.toObject().value(itemsKey).toArray())
                writeItem(db, account, jid, item.toObject());
        }
    }
}

void writeChanges(DevDatabase::Transaction& db, const nuvv::sim::ServiceStateChanges& changes)
{
    for (auto it = changes.parts.begin(); it != changes.parts.end(); ++it)
        writePart(db, it.key(), it.value());
    writeLists(db, changes);
    writeEntries(db, changes);
    for (auto it = changes.conversations.cbegin(); it != changes.conversations.cend(); ++it)
        writeConversations(db, it.key(), it.value());
    for (const auto& change : changes.chats)
        writeChat(db, change.account, change.jid, change.chat);
    for (const auto& change : changes.items) {
        if (change.item.isEmpty())
            db.exec("DELETE FROM engine_items WHERE account = ? AND chat = ? AND id = ?",
                    {change.account, change.chat, change.id});
        else
            writeItem(db, change.account, change.chat, change.item);
    }
}

QJsonObject storedJson(const QVariant& text, const QString& what)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    if (!document.isObject())
        throw RestError{500, QStringLiteral("%1 is no JSON object").arg(what)};
    return document.object();
}

// The "lists" of the export, from their rows.
QJsonArray storedLists(DevDatabase::Transaction& db)
{
    QMap<QString, QJsonObject> entries;
    for (const QVariantList& row : db.query("SELECT account, versions FROM engine_lists")) {
        const QString account = row.at(0).toString();
        entries.insert(account, {{accountKey, account},
                                 {versionsKey, storedJson(row.at(1), QStringLiteral("the list versions of %1").arg(account))}});
    }
    // Each list gathered whole before it goes into its entry: appending to an array held
    // by the entry would copy it each time.
    QMap<QPair<QString, QString>, QJsonArray> items;
    for (const QVariantList& row : db.query("SELECT account, list, item FROM engine_list_items")) {
        const QString account = row.at(0).toString();
        const QString list = row.at(1).toString();
        items[{account, list}].append(storedJson(row.at(2), QStringLiteral("an item of the %1 of %2").arg(list, account)));
    }
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        QJsonObject& entry = entries[it.key().first];
        entry.insert(accountKey, it.key().first);
        entry.insert(it.key().second, it.value());
    }
    QJsonArray lists;
    for (const QJsonObject& entry : qAsConst(entries))
        lists.append(entry);
    return lists;
}

// A value stored as the one element of a JSON array.
QJsonValue storedValue(const QVariant& text, const QString& what)
{
    const QJsonArray value = QJsonDocument::fromJson(text.toString().toUtf8()).array();
    if (value.size() != 1)
        throw RestError{500, QStringLiteral("%1: no stored value").arg(what)};
    return value.at(0);
}

// The parts of the export kept by entries, and "waiting", from their rows; the parts the
// state holds already, as services from before those rows stored them, stay. Whether the
// waiting rows held more than the service keeps (a store written before it bounded them).
bool addStoredEntries(DevDatabase::Transaction& db, QJsonObject& state)
{
    QHash<QString, QJsonArray> entries;
    for (const QVariantList& row : db.query("SELECT part, key, entry FROM engine_entries ORDER BY part, key")) {
        const QString part = row.at(0).toString();
        entries[part].append(storedValue(row.at(2), QStringLiteral("%1 %2").arg(part, row.at(1).toString())));
    }
    for (const QString& part : entryParts) {
        if (!state.contains(part))
            state.insert(part, entries.value(part));
    }
    if (state.contains(waitingKey))
        return false;
    // Row by row, and within the service's bounds as they are read: however many rows a
    // store holds, what is kept of them is bounded.
    QJsonArray entriesOfWaiting;
    QString account;
    QList<QJsonObject> items;
    QHash<QString, int> fromSender;
    const auto addAccount = [&] {
        if (items.isEmpty())
            return;
        QJsonArray array;
        for (const QJsonObject& item : qAsConst(items))
            array.append(item);
        entriesOfWaiting.append(QJsonObject{{accountKey, account}, {itemsKey, array}});
        items.clear();
        fromSender.clear();
    };
    qint64 rows = 0;
    qint64 kept = 0;
    db.forEach("SELECT account, item FROM engine_waiting ORDER BY account, place", [&](const QVariantList& row) {
        if (row.at(0).toString() != account) {
            kept += items.size();
            addAccount();
            account = row.at(0).toString();
        }
        ++rows;
        nuvv::sim::addWaitingItem(items, fromSender,
                                  storedJson(row.at(1), QStringLiteral("an item waiting for %1").arg(account)));
    });
    kept += items.size();
    addAccount();
    state.insert(waitingKey, entriesOfWaiting);
    return kept < rows;
}

// The stored parts as one exported state; a null object when none is stored. `trimmed`
// tells whether the rows held more than the state keeps, and are to be written anew.
QJsonObject storedState(DevDatabase::Transaction& db, bool* trimmed = nullptr)
{
    const QList<QVariantList> parts = db.query("SELECT key, value FROM engine_parts ORDER BY key");
    if (parts.isEmpty())
        return {};
    QJsonObject state;
    for (const QVariantList& part : parts)
        state.insert(part.at(0).toString(), storedValue(part.at(1), part.at(0).toString()));
    // A part "lists" is the form from before the lists were stored by items.
    if (!state.contains(listsKey))
        state.insert(listsKey, storedLists(db));
    const bool waitingTrimmed = addStoredEntries(db, state);
    if (trimmed)
        *trimmed = waitingTrimmed;
    // Row by row: the items are by far the most of a store, and their texts are not held
    // all at once beside what is read of them.
    QHash<QPair<QString, QString>, QJsonArray> items;
    db.forEach("SELECT account, chat, item FROM engine_items ORDER BY time, seq", [&items](const QVariantList& row) {
        const QJsonDocument item = QJsonDocument::fromJson(row.at(2).toString().toUtf8());
        if (!item.isObject())
            throw RestError{500, QStringLiteral("an item of %1 with %2 is no JSON object")
                                     .arg(row.at(0).toString(), row.at(1).toString())};
        items[{row.at(0).toString(), row.at(1).toString()}].append(item.object());
    });
    QHash<QString, QJsonArray> chatsOf;
    for (const QVariantList& row : db.query("SELECT account, jid, chat FROM engine_chats ORDER BY account, jid")) {
        const QString account = row.at(0).toString();
        chatsOf[account].append(
            storedJson(row.at(2), QStringLiteral("the chat of %1 with %2").arg(account, row.at(1).toString())));
    }
    QJsonArray conversations;
    for (const QVariantList& row : db.query("SELECT account, entry FROM engine_conversations ORDER BY account")) {
        const QString account = row.at(0).toString();
        QJsonObject entry = QJsonDocument::fromJson(row.at(1).toString().toUtf8()).object();
        // An entry with its chats is the form from before the chats had rows.
        const QJsonArray stored = entry.contains(chatsKey) ? entry.value(chatsKey).toArray() : chatsOf.value(account);
        QJsonArray chats;
        for (const QJsonValue& value : stored) {
            QJsonObject chat = value.toObject();
            // Taken: each chat's items are held once they are in it.
            chat.insert(itemsKey, items.take({account, chat.value(jidKey).toString()}));
            chats.append(chat);
        }
        entry.insert(chatsKey, chats);
        conversations.append(entry);
    }
    state.insert(conversationsKey, conversations);
    return state;
}

// `whole`, when given, gets the state's whole changes, to be written in place of the tables.
bool import(const QJsonObject& state, QString* error, nuvv::sim::ServiceStateChanges* whole = nullptr)
{
    QString problem;
    if (nuvv::sim::importServiceState(state, &problem)) {
        // What was just read is what the tables hold.
        const nuvv::sim::ServiceStateChanges changes = nuvv::sim::takeServiceStateChanges(true);
        if (whole)
            *whole = changes;
        stored().whole = false;
        return true;
    }
    *error = QStringLiteral("the stored engine state is damaged: %1").arg(problem);
    return false;
}

// A whole state stored in one text (by services from before the parts, or put there to
// be taken over); null when none is.
QString wholeText(DevDatabase::Transaction& db)
{
    return db.value("SELECT state FROM engine_state WHERE id = 1").toString();
}

bool importWholeText(const QString& text, QJsonObject* state, QString* error,
                     nuvv::sim::ServiceStateChanges* whole)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (document.isObject()) {
        *state = document.object();
        return import(*state, error, whole);
    }
    *error = QStringLiteral("the stored engine state is damaged: %1")
                 .arg(parse.error != QJsonParseError::NoError
                          ? QStringLiteral("no JSON: %1 at offset %2").arg(parse.errorString()).arg(parse.offset)
                          : QStringLiteral("no JSON object"));
    return false;
}

} // namespace

bool restore(DevDatabase& database, const QString& worldFile, QString* error)
{
    try {
        DevDatabase::Transaction db(database);
        const QString text = wholeText(db);
        nuvv::sim::ServiceStateChanges whole;
        if (!text.isNull()) {
            QJsonObject state;
            if (!importWholeText(text, &state, error, &whole))
                return false;
            writeWhole(db, state, whole);
            db.exec("DELETE FROM engine_state");
            db.commit();
            return true;
        }
        bool trimmed = false;
        QJsonObject state = storedState(db, &trimmed);
        if (state.isEmpty()) {
            if (!nuvv::sim::loadWorld(worldFile)) {
                *error = QStringLiteral("the engine cannot read the accounts, contacts or chats of %1").arg(worldFile);
                return false;
            }
            // Restored from what was stored, so that the first start runs as the later ones.
            writeWhole(db, nuvv::sim::exportServiceState(), nuvv::sim::takeServiceStateChanges(true));
            state = storedState(db);
            db.commit();
        }
        const bool wholeInParts =
            db.value("SELECT 1 FROM engine_parts WHERE key IN (?, ?, ?, ?, ?, ?)",
                     {listsKey, waitingKey, entryParts.at(0), entryParts.at(1), entryParts.at(2), entryParts.at(3)})
                .isValid()
            || db.value("SELECT 1 FROM engine_conversations WHERE instr(entry, '\"chats\":') > 0").isValid() || trimmed;
        if (!import(state, error, &whole))
            return false;
        // Lists, accounts, groups, waiting items, chats, ... stored whole in one part or
        // entry move to their rows; waiting rows past the bounds go.
        if (wholeInParts) {
            writeWhole(db, state, whole);
            db.commit();
        }
        return true;
    } catch (const RestError& failure) {
        *error = QStringLiteral("the stored engine state is damaged: %1").arg(failure.message);
        return false;
    }
}

bool save(DevDatabase& database, QString* error)
{
    const nuvv::sim::ServiceStateChanges changes = nuvv::sim::takeServiceStateChanges(stored().whole);
    const QHash<QString, QString> parts = stored().parts;
    try {
        DevDatabase::Transaction db(database);
        if (changes.whole)
            writeWhole(db, nuvv::sim::exportServiceState(), changes);
        else
            writeChanges(db, changes);
        db.commit();
        stored().whole = false;
        return true;
    } catch (const RestError& failure) {
        // The changes taken are not in the tables: the next write stores everything.
        stored().parts = parts;
        stored().whole = true;
        *error = failure.message;
        return false;
    }
}

void keep(DevDatabase& database)
{
    nuvv::sim::setPasswordChecker([&database](const QString& jid, const QString& password) {
        try {
            Credentials::PasswordHash stored;
            {
                DevDatabase::Transaction db(database);
                const QString id = AccountRecords::idOf(db, jid);
                if (id.isEmpty())
                    return false;
                stored = AccountRecords::passwordHash(db, id);
            }
            // The hash rounds take long: the engine's saves go on meanwhile.
            return Credentials::checkPassword(password, stored);
        } catch (const RestError&) {
            return false;
        }
    });
    nuvv::sim::setServiceChangeHandler([&database] {
        QString error;
        if (save(database, &error))
            return true;
        QTextStream(stderr) << "cannot store the engine state: " << error << Qt::endl;
        return false;
    });
}

} // namespace DevEngineState
