#pragma once

#include <QObject>
#include <QVector>

class QTimer;

// Schedules the next attempt of a request after a growing, randomised delay. The last
// delay of the list repeats; a negative retry count retries without limit.
class RetryTimer : public QObject
{
    Q_OBJECT

public:
    explicit RetryTimer(QObject* parent = nullptr);
    ~RetryTimer() override;

    static QVector<int> defaultDelays();

    int retryCount() const;
    int currentAttempt() const;
    QVector<int> retryDelays() const;
    bool isActive() const;
    // True while another attempt may still be scheduled.
    bool hasAttemptsLeft() const;

    // The delay of the current attempt in milliseconds, moved by a random offset of up
    // to a fifth either way (before the time scale of development runs).
    int nextDelay() const;

signals:
    void timeout();

public slots:
    void setRetryCount(int count);
    // An empty list is ignored: there is always at least one delay.
    void setRetryDelays(const QVector<int>& msecsDelays);
    void scheduleNextAttempt();
    // Stops the timer; the attempt count stays.
    void stop();
    void resetCurrentAttempt();

private:
    QTimer* m_timer;
    int m_retryCount = 5;
    int m_currentAttempt = 0;
    QVector<int> m_delays;
};
