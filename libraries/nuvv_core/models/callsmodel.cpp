/*
 * Keeps one row for each call and for each group call that goes on without the user. The media
 * engine's signals decide which rows exist: they lead to addCallItem, which creates or refreshes a
 * row, or to removeItem. Once connected by connectCall, a call's own signals update its row, which
 * rowOf looks up anew each time because the call's JID can change. Most slots ask the engine for
 * the current state instead of relying on the signal's arguments, so a repeated signal does no
 * harm.
 */
#include "models/callsmodel.h"

#include "accountscontroller.h"
#include "storage/privatesessionevent.h"
#include "talk/callinstance.h"
#include "talk/conversation.h"
#include "talk/device.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/formatting.h"

#include <QSet>
#include <QSize>
#include <QStandardItem>

namespace {

constexpr int callsSection = 0;
constexpr QSize callRowSize(0, 45);

// Calls are keyed by their conversation's JID: a resource would make a row that no
// later signal finds.
QString callKey(const QString& jid)
{
    // For example, "a@b/c" gives the key "a@b". An empty JID stays empty, and addCallItem ignores
    // it.
    return jid.isEmpty() ? QString() : talk::userJid(jid);
}

} // namespace

CallsModel::CallsModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : AbstractConversationModel(talk, accounts, parent)
{
    if (!talk)
        return;
    // Only refreshes rows that may already exist for these conversations; a fetched conversation
    // does not create a row.
    connectChange(talk, &talk::Talk::fetchedConversationsReceived,
                  [this](const QList<talk::Conversation>& conversations, bool, const QString&) {
                      for (const talk::Conversation& conversation : conversations)
                          refreshId(conversation.jid());
                  });
    connectChange(talk, &talk::Talk::conversationParticipantsChanged,
                  [this](const talk::Conversation&, const talk::Conversation& conversation) {
                      handleParticipantsChanged(conversation);
                  });
    connect(talk, &talk::Talk::loggedIn, this, [this] { QStandardItemModel::clear(); });

    // Without a media engine there are no calls to follow, and only the connections made above
    // remain.
    talk::MediaEngine* engine = talk->mediaEngine();
    if (!engine)
        return;
    connect(engine, &talk::MediaEngine::audioInputDeviceListChanged, this, &CallsModel::inputDevicesUpdated);
    connect(engine, &talk::MediaEngine::videoDeviceListChanged, this, &CallsModel::inputDevicesUpdated);
    connect(engine, &talk::MediaEngine::callDestroyed, this, &CallsModel::callDestroyed);
    connect(engine, &talk::MediaEngine::callInitiated, this, &CallsModel::callInitiated);
    // The engine passes the previous JID first.
    connect(engine, &talk::MediaEngine::conferenceJidUpdated, this, &CallsModel::conferenceJidUpdated);
    // The count is ignored, since syncActiveConversations reads the list of active group calls
    // itself.
    connectChange(engine, &talk::MediaEngine::callsAndActiveConversationCountChanged,
                  [this](int) { syncActiveConversations(); });
}

CallsModel::~CallsModel() = default;

QString CallsModel::sectionTitle(int) const
{
    return tr("Calls and active conversations");
}

talk::MediaEngine* CallsModel::media() const
{
    talk::Talk* engine = talk();
    return engine ? engine->mediaEngine() : nullptr;
}

talk::CallInstance* CallsModel::callOf(const QString& jid) const
{
    talk::MediaEngine* engine = media();
    return engine ? engine->callInstance(jid) : nullptr;
}

bool CallsModel::isActiveGroupCall(const QString& jid) const
{
    talk::MediaEngine* engine = media();
    return engine && engine->activeGroupChatCalls().contains(jid);
}

void CallsModel::callInitiated(const QString& callJid)
{
    const QString jid = callKey(callJid);
    if (!callOf(jid))
        return;
    const ChangeScope scope(this);
    addCallItem(jid);
    // Connected after the row is made, so that the call's first signals already find it.
    connectCall(jid);
}

void CallsModel::callDestroyed(const QString& callJid)
{
    const QString jid = callKey(callJid);
    const ChangeScope scope(this);
    // The engine ends a replaced call while its successor runs on under the same JID.
    const talk::CallInstance* successor = callOf(jid);
    // The row also stays when the user leaves a group call that others continue; addCallItem then
    // turns it into an active conversation row.
    if (isActiveGroupCall(jid) || (successor && !successor->isEnded()))
        addCallItem(jid);
    else
        removeItem(jid, callsSection);
}

// Moves a call to its new JID by replacing the row. The call is not connected again: the existing
// connections reach the new row through rowOf, which asks the engine for the call's present
// conversation.
void CallsModel::conferenceJidUpdated(const QString& oldJid, const QString& newJid)
{
    const ChangeScope scope(this);
    removeItem(callKey(oldJid), callsSection);
    const QString jid = callKey(newJid);
    talk::MediaEngine* engine = media();
    if (!jid.isEmpty() && (isActiveGroupCall(jid) || (engine && engine->hasCall(jid))))
        addCallItem(jid);
}

void CallsModel::inputDevicesUpdated()
{
    talk::MediaEngine* engine = media();
    if (!engine)
        return;
    const ChangeScope scope(this);
    // The devices are the same for all calls, so they are checked once and the result is written
    // to every row.
    const bool camera = engine->videoCaptureDevice().isUsable();
    const bool microphone = engine->microphoneDevice().isUsable();
    for (const QString& id : ids()) {
        for (QStandardItem* row : items(id)) {
            row->setData(camera, CameraAvailableRole);
            row->setData(microphone, MicrophoneAvailableRole);
        }
    }
}

void CallsModel::addCallItem(const QString& jid)
{
    if (jid.isEmpty())
        return;
    const ChangeScope scope(this);
    QStandardItem* row = item(jid, callsSection);
    if (!row) {
        row = newItem(jid);
        row->setSizeHint(callRowSize);
        refreshItem(row, jid);
        // The row is filled before it is appended, so that views receive it complete.
        updateCallItem(row, jid);
        appendItems(callsSection, {row});
        // The header is used without a null check, so this relies on appendItems having put the
        // row into the section first.
        emit rootIndexChanged(findSectionItem(callsSection)->index());
        return;
    }
    refreshItem(row, jid);
    updateCallItem(row, jid);
}

// Writes one of three kinds of row: a group call without the user gets its text and returns early,
// a JID without a call gets only the common roles, and a call gets all the rest.
void CallsModel::updateCallItem(QStandardItem* row, const QString& jid)
{
    const ChangeScope scope(this);
    talk::Talk* engine = talk();
    row->setData(jid, IdRole);
    row->setData(talk::isConferenceJid(jid), GroupRole);
    row->setData(engine && engine->privateSession(jid).hasSession(), PrivateSessionRole);

    const talk::CallInstance* call = callOf(jid);
    // True while others are in the group call and the user has no call there or an ended one. With
    // a running call of the user it is false, and the row is filled as a normal call.
    const bool activeGroup = isActiveGroupCall(jid) && talk::isConferenceJid(jid) && (!call || call->isEnded());
    row->setData(activeGroup, ActiveConversationRole);
    if (activeGroup) {
        row->setData(tr("Active call"), DetailsRole);
        if (call)
            row->setData(int(call->state()), StateRole);
        return;
    }
    if (!call)
        return;
    const talk::MediaEngine* devices = media();
    row->setData(call->isPaidCall(), PaidCallRole);
    row->setData(call->isIncoming(), IncomingRole);
    // A hold by the other side leaves the call's own state unchanged, so it is put over it here
    // for the views.
    row->setData(int(isHeld(call) ? talk::CallInstance::OnHold : call->state()), StateRole);
    // Both conditions are needed: a call the user put on hold while it has the focus is not held
    // by focus.
    row->setData(call->isUnfocused() && call->isOnHold(), HeldByFocusRole);
    row->setData(call->isVideoMuted(), VideoMutedRole);
    row->setData(call->isMuted(), MutedRole);
    row->setData(devices && devices->videoCaptureDevice().isUsable(), CameraAvailableRole);
    row->setData(devices && devices->microphoneDevice().isUsable(), MicrophoneAvailableRole);
    row->setData(stateText(call, call->callDuration()), DetailsRole);
}

QStandardItem* CallsModel::rowOf(const talk::CallInstance* call) const
{
    // The row of the conversation the call is known by now, which a group made from it
    // changes while the engine may still name the first one.
    const talk::MediaEngine* engine = media();
    const QString jid = engine ? engine->conversationOf(call) : QString();
    // A call that an earlier or later one of its JID stands for says nothing of the row.
    if (jid.isEmpty() || callOf(jid) != call)
        return nullptr;
    // Also null when the JID has no row, so callers test the result before they write.
    return item(jid, callsSection);
}

void CallsModel::connectCall(const QString& jid)
{
    talk::CallInstance* call = callOf(jid);
    if (!call)
        return;
    // A call initiated again is connected once.
    disconnect(call, nullptr, this, nullptr);
    connectChange(call, &talk::CallInstance::mutedChanged, [this, call](bool muted) {
        if (QStandardItem* row = rowOf(call))
            row->setData(muted, MutedRole);
    });
    connectChange(call, &talk::CallInstance::localVideoMutedChanged, [this, call](bool muted) {
        if (QStandardItem* row = rowOf(call))
            row->setData(muted, VideoMutedRole);
    });
    connectChange(call, &talk::CallInstance::callDurationChanged, [this, call](qint64 msec) {
        if (QStandardItem* row = rowOf(call))
            row->setData(stateText(call, msec), DetailsRole);
    });
    // Takes whatever arguments the signal has, so it serves both signals below. The JID comes from
    // the row found now, not from the one given to connectCall, which may be outdated.
    const auto update = [this, call](const auto&...) {
        if (QStandardItem* row = rowOf(call))
            updateCallItem(row, row->data(IdRole).toString());
    };
    connectChange(call, &talk::CallInstance::sessionStateChanged, update);
    connectChange(call, &talk::CallInstance::stateChanged, update);
}

// Brings the rows in line with the group calls going on. With rows A and B and active calls B and
// C, A is removed and C added, unless the engine has a call of the user for them; B is left alone.
void CallsModel::syncActiveConversations()
{
    talk::MediaEngine* engine = media();
    if (!engine)
        return;
    const QStringList groupCalls = engine->activeGroupChatCalls();
    const QSet<QString> active(groupCalls.cbegin(), groupCalls.cend());
    const QStringList shown = ids();
    const QSet<QString> rows(shown.cbegin(), shown.cend());
    for (const QString& id : rows - active) {
        // A one-to-one call is not among the active group calls, so without this test its row
        // would be removed here. Rows with a call are left to callDestroyed.
        if (!engine->hasCall(id))
            removeItem(id, callsSection);
    }
    for (const QString& jid : groupCalls) {
        if (!rows.contains(jid) && !engine->hasCall(jid))
            addCallItem(jid);
    }
}

void CallsModel::handleParticipantsChanged(const talk::Conversation& conversation)
{
    const QString jid = conversation.jid();
    talk::Talk* engine = talk();
    if (jid.isEmpty() || !engine)
        return;
    // A user who is no longer a participant loses the row at once, even if the engine still lists
    // the group call as active.
    if (!conversation.hasParticipant(engine->ownJid()) && hasItem(jid, callsSection)) {
        removeItem(jid, callsSection);
        return;
    }
    talk::MediaEngine* calls = media();
    // For an existing row this is a refresh, which picks up the changed group data.
    if (isActiveGroupCall(jid) || (calls && calls->hasCall(jid)))
        addCallItem(jid);
}

// Held by the user, by the focus moving to another call, or by the other side. The
// other side's hold counts once the call has been established: before, there may be
// no party at all, and "every party holds" would hold then.
bool CallsModel::isHeld(const talk::CallInstance* call)
{
    if (call->isOnHold())
        return true;
    return call->isInProgress() && (call->isMixerOnHold() || call->allSessionsRemoteOnHold());
}

QString CallsModel::stateText(const talk::CallInstance* call, qint64 durationMs)
{
    // Tested before isInProgress, since a held call can be in progress too and would then show its
    // duration without the hold text.
    if (isHeld(call))
        return QStringLiteral("%1  %2").arg(Util::formatDuration(durationMs), tr("On Hold"));
    if (call->isInProgress())
        return Util::formatDuration(durationMs);
    // Reached only when the call is neither held nor in progress, so the direction is shown in
    // place of a duration.
    return call->isIncoming() ? tr("Incoming call") : tr("Outgoing call");
}
