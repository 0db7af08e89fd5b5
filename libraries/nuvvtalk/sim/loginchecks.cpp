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
    if (m_waiting >= maxWaiting) {
        qCWarning(lcEngine) << "Sign-in refused:" << maxWaiting << "sign-ins wait for their check already";
        done(NUVV_TALK_ERROR_TIMEOUT);
        return;
    }
    ++m_waiting;
    m_pool.start([this, jid, password, requester = QPointer<QObject>(requester), done = std::move(done)] {
        const NUVV_TALK_ERROR_CODE code = m_accounts->check(jid, password);
        QMetaObject::invokeMethod(
            this,
            [this, requester, done, code] {
                --m_waiting;
                if (requester)
                    done(code);
            },
            Qt::QueuedConnection);
    });
}

} // namespace nuvv::sim
