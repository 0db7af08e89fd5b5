#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class MainWindow;
class QTimer;

// When the hidden main window is made: in parts once started, one part per turn of the event
// loop so that the login window takes its keys and paints between them, each part after a
// pause in the user's typing or clicking, none while held; or the rest of it at once when
// something needs it whole.
class MainWindowSchedule : public QObject
{
    Q_OBJECT

public:
    // A pause this long in the user's typing or clicking lets the next part be made.
    static constexpr int userPauseMs = 300;

    // `make` returns a window made in parts, of which no part is made yet.
    explicit MainWindowSchedule(std::function<MainWindow*()> make, QObject* parent = nullptr);
    ~MainWindowSchedule() override;

    // The window being made, null before its first part and once it is whole.
    MainWindow* windowInParts() const { return m_inParts; }
    bool isStarted() const { return m_started; }
    bool isHeld() const { return m_held; }

    // Parts may be made from now on, or no more until the next start.
    void start();
    void stop();
    // A held schedule makes no part until released; finish() still makes the window whole.
    void setHeld(bool held);
    // A key or a click, or a form that invites typing: the next part waits for a pause.
    void userActed();
    // Makes what is left of the window at once and hands it over with finished(); does
    // nothing once it was handed over.
    void finish();
    // Forgets the window in parts (deleted) and the handed-over one; stops until start().
    void reset();

signals:
    // The window is whole; it belongs to the receiver from now on. Emitted once per reset.
    void finished(MainWindow* window);

private:
    bool mayMakePart() const;
    qint64 msUntilUserPause() const;
    void queuePart();
    void makePart();
    void handOver();

    std::function<MainWindow*()> m_make;
    QPointer<MainWindow> m_inParts;
    QTimer* m_timer;
    // Since the user's last key or click.
    QElapsedTimer m_lastUserInput;
    bool m_started = false;
    bool m_held = false;
    bool m_handedOver = false;
};
