#include "sim/loginchecks.h"

#include "sim/accounttable.h"
#include "sim/logging.h"

#include <QPointer>

#include <utility>

namespace nuvv::sim {

LoginChecks::LoginChecks(AccountTable* accounts)
    : m_accounts(accounts)
{
    m_pool.setMaxThreadCount(threads);
}

LoginChecks::~LoginChecks()
{
    waitForDone();
}

void LoginChecks::check(const QString& jid, const QString& password, QObject* requester,
                        std::function<void(NUVV_TALK_ERROR_CODE)> done)
{
    if (m_waiting >= maxWaiting || m_accountsWaiting.value(jid) >= perAccount) {
        qCWarning(lcEngine) << "Sign-in refused:" << (m_waiting >= maxWaiting ? maxWaiting : perAccount)
                            << "sign-ins wait for their check already";
        done(NUVV_TALK_ERROR_TIMEOUT);
        return;
    }
    ++m_waiting;
    ++m_accountsWaiting[jid];
    m_pool.start([this, jid, password, requester = QPointer<QObject>(requester), done = std::move(done)] {
        const NUVV_TALK_ERROR_CODE code = m_accounts->check(jid, password);
        QMetaObject::invokeMethod(
            this,
            [this, jid, requester, done, code] {
                --m_waiting;
                if (--m_accountsWaiting[jid] <= 0)
                    m_accountsWaiting.remove(jid);
                if (requester)
                    done(code);
            },
            Qt::QueuedConnection);
    });
}

} // namespace nuvv::sim
