#include "sim/loginchecks.h"

#include "nuvv/signinbounds.h"
#include "sim/accounttable.h"
#include "sim/adjustablelimit.h"
#include "sim/logging.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <utility>

namespace nuvv::sim {

namespace {

AdjustableLimit checkStackBytes(LoginChecks::defaultStackBytes);

} // namespace

qint64 LoginChecks::stackBytes()
{
    return checkStackBytes.get();
}

void LoginChecks::setStackBytes(qint64 bytes)
{
    checkStackBytes.set(bytes);
}

LoginChecks::LoginChecks(AccountTable* accounts)
    : m_accounts(accounts)
{
}

LoginChecks::~LoginChecks()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (QThread* thread : qAsConst(m_threads)) {
        thread->wait();
        delete thread;
    }
}

void LoginChecks::waitForDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.isEmpty() && m_busy == 0; });
}

void LoginChecks::check(const QString& jid, const QString& password, QObject* requester,
                        std::function<void(NUVV_TALK_ERROR_CODE)> done)
{
    // A name no account has costs no check, and takes no place from the others.
    if (!m_accounts->contains(jid)) {
        done(NUVV_TALK_ERROR_AUTHENTICATION_FAILED);
        return;
    }
    if (m_waiting >= signin::maxChecks || m_accountsWaiting.value(jid) >= signin::maxChecksPerAccount) {
        refuse(requester, std::move(done), "wait for their check already");
        return;
    }
    // Nothing waits unless a thread is there to take it.
    if (!haveThread()) {
        refuse(requester, std::move(done), "have no thread to be checked on");
        return;
    }
    ++m_waiting;
    ++m_accountsWaiting[jid];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.append({jid, password, requester, std::move(done)});
    }
    m_wake.notify_one();
}

bool LoginChecks::haveThread()
{
    if (m_threads.size() >= signin::checkingThreads)
        return true;
    QThread* thread = QThread::create([this] { work(); });
    thread->setObjectName(QStringLiteral("Login checks"));
    thread->setStackSize(uint(std::min<qint64>(stackBytes(), std::numeric_limits<uint>::max())));
    thread->start();
    // A thread that could not be made is not running; one that was never ends before
    // this object does.
    if (!thread->isRunning()) {
        delete thread;
        return !m_threads.isEmpty();
    }
    m_threads.append(thread);
    return true;
}

void LoginChecks::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.isEmpty(); });
        if (m_stopping)
            return;
        const Check check = m_queue.takeFirst();
        ++m_busy;
        lock.unlock();
        const NUVV_TALK_ERROR_CODE code = m_accounts->check(check.jid, check.password);
        QMetaObject::invokeMethod(this, [this, check, code] { finish(check, code); }, Qt::QueuedConnection);
        lock.lock();
        --m_busy;
        if (m_queue.isEmpty() && m_busy == 0)
            m_idle.notify_all();
    }
}

void LoginChecks::finish(const Check& check, NUVV_TALK_ERROR_CODE code)
{
    --m_waiting;
    if (--m_accountsWaiting[check.jid] <= 0)
        m_accountsWaiting.remove(check.jid);
    if (check.requester)
        check.done(code);
}

void LoginChecks::refuse(QObject* requester, std::function<void(NUVV_TALK_ERROR_CODE)> done, const char* why)
{
    // One line a second at most, however fast a flood comes.
    ++m_refusedUnlogged;
    if (!m_lastRefusalLogged.isValid() || m_lastRefusalLogged.elapsed() >= 1000) {
        qCWarning(lcEngine).nospace() << "Sign-ins refused: " << m_refusedUnlogged << " since the last line; they "
                                      << why << " (at most " << signin::maxChecks << " wait, and " << signin::maxChecksPerAccount
                                      << " of one account)";
        m_refusedUnlogged = 0;
        m_lastRefusalLogged.start();
    }
    // Answered after a pause: the connection's next login waits for the answer, so a
    // peer that asks again at once cannot turn refusals into a busy loop.
    QTimer::singleShot(refusalPauseMs, requester, [done = std::move(done)] { done(NUVV_TALK_ERROR_TIMEOUT); });
}

} // namespace nuvv::sim
