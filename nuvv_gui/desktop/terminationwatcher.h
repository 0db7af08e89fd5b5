#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (the desktop session ending, a service manager stopping the program) and
// SIGINT (Ctrl+C in its terminal) into a signal on the GUI thread, through a pipe the signal
// handler writes to. One instance.
class TerminationWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

signals:
    void terminationRequested();

private:
    static void handleSignal(int signal);

    QSocketNotifier* m_notifier = nullptr;
};
