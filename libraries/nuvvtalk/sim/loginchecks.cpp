#include "sim/loginchecks.h"

#include "sim/accounttable.h"
#include "sim/logging.h"

#include <QPointer>
#include <QTimer>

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
    // A name no account has costs no check, and takes no place from the others.
    if (!m_accounts->contains(jid)) {
        done(NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        return;
    }
    if (m_waiting >= maxWaiting || m_accountsWaiting.value(jid) >= perAccount) {
        // One line a second at most, however fast a flood comes.
        ++m_refusedUnlogged;
        if (!m_lastRefusalLogged.isValid() || m_lastRefusalLogged.elapsed() >= 1000) {
            qCWarning(lcEngine) << "Sign-ins refused:" << m_refusedUnlogged << "since the last line; at most"
                                << maxWaiting << "wait for their check, and" << perAccount << "of one account";
            m_refusedUnlogged = 0;
            m_lastRefusalLogged.start();
        }
        // Answered after a pause: the connection's next login waits for the answer, so a
        // peer that asks again at once cannot turn refusals into a busy loop.
        QTimer::singleShot(refusalPauseMs, requester, [done = std::move(done)] { done(NUVV_TALK_ERROR_TIMEOUT); });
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
