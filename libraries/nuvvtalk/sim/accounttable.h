#pragma once

#include "nuvv/sim.h"
#include "nuvv/types.h"
#include "sim/statejson.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

namespace nuvv::sim {

// The service's user accounts by bare JID. Passwords are kept only as salted hashes, or
// checked by the host (setPasswordChecker). Safe from any thread: the local test service
// checks sign-ins on its own threads.
class AccountTable
{
public:
    void add(const QString& jid, const QString& password);
    void remove(const QString& jid);
    void clear();
    bool contains(const QString& jid) const;
    void setDisabled(const QString& jid, bool disabled);

    // NUVV_TALK_ERROR_NONE when the password opens the account.
    NUVV_TALK_ERROR_CODE check(const QString& jid, const QString& password) const;
    // Set: it alone decides whether a password opens an existing account.
    void setPasswordChecker(PasswordChecker checker);

    // The accounts as [{"jid", "disabled"}] in JID order, without their passwords.
    QJsonArray exportState() const;
    // The entries of the accounts added, changed or removed since the last call (of every
    // account when `whole`), by JID; null for those gone.
    QHash<QString, QJsonValue> takeChanges(bool whole);
    // Reads such an array (throws statejson::StateError); the restore puts its accounts,
    // without passwords, in place of all others.
    statejson::Restore readState(const QJsonArray& accounts);

    // Adds every {"jid", "password"} object of the array; false when an entry is
    // malformed (the well-formed ones before it are kept).
    bool addFromJson(const QJsonArray& accounts);

private:
    struct Account
    {
        QByteArray salt;
        QByteArray hash;
        bool disabled = false;
    };

    static QByteArray hashOf(const QByteArray& salt, const QString& password);
    static QJsonObject entry(const QString& jid, const Account& account);

    mutable QReadWriteLock m_lock;
    QHash<QString, Account> m_accounts;
    QSet<QString> m_changed;
    PasswordChecker m_checker;
};

} // namespace nuvv::sim
