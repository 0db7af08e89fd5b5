#pragma once

#include "devdatabase.h"
#include "testservice.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>

// One REST request as a route sees it: the request, the parts its path pattern captured,
// the signed-in account (for routes behind a token) and the open transaction. The
// readers refuse a body or field of the wrong form with a 400 that names it.
class RestRequest
{
public:
    RestRequest(const NuvvTest::LoggedRequest& request, const QStringList& captures, DevDatabase::Transaction& db);

    const NuvvTest::LoggedRequest& http;
    const QStringList captures;
    DevDatabase::Transaction& db;
    // The token's account: its id and user name (without a domain).
    QString accountId;
    QString username;
    // The route wrote into the user log: its readers are told once the change is stored.
    bool userLogChanged = false;
    // What the route's check made of the body before the transaction was opened.
    QVariant checkedBody;
    // The user names of a user's friends, as the service's one record of relations holds
    // them now; unset, nobody is anybody's friend.
    std::function<QStringList(const QString& username)> friendsOf;

    // The user names of the account's friends, asked of friendsOf once a request: a request
    // that names many accounts asks of each whether it is a friend.
    const QStringList& friendNames();
    bool isFriend(const QString& username);

    // An item of the target's query, decoded; null when the query has none of that name.
    QString queryItem(const QString& name) const;
    QJsonObject bodyObject() const;
    QJsonArray bodyArray() const;
    // Refuses a captured account id that is not the token's (403).
    void requireOwnAccount(int capture) const;

    static QString text(const QJsonObject& object, const QString& key);
    static QString optionalText(const QJsonObject& object, const QString& key, const QString& fallback = QString());
    // An optional text of at most `maxLength` characters; 400 when longer.
    static QString boundedText(const QJsonObject& object, const QString& key, int maxLength);
    static qint64 integer(const QJsonObject& object, const QString& key);
    static qint64 optionalInteger(const QJsonObject& object, const QString& key, qint64 fallback);
    static bool optionalBool(const QJsonObject& object, const QString& key, bool fallback);
    static QJsonArray array(const QJsonObject& object, const QString& key);
    static QJsonArray optionalArray(const QJsonObject& object, const QString& key);
    // An array of texts; `what` names it in the error.
    static QStringList texts(const QJsonArray& array, const QString& what);
    // A decimal integer sent as a JSON text.
    static qint64 decimalText(const QJsonObject& object, const QString& key);

private:
    QJsonDocument document() const;
    void readFriends();

    bool m_friendsRead = false;
    QStringList m_friendNames;
    QSet<QString> m_friendSet;
};

// Answers with JSON.
NuvvTest::TestAnswer jsonAnswer(const QJsonValue& value, int status = 200);
NuvvTest::TestAnswer emptyAnswer(int status = 200);
