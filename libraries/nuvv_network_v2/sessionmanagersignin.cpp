// The session's second half: the credential exchange, the account's local cache, the
// engine login, the token refresh and the sign-out.
#include "sessionmanager.h"

#include "requests/authenticationrequest.h"
#include "requests/retrytimer.h"
#include "storage/sqlitelocalstoragequeuedthread.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/logging.h"

void SessionManager::login()
{
    qCDebug(lcNetwork) << "Logging in" << m_username;
    if (m_username.isEmpty() || m_password.isEmpty())
        return;
    setSessionState(LoggingIn);
    // A token from earlier in this run survives a lost connection.
    if (!m_ownAccount.token().isEmpty()) {
        loginToChat();
        return;
    }
    m_connectivityRetryTimer->resetCurrentAttempt();
    exchangeCredentials(false);
}

void SessionManager::refreshToken()
{
    exchangeCredentials(true);
}

void SessionManager::exchangeCredentials(bool tokenOnly)
{
    // Requests refused while a token exchange runs wait for that one; the checks that
    // lead to a sign-in may all pass at one start, and one exchange serves them all.
    if (tokenOnly && m_tokenExchange)
        return;
    if (!tokenOnly && m_signInExchange) {
        if (m_signInExchange->carries(m_username, m_password, m_country))
            return;
        // Typed again while the service was away: the newest credentials sign in.
        m_signInExchange->dropUnanswered(this);
    }
    auto* request = new AuthenticationRequest(this);
    (tokenOnly ? m_tokenExchange : m_signInExchange) = request;
    request->setCredentials(m_username, m_password, m_country);
    request->setTokenOnly(tokenOnly);
    request->setRetryCount(-1);
    if (!tokenOnly) {
        connect(request, &AbstractHttpRequest::attemptUnanswered, this, &SessionManager::serviceUnanswered);
        connect(request, &AbstractHttpRequest::attemptBusy, this, &SessionManager::serviceBusy);
    }

    m_loginStartedMs = Clock::monotonicMs();
    request->sendOnce(
        this, [this, request, tokenOnly] { credentialsExchanged(request, tokenOnly); },
        [this, request] { credentialsRefused(request); });
}

void SessionManager::credentialsRefused(AuthenticationRequest* request)
{
    endExchange(request, false);
    switch (request->refusal()) {
    case AuthenticationRequest::Refusal::InvalidCredentials:
        qCDebug(lcBackend) << "Authentication required";
        logout();
        emit invalidCredentials();
        break;
    case AuthenticationRequest::Refusal::PhoneNumberLoginFailed:
        qCDebug(lcBackend) << "Authentication by phone number failed";
        emit phoneNumberLoginFailed();
        break;
    case AuthenticationRequest::Refusal::PhoneNumberLoginPartiallyMatched:
        qCDebug(lcBackend) << "Authentication by phone number partially matched";
        emit phoneNumberLoginPartiallyMatched();
        break;
    case AuthenticationRequest::Refusal::None:
        qCDebug(lcBackend) << "Authentication failed";
        break;
    }
}

void SessionManager::credentialsExchanged(AuthenticationRequest* request, bool tokenOnly)
{
    qCDebug(lcBackend) << "Authentication done. Authentication took" << loginMs() << "ms.";
    const Backend::OwnAccount received = request->ownAccount();

    if (tokenOnly) {
        // An empty token would only be refused again, and again.
        if (received.token().isEmpty()) {
            qCWarning(lcBackend) << "Authentication reply without a token";
            endExchange(request, false);
            return;
        }
        m_ownAccount.setToken(received.token());
        endExchange(request, true);
        return;
    }

    endExchange(request, true);
    const QString username = talk::jidNode(received.account().username());
    if (username.isEmpty()) {
        // Not an account: nothing is opened, and the sign-in is tried again later.
        qCWarning(lcBackend) << "Authentication reply without a user name";
        m_loginRetryTimer->scheduleNextAttempt();
        return;
    }
    m_ownAccount = received;
    m_username = username;
    const QString databaseName = m_username + QLatin1String(".db");
    // Only this user's own cache is reused: "bob" must not get "bobby.db".
    if (!m_storage || m_storage->databaseName() == databaseName) {
        emit ownAccountReceived(m_ownAccount);
        loginToChat();
        return;
    }
    m_storage->initStorage(databaseName, Util::appPath(Util::History));
}

void SessionManager::endExchange(AuthenticationRequest* request, bool refreshed)
{
    if (request == m_signInExchange)
        m_signInExchange = nullptr;
    if (request != m_tokenExchange)
        return;
    m_tokenExchange = nullptr;
    if (refreshed)
        emit tokenRefreshed();
    else
        emit tokenRefreshFailed();
}

void SessionManager::onStorageInitialized()
{
    // A cache that finishes opening after the user signed out signs nobody in.
    if (m_ownAccount.account().username().isEmpty())
        return;
    emit ownAccountReceived(m_ownAccount);
    loginToChat();
}

void SessionManager::onStorageClosed()
{
    setSessionState(m_shutdownRequested ? Shutdown : LoggedOut);
}

void SessionManager::loginToChat()
{
    if (!m_talk)
        return;
    if (m_talk->isLoggedIn())
        connectedToJabber(Connected);
    else
        m_talk->login(m_username, m_password);
}

void SessionManager::onEngineLoggedIn()
{
    if (!m_loggedInOnce) {
        m_loggedInOnce = true;
        connectedToJabber(LoggedIn);
    }
    connectedToJabber(Connected);
}

void SessionManager::connectedToJabber(SessionState state)
{
    setSessionState(state);
    // The first sign-in passes through LoggedIn on its way: one line for it.
    if (state == Connected)
        qCDebug(lcNetwork) << "Logged in. Loggining in took" << loginMs() << "ms.";
    m_loginRetryTimer->stop();
    m_loginRetryTimer->resetCurrentAttempt();
    m_connectivityRetryTimer->stop();
    m_connectivityRetryTimer->resetCurrentAttempt();
    m_reconnectTimer->stop();
    if (state == Connected)
        m_connectedSince.start();
}

void SessionManager::loginToJabberFailed(int code)
{
    qCDebug(lcNetwork) << "Engine login failed with code" << code;
    m_loginRetryTimer->stop();
    switch (code) {
    case nuvv::NUVV_TALK_ERROR_ALREADY_CONNECTING:
        break;
    case nuvv::NUVV_TALK_ERROR_AUTHENTICATION_FAILED:
    case nuvv::NUVV_TALK_ERROR_NOT_AUTHORIZED:
    case nuvv::NUVV_TALK_ERROR_ACCOUNT_DISABLED:
        logout();
        emit invalidCredentials();
        break;
    case nuvv::NUVV_TALK_ERROR_MAX_SESSIONS:
        logout();
        emit maxSessionLimitReached();
        break;
    case nuvv::NUVV_TALK_ERROR_PROTOCOL:
        logout();
        emit signInRefused();
        break;
    case nuvv::NUVV_TALK_ERROR_TIMEOUT:
        // The service has too many logins to check now: tried again as below, and said.
        emit serviceBusy();
        Q_FALLTHROUGH();
    default:
        qCDebug(lcNetwork) << "Attempts: " << m_loginRetryTimer->currentAttempt()
                           << "Delay: " << m_loginRetryTimer->nextDelay();
        m_loginRetryTimer->scheduleNextAttempt();
        break;
    }
}

void SessionManager::logout()
{
    qCDebug(lcNetwork) << "Logging out";
    setSessionState(WrappingUp);
    abortAllRequests();
    m_username.clear();
    m_password.clear();
    m_ownAccount = Backend::OwnAccount();
    m_connectivityRetryTimer->stop();
    m_connectivityRetryTimer->resetCurrentAttempt();
    m_loginRetryTimer->stop();
    m_loginRetryTimer->resetCurrentAttempt();
    m_reconnectTimer->resetCurrentAttempt();
    m_connectedSince.invalidate();
    abortDnsLookups();
    if (m_talk)
        m_talk->logout();
    m_loggedInOnce = false;
    if (m_storage)
        m_storage->closeStorage();
    emit loggedOut();
    if (!m_storage)
        onStorageClosed();
}

void SessionManager::shutdown()
{
    m_shutdownRequested = true;
    logout();
}

qint64 SessionManager::loginMs() const
{
    return Clock::monotonicMs() - m_loginStartedMs;
}
