#pragma once

#include "testservice.h"

#include <QString>

namespace NuvvTest {

// The service's sign-in path as the session sends it.
const QString signInPath = QStringLiteral("/v3/authentication/signin4");

// Lets `service` answer sign-ins from the simulated engine's accounts, so that the
// sign-in and the engine login check one password. A user name stands for the account
// of its part before any "@" in `jidDomain`. The right password gets the own account
// with a new token (only the token when "x-token-only" is "true"), a wrong one 401,
// a body that is not a JSON object 400. Call on the application's thread, which owns
// the simulated engine.
void serveSignIn(TestService& service, const QString& jidDomain = QStringLiteral("talk.zubbapp.example"));

} // namespace NuvvTest
