// Private sessions of the engine wrapper: the state of every conversation's session,
// the requests not yet answered, the user's steps and the inactivity timers.

#include "talk/talk.h"

#include "talk/callinstance.h"
#include "talk/mediaengine.h"

#include "talk/engineconversions.h"
#include "util/timing.h"

#include "nuvv/iprivatesession.h"
#include "nuvv/italk.h"

#include <QTimerEvent>

namespace talk {

namespace {

using EventStorage::PrivateSessionEvent;

// An established session on this device ends after this long without activity; a
// request this device sent ends when it stays unanswered this long.
constexpr int inactivityTimeoutMs = 1800000;
constexpr int unansweredRequestTimeoutMs = 300000;
// Reasons sent with an ending made by a timer.
constexpr int requestNotAnsweredReason = 2;
constexpr int inactivityReason = 13;

} // namespace

bool Talk::isPrivateSessionOff(const QString& conversationId) const
{
    return m_privateSessions.value(conversationId).state() == PrivateSessionEvent::NoSession;
}

quint64 Talk::privateRequestsCount() const
{
    return quint64(m_pendingPrivateRequests.size());
}

void Talk::requestPrivateSession(const QString& conversationId)
{
    sendPrivateSessionState(conversationId, PrivateSessionEvent::Requested, 0);
}

void Talk::acceptPrivateSession(const QString& conversationId)
{
    sendPrivateSessionState(conversationId, PrivateSessionEvent::Accepted, 0);
}

void Talk::endPrivateSession(const QString& conversationId)
{
    sendPrivateSessionState(conversationId, PrivateSessionEvent::Ended, 0);
}

// The cache stays as it is: the engine's notification of the step changes it.
void Talk::sendPrivateSessionState(const QString& id, int state, int reason)
{
    if (!m_engine || !m_engine->isLoggedIn() || state == PrivateSessionEvent::NoSession)
        return;
    PrivateSessionEvent event = m_privateSessions.value(id);
    const QString requester = takePendingPrivateRequest(id);
    if (!requester.isEmpty())
        event.setPeerJid(requester);
    event.setConversationId(id);
    event.setState(state);
    if (state == PrivateSessionEvent::Ended && reason != 0)
        event.setReason(reason);
    const EnginePtr<nuvv::IPrivateSession> control(toEnginePrivateSession(m_engine->factory(), event));
    if (control)
        m_engine->sendPrivateSessionState(control.get());
}

void Talk::startInactivityTimer(const QString& conversationId, int msec)
{
    stopInactivityTimer(conversationId);
    // A call that has just ended (its end restarts the period) does not count.
    const CallInstance* call = m_mediaEngine ? m_mediaEngine->callInstance(conversationId) : nullptr;
    if ((call && !call->isEnded()) || (m_mediaEngine && m_mediaEngine->hasActiveFileTransfer(conversationId)))
        return;
    const int timerId = startTimer(Timing::scaled(msec), Qt::CoarseTimer);
    if (timerId == 0)
        return;
    m_timerConversations.insert(timerId, conversationId);
    m_conversationTimers.insert(conversationId, timerId);
}

void Talk::stopInactivityTimer(const QString& conversationId)
{
    const auto it = m_conversationTimers.find(conversationId);
    if (it == m_conversationTimers.end())
        return;
    const int timerId = *it;
    m_conversationTimers.erase(it);
    killTimer(timerId);
    m_timerConversations.remove(timerId);
}

int Talk::inactivityTimerId(const QString& conversationId) const
{
    return m_conversationTimers.value(conversationId);
}

void Talk::restartInactivityTimerIfActive(const QString& conversationId)
{
    const PrivateSessionEvent session = m_privateSessions.value(conversationId);
    if (session.isActive() && session.isOnThisDevice())
        startInactivityTimer(conversationId, inactivityTimeoutMs);
}

void Talk::timerEvent(QTimerEvent* event)
{
    // Each timer fires once.
    const QString id = m_timerConversations.value(event->timerId());
    stopInactivityTimer(id);
    if (!id.isEmpty()) {
        const QString requester = takePendingPrivateRequest(id);
        if (!requester.isEmpty())
            sendPrivateSessionState(requester, PrivateSessionEvent::Ended, requestNotAnsweredReason);
        else if (m_privateSessions.contains(id))
            sendPrivateSessionState(id, PrivateSessionEvent::Ended, inactivityReason);
    }
    QObject::timerEvent(event);
}

void Talk::onPrivateSessionNotification(const nuvv::IPrivateSessionNotification* notification)
{
    const PrivateSessionEvent session(notification);
    const QString id = session.conversationId();
    if (id.isEmpty())
        return;
    if (session.state() == PrivateSessionEvent::Ended) {
        stopInactivityTimer(id);
        // Nothing of the conversation outlives its private session.
        if (m_mediaEngine) {
            m_mediaEngine->endCall(id);
            m_mediaEngine->cancelTransfers(id);
        }
        m_privateSessions.remove(id);
        emit privateSessionRemoved(id);
        if (m_pendingPrivateRequests.remove(id))
            emit privateRequestsCountChanged();
        return;
    }
    const bool wasCached = m_privateSessions.contains(id);
    m_privateSessions.insert(id, session);
    if (session.isStarting()) {
        emit privateSessionAdded(id);
        if (session.isIncoming()) {
            m_pendingPrivateRequests.insert(id, session.peerJid());
            emit privateRequestsCountChanged();
        } else if (session.isOnThisDevice()) {
            startInactivityTimer(id, unansweredRequestTimeoutMs);
        }
        return;
    }
    if (wasCached)
        emit privateSessionUpdated(id);
    else
        emit privateSessionAdded(id);
    if (m_pendingPrivateRequests.remove(id)) {
        stopInactivityTimer(id);
        emit privateRequestsCountChanged();
    }
    if (session.isOnThisDevice())
        startInactivityTimer(id, inactivityTimeoutMs);
}

QString Talk::takePendingPrivateRequest(const QString& conversationId)
{
    const auto it = m_pendingPrivateRequests.find(conversationId);
    if (it == m_pendingPrivateRequests.end())
        return QString();
    const QString requester = *it;
    m_pendingPrivateRequests.erase(it);
    // Whoever reads the count hears that it went down.
    emit privateRequestsCountChanged();
    return requester;
}

// The engine is not told; the wrapper's listeners are, so that they drop the sessions' chats.
void Talk::clearPrivateSessions()
{
    for (auto it = m_timerConversations.constBegin(); it != m_timerConversations.constEnd(); ++it)
        killTimer(it.key());
    m_timerConversations.clear();
    m_conversationTimers.clear();
    const bool hadRequests = !m_pendingPrivateRequests.isEmpty();
    m_pendingPrivateRequests.clear();
    const QStringList ended = m_privateSessions.keys();
    m_privateSessions.clear();
    // What the views hold of these sessions goes with them.
    for (const QString& id : ended)
        emit privateSessionRemoved(id);
    if (hadRequests)
        emit privateRequestsCountChanged();
}

} // namespace talk
