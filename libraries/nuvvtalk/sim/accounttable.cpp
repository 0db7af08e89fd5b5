/*
 * Keeps the accounts in one hash guarded by a read-write lock, with a set of the JIDs touched
 * since changes were last taken. Adding, removing and a real change of the disabled flag mark a
 * JID in that set; takeChanges empties it and turns each mark into an entry, or null for an
 * account that is gone. Clearing or restoring the table empties the set too, so neither shows up
 * as single changes. Passwords stay out of exported state, so restored accounts have no hash.
 */
#include "sim/accounttable.h"

#include "sim/jid.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QReadLocker>
#include <QWriteLocker>
#include <QRandomGenerator>

#include <utility>

namespace nuvv::sim {

QByteArray AccountTable::hashOf(const QByteArray& salt, const QString& password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// Adding a JID that is already there replaces the account whole: it gets a new salt and hash, and
// a disabled one is enabled again.
void AccountTable::add(const QString& jid, const QString& password)
{
    Account account;
    account.salt.resize(16);
    // Four 32-bit numbers fill the 16 salt bytes exactly; a change of the salt's size has to
    // change this count too, since resize leaves new bytes uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(account.salt.data()), 4);
    account.hash = hashOf(account.salt, password);
    QWriteLocker locker(&m_lock);
    m_accounts.insert(jid, account);
    m_changed.insert(jid);
}

void AccountTable::remove(const QString& jid)
{
    QWriteLocker locker(&m_lock);
    m_accounts.remove(jid);
    // Marked even when no such account existed; takeChanges then reports null for it.
    m_changed.insert(jid);
}

void AccountTable::clear()
{
    QWriteLocker locker(&m_lock);
    m_accounts.clear();
    m_changed.clear();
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
    // Setting the flag to what it already is, or for an unknown JID, records no change.
    if (it != m_accounts.end() && it->disabled != disabled) {
        it->disabled = disabled;
        m_changed.insert(jid);
    }
}

NUVV_TALK_ERROR_CODE AccountTable::check(const QString& jid, const QString& password) const
{
    // The account and the checker are copied under the lock, so the password check below works on
    // one consistent pair even if another thread changes the table meanwhile.
    Account account;
    PasswordChecker checker;
    {
        QReadLocker locker(&m_lock);
        auto it = m_accounts.constFind(jid);
        if (it == m_accounts.constEnd())
            return NUVV_TALK_ERROR_AUTHENTICATION_FAILED;
        account = *it;
        checker = m_checker;
    }
    // The host's check runs outside the lock: it may take its time, and its own locks.
    // An account restored from a state has no hash, so only a checker opens it.
    const bool opens = checker ? checker(jid, password)
                               : !account.hash.isEmpty() && hashOf(account.salt, password) == account.hash;
    if (!opens)
        return NUVV_TALK_ERROR_AUTHENTICATION_FAILED;
    // Looked at only after the password opened the account: a wrong password for a disabled
    // account gives the same answer as for an unknown one.
    if (account.disabled)
        return NUVV_TALK_ERROR_ACCOUNT_DISABLED;
    return NUVV_TALK_ERROR_NONE;
}

void AccountTable::setPasswordChecker(PasswordChecker checker)
{
    QWriteLocker locker(&m_lock);
    m_checker = std::move(checker);
}

QJsonObject AccountTable::entry(const QString& jid, const Account& account)
{
    return {{QStringLiteral("jid"), jid}, {QStringLiteral("disabled"), account.disabled}};
}

QJsonArray AccountTable::exportState() const
{
    QReadLocker locker(&m_lock);
    QStringList jids = m_accounts.keys();
    // A QHash has no stable order, so sorting makes equal tables export equal arrays.
    jids.sort();
    QJsonArray accounts;
    for (const QString& jid : qAsConst(jids))
        accounts.append(entry(jid, m_accounts.value(jid)));
    return accounts;
}

QHash<QString, QJsonValue> AccountTable::takeChanges(bool whole)
{
    // A write lock, though the accounts are only read: the set of changes is emptied here, also
    // when the whole table is asked for.
    QWriteLocker locker(&m_lock);
    const QSet<QString> changed = std::exchange(m_changed, {});
    QHash<QString, QJsonValue> entries;
    if (whole) {
        for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it)
            entries.insert(it.key(), entry(it.key(), it.value()));
        return entries;
    }
    for (const QString& jid : changed) {
        const auto found = m_accounts.constFind(jid);
        entries.insert(jid, found == m_accounts.cend() ? QJsonValue() : QJsonValue(entry(jid, *found)));
    }
    return entries;
}

statejson::Restore AccountTable::readState(const QJsonArray& accounts)
{
    QHash<QString, Account> read;
    for (int i = 0; i < accounts.size(); ++i) {
        statejson::at(statejson::place(QLatin1String("accounts"), i), [&] {
            const QJsonObject entry = statejson::object(accounts.at(i));
            statejson::onlyKeys(entry, {QLatin1String("jid"), QLatin1String("disabled")}, QStringLiteral("unknown key"));
            const QString jid = statejson::bareJid(entry, QLatin1String("jid"));
            if (read.contains(jid))
                statejson::fail(QStringLiteral("%1 is listed twice").arg(jid));
            Account account;
            account.disabled = statejson::boolean(entry, QLatin1String("disabled"));
            read.insert(jid, account);
        });
    }
    // Nothing in the table changes until this closure runs, so input that throws above leaves the
    // accounts as they were. It holds the table's pointer and must not outlive it. The password
    // checker stays in place.
    return [this, read] {
        QWriteLocker locker(&m_lock);
        m_accounts = read;
        m_changed.clear();
    };
}

bool AccountTable::addFromJson(const QJsonArray& accounts)
{
    for (const QJsonValue& value : accounts) {
        const QJsonObject account = value.toObject();
        const QString jid = account.value(QLatin1String("jid")).toString();
        const QJsonValue password = account.value(QLatin1String("password"));
        if (!Jid(jid.toUtf8().constData()).isValid() || !password.isString())
            return false;
        // Stored under the bare form; when two entries come to the same bare JID, the later one
        // replaces the earlier.
        add(Jid(jid.toUtf8().constData()).bareText(), password.toString());
    }
    return true;
}

} // namespace nuvv::sim
