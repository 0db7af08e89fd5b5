#pragma once

#include <QObject>
#include <QStringList>

class QTimer;

// Watches the client process, ends the monitor when it is gone, and starts the client
// again after a report.
class Monitor : public QObject
{
    Q_OBJECT

public:
    // Between two checks of the client, and the longest wait for an old client to end.
    static constexpr int checkPeriodMs = 3000;
    static constexpr int oldClientWaitMs = 3000;

    // `arguments`: the monitor's own command line, the program first, then the logs folder.
    explicit Monitor(const QStringList& arguments, QObject* parent = nullptr);
    ~Monitor() override;

    // Whether a process `pid` exists. An id of 0 or below is unknown and counts as alive.
    static bool isProcessAlive(qint64 pid);

signals:
    void quit();

public slots:
    void setClientPid(qlonglong pid);
    // Starts the client again with the monitor's arguments and `args` ("-cleanup" or empty).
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
