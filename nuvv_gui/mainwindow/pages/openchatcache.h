#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>

class ChatMessagesView;
class ChatStateNotifier;
class QStackedWidget;
class SessionManager;

namespace talk {
class Talk;
} // namespace talk

// The chats the conversation page keeps open, in the order they were last shown, with their
// timelines and their unsent text. The newest eight stay; opening another drops the oldest,
// unless this device holds its private session. A dropped chat says "gone" to its peers.
class OpenChatCache : public QObject
{
    Q_OBJECT

public:
    // What is kept of one cached chat.
    struct Chat
    {
        ChatMessagesView* view = nullptr;
    };
    using Chats = QHash<QString, Chat>;
    // Builds the timeline of a chat shown for the first time.
    using ViewMaker = std::function<ChatMessagesView*(const QString& jid)>;

    // Most opened chats kept at once, unless private sessions hold older ones.
    static constexpr int maxOpened = 8;

    // The timelines live in `views`; `chatStates` hears of the chats that go.
    OpenChatCache(talk::Talk* talk, ChatStateNotifier* chatStates, QStackedWidget* views, ViewMaker makeView,
                  QObject* parent = nullptr);

    // Signing out lets private sessions go: while it wraps up, they hold no chat.
    void setSessionManager(SessionManager* sessionManager) { m_sessionManager = sessionManager; }

    // The opened chats, oldest first.
    QVector<QString> opened() const { return m_opened; }
    // Makes `jid` the newest opened chat, dropping the oldest ones past the limit.
    void open(const QString& jid);
    // Takes `jid` out of the opening order; its timeline stays until dropped.
    void remove(const QString& jid) { m_opened.removeAll(jid); }
    // Takes the newest chat out of the order, the one to show after a close; empty when none is left.
    QString takeNewest() { return m_opened.isEmpty() ? QString() : m_opened.takeLast(); }
    // Drops every chat that no private session holds and empties the order.
    void closeAll();
    // Sends "gone" for `jid`, forgets its chat states and deletes its timeline. Returns the
    // entry after the erased one, for loops that erase while walking.
    Chats::iterator drop(const QString& jid);

    // The timeline of a cached chat; null when it has none.
    ChatMessagesView* view(const QString& jid) const { return m_chats.value(jid).view; }
    // The chat's timeline, built on its first showing; null without an engine.
    ChatMessagesView* ensureView(const QString& jid);
    // The chats with a timeline or a chat state sent.
    QStringList known() const;
    // Whether a private session on this device keeps the chat cached.
    bool isHeld(const QString& jid) const;

    // Unsent text by conversation, kept apart from the cache: it outlives a dropped chat and
    // goes only when sent, cleared or at sign-out. A private session shares its chat's address
    // but never its text: what is typed in the session is kept apart, and only while it lasts.
    QString draft(const QString& jid, bool inPrivateSession) const
    {
        return (inPrivateSession ? m_privateDrafts : m_drafts).value(jid);
    }
    // Keeps `text` as the draft of `jid`; an empty text drops it.
    void keepDraft(const QString& jid, const QString& text, bool inPrivateSession);
    // The session of `jid` has ended: what was typed in it goes.
    void dropPrivateDraft(const QString& jid) { m_privateDrafts.remove(jid); }
    void clearDrafts()
    {
        m_drafts.clear();
        m_privateDrafts.clear();
    }

private:
    void evictOldest(int removed);

    QPointer<talk::Talk> m_talk;
    QPointer<ChatStateNotifier> m_chatStates;
    QPointer<QStackedWidget> m_views;
    ViewMaker m_makeView;
    QPointer<SessionManager> m_sessionManager;
    QVector<QString> m_opened;
    Chats m_chats;
    QHash<QString, QString> m_drafts;
    QHash<QString, QString> m_privateDrafts;
};
