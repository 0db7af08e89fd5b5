/*
 * Keeps the views of recently opened chats, closing the oldest beyond a limit, and stores unsent
 * drafts. m_opened runs from the oldest opening to the latest, while m_chats holds the views,
 * which ensureView makes on demand. Eviction and closeAll both end a chat through drop, but pass
 * over chats held by a private session on this device.
 */
#include "mainwindow/pages/openchatcache.h"

#include "mainwindow/pages/chatstatenotifier.h"

#include "chat_v2/chatmessagesview.h"
#include "sessionmanager.h"
#include "storage/chatstateevent.h"
#include "storage/privatesessionevent.h"
#include "talk/talk.h"

#include <QStackedWidget>

OpenChatCache::OpenChatCache(talk::Talk* talk, ChatStateNotifier* chatStates, QStackedWidget* views,
                             ViewMaker makeView, QObject* parent)
    : QObject(parent)
    , m_talk(talk)
    , m_chatStates(chatStates)
    , m_views(views)
    , m_makeView(std::move(makeView))
{
}

void OpenChatCache::open(const QString& jid)
{
    // Reopening moves a chat to the end. A full list is then one short, so nothing is evicted.
    const int removed = m_opened.removeAll(jid);
    evictOldest(removed);
    m_opened.append(jid);
}

void OpenChatCache::evictOldest(int removed)
{
    const int count = m_opened.size();
    if (removed + count < maxOpened || count < maxOpened)
        return;
    // A held chat at the front stops the eviction for this opening.
    for (int round = 0; round < count - (maxOpened - 1) && !m_opened.isEmpty(); ++round) {
        const QString oldest = m_opened.first();
        if (isHeld(oldest))
            continue;
        drop(oldest);
        m_opened.removeFirst();
    }
}

void OpenChatCache::closeAll()
{
    // known() returns its own list, so dropping entries during the loop is fine. Held chats keep
    // their views although m_opened is emptied.
    for (const QString& jid : known()) {
        if (!isHeld(jid))
            drop(jid);
    }
    m_opened.clear();
}

// Announces Gone before forgetting the chat's state. Taking the JID out of m_opened is left to the
// caller.
OpenChatCache::Chats::iterator OpenChatCache::drop(const QString& jid)
{
    if (m_chatStates) {
        m_chatStates->notify(jid, EventStorage::ChatStateEvent::Gone);
        m_chatStates->forget(jid);
        m_chatStates->stopPauseTimer();
    }
    auto it = m_chats.find(jid);
    if (it == m_chats.end())
        return it;
    if (ChatMessagesView* view = it->view) {
        if (m_views)
            m_views->removeWidget(view);
        delete view;
    }
    return m_chats.erase(it);
}

ChatMessagesView* OpenChatCache::ensureView(const QString& jid)
{
    // Creates the entry even if no view can be made; a later call then tries again.
    Chat& chat = m_chats[jid];
    if (!chat.view && m_talk && m_makeView) {
        chat.view = m_makeView(jid);
        if (chat.view && m_views)
            m_views->addWidget(chat.view);
    }
    return chat.view;
}

QStringList OpenChatCache::known() const
{
    QStringList jids = m_chats.keys();
    if (!m_chatStates)
        return jids;
    for (const QString& jid : m_chatStates->conversations()) {
        if (!m_chats.contains(jid))
            jids << jid;
    }
    return jids;
}

// While the session manager is wrapping up, no chat is held, so closeAll drops them all.
bool OpenChatCache::isHeld(const QString& jid) const
{
    if (!m_talk)
        return false;
    const EventStorage::PrivateSessionEvent session = m_talk->privateSession(jid);
    const bool wrappingUp = m_sessionManager && m_sessionManager->sessionState() == SessionManager::WrappingUp;
    return session.hasSession() && session.isOnThisDevice() && !wrappingUp;
}

void OpenChatCache::keepDraft(const QString& jid, const QString& text, bool inPrivateSession)
{
    QHash<QString, QString>& drafts = inPrivateSession ? m_privateDrafts : m_drafts;
    // Empty text deletes the draft instead of storing an empty one.
    if (text.isEmpty())
        drafts.remove(jid);
    else
        drafts.insert(jid, text);
}
