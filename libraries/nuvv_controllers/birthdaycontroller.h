#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

class AccountsController;
class QTimer;
class Settings;

namespace talk {
class Talk;
} // namespace talk

// Which of the user's contacts have their birthday today, and which of these the user
// has already looked at or dismissed. The marks live in the user's settings
// ("birthdays.seenInActivity") and are wiped every day at 09:00 local time.
//
// An application object with the signal systemTimeZoneChanged() (the client's own) makes
// every change of the system time zone recompute the birthdays.
class BirthdayController : public QObject
{
    Q_OBJECT

public:
    BirthdayController(talk::Talk* talk, AccountsController* accounts, Settings* settings, QObject* parent = nullptr);
    ~BirthdayController() override;

    // The JIDs with a birthday today, in ascending order.
    QStringList birthdays() const;
    qulonglong unreadCount() const;

    // At sign-out: stops the daily timer and forgets today's birthdays, telling nobody.
    // The stored marks stay.
    void clear();

public slots:
    // Works today's birthdays out again on the thread pool; nothing while the roster or
    // the profile cache is empty.
    void updateBirthdays();
    // The user looked at the birthday: it no longer counts as unseen.
    void markBirthdayAsSeen(const QString& conversationId);
    // The user dismissed the birthday: it is gone until the next turnover.
    void removeBirthday(const QString& conversationId);
    // Arms the daily turnover for tomorrow 09:00, or at once when the one stored has
    // passed its day.
    void restartPollTimer();

signals:
    void birthdaysChanged();
    void unreadCountChanged(qulonglong count);

private:
    void applyBirthdays(const QStringList& jids);
    void markBirthdayAsSeenHelper(const QString& conversationId, bool removed);
    void onPollTimerExpired();

    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
    QPointer<Settings> m_settings;
    QTimer* m_pollTimer = nullptr;
    // Today's birthdays and the unseen ones among them, by JID; the values are the
    // stored marks.
    QJsonObject m_allBirthdays;
    QJsonObject m_unseenBirthdays;
    // Milliseconds since the epoch of the next turnover; 0 when none is set.
    qint64 m_expiresAt = 0;
    // Computations run side by side; only one newer than the result shown is applied,
    // and clear() makes every running one stale.
    quint64 m_runs = 0;
    quint64 m_shownRun = 0;
};
