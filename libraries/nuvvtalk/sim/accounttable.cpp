#include "sim/accounttable.h"

#include "sim/jid.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QReadLocker>
#include <QWriteLocker>
#include <QRandomGenerator>

namespace nuvv::sim {

QByteArray AccountTable::hashOf(const QByteArray& salt, const QString& password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

void AccountTable::add(const QString& jid, const QString& password)
{
    Account account;
    account.salt.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(account.salt.data()), 4);
    account.hash = hashOf(account.salt, password);
    QWriteLocker locker(&m_lock);
    m_accounts.insert(jid, account);
}

void AccountTable::remove(const QString& jid)
{
    QWriteLocker locker(&m_lock);
    m_accounts.remove(jid);
}

void AccountTable::clear()
{
    QWriteLocker locker(&m_lock);
    m_accounts.clear();
}

bool AccountTable::contains(const QString& jid) const
{
    QReadLocker locker(&m_lock);
    return m_accounts.contains(jid);
}

void AccountTable::setDisabled(const QString& jid, bool disabled)
{
    QWriteLocker locker(&m_lock);
    auto it = m_accounts.find(jid);
    if (it != m_accounts.end())
        it->disabled = disabled;
}

NUVV_TALK_ERROR_CODE AccountTable::check(const QString& jid, const QString& password) const
{
    QReadLocker locker(&m_lock);
    auto it = m_accounts.constFind(jid);
    if (it == m_accounts.constEnd() || hashOf(it->salt, password) != it->hash)
        return NUVV_TALK_ERROR_AUTHENTICATION_FAILED;
    if (it->disabled)
        return NUVV_TALK_ERROR_ACCOUNT_DISABLED;
    return NUVV_TALK_ERROR_NONE;
}

bool AccountTable::addFromJson(const QJsonArray& accounts)
{
    for (const QJsonValue& value : accounts) {
        const QJsonObject account = value.toObject();
        const QString jid = account.value(QLatin1String("jid")).toString();
        const QJsonValue password = account.value(QLatin1String("password"));
        if (!Jid(jid.toUtf8().constData()).isValid() || !password.isString())
            return false;
        add(Jid(jid.toUtf8().constData()).bareText(), password.toString());
    }
    return true;
}

} // namespace nuvv::sim
