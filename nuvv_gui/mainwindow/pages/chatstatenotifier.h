#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace talk {
class Talk;
} // namespace talk

// Tells a conversation's peers what the user does in it: active, composing, paused, inactive
// or gone. Each state goes out once (the same state again is not repeated), and not while
// another device holds the conversation's private session. Typing sends "composing", and
// five seconds without a keystroke "paused".
class ChatStateNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ChatStateNotifier(talk::Talk* talk, QObject* parent = nullptr);

    // Sends `state` for `jid` unless it is the last one sent.
    void notify(const QString& jid, int state);
    // The last state sent for `jid`; 0 when none was.
    int lastState(const QString& jid) const { return m_states.value(jid); }
    // The conversations a state was sent for since they were last forgotten.
    QStringList conversations() const { return m_states.keys(); }
    // Drops what was sent for `jid`: its next state goes out whatever it is.
    void forget(const QString& jid) { m_states.remove(jid); }

    // The input's text for `jid` changed; `empty` when nothing is left in it.
    void textChanged(const QString& jid, bool empty);
    void stopPauseTimer();
    bool isPauseTimerActive() const { return m_pauseTimer.isActive(); }

private:
    // Quiet typing for this long is a pause.
    static constexpr int pauseInterval = 5000;

    void startPauseTimer(const QString& jid);

    QPointer<talk::Talk> m_talk;
    QHash<QString, int> m_states;
    QTimer m_pauseTimer;
    // The conversation being typed in, "paused" when the timer runs out.
    QString m_typingJid;
};
