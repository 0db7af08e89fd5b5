/*
 * Signs a user in by posting the credentials and reads the own account from the reply. The setters
 * come before sendRequest(), which builds the request itself because sendJson() offers no way to
 * add a header. A failed reply is either sorted into a refusal or handed to the base class; an
 * accepted one is parsed on a pool thread and its account stored under mutex().
 */
#include "requests/authenticationrequest.h"

#include "sessionmanager.h"

#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>

namespace {

const QString jsonContentType = QStringLiteral("application/json");

} // namespace

AuthenticationRequest::AuthenticationRequest(SessionManager* session)
    : AbstractHttpRequest(session, BackendServerEnvironment::Authentication, QStringLiteral("/signin4"),
                          Authentication)
{
}

void AuthenticationRequest::setCredentials(const QString& username, const QString& password,
                                           const QString& country)
{
    m_username = username;
    m_password = password;
    m_country = country;
}

bool AuthenticationRequest::carries(const QString& username, const QString& password, const QString& country) const
{
    return m_username == username && m_password == password && m_country == country;
}

void AuthenticationRequest::setTokenOnly(bool tokenOnly)
{
    m_tokenOnly = tokenOnly;
}

Backend::OwnAccount AuthenticationRequest::ownAccount() const
{
    QMutexLocker locker(mutex());
    return m_ownAccount;
}

void AuthenticationRequest::sendRequest()
{
    // Also rules out a missing session, which the post below dereferences.
    if (!readyToSend())
        return;
    QNetworkRequest request = createRequest(jsonContentType);
    if (m_tokenOnly)
        request.setRawHeader("x-token-only", "true");
    QJsonObject body{{QStringLiteral("username"), m_username}, {QStringLiteral("password"), m_password}};
    // Without a country the member is left out of the body, not sent as an empty text.
    if (!m_country.isEmpty())
        body.insert(QStringLiteral("country"), m_country);
    setNetworkReply(session()->networkAccessManager()->post(request, QJsonDocument(body).toJson()));
}

AuthenticationRequest::Refusal AuthenticationRequest::refusal() const
{
    return m_refusal;
}

void AuthenticationRequest::handleReplyError()
{
    // The refusal is stored before replyFailed goes out, so a slot on that signal can already read
    // it. These statuses never reach the base class, whose handling could retry them.
    switch (httpStatusCode()) {
    case 401:
    case 403:
        m_refusal = Refusal::InvalidCredentials;
        break;
    case 400:
    case 417:
        m_refusal = Refusal::PhoneNumberLoginFailed;
        break;
    case 409:
        m_refusal = Refusal::PhoneNumberLoginPartiallyMatched;
        break;
    default:
        // Clears what an earlier attempt left: after a 401, a 500 would otherwise still read as
        // InvalidCredentials.
        m_refusal = Refusal::None;
        AbstractHttpRequest::handleReplyError();
        return;
    }
    emit replyFailed();
}

void AuthenticationRequest::asynchronousParse(const QByteArray& data)
{
    Backend::OwnAccount account;
    account.fromJson(dataToJson(data).object());
    // Consent is required only when the header is exactly "true" and the account flag is anything
    // but "true"; without the header the flag does not matter.
    const bool underGdpr = rawHeader("X-Under-GDPR") == "true";
    const bool consentRequired =
        underGdpr && account.accountFlag(QStringLiteral("account.consent.tos-gdpr")) != QLatin1String("true");
    account.setUnderGdpr(underGdpr);
    account.setGdprConsentRequired(consentRequired);

    QMutexLocker locker(mutex());
    m_ownAccount = account;
}
