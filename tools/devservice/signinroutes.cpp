#include "accountrecords.h"
#include "credentials.h"
#include "devrestservice.h"
#include "nuvv/signinbounds.h"
#include "resterror.h"
#include "restrequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// A number as people write it: "+43 660 1000001", "0660/100 00 01", "(0660) 100-0001".
bool isTelephoneName(const QString& name)
{
    static const QRegularExpression written(QStringLiteral("^\\+?[0-9 ()./-]+$"));
    return written.match(name).hasMatch() && digitsOf(name).size() >= 4;
}

// The telephone prefixes of a country of the reference list ("43"; several apart by commas).
QStringList countryPrefixes(DevDatabase::Transaction& db, const QString& country)
{
    const QString list = db.value("SELECT list FROM reference_data WHERE name = 'countries'").toString();
    for (const QJsonValue& entry : QJsonDocument::fromJson(list.toUtf8()).array()) {
        const QJsonObject object = entry.toObject();
        if (object.value(QStringLiteral("code")).toString().compare(country, Qt::CaseInsensitive) == 0)
            return object.value(QStringLiteral("prefixes")).toString().split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                                                              Qt::SkipEmptyParts);
    }
    return {};
}

// The account of a telephone user name: the one whose number it is, also when the number
// lacks its country prefix and the chosen country supplies it. A number that only agrees
// with one on its last digits (a missing or different country prefix) is 409, no such
// number at all 400.
QString accountOfTelephone(DevDatabase::Transaction& db, const QString& name, const QString& country)
{
    QString digits = digitsOf(name);
    // "00" dials out of the country as "+" does.
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    // The national form drops its trunk zero ("0660 …" is "43 660 …" in Austria).
    QString national = digits;
    while (national.startsWith(QLatin1Char('0')))
        national.remove(0, 1);
    QStringList wanted{digits};
    for (const QString& prefix : countryPrefixes(db, country))
        wanted << prefix + national;
    const QList<QVariantList> rows = db.query("SELECT id, phone FROM accounts WHERE phone IS NOT NULL AND phone != ''");
    bool partial = false;
    for (const QVariantList& row : rows) {
        const QString phone = digitsOf(row.at(1).toString());
        if (wanted.contains(phone))
            return row.at(0).toString();
        if (!national.isEmpty() && (phone.endsWith(national) || national.endsWith(phone)))
            partial = true;
    }
    if (partial)
        RestError::raise(409, QStringLiteral("the telephone number matches an account only in part"));
    RestError::raise(400, QStringLiteral("no account has this telephone number"));
}

} // namespace

void DevRestService::addSignInRoutes()
{
    addOpen("GET", QStringLiteral("/conectivitiycheck"), [](RestRequest&) { return emptyAnswer(204); });

    const qint64 lifetime = m_options.tokenLifetimeMs;
    addOpen("POST", signInPath(), [lifetime](RestRequest& request) {
        const QString id = request.checkedBody.toString();
        // Removed while its password was checked.
        if (request.db.query("SELECT id FROM accounts WHERE id = ?", {id}).isEmpty())
            RestError::raise(401, QStringLiteral("wrong user name or password"));
        const QString token = Credentials::newToken();
        request.db.exec("INSERT INTO tokens (digest, account_id, expires) VALUES (?, ?, ?)",
                        {Credentials::tokenDigest(token), id, now() + lifetime});
        const bool tokenOnly = request.http.header("x-token-only") == "true";
        const QJsonObject account = tokenOnly ? QJsonObject{{QStringLiteral("token"), token}}
                                              : AccountRecords::ownAccount(request.db, id, token);
        NuvvTest::TestAnswer answer = jsonAnswer(QJsonObject{{QStringLiteral("account"), account}});
        if (request.db.value("SELECT under_gdpr FROM accounts WHERE id = ?", {id}).toBool())
            answer.header("X-Under-GDPR", "true");
        return answer;
    }, [this](const NuvvTest::LoggedRequest& http) -> QVariant {
        // The account and its hash are read in a short transaction of their own: the hash
        // rounds hold up nobody else's request, nor the engine's saves.
        QString id;
        QString password;
        Credentials::PasswordHash stored;
        {
            DevDatabase::Transaction db(m_database);
            const RestRequest request(http, {}, db);
            const QJsonObject body = request.bodyObject();
            const QString username = RestRequest::text(body, QStringLiteral("username"));
            password = RestRequest::text(body, QStringLiteral("password"));
            const QString country = RestRequest::optionalText(body, QStringLiteral("country"));
            if (username.isEmpty())
                RestError::raise(400, QStringLiteral("field \"username\" is empty"));
            // A name is an account's, a JID or a number as people write it: a longer one
            // would only cost the number matching its time under the database's lock.
            if (username.size() > nuvv::sim::signin::maxNameLength)
                RestError::raise(400, QStringLiteral("field \"username\" is longer than %1 characters")
                                          .arg(nuvv::sim::signin::maxNameLength));
            id = isTelephoneName(username) ? accountOfTelephone(db, username, country)
                                           : AccountRecords::idOf(db, username);
            stored = AccountRecords::passwordHash(db, id);
        }
        // No account: nothing to hash, and no place taken.
        if (id.isEmpty() || !m_passwordChecks.check(id, password, stored))
            RestError::raise(401, QStringLiteral("wrong user name or password"));
        return id;
    });
}
