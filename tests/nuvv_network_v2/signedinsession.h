#pragma once

#include "sessionmanager.h"
#include "testservice.h"

#include <QSignalSpy>

#include <memory>

namespace NuvvTest {

// A connected session of the user agent "TALK;test;1;2;3" that holds `token`, taken
// through the test service's sign-in as a token refresh would; null when the sign-in
// did not answer. The service's log is cleared afterwards.
inline std::unique_ptr<SessionManager> signedInSession(TestService& service, const QByteArray& token)
{
    std::unique_ptr<SessionManager> session(
        new SessionManager(BackendServerEnvironment::LiveBackend, QStringLiteral("TALK;test;1;2;3")));
    session->setSessionState(SessionManager::Connected);
    service.script("POST", QStringLiteral("/v3/authentication/signin4"),
                   {TestAnswer::withStatus(200, "{\"account\": {\"token\": \"" + token + "\"}}")});
    session->setUsername(QStringLiteral("alice"));
    session->setPassword(QStringLiteral("secret"));
    QSignalSpy refreshed(session.get(), &SessionManager::tokenRefreshed);
    session->refreshToken();
    if (!refreshed.wait(5000))
        return nullptr;
    service.clearLog();
    return session;
}

} // namespace NuvvTest
