/*
 * Waits out the pause before a request is tried again, using a list of base delays and a count of
 * scheduled attempts. scheduleNextAttempt() picks a delay by that count, starts the timer and
 * raises the count; timeout() then tells the owner to try. The owner has to call
 * resetCurrentAttempt() after a success, or the next failure starts with a longer delay and fewer
 * attempts left.
 */
#include "requests/retrytimer.h"

#include "util/logging.h"
#include "util/timing.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace {

const QVector<int>& defaultDelayList()
{
    static const QVector<int> delays{2000, 4000, 8000, 16000};
    return delays;
}

} // namespace

RetryTimer::RetryTimer(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_delays(defaultDelayList())
{
    // Single shot, so one scheduled attempt gives at most one timeout().
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RetryTimer::timeout);
}

RetryTimer::~RetryTimer() = default;

QVector<int> RetryTimer::defaultDelays()
{
    return defaultDelayList();
}

int RetryTimer::retryCount() const
{
    return m_retryCount;
}

int RetryTimer::currentAttempt() const
{
    return m_currentAttempt;
}

QVector<int> RetryTimer::retryDelays() const
{
    return m_delays;
}

bool RetryTimer::isActive() const
{
    return m_timer->isActive();
}

bool RetryTimer::hasAttemptsLeft() const
{
    return m_retryCount < 0 || m_currentAttempt < m_retryCount;
}

int RetryTimer::nextDelay() const
{
    // The count starts at 0 and is capped at the last entry: with the four default delays, attempt
    // 3 and those after it use 16000.
    const int index = std::min(m_currentAttempt, int(m_delays.size()) - 1);
    const int delay = m_delays.at(std::max(0, index));
    // A fifth of the delay, rounded half up.
    const int spread = (std::abs(delay) * 2 + 5) / 10;
    // The remainder lies between 0 and 2 * spread, so the result stays within spread of the delay.
    // For 2000 the spread is 4005 / 10 = 400, which gives 1600 to 2400.
    const quint32 r = QRandomGenerator::global()->generate();
    return delay + int(r % quint32(2 * spread + 1)) - spread;
}

void RetryTimer::setRetryCount(int count)
{
    m_retryCount = count;
}

void RetryTimer::setRetryDelays(const QVector<int>& msecsDelays)
{
    if (msecsDelays.isEmpty()) {
        qCWarning(lcBackend) << "Ignoring an empty retry delay list";
        return;
    }
    m_delays = msecsDelays;
}

void RetryTimer::scheduleNextAttempt()
{
    // A call while the timer runs is dropped, so it neither restarts the wait nor uses up an
    // attempt.
    if (!hasAttemptsLeft() || m_timer->isActive())
        return;
    const int delay = std::max(0, nextDelay());
    // The limit applies to the randomised delay: a listed 1000 can come out as 800 and run
    // unscaled, or as 1200 and be scaled.
    m_timer->start(delay >= 1000 ? Timing::scaled(delay) : delay);
    // Raised after nextDelay() has read it, so the first attempt uses the first delay of the list.
    ++m_currentAttempt;
}

void RetryTimer::stop()
{
    m_timer->stop();
}

void RetryTimer::resetCurrentAttempt()
{
    m_currentAttempt = 0;
}
