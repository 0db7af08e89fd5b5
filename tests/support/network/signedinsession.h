#pragma once

#include "sessionmanager.h"
#include "testservice.h"

#include <QSignalSpy>

#include <memory>

// Starts `service` and points every service address of this process at it, with long
// timers running twenty times faster.
inline bool startServiceForRequests(NuvvTest::TestService& service)
{
    if (!service.start())
        return false;
    qputenv("ZUBB_SERVICE_URL", service.origin().toString().toUtf8());
    qputenv("ZUBB_TIME_SCALE", "20");
    return true;
}

// A session in the Connected state that holds `token`, signed in through the test
// service's token exchange. Null when the exchange did not deliver the token.
inline std::unique_ptr<SessionManager> newSignedInSession(NuvvTest::TestService& service, const QByteArray& token,
                                                         const QString& userAgent = QStringLiteral("agent"))
{
    service.script("POST", QStringLiteral("/v3/authentication/signin4"),
                   {NuvvTest::TestAnswer::withStatus(200, "{\"account\": {\"token\": \"" + token + "\"}}")});
    std::unique_ptr<SessionManager> session(new SessionManager(BackendServerEnvironment::LiveBackend, userAgent));
    session->setSessionState(SessionManager::Connected);
    session->setUsername(QStringLiteral("alice"));
    session->setPassword(QStringLiteral("secret"));
    QSignalSpy refreshed(session.get(), &SessionManager::tokenRefreshed);
    session->refreshToken();
    if (!refreshed.wait(5000) || session->authToken() != QString::fromUtf8(token))
        return nullptr;
    return session;
}

namespace NuvvTest {

// As newSignedInSession with the user agent "TALK;test;1;2;3"; the service's log is
// cleared afterwards.
inline std::unique_ptr<SessionManager> signedInSession(TestService& service, const QByteArray& token)
{
    std::unique_ptr<SessionManager> session = newSignedInSession(service, token, QStringLiteral("TALK;test;1;2;3"));
    if (session)
        service.clearLog();
    return session;
}

} // namespace NuvvTest
