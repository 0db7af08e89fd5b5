/*
 * Builds the window through one single-shot timer: a timeout makes at most one part and queues the
 * next, so the event loop runs in between. start(), setHeld() and makePart() share queuePart(),
 * which checks the state, while finish() goes round the timer.
 */
#include "shell/mainwindowschedule.h"

#include "mainwindow/mainwindow.h"

#include <QTimer>

#include <utility>

MainWindowSchedule::MainWindowSchedule(std::function<MainWindow*()> make, QObject* parent)
    : QObject(parent)
    , m_make(std::move(make))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MainWindowSchedule::makePart);
}

MainWindowSchedule::~MainWindowSchedule()
{
    delete m_inParts;
}

void MainWindowSchedule::start()
{
    m_started = true;
    queuePart();
}

void MainWindowSchedule::stop()
{
    m_started = false;
    m_timer->stop();
}

void MainWindowSchedule::setHeld(bool held)
{
    m_held = held;
    queuePart();
}

void MainWindowSchedule::userActed()
{
    m_lastUserInput.start();
}

void MainWindowSchedule::finish()
{
    if (m_handedOver)
        return;
    m_timer->stop();
    if (!m_inParts)
        m_inParts = m_make();
    // The condition does the work: constructNextPart() returns true once the window is whole.
    while (!m_inParts->constructNextPart()) { }
    handOver();
}

void MainWindowSchedule::reset()
{
    stop();
    delete m_inParts;
    m_handedOver = false;
}

bool MainWindowSchedule::mayMakePart() const
{
    return m_started && !m_held && !m_handedOver;
}

qint64 MainWindowSchedule::msUntilUserPause() const
{
    if (!m_lastUserInput.isValid())
        return 0;
    return qMax<qint64>(0, userPauseMs - m_lastUserInput.elapsed());
}

void MainWindowSchedule::queuePart()
{
    if (m_timer->isActive() || !mayMakePart())
        return;
    // Input 120 ms ago gives 180 ms; none, or input 300 ms old, gives 0, the next turn.
    m_timer->start(int(msUntilUserPause()));
}

void MainWindowSchedule::makePart()
{
    if (!mayMakePart())
        return;
    // Input may have come after the timer was set.
    if (msUntilUserPause() > 0) {
        queuePart();
        return;
    }
    if (!m_inParts) {
        m_inParts = m_make();
    } else if (m_inParts->constructNextPart()) {
        handOver();
        return;
    }
    queuePart();
}

void MainWindowSchedule::handOver()
{
    m_handedOver = true;
    MainWindow* window = m_inParts.data();
    // Cleared before the signal, so that neither reset() nor the destructor deletes a window the
    // receiver owns.
    m_inParts.clear();
    emit finished(window);
}
