#include "breakpad.h"

#include "util/logging.h"

#include <QMutexLocker>

namespace {

Breakpad* breakpadInstance = nullptr;

} // namespace

Breakpad::Breakpad(QObject* parent)
    : QObject(parent)
{
    breakpadInstance = this;
}

Breakpad::~Breakpad()
{
    if (breakpadInstance == this)
        breakpadInstance = nullptr;
}

Breakpad* Breakpad::instance()
{
    return breakpadInstance;
}

QString Breakpad::webBaseUrl() const
{
    QMutexLocker locker(&m_mutex);
    return m_webBaseUrl;
}

void Breakpad::setWebBaseUrl(const QString& url)
{
    QMutexLocker locker(&m_mutex);
    m_webBaseUrl = url;
}

QString Breakpad::language() const
{
    QMutexLocker locker(&m_mutex);
    return m_language;
}

void Breakpad::setLanguage(const QString& language)
{
    QMutexLocker locker(&m_mutex);
    m_language = language;
}

QNetworkProxy Breakpad::proxy() const
{
    QMutexLocker locker(&m_mutex);
    return m_proxy;
}

void Breakpad::setProxy(const QNetworkProxy& proxy)
{
    QMutexLocker locker(&m_mutex);
    m_proxy = proxy;
}

QString Breakpad::loginName() const
{
    QMutexLocker locker(&m_mutex);
    return m_loginName;
}

QString Breakpad::accountId() const
{
    QMutexLocker locker(&m_mutex);
    return m_accountId;
}

QString Breakpad::restToken() const
{
    QMutexLocker locker(&m_mutex);
    return m_restToken;
}

void Breakpad::loginCompleted(const QString& loginName)
{
    qCDebug(lcBreakpad) << "Login completed for" << loginName;
    QMutexLocker locker(&m_mutex);
    m_loginName = loginName;
}

void Breakpad::restAuthorized(const QString& accountId)
{
    qCDebug(lcBreakpad) << "Service account" << accountId;
    QMutexLocker locker(&m_mutex);
    m_accountId = accountId;
}

void Breakpad::restTokenRefreshed(const QString& token)
{
    qCDebug(lcBreakpad) << "Service token refreshed";
    QMutexLocker locker(&m_mutex);
    m_restToken = token;
}

void Breakpad::logoutCompleted()
{
    qCDebug(lcBreakpad) << "Logout completed";
    QMutexLocker locker(&m_mutex);
    m_loginName.clear();
    m_accountId.clear();
    m_restToken.clear();
}
