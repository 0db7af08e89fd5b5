/*
 * Fills a fresh development database from one JSON world, all within a single transaction. seed()
 * walks the accounts twice: the first pass writes each account with the rows that hang on it, the
 * second checks contacts and chats, which may name accounts further down the list. Reference
 * lists, advertising settings and gifs follow, and the log_start setting comes last as the mark
 * that a world is in place. The helpers report bad input by raising RestError; at() puts the place
 * in front of the message on its way out, and seed() hands the result back as its error text.
 */
#include "devworld.h"

#include "accountrecords.h"
#include "credentials.h"
#include "devdatabase.h"
#include "devdogood.h"
#include "devgifs.h"
#include "devrestservice.h"
#include "resterror.h"
#include "restrequest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace DevWorld {

namespace {

using Reader = RestRequest;

// Ids follow the position in the world: the first account gets 1000001, the third 1000003, so
// reordering the accounts changes their ids.
constexpr int firstAccountId = 1000001;

QJsonObject entryObject(const QJsonValue& value)
{
    if (!value.isObject())
        RestError::raise(400, QStringLiteral("must be a JSON object"));
    return value.toObject();
}

// A missing key gives an empty object, but a key that is present with null or another type raises
// 400.
QJsonObject optionalObject(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key))
        return QJsonObject();
    if (!object.value(key).isObject())
        RestError::raise(400, QStringLiteral("field \"%1\" must be an object").arg(key));
    return object.value(key).toObject();
}

// The number is parsed only to check it; the text itself is returned, so "12.50" keeps its
// trailing zero in the database. A missing amount counts as "0.00".
QString amount(const QJsonObject& object, const QString& key)
{
    const QString text = Reader::optionalText(object, key, QStringLiteral("0.00"));
    bool ok = false;
    text.toDouble(&ok);
    if (!ok)
        RestError::raise(400, QStringLiteral("field \"%1\" must be a decimal amount in a text").arg(key));
    return text;
}

// Runs `step`, naming `place` in its error.
template<typename Step>
void at(const QString& place, Step step)
{
    try {
        step();
    } catch (const RestError& error) {
        // Nested calls build the path from the inside out, so a bad message ends as "accounts[2]:
        // chats[0]: messages[1]: ...". The status is carried over unchanged, and exceptions other
        // than RestError pass through without a place.
        RestError::raise(error.status, place + QStringLiteral(": ") + error.message);
    }
}

// Writes one account and its dependent rows under the given id. It relies on the caller's
// transaction: a bad notification is found only after the account row has been inserted, so a
// failed run must not be committed.
void seedAccount(DevDatabase::Transaction& db, const QJsonObject& entry, const QString& id, int hashIterations,
                 const QDir& worldFolder)
{
    const QString username = AccountRecords::bareName(Reader::text(entry, QStringLiteral("jid")));
    if (username.isEmpty())
        RestError::raise(400, QStringLiteral("field \"jid\" is empty"));
    at(QStringLiteral("profile"),
       [&] { AccountRecords::checkTimezone(optionalObject(entry, QStringLiteral("profile")), QString()); });
    const Credentials::PasswordHash password = Credentials::hashPassword(Reader::text(entry, QStringLiteral("password")), hashIterations);
    QJsonObject combined = optionalObject(entry, QStringLiteral("combinedEarnings"));
    // A missing and an empty combinedEarnings both get this default, so the stored object then
    // still has an id and an items array.
    if (combined.isEmpty())
        combined = QJsonObject{{QStringLiteral("id"), QStringLiteral("COMBINED_EARNINGS_TAB")},
                               {QStringLiteral("items"), QJsonArray()}};
    // The flags column is a literal '{}' in the statement, so seventeen columns take sixteen bound
    // values; a new column needs its placeholder and its value in the same order.
    db.exec("INSERT INTO accounts (id, username, phone, salt, hash, iterations, profile, flags, privacy, under_gdpr, "
            "wallet_balance, earnings_balance, earnings_delta, on_hold_balance, network_size, network_delta, "
            "combined_earnings) VALUES (?, ?, ?, ?, ?, ?, ?, '{}', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, username, Reader::optionalText(entry, QStringLiteral("phone")), password.salt, password.hash,
             password.iterations, AccountRecords::storeJson(optionalObject(entry, QStringLiteral("profile"))),
             AccountRecords::storeJson(
                 AccountRecords::withPrivacy(QJsonObject(), optionalObject(entry, QStringLiteral("privacy")))),
             Reader::optionalBool(entry, QStringLiteral("underGdpr"), false),
             amount(entry, QStringLiteral("walletBalance")), amount(entry, QStringLiteral("earningsBalance")),
             amount(entry, QStringLiteral("earningsDelta")), amount(entry, QStringLiteral("onHoldBalance")),
             Reader::optionalInteger(entry, QStringLiteral("networkSize"), 0),
             Reader::optionalInteger(entry, QStringLiteral("networkDelta"), 0), AccountRecords::storeJson(combined)});

    AccountRecords::setStatus(db, id, Reader::optionalText(entry, QStringLiteral("status"), AccountRecords::enabled));

    const QString avatar = Reader::optionalText(entry, QStringLiteral("avatar"));
    if (!avatar.isEmpty()) {
        QFile file(worldFolder.filePath(avatar));
        if (!file.open(QIODevice::ReadOnly))
            RestError::raise(400, QStringLiteral("cannot read %1: %2").arg(avatar, file.errorString()));
        QString etag;
        AccountRecords::storeAvatar(db, id, AccountRecords::avatarJpeg(file.readAll()), &etag);
    }
    at(QStringLiteral("doGood"), [&] { DevDoGood::seed(db, id, optionalObject(entry, QStringLiteral("doGood"))); });
    for (const QJsonValue& value : Reader::optionalArray(entry, QStringLiteral("earnings")))
        db.exec("INSERT INTO earnings (account_id, item) VALUES (?, ?)", {id, AccountRecords::storeJson(entryObject(value))});
    for (const QJsonValue& value : Reader::optionalArray(entry, QStringLiteral("notifications"))) {
        QJsonObject item = entryObject(value);
        // The four fields with columns of their own are read before they are removed below, and
        // what remains is stored as the item. From {"created": 5, "groupName": "a", "typeName":
        // "b", "x": 1} the item column gets {"x":1} and the status becomes NEW.
        const QVariantList columns = {id, Reader::integer(item, QStringLiteral("created")),
                                      Reader::optionalText(item, QStringLiteral("status"), QStringLiteral("NEW")),
                                      Reader::text(item, QStringLiteral("groupName")),
                                      Reader::text(item, QStringLiteral("typeName"))};
        for (const QString& key : {QStringLiteral("created"), QStringLiteral("status"), QStringLiteral("groupName"),
                                   QStringLiteral("typeName")})
            item.remove(key);
        db.exec("INSERT INTO notifications (account_id, created, status, group_name, type_name, item) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                columns + QVariantList{AccountRecords::storeJson(item)});
    }
}

// The engine keeps who is whose friend, the one record every door reads; the contacts are
// checked here so that a bad one stops the seeding with its place named.
void checkContacts(DevDatabase::Transaction& db, const QJsonObject& entry)
{
    for (const QString& contact :
         Reader::texts(Reader::optionalArray(entry, QStringLiteral("contacts")), QStringLiteral("contacts"))) {
        // An empty id means that no account has this name. All accounts are already inserted when
        // this runs, so a contact may stand later in the world than the account that lists it.
        if (AccountRecords::idOf(db, contact).isEmpty())
            RestError::raise(400, QStringLiteral("contact %1 is no account of the world").arg(contact));
    }
}

// The engine keeps the chats; they are checked here so that a bad one stops the seeding
// with its place named.
void checkChats(DevDatabase::Transaction& db, const QJsonObject& entry)
{
    const QString own = AccountRecords::bareName(Reader::text(entry, QStringLiteral("jid")));
    const QJsonArray chats = Reader::optionalArray(entry, QStringLiteral("chats"));
    for (int i = 0; i < chats.size(); ++i) {
        at(QStringLiteral("chats[%1]").arg(i), [&] {
            const QJsonObject chat = entryObject(chats.at(i));
            const QString with = Reader::text(chat, QStringLiteral("with"));
            if (AccountRecords::idOf(db, with).isEmpty())
                RestError::raise(400, QStringLiteral("%1 is no account of the world").arg(with));
            const QJsonArray messages = Reader::optionalArray(chat, QStringLiteral("messages"));
            for (int j = 0; j < messages.size(); ++j) {
                at(QStringLiteral("messages[%1]").arg(j), [&] {
                    const QJsonObject message = entryObject(messages.at(j));
                    const QString from = AccountRecords::bareName(Reader::text(message, QStringLiteral("from")));
                    if (from != own && from != AccountRecords::bareName(with))
                        RestError::raise(400, QStringLiteral("field \"from\" must name one of the chat's two accounts"));
                    // The values are dropped: these calls are here for the error they raise on a
                    // bad field.
                    Reader::text(message, QStringLiteral("text"));
                    Reader::optionalInteger(message, QStringLiteral("minutesAgo"), 0);
                    Reader::optionalBool(message, QStringLiteral("unread"), false);
                });
            }
        });
    }
}

// Stores one named list as compact JSON with its ETag. The tag is the MD5 of the same bytes that
// are stored, in the double quotes HTTP asks of an entity tag, so a list with changed content gets
// a different tag.
void seedReference(DevDatabase::Transaction& db, const QJsonObject& world, const QString& name)
{
    QJsonArray list = Reader::optionalArray(world, name);
    for (const QJsonValue& value : list)
        entryObject(value);
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    const QByteArray etag = '"' + QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex() + '"';
    db.exec("INSERT INTO reference_data (name, etag, list) VALUES (?, ?, ?)",
            {name, QString::fromLatin1(etag), QString::fromUtf8(json)});
}

} // namespace

// `error` must point to a string, as it is written on failure without a test; on success it is
// left alone. Only RestError becomes a false result, anything else thrown reaches the caller.
bool seed(DevDatabase& database, const QJsonObject& world, const QDir& worldFolder, int hashIterations,
          QString* error)
{
    try {
        DevDatabase::Transaction db(database);
        // A log_start value marks a finished seeding, so a later start returns true and leaves the
        // existing data, even when the world has changed since.
        if (!db.value("SELECT value FROM settings WHERE name = 'log_start'").isNull())
            return true;
        const QJsonArray accounts = Reader::optionalArray(world, QStringLiteral("accounts"));
        for (int i = 0; i < accounts.size(); ++i) {
            at(QStringLiteral("accounts[%1]").arg(i),
               [&] {
                   seedAccount(db, entryObject(accounts.at(i)), QString::number(firstAccountId + i), hashIterations,
                               worldFolder);
               });
        }
        for (int i = 0; i < accounts.size(); ++i) {
            at(QStringLiteral("accounts[%1]").arg(i), [&] {
                checkContacts(db, accounts.at(i).toObject());
                checkChats(db, accounts.at(i).toObject());
            });
        }
        for (const QString& name : {QStringLiteral("countries"), QStringLiteral("languages"), QStringLiteral("callRates")})
            at(name, [&] { seedReference(db, world, name); });
        at(QStringLiteral("ads"), [&] {
            const QJsonObject ads = optionalObject(world, QStringLiteral("ads"));
            db.exec("INSERT INTO settings (name, value) VALUES ('ads_header', ?), ('ads_leaderboard', ?)",
                    {Reader::optionalText(ads, QStringLiteral("header")),
                     Reader::optionalText(ads, QStringLiteral("leaderboard"))});
        });
        const QJsonArray gifs = Reader::optionalArray(world, QStringLiteral("gifs"));
        for (int i = 0; i < gifs.size(); ++i)
            at(QStringLiteral("gifs[%1]").arg(i), [&] { DevGifs::seed(db, entryObject(gifs.at(i)), i, worldFolder); });
        // Written last and committed together with the data: a run that fails earlier leaves no
        // mark, so the next one seeds again.
        db.exec("INSERT INTO settings (name, value) VALUES ('log_start', ?)", {DevRestService::now()});
        db.commit();
        return true;
    } catch (const RestError& failure) {
        *error = failure.message;
        return false;
    }
}

} // namespace DevWorld
