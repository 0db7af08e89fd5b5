/*
 * Answers sign-in posts by checking the password against the simulated engine's accounts.
 * serveSignIn() installs the handler, which turns the user name into a jid, asks the engine and
 * builds the JSON reply with a token from a process-wide counter.
 */
#include "signinanswer.h"

#include "nuvv/sim.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace NuvvTest {

namespace {

// Atomic because handlers may run on several service threads; the first token is "token-0".
QAtomicInt tokenCounter;

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TestAnswer signIn(const LoggedRequest& request, const QString& jidDomain)
{
    QJsonParseError error;
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !body.isObject())
        return TestAnswer::withStatus(400);
    const QString username = body.object().value(QLatin1String("username")).toString();
    const QString password = body.object().value(QLatin1String("password")).toString();
    const QString jid = username.section(QLatin1Char('@'), 0, 0) + QLatin1Char('@') + jidDomain;
    if (username.isEmpty() || nuvv::sim::checkPassword(jid, password) != nuvv::NUVV_TALK_ERROR_NONE)
        return TestAnswer::withStatus(401);

    // Reached only after the password check, so failed sign-ins use up no number.
    const QString token = QStringLiteral("token-%1").arg(tokenCounter.fetchAndAddOrdered(1));
    if (request.header("x-token-only") == "true")
        return TestAnswer::withStatus(200, json({{"account", QJsonObject{{"token", token}}}}));

    // Derived from the jid alone, so an account keeps its id over repeated sign-ins while its
    // token changes.
    const QString id = QString::fromLatin1(QCryptographicHash::hash(jid.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    const QJsonObject profile{{"id", id}, {"username", jid}};
    const QJsonObject account{{"status", "ENABLED"}, {"account", profile}};
    return TestAnswer::withStatus(200, json({{"account", QJsonObject{{"token", token}, {"account", account}}}}));
}

} // namespace

void serveSignIn(TestService& service, const QString& jidDomain)
{
    // Makes the simulated world here, before the service threads ask it.
    nuvv::sim::checkPassword(QString(), QString());
    service.handle("POST", signInPath, [jidDomain](const LoggedRequest& request) { return signIn(request, jidDomain); });
}

} // namespace NuvvTest
