// The call side of the media engine: the wrappers of the engine's calls, their alert
// sounds, the call history and the group-chat calls.

#include "talk/mediaengine.h"

#include "audio/audioplayer.h"
#include "clientservices.h"
#include "filetransfer/filetransfer.h"
#include "shellstate.h"
#include "storage/privatesessionevent.h"
#include "talk/callinstance.h"
#include "talk/callsession.h"
#include "talk/conversation.h"
#include "talk/engineconversions.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/participant.h"
#include "talk/talk.h"
#include "util/logging.h"

#include "nuvv/icallinstance.h"
#include "nuvv/igroupchatcall.h"
#include "nuvv/ijid.h"
#include "nuvv/ilist.h"
#include "nuvv/imediaengine.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace talk {

namespace {

Talk* callsTalk()
{
    return ClientServices::talk();
}

AudioPlayer* callsAudioPlayer()
{
    return ClientServices::audioPlayer();
}

void playCallAlert(AlertSound::Type type)
{
    if (AudioPlayer* player = callsAudioPlayer())
        player->playAlert(type);
}

void stopCallAlert()
{
    if (AudioPlayer* player = callsAudioPlayer())
        player->stop();
}

} // namespace

QList<CallInstance*> MediaEngine::liveCalls() const
{
    QList<CallInstance*> calls;
    for (const QPointer<CallInstance>& call : m_calls) {
        if (call)
            calls.append(call.data());
    }
    return calls;
}

CallInstance* MediaEngine::callInstance(const QString& jid, const QString& id) const
{
    // A call from one of the caller's devices reports its full JID.
    const QString key = jid.section(QLatin1Char('/'), 0, 0);
    if (key.isEmpty())
        return nullptr;
    if (id.isEmpty())
        return m_calls.value(key).data();
    for (auto it = m_calls.constFind(key); it != m_calls.constEnd() && it.key() == key; ++it) {
        if (*it && (*it)->id() == id)
            return it->data();
    }
    return nullptr;
}

QString MediaEngine::conversationOf(const CallInstance* call) const
{
    for (auto it = m_calls.constBegin(); it != m_calls.constEnd(); ++it) {
        if (call && it->data() == call)
            return it.key();
    }
    return QString();
}

bool MediaEngine::hasActiveCalls() const
{
    return activeCallCount() > 0;
}

int MediaEngine::activeCallCount() const
{
    const QList<CallInstance*> calls = liveCalls();
    return int(std::count_if(calls.cbegin(), calls.cend(), [](const CallInstance* call) { return !call->isEnded(); }));
}

bool MediaEngine::hasCallInProgress() const
{
    for (CallInstance* call : liveCalls()) {
        if (call->isInProgress())
            return true;
    }
    return false;
}

int MediaEngine::callCount() const
{
    return m_engine ? m_engine->callCount() : 0;
}

CallInstance* MediaEngine::paidCall() const
{
    for (CallInstance* call : liveCalls()) {
        if (call->isPaidCall())
            return call;
    }
    return nullptr;
}

CallInstance* MediaEngine::focusedCall() const
{
    if (!m_engine || !m_engine->hasFocusedCall())
        return nullptr;
    for (CallInstance* call : liveCalls()) {
        if (call->isFocused())
            return call;
    }
    return nullptr;
}

bool MediaEngine::placeCall(const QString& jid, bool video)
{
    if (!m_engine || !m_microphone.isValid() || callInstance(jid))
        return false;
    if (!isConferenceJid(jid)) {
        if (!isServiceJid(jid))
            return false;
        const auto engineJid = engineOwned(toEngineJid(Talk::locatorEngineFactory(), jid));
        return m_engine->placeCall(engineJid.get(), video);
    }

    Talk* talk = callsTalk();
    if (!talk)
        return false;
    const QString own = talk->ownJid();
    QStringList others;
    bool ownIsParticipant = false;
    for (const Participant& participant : talk->conversation(jid).participants()) {
        if (participant.id() == own)
            ownIsParticipant = true;
        else
            others.append(participant.id());
    }
    if (others.isEmpty() || !ownIsParticipant)
        return false;
    return placeConferenceCall(others, jid);
}

bool MediaEngine::placeConferenceCall(const QStringList& participants, const QString& conversationJid)
{
    if (!m_engine)
        return false;
    nuvv::IObjectFactory* factory = Talk::locatorEngineFactory();
    const auto running = m_groupChatCalls.constFind(conversationJid);
    if (running != m_groupChatCalls.constEnd() && running->conversationJid == conversationJid) {
        qCDebug(lcCore) << "Joining a call " << running->callId << running->conversationJid << running->conferenceJid;
        const auto conference = engineOwned(toEngineJid(factory, running->conferenceJid));
        return m_engine->joinConferenceCall(conference.get(), running->callId.toUtf8().constData());
    }
    QStringList people;
    for (const QString& participant : participants) {
        if (!isConferenceJid(participant))
            people.append(participant);
    }
    nuvv::IList* list = toEngineJidList(factory, people);
    const auto conversation = engineOwned(toEngineJid(factory, conversationJid));
    const bool placed = m_engine->placeConferenceCall(list, conversation.get(), 0);
    if (list)
        list->release();
    return placed;
}

void MediaEngine::endCall(const QString& jid)
{
    if (CallInstance* call = callInstance(jid))
        call->endCall();
}

bool MediaEngine::setFocus(const QString& callJid)
{
    CallInstance* call = callInstance(callJid);
    if (!m_engine || !call || call->isEnded())
        return false;
    return m_engine->setFocus(call->engineCall());
}

void MediaEngine::dump()
{
    for (CallInstance* call : liveCalls())
        call->dump();
}

void MediaEngine::emitCallCount()
{
    int count = m_groupChatCalls.size();
    for (CallInstance* call : liveCalls()) {
        if (!call->isEnded() && !isConferenceJid(call->jid()))
            ++count;
    }
    emit callsAndActiveConversationCountChanged(count);
}

void MediaEngine::onCallCreate(nuvv::ICallInstance* call)
{
    if (!call)
        return;
    const QString key = bareJid(call->remoteJid());
    const QString id = fromEngineText(call->id());
    const QString replaced = fromEngineText(call->replacedCallId());
    if (!replaced.isEmpty()) {
        qCDebug(lcCore) << "Call replacing:" << key << id << replaced;
        if (CallInstance* old = callInstance(key, replaced))
            old->setReplaced();
        else
            qCWarning(lcCore) << "Can't find replaced call";
    }
    if (CallInstance* existing = callInstance(key, id)) {
        qCWarning(lcCore) << "Call " << id << existing << " is already in the cache!";
        return;
    }

    // Only the first of overlapping calls saves the flags: later ones would save the
    // flags the first call switched off.
    const bool firstCall = m_calls.isEmpty();
    auto* wrapper = new CallInstance(call);
    connect(wrapper, &CallInstance::callInitiated, this, &MediaEngine::handleCallInitiated);
    m_calls.insert(key, wrapper);

    if (m_restoreTimer->isActive()) {
        m_restoreTimer->stop();
    } else if (m_engine && firstCall) {
        m_engine->outsideCallFlag1(&m_savedOutsideCallFlag1);
        m_engine->outsideCallFlag2(&m_savedOutsideCallFlag2);
    }
    if (m_engine) {
        m_engine->setOutsideCallFlag1(false);
        m_engine->setOutsideCallFlag2(false);
    }
    emitCallCount();
}

void MediaEngine::handleCallInitiated(const QString& jid, const QString& id)
{
    CallInstance* call = callInstance(jid, id);
    if (!call) {
        qCWarning(lcCore) << "Wrong call:" << jid << id;
        return;
    }
    qCDebug(lcCore) << "Call initiated:" << call << jid << "incoming" << call->isIncoming();

    const QString conversationJid = userJid(jid);
    int running = 0;
    for (auto it = m_calls.constFind(conversationJid); it != m_calls.constEnd() && it.key() == conversationJid; ++it)
        running += (*it && !(*it)->isReplaced() && !(*it)->isRefusedAsSecond()) ? 1 : 0;
    if (running > 1) {
        call->setRefusedAsSecond();
        call->endCall();
        return;
    }

    Talk* talk = callsTalk();
    call->setPrivateSessionCall(talk && talk->privateSession(conversationJid).isActive());
    // Only a call from outside is refused while onboarding: one the user placed (a request
    // from a second start) goes on and is shown, so that it can be ended.
    if (call->isIncoming() && ShellState::isOnboardingShown()) {
        call->busy();
        return;
    }

    const QPointer<CallInstance> guarded(call);
    connect(call, &CallInstance::callQualityFeedbackRequested, this, &MediaEngine::callQualityFeedbackRequested);
    connect(call, &CallInstance::conferenceJidUpdated, this, [this, guarded] {
        if (guarded)
            handleConferenceJidChanged(guarded);
    });
    connect(call, &CallInstance::stateChanged, this, [this, guarded] {
        if (guarded)
            handleCallSessionStateChanged(conversationOf(guarded));
    });
    connect(call, &CallInstance::sessionStateChanged, this, [this, guarded](const QString& sessionJid) {
        if (guarded)
            handleCallSessionStateChanged(conversationOf(guarded), sessionJid);
    });

    nuvv::ICallInstance* engineCall = call->engineCall();
    if (call->isIncoming() && engineCall && engineCall->isAutoAnswer()) {
        const bool withVideo = engineCall->autoAnswerWithVideo();
        QTimer::singleShot(0, this, [guarded, withVideo] {
            if (guarded)
                guarded->accept(withVideo);
        });
    }
    // Named by its conversation, as its end is: a caller's resource is no part of it.
    emit callInitiated(conversationJid);
    handleCallSessionStateChanged(call->jid());
}

void MediaEngine::playInitiatingAlert(const CallInstance* call)
{
    if (call->isIncoming())
        playCallAlert(callCount() > 1 ? AlertSound::IncomingSecondaryCall : AlertSound::IncomingCall);
    else
        playCallAlert(call->isPaidCall() ? AlertSound::CallConnecting : AlertSound::Calling);
}

void MediaEngine::handleCallSessionStateChanged(const QString& callJid, const QString& sessionJid)
{
    CallInstance* call = callInstance(callJid);
    if (!call)
        return;
    if (!sessionJid.isEmpty()) {
        if (!call->isFocused())
            return;
        // Parties report their full JIDs; the call knows them by their users.
        const CallSession session = call->session(userJid(sessionJid));
        const int state = session.state();
        if (call->isPaidCall() && state == nuvv::CALL_SESSION_RINGING) {
            stopCallAlert();
            alertSoundFinished();
        } else if (state == nuvv::CALL_SESSION_REMOTE_HOLD) {
            playCallAlert(AlertSound::CallOnHold);
        } else if (state == nuvv::CALL_SESSION_ENDING || state == nuvv::CALL_SESSION_ENDED) {
            playCallAlert(AlertSound::CallEnded);
        }
        return;
    }
    switch (call->state()) {
    case CallInstance::Initiating:
        playInitiatingAlert(call);
        break;
    case CallInstance::Ended:
        switch (call->lastHangupReason()) {
        case 0:
            playCallAlert(AlertSound::CallEnded);
            break;
        case 1:
            playCallAlert(AlertSound::CallRejected);
            break;
        default:
            playCallAlert(AlertSound::CallFailed);
            break;
        }
        break;
    case CallInstance::OnHold:
        playCallAlert(AlertSound::CallOnHold);
        break;
    case CallInstance::InProgress:
        stopCallAlert();
        alertSoundFinished();
        break;
    default:
        break;
    }
}

// The ring and ring-back sounds repeat while some call is still being set up.
void MediaEngine::alertSoundFinished()
{
    for (CallInstance* call : liveCalls()) {
        if (call->isInitiating())
            playInitiatingAlert(call);
    }
}

void MediaEngine::onCallDestroy(nuvv::ICallInstance* call)
{
    qCDebug(lcCore) << "Engine call destroyed:" << call;
    if (!call)
        return;
    // Found by what it is: its conversation may have become a group since it began while
    // the engine still names the first one, and a wrapper left behind would outlive its call.
    CallInstance* wrapper = nullptr;
    for (CallInstance* live : liveCalls()) {
        if (live->engineCall() == call)
            wrapper = live;
    }
    if (!wrapper)
        return;
    const QString key = conversationOf(wrapper);
    const QString id = fromEngineText(call->id());

    const bool replaced = wrapper->isReplaced();
    // A second call that was refused at once was never shown: the conversation's call, its
    // row and its history are the first call's.
    const bool shown = !wrapper->isRefusedAsSecond();
    if (shown) {
        recordCallEnd(wrapper, key);
        emit callDestroyed(key);
    }
    qCDebug(lcCore) << "Call" << id << "of" << key << "dropped";
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
        if (it->data() == wrapper) {
            m_calls.erase(it);
            break;
        }
    }
    if (!replaced && shown)
        m_callStartEvents.remove(key);
    delete wrapper;
    if (m_calls.isEmpty())
        m_restoreTimer->start();
    emitCallCount();
}

void MediaEngine::recordCallEnd(CallInstance* call, const QString& key)
{
    EventStorage::CallEvent endEvent = call->finish();
    // A join the service turned away as the account is in the call on another device has no
    // item of its own, and the call's item is that device's to end.
    if (!call->isIncoming() && call->lastHangupReason() == nuvv::HANGUP_ANSWERED_ELSEWHERE) {
        emit callRunsOnAnotherDevice(key);
        return;
    }
    // A call of a private session leaves nothing behind, also when the session has ended
    // before it (a block or a removal ends both): its start goes with it. While the session
    // lasts, its end shows in the session's chat and is kept nowhere, as any of its items.
    const Talk* talk = callsTalk();
    if (call->isPrivateSessionCall() && !(talk && talk->privateSession(key).hasSession())) {
        if (!call->isReplaced())
            m_callStartEvents.remove(key);
        return;
    }
    // Its history belongs to the conversation it is known by now.
    endEvent.setConversationId(key);
    if (!call->isReplaced()) {
        // An earlier end of the conversation that still waits never got its start: it must
        // not take this call's.
        m_callEndEvents.erase(std::remove_if(m_callEndEvents.begin(), m_callEndEvents.end(),
                                             [&key](const EventStorage::CallEvent& waiting) {
                                                 return waiting.conversationId() == key;
                                             }),
                              m_callEndEvents.end());
        m_callEndEvents.append(endEvent);
    }
    processCallEndEvents();
}

// An end waits for its call's start, which the service sends on a later turn; the ends of
// other conversations go on meanwhile.
void MediaEngine::processCallEndEvents()
{
    const QList<EventStorage::CallEvent> ended = std::exchange(m_callEndEvents, {});
    for (const EventStorage::CallEvent& endEvent : ended) {
        if (!endEvent.isValid())
            continue;
        const QString conversationId = endEvent.conversationId();
        if (!m_callStartEvents.contains(conversationId)) {
            qCDebug(lcCore) << "The start of the ended call is not here yet:" << conversationId;
            m_callEndEvents.append(endEvent);
            continue;
        }
        EventStorage::CallEvent history = m_callStartEvents.take(conversationId);
        history.setHangupReason(endEvent.hangupReason());
        history.setCapabilityVersion(endEvent.capabilityVersion());
        history.setDuration(endEvent.duration());
        history.setWasCallInProgress(endEvent.wasCallInProgress());
        history.setWasCallRemotelyAnswered(endEvent.wasCallRemotelyAnswered());
        history.setIsMissed(endEvent.isMissed());
        if (Talk* talk = callsTalk())
            talk->storeEvent(history);
    }
}

void MediaEngine::addCallStartEvent(const EventStorage::CallEvent& event)
{
    m_callStartEvents.insert(event.conversationId(), event);
}

void MediaEngine::onCallReplaced(nuvv::ICallInstance* first, nuvv::ICallInstance* second)
{
    for (nuvv::ICallInstance* engineCall : {second, first}) {
        if (!engineCall)
            continue;
        if (CallInstance* call = callInstance(bareJid(engineCall->remoteJid()), fromEngineText(engineCall->id())))
            call->updateFocusState();
    }
}

void MediaEngine::onJoinCallBindingFailed(const nuvv::IJid* conference, const char* text, nuvv::HANGUP_REASON reason)
{
    qCWarning(lcCore) << "Joining call failed:" << bareJid(conference) << fromEngineText(text) << reason;
}

void MediaEngine::handleConferenceJidChanged(CallInstance* call)
{
    const QString oldKey = conversationOf(call);
    const QString newJid = call->jid();
    // The engine confirms a move made already: nothing moves, and the start event the
    // new conversation may hold stays.
    if (!oldKey.isEmpty() && oldKey == userJid(newJid))
        return;
    updatedConferenceJid(newJid, oldKey, false);
    if (Talk* talk = callsTalk())
        updateCallParticipants(talk->conversation(oldKey), talk->conversation(newJid));
}

void MediaEngine::updatedConferenceJid(const QString& newJid, const QString& oldJid, bool join)
{
    qCDebug(lcCore) << "Conference JID updated from" << oldJid << "to" << newJid;
    if (oldJid.isEmpty())
        return;
    EventStorage::CallEvent firstPart = m_callStartEvents.take(oldJid);
    const auto newest = m_calls.find(oldJid);
    const QPointer<CallInstance> call = newest != m_calls.end() ? *newest : QPointer<CallInstance>();
    if (newest != m_calls.end())
        m_calls.erase(newest);
    if (call) {
        // The call stays the item of the chat it began in, which its end completes: it
        // counts once, there, however many join it in the group.
        if (firstPart.isValid())
            m_callStartEvents.insert(newJid, firstPart);
        if (call->jid() != newJid)
            call->setConferenceJid(newJid);
        m_calls.insert(newJid, call);
        emit conferenceJidUpdated(oldJid, newJid);
    } else if (join && m_engine) {
        const auto engineJid = engineOwned(toEngineJid(Talk::locatorEngineFactory(), newJid));
        m_engine->placeCall(engineJid.get(), false);
    }
}

void MediaEngine::updateCallParticipants(const Conversation& oldConversation, const Conversation& newConversation)
{
    CallInstance* call = callInstance(newConversation.jid());
    Talk* talk = callsTalk();
    const QString own = talk ? talk->ownJid() : QString();
    QList<Participant> left = oldConversation.participants();

    for (const Participant& participant : newConversation.participants()) {
        const auto stayed = std::find_if(left.begin(), left.end(),
                                         [&participant](const Participant& p) { return p.id() == participant.id(); });
        if (stayed != left.end()) {
            left.erase(stayed);
            continue;
        }
        if (call && !call->isIncoming() && participant.id() != own && !call->session(participant.id()).isValid())
            call->addParticipant(participant.id());
    }

    for (const Participant& gone : qAsConst(left)) {
        if (gone.id() == own) {
            for (FileTransfer* transfer : activeTransfers(newConversation.jid())) {
                if (!newConversation.jid().isEmpty())
                    QTimer::singleShot(0, transfer, &FileTransfer::cancelOrDecline);
            }
        }
        if (call && !call->isIncoming()) {
            if (gone.id() == call->callerJid() || gone.id() == own)
                call->endCall();
            else
                call->hangupSessionByJid(gone.id(), nuvv::HANGUP_REASON(0));
        }
    }
}

void MediaEngine::activeGroupChatCallListChanged()
{
    m_groupChatCalls.clear();
    Talk* talk = callsTalk();
    if (m_engine && !(talk && talk->isOffline())) {
        if (const nuvv::IList* items = m_engine->activeGroupChatCalls()) {
            for (int i = 0; i < items->count(); ++i) {
                const auto* item = static_cast<const nuvv::IGroupChatCall*>(items->at(i));
                if (!item)
                    continue;
                GroupChatCall groupCall{bareJid(item->conversation()), fullJid(item->conference()),
                                        fromEngineText(item->id())};
                qCDebug(lcCore) << "Group chat call" << groupCall.callId << groupCall.conversationJid
                                << groupCall.conferenceJid;
                m_groupChatCalls.insert(groupCall.conversationJid, groupCall);
            }
        }
    }
    emitCallCount();
}

void MediaEngine::clearCalls()
{
    if (!hasActiveCalls())
        return;
    for (auto it = m_calls.begin(); it != m_calls.end();) {
        const QPointer<CallInstance> call = *it;
        if (!call) {
            ++it;
            continue;
        }
        // Named as the pages know it, which a move to a group may have changed.
        const QString key = it.key();
        // Left by signing out or quitting: the other side hears a normal end, the history
        // says how far the call got, and no feedback is asked for.
        disconnect(call, &CallInstance::callQualityFeedbackRequested, this, nullptr);
        call->endCall();
        recordCallEnd(call, key);
        emit callDestroyed(key);
        it = m_calls.erase(it);
        if (!call->isReplaced())
            m_callStartEvents.remove(key);
        delete call.data();
    }
    emitCallCount();
}

} // namespace talk
