/*
 * Holds one last-sent state per conversation, and everything else is decided against it. A text
 * change first stops the timer, then picks composing, active or nothing from that state; the
 * timer's expiry goes back through notify() for the conversation last typed in.
 */
#include "mainwindow/pages/chatstatenotifier.h"

#include "storage/chatstateevent.h"
#include "storage/privatesessionevent.h"
#include "talk/talk.h"
#include "util/timing.h"

ChatStateNotifier::ChatStateNotifier(talk::Talk* talk, QObject* parent)
    : QObject(parent)
    , m_talk(talk)
{
    m_pauseTimer.setSingleShot(true);
    m_pauseTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_pauseTimer, &QTimer::timeout, this,
            [this] { notify(m_typingJid, EventStorage::ChatStateEvent::Paused); });
}

void ChatStateNotifier::notify(const QString& jid, int state)
{
    if (jid.isEmpty() || !m_talk)
        return;
    // The contains() check matters because value() gives 0 for an unknown conversation, which
    // would make a first state of 0 look already sent.
    if (m_states.contains(jid) && m_states.value(jid) == state)
        return;
    // Returning before the insert leaves the state unrecorded, so the same state can still go out
    // later.
    const EventStorage::PrivateSessionEvent session = m_talk->privateSession(jid);
    if (session.isActive() && !session.isOnThisDevice())
        return;
    m_states.insert(jid, state);
    EventStorage::ChatStateEvent event;
    event.setConversationId(jid);
    event.setState(state);
    m_talk->sendChatState(event);
}

void ChatStateNotifier::textChanged(const QString& jid, bool empty)
{
    stopPauseTimer();
    const int last = lastState(jid);
    if (last == EventStorage::ChatStateEvent::Composing) {
        if (empty)
            notify(jid, EventStorage::ChatStateEvent::Active);
        else
            startPauseTimer(jid);
        return;
    }
    // Any other last state, including none, sends nothing however much is typed.
    if (!empty && (last == EventStorage::ChatStateEvent::Active || last == EventStorage::ChatStateEvent::Paused)) {
        notify(jid, EventStorage::ChatStateEvent::Composing);
        startPauseTimer(jid);
    }
}

void ChatStateNotifier::startPauseTimer(const QString& jid)
{
    m_typingJid = jid;
    m_pauseTimer.start(Timing::scaled(pauseInterval));
}

void ChatStateNotifier::stopPauseTimer()
{
    m_pauseTimer.stop();
}
