#pragma once

#include "nuvv/types.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QReadWriteLock>
#include <QString>

namespace nuvv::sim {

// The service's user accounts by bare JID. Passwords are kept only as salted hashes.
// Safe from any thread: the local test service checks sign-ins on its own threads.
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

    mutable QReadWriteLock m_lock;
    QHash<QString, Account> m_accounts;
};

} // namespace nuvv::sim
