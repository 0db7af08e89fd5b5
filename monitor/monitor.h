#pragma once

#include <QObject>
#include <QStringList>

class QTimer;

// Watches the client process, ends the monitor when it is gone, and starts the client
// again after a report. The client that started the monitor is watched from the start
// (its id follows the logs folder on the command line), so that a client gone before its
// watchdog connected ends the monitor too.
class Monitor : public QObject
{
    Q_OBJECT

public:
    // Between two checks of the client, and the longest wait for an old client to end.
    static constexpr int checkPeriodMs = 3000;
    static constexpr int oldClientWaitMs = 3000;

    // `arguments`: the monitor's own command line, the program first, then the logs folder
    // and the client's process id.
    explicit Monitor(const QStringList& arguments, QObject* parent = nullptr);
    ~Monitor() override;

    // Whether a process `pid` exists. An id of 0 or below is unknown and counts as alive.
    static bool isProcessAlive(qint64 pid);

signals:
    void quit();

public slots:
    void setClientPid(qlonglong pid);
    // Starts the client again with the monitor's program and logs folder, "-restart" and the
    // id of the client it replaces (which the new one waits for, a reset above all, since it
    // removes what the old one writes), and `args` ("-cleanup" or empty).
    void startClient(const QString& args = QString());
    void startMonitoring();
    void stopMonitoring();

private slots:
    void checkPid();

private:
    QStringList m_arguments;
    QTimer* m_timer;
    qint64 m_clientPid = 0;
};
