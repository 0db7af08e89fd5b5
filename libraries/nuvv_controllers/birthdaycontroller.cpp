/*
 * Works out which accepted contacts have their birthday today and keeps two sets of them, all and
 * unseen. A change of roster, accounts or time zone leads to updateBirthdays, which compares
 * copies on the thread pool; applyBirthdays then filters the result by the stored marks, sends the
 * signals and arms the daily timer. When that timer fires, the marks are wiped and the same round
 * starts again.
 */
#include "birthdaycontroller.h"

#include "accountscontroller.h"
#include "backend/account.h"
#include "settings/settings.h"
#include "talk/rosteritem.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "util/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString birthdayRemovedKey = QStringLiteral("removed");
const QString birthdayViewedKey = QStringLiteral("viewed");
// Roster state of a contact that both sides accepted.
constexpr int birthdayContactState = 3;
// The marks are wiped every day at this local time.
const QTime birthdayTurnoverTime(9, 0);

// The year only decides whether the date exists; the match is by month and day. 29 February 2000
// is valid and matches on a 29 February, while 29 February 1990 or a month of 0 is no date and
// gives false.
bool isBirthdayOn(const Backend::Account::Birthday& birthday, const QDate& day)
{
    // A year kept private stands as -1, a leap year, so that 29 February stays a date.
    const QDate date(birthday.year > 0 ? birthday.year : -1, birthday.month, birthday.day);
    return date.isValid() && date.month() == day.month() && date.day() == day.day();
}

// Pool thread, on copies: the accepted contacts whose profile says today.
QStringList collectBirthdays(const QHash<QString, talk::RosterItem>& roster,
                             const QHash<QString, Backend::Account>& profiles)
{
    const QDate today = Clock::today();
    QStringList jids;
    for (auto it = roster.cbegin(); it != roster.cend(); ++it) {
        if (it.value().subscriptionState() != birthdayContactState)
            continue;
        const auto profile = profiles.constFind(it.key());
        // A contact without a cached profile is passed over; accountsChanged starts a new run when
        // profiles arrive.
        if (profile != profiles.cend() && profile->isValid() && isBirthdayOn(profile->birthday(), today))
            jids << it.key();
    }
    return jids;
}

} // namespace

BirthdayController::BirthdayController(talk::Talk* talk, AccountsController* accounts, Settings* settings,
                                       QObject* parent)
    : QObject(parent)
    , m_talk(talk)
    , m_accounts(accounts)
    , m_settings(settings)
    , m_pollTimer(new QTimer(this))
{
    // Single shot, because each turnover is worked out anew; restartPollTimer arms it after every
    // applied result.
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, &BirthdayController::onPollTimerExpired);
    if (talk) {
        connect(talk, &talk::Talk::rosterReceived, this, &BirthdayController::updateBirthdays);
        connect(talk, &talk::Talk::rosterItemAdded, this, &BirthdayController::updateBirthdays);
        connect(talk, &talk::Talk::rosterItemUpdated, this, &BirthdayController::updateBirthdays);
        connect(talk, &talk::Talk::rosterItemRemoved, this, &BirthdayController::updateBirthdays);
    }
    if (accounts)
        connect(accounts, &AccountsController::accountsChanged, this, &BirthdayController::updateBirthdays);
    // The client's application object tells of a new system time zone; a plain one has
    // no such signal.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && application->metaObject()->indexOfSignal("systemTimeZoneChanged()") >= 0)
        connect(application, SIGNAL(systemTimeZoneChanged()), this, SLOT(updateBirthdays()));
}

BirthdayController::~BirthdayController() = default;

QStringList BirthdayController::birthdays() const
{
    return m_allBirthdays.keys();
}

qulonglong BirthdayController::unreadCount() const
{
    return qulonglong(m_unseenBirthdays.size());
}

void BirthdayController::clear()
{
    m_pollTimer->stop();
    // With 0, the next restartPollTimer stores a fresh turnover instead of comparing today with
    // the one of the ended session.
    m_expiresAt = 0;
    m_allBirthdays = QJsonObject();
    m_unseenBirthdays = QJsonObject();
    // What is still being computed belongs to the session that ends.
    m_shownRun = m_runs;
}

void BirthdayController::updateBirthdays()
{
    if (!m_talk || !m_accounts)
        return;
    const QHash<QString, talk::RosterItem> roster = m_talk->rosterItems();
    const QHash<QString, Backend::Account> profiles = m_accounts->accounts();
    if (roster.isEmpty() || profiles.isEmpty())
        return;
    // Numbers the runs in starting order. If runs 4 and 5 overlap and 5 ends first, m_shownRun
    // becomes 5 and the result of 4 is dropped.
    const quint64 run = ++m_runs;
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, run] {
        // Comes before the staleness test so that dropped runs free their watcher too; the object
        // lives on until the event loop, so result() can still be read below.
        watcher->deleteLater();
        // A computation that ends after a newer one would bring back what that one replaced.
        if (run <= m_shownRun)
            return;
        m_shownRun = run;
        applyBirthdays(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(collectBirthdays, roster, profiles));
}

// The marks are read when the result lands, so that a mark given meanwhile holds.
void BirthdayController::applyBirthdays(const QStringList& jids)
{
    const QJsonObject seen = m_settings ? m_settings->birthdaysSeenInActivity() : QJsonObject();
    QJsonObject all;
    QJsonObject unseen;
    for (const QString& jid : jids) {
        // A JID without a mark gives an empty object, whose keys read as false: the birthday is
        // listed and unseen. With "viewed" set it is only listed.
        const QJsonObject entry = seen.value(jid).toObject();
        if (entry.value(birthdayRemovedKey).toBool())
            continue;
        all.insert(jid, entry);
        if (!entry.value(birthdayViewedKey).toBool())
            unseen.insert(jid, entry);
    }
    m_allBirthdays = all;
    m_unseenBirthdays = unseen;
    qCDebug(lcControllers) << Q_FUNC_INFO << m_allBirthdays.size() << m_unseenBirthdays.size();
    emit unreadCountChanged(unreadCount());
    emit birthdaysChanged();
    restartPollTimer();
}

void BirthdayController::markBirthdayAsSeen(const QString& conversationId)
{
    markBirthdayAsSeenHelper(conversationId, false);
}

void BirthdayController::removeBirthday(const QString& conversationId)
{
    // The stored mark keeps the birthday away when a later run finds the contact again; the
    // removal below makes it vanish at once.
    markBirthdayAsSeenHelper(conversationId, true);
    m_allBirthdays.remove(conversationId);
    emit birthdaysChanged();
}

void BirthdayController::markBirthdayAsSeenHelper(const QString& conversationId, bool removed)
{
    qCDebug(lcControllers) << Q_FUNC_INFO << conversationId << removed;
    if (m_settings) {
        QJsonObject seen = m_settings->birthdaysSeenInActivity();
        seen.insert(conversationId, QJsonObject{{birthdayRemovedKey, removed}, {birthdayViewedKey, true}});
        m_settings->setBirthdaysSeenInActivity(seen);
    }
    // Marking the same birthday twice reports a new count only once.
    if (m_unseenBirthdays.contains(conversationId)) {
        m_unseenBirthdays.remove(conversationId);
        emit unreadCountChanged(unreadCount());
    }
}

// On Monday at 22:00 the next turnover is Tuesday 09:00, 11 hours or 39600000 ms away when no
// clock change falls in between. A stored Tuesday turnover minus one day is Monday, so it still
// holds then; on Wednesday the days differ and the timer fires at once.
void BirthdayController::restartPollTimer()
{
    const QDateTime now = Clock::nowUtc().toLocalTime();
    const QDateTime next(now.date().addDays(1), birthdayTurnoverTime, Qt::LocalTime);
    qint64 interval = now.msecsTo(next);
    if (m_expiresAt == 0) {
        m_expiresAt = next.toMSecsSinceEpoch();
    } else if (QDateTime::fromMSecsSinceEpoch(m_expiresAt, Qt::LocalTime).date().addDays(-1) != now.date()) {
        // The stored turnover belongs to another day: it is due now.
        m_expiresAt = 0;
        interval = 0;
    }
    m_pollTimer->start(int(interval));
    qCDebug(lcControllers) << m_allBirthdays.size() << "birthdays expire in:" << interval << "ms";
}

void BirthdayController::onPollTimerExpired()
{
    // The marks must go before updateBirthdays, whose result is filtered by them, and m_expiresAt
    // must be 0 so that restartPollTimer stores the next turnover.
    if (m_settings)
        m_settings->setBirthdaysSeenInActivity(QJsonObject());
    m_expiresAt = 0;
    updateBirthdays();
}
