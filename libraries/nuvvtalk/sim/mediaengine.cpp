/*
 * Simulates the media side of one client session: calls, devices with their volumes, camera
 * preview frames and peer-to-peer file transfers. A client request that is recorded is recorded
 * before its arguments are checked; placed calls and sent files are then reported on a later turn,
 * after the request has returned. Timers drive the frames and the file chunks from there on. Calls
 * and file sessions are owned by two vectors, and since event handlers may destroy them, loops
 * that fire events and steps put off to a later turn look their raw pointers up again with
 * ownsCall or ownsFileShare. Device choices follow the world, which may go away before the engine
 * does.
 */
#include "sim/mediaengine.h"

#include "nuvv/ijid.h"
#include "sim/audioplayer.h"
#include "sim/callinstance.h"
#include "sim/callrecord.h"
#include "sim/callsession.h"
#include "sim/filesharesession.h"
#include "sim/groupchatcall.h"
#include "sim/mediaprotocol.h"
#include "sim/mediaworld.h"
#include "sim/partialfiles.h"
#include "sim/videoframe.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace nuvv::sim {

namespace {

// About 15 frames a second (1000 / 66), for the camera preview and for the video of calls alike.
const int previewIntervalMs = 66;
// Volumes run from 0 to 255, the scale of the client's sliders.
const int maxVolume = 255;
// What readVolume answers for a device whose level was never set.
const int defaultVolume = 50;
// One tick moves one chunk of each moving session, so chunk size and interval bound the speed:
// chunks of 65536 bytes give at most about 65 MB a second.
const int fileShareIntervalMs = 1;

// The UTF-8 buffers live only until the end of the statement that builds the device, so Device has
// to keep its own copy of id and name.
std::unique_ptr<Device> deviceOf(const DeviceSpec& seed)
{
    auto device = std::make_unique<Device>(seed.id.toUtf8().constData(), seed.name.toUtf8().constData());
    device->setDefault(seed.isDefault);
    device->setDefaultCommunication(seed.isDefaultCommunication);
    return device;
}

} // namespace

// The world must exist here, as useDefault reads it unchecked; later it may vanish, which is why
// m_world is a QPointer and other methods test it.
MediaEngine::MediaEngine(MediaWorld* world, CallRecord* calls, QObject* parent)
    : QObject(parent)
    , m_world(world)
    , m_calls(calls)
    , m_player(new AudioPlayer(world, calls, this))
    , m_groupChatCalls(std::make_unique<List>())
{
    // Holds until setSipDomain replaces it; turnCallIntoConference recognises telephones by this
    // domain.
    m_sipDomain = mediaprotocol::telephoneDomain;
    // What a killed process was receiving goes at the next start.
    static const bool leftoversRemoved = [] {
        // A static initialiser runs once per process, so a second engine does not remove the files
        // an earlier one is still receiving.
        PartialFiles::removeLeftovers();
        return true;
    }();
    Q_UNUSED(leftoversRemoved)
    for (int kind = 0; kind < 3; ++kind)
        useDefault(kind);
    // Queued, so the engine picks new devices and raises its own event on a later turn, not in the
    // middle of the world's change.
    connect(world, &MediaWorld::devicesChanged, this, &MediaEngine::handleDevicesChanged, Qt::QueuedConnection);
    // The three timers are only prepared here: setPreviewRendering starts the preview, addCall the
    // call frames, and an accepted or resumed file the transfers.
    m_previewTimer.setInterval(previewIntervalMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &MediaEngine::renderPreviewFrame);
    m_callFrameTimer.setInterval(previewIntervalMs);
    connect(&m_callFrameTimer, &QTimer::timeout, this, &MediaEngine::renderCallFrames);
    m_fileShareTimer.setInterval(fileShareIntervalMs);
    connect(&m_fileShareTimer, &QTimer::timeout, this, &MediaEngine::moveFileShares);
}

// Defined here because the header only forward-declares CallInstance and VideoFrame, and their
// unique_ptr members need the full types to be destroyed.
MediaEngine::~MediaEngine() = default;

// Callers use this as their first statement, so a request that is then refused still shows up in
// the list.
void MediaEngine::record(const char* operation, const QVariantList& arguments) const
{
    m_calls->add(operation, arguments);
}

bool MediaEngine::isInitialized() const
{
    return m_world && m_world->isInitialized();
}

bool MediaEngine::isHDQualityAvailable() const
{
    return m_world && m_world->isHDQualityAvailable();
}

// The wish is kept whether or not HD quality is available; the two are asked for separately.
bool MediaEngine::setHDQualityEnabled(bool enabled)
{
    record("setHDQualityEnabled", {enabled});
    m_hdEnabled = enabled;
    return true;
}

bool MediaEngine::isHDQualityEnabled() const
{
    return m_hdEnabled;
}

// Null is refused and leaves the former domain in place.
bool MediaEngine::setCallForwardingDomain(const char* domain)
{
    record("setCallForwardingDomain", {describeText(domain)});
    if (!domain)
        return false;
    m_callForwardingDomain = domain;
    return true;
}

bool MediaEngine::setSipDomain(const char* domain)
{
    record("setSipDomain", {describeText(domain)});
    if (!domain)
        return false;
    m_sipDomain = domain;
    return true;
}

// The text belongs to m_sipDomain, so the pointer holds only until the next setSipDomain or the
// engine's end.
const char* MediaEngine::sipDomain() const
{
    return m_sipDomain.c_str();
}

// The call id must be given but does not choose the call: the outgoing call goes to the
// conference's JID.
bool MediaEngine::joinConferenceCall(const IJid* conference, const char* callId)
{
    record("joinConferenceCall", {describeObject(conference), describeText(callId)});
    // The service joins whatever call of the group runs.
    return callId && placeOutgoingCall(conference, false, Placed::ToGroup);
}

bool MediaEngine::placeCall(const IJid* jid, bool video)
{
    record("placeCall", {describeObject(jid), video});
    return placeOutgoingCall(jid, video, Placed::ToPeer);
}

// Participants are only checked for not being empty; the call itself goes to the conversation's
// JID.
bool MediaEngine::placeConferenceCall(const IList* participants, const IJid* conversation, int reserved)
{
    record("placeConferenceCall", {describeObject(participants), describeObject(conversation), reserved});
    return participants && participants->count() > 0 && placeOutgoingCall(conversation, false, Placed::ToGroup);
}

int MediaEngine::callCount() const
{
    return int(m_callInstances.size());
}

bool MediaEngine::setFocus(ICallInstance* call)
{
    record("setFocus", {describeObject(call)});
    if (!ownsCall(call))
        return false;
    // The downcast holds because ownsCall has just found this very pointer among the engine's
    // CallInstance objects.
    focus(static_cast<CallInstance*>(call));
    return true;
}

// The focused call runs; the engine puts every other call on hold, their peers hear of
// it, and the client re-reads the focus of the calls that changed (callReplaced).
void MediaEngine::focus(CallInstance* call)
{
    // All focus flags change before the client hears of any, so its handlers see the final state.
    // With A running and B answered, A is released and B gains: the peers hear held = true and
    // held = false, then callReplaced(A, B) follows.
    std::vector<CallInstance*> released;
    bool gained = false;
    for (const auto& own : m_callInstances) {
        const bool focused = own.get() == call;
        // A call whose focus stays as it was sends nothing to its peer and is not reported, so
        // focusing the running call again has no effect.
        if (own->isFocused() == focused)
            continue;
        own->setFocused(focused);
        if (focused)
            gained = true;
        else
            released.push_back(own.get());
        // Only a call with a peer behind it has this callback; the call that gains focus sends
        // held = false, which ends an earlier hold.
        if (own->toPeer)
            own->toPeer(mediaprotocol::callHold, {{mediaprotocol::held, !focused}});
    }
    for (CallInstance* held : released) {
        // A handler of an earlier callReplaced may have destroyed either call.
        if (ownsCall(held) && ownsCall(call))
            callReplaced(held, call);
    }
    // No call had to give way, for instance when the only call is resumed: the client still learns
    // of the new focus, with null as the call replaced.
    if (released.empty() && gained && ownsCall(call))
        callReplaced(nullptr, call);
}

bool MediaEngine::hasFocusedCall() const
{
    return std::any_of(m_callInstances.begin(), m_callInstances.end(),
                       [](const std::unique_ptr<CallInstance>& call) { return call->isFocused(); });
}

// True means only that the call was accepted for placing. Its instance is made on the next turn,
// so callCount does not include it yet when this returns.
bool MediaEngine::placeOutgoingCall(const IJid* remoteJid, bool video, Placed placed)
{
    if (!remoteJid || !remoteJid->isValid())
        return false;
    CallSpec callScript;
    // The number is taken now, not when the call appears, so calls placed in the same turn get ids
    // in the order of the requests: placed-1, placed-2.
    callScript.id = QStringLiteral("placed-%1").arg(++m_placedCallCount);
    callScript.remoteJid = QString::fromUtf8(remoteJid->bare());
    callScript.video = video;
    QPointer<MediaEngine> self(this);
    QTimer::singleShot(0, this, [self, callScript, placed] {
        if (!self)
            return;
        CallInstance* call = self->addCall(callScript);
        // Listeners get the call before the client does, so a peer can be attached to it before
        // callCreated. A Scripted call has no peer to look for.
        if (placed != Placed::Scripted)
            emit self->callPlaced(call, callScript.video, placed == Placed::ToGroup);
        self->announceCall(call, callScript, true);
    });
    return true;
}

void MediaEngine::setActiveGroupChatCalls(const QList<GroupChatCallSpec>& calls)
{
    auto list = std::make_unique<List>();
    for (const GroupChatCallSpec& call : calls) {
        const Jid conversation(call.conversationJid.toUtf8().constData());
        const Jid conference(call.conferenceJid.toUtf8().constData());
        list->append(new GroupChatCall(&conversation, &conference, call.callId.toUtf8().constData()));
    }
    // Replaced before the report, so a handler that asks for activeGroupChatCalls gets the new
    // list. Pointers handed out for the old list end here.
    m_groupChatCalls = std::move(list);
    activeGroupChatCallListChanged();
}

// Unlike placeOutgoingCall this reports the call before it returns. A handler may destroy the call
// meanwhile, so ask ownsCall before using the result later.
CallInstance* MediaEngine::createCall(const CallSpec& callScript)
{
    CallInstance* call = addCall(callScript);
    announceCall(call, callScript, true);
    return call;
}

CallInstance* MediaEngine::addCall(const CallSpec& callScript)
{
    // A call that rings while another one runs waits unfocused until it is answered; one
    // that replaces a call takes its place.
    const bool waits = callScript.incoming && callScript.replacedCallId.isEmpty() && hasFocusedCall();
    m_callInstances.push_back(std::make_unique<CallInstance>(callScript, m_calls));
    CallInstance* call = m_callInstances.back().get();
    call->setFocused(!waits);
    // Answering goes through focus, so a waiting call that is taken puts the running one on hold.
    call->takeFocus = [this](CallInstance* answered) { focus(answered); };
    // The first call starts the shared frame timer from phase 0; destroyCall stops it with the
    // last one.
    if (!m_callFrameTimer.isActive()) {
        m_callFrameTicks = 0;
        m_callFrameTimer.start();
    }
    return call;
}

// Separate from addCall so that a caller can connect the new call to its peer before the client
// hears of it.
void MediaEngine::announceCall(CallInstance* call, const CallSpec& callScript, bool leavesItem)
{
    callCreated(call);
    // Reads only the spec, not the call, since a callCreated handler may already have destroyed
    // the call.
    if (leavesItem && callScript.replacedCallId.isEmpty())
        emit callStarted(callScript.id, callScript.remoteJid, callScript.incoming);
}

void MediaEngine::destroyCall(CallInstance* call)
{
    // Compares addresses without touching the call, so a second destroy of the same pointer does
    // nothing.
    const auto own = std::find_if(m_callInstances.begin(), m_callInstances.end(),
                                  [call](const std::unique_ptr<CallInstance>& item) { return item.get() == call; });
    if (own == m_callInstances.end())
        return;
    // Reported while the call still exists, so handlers can read it one last time.
    callDestroyed(call);
    // The handlers may have changed the list.
    m_callInstances.erase(std::remove_if(m_callInstances.begin(), m_callInstances.end(),
                                         [call](const std::unique_ptr<CallInstance>& item) { return item.get() == call; }),
                          m_callInstances.end());
    if (m_callInstances.empty())
        m_callFrameTimer.stop();
}

// The pointer is compared and not followed, so it may belong to a call that is already freed.
bool MediaEngine::ownsCall(const ICallInstance* call) const
{
    return call
        && std::any_of(m_callInstances.begin(), m_callInstances.end(),
                       [call](const std::unique_ptr<CallInstance>& own) { return own.get() == call; });
}

// Every call shows its video; a call destroyed by a handler meanwhile is skipped.
void MediaEngine::renderCallFrames()
{
    // One phase for all calls of this tick, so their patterns move in step.
    const int phase = m_callFrameTicks++;
    // A copy, because rendering can run handlers that add or remove calls, which would invalidate
    // an iteration over m_callInstances.
    std::vector<CallInstance*> calls;
    for (const auto& call : m_callInstances)
        calls.push_back(call.get());
    for (CallInstance* call : calls) {
        if (ownsCall(call))
            call->renderFrames(phase);
    }
}

bool MediaEngine::setAudioOptions(int options)
{
    record("setAudioOptions", {options});
    m_audioOptions = options;
    return true;
}

// Switching off succeeds at any time; switching on needs a camera in use.
bool MediaEngine::setPreviewRendering(bool enabled)
{
    record("setPreviewRendering", {enabled});
    if (!enabled) {
        m_previewTimer.stop();
        return true;
    }
    if (!m_used[MEDIA_DEVICE_CAMERA])
        return false;
    // Enabling a running preview again leaves its pattern alone. A fresh start at tick 0 makes
    // renderPreviewFrame report the frame size first.
    if (!m_previewTimer.isActive()) {
        m_previewTicks = 0;
        m_previewTimer.start();
    }
    return true;
}

bool MediaEngine::usedSpeakerDevice(IDevice** out) const
{
    return usedDevice(MEDIA_DEVICE_SPEAKER, out);
}

bool MediaEngine::usedMicrophoneDevice(IDevice** out) const
{
    return usedDevice(MEDIA_DEVICE_MICROPHONE, out);
}

bool MediaEngine::usedCameraDevice(IDevice** out) const
{
    return usedDevice(MEDIA_DEVICE_CAMERA, out);
}

// On success the caller receives a Device of its own, which later changes of the engine's device
// do not touch; on failure `out` is left as it was.
bool MediaEngine::usedDevice(int kind, IDevice** out) const
{
    if (!out || !m_used[kind])
        return false;
    *out = new Device(*m_used[kind]);
    return true;
}

bool MediaEngine::setSpeakerDevice(const IDevice* device)
{
    record("setSpeakerDevice", {describeObject(device)});
    return setDevice(MEDIA_DEVICE_SPEAKER, device);
}

bool MediaEngine::setMicrophoneDevice(const IDevice* device)
{
    record("setMicrophoneDevice", {describeObject(device)});
    return setDevice(MEDIA_DEVICE_MICROPHONE, device);
}

bool MediaEngine::setCameraDevice(const IDevice* device)
{
    record("setCameraDevice", {describeObject(device)});
    return setDevice(MEDIA_DEVICE_CAMERA, device);
}

// Only a device the machine has can be used; the engine keeps its own description.
bool MediaEngine::setDevice(int kind, const IDevice* device)
{
    if (!device || !device->id() || !m_world || m_world->refusesDevice(kind))
        return false;
    const QString id = QString::fromUtf8(device->id());
    for (const DeviceSpec& seed : m_world->devices(kind)) {
        if (seed.id == id) {
            // Built from the world's entry, so only the id of the client's object counts; its name
            // and default flags are ignored.
            m_used[kind] = deviceOf(seed);
            // Tick 0 makes the next preview frame report its size again, now for the new camera.
            if (kind == MEDIA_DEVICE_CAMERA && m_previewTimer.isActive())
                m_previewTicks = 0;
            return true;
        }
    }
    // An id the machine does not list leaves the device in use unchanged.
    return false;
}

bool MediaEngine::microphoneDevices(IList** out) const
{
    return listDevices(MEDIA_DEVICE_MICROPHONE, out);
}

bool MediaEngine::speakerDevices(IList** out) const
{
    return listDevices(MEDIA_DEVICE_SPEAKER, out);
}

bool MediaEngine::cameraDevices(IList** out) const
{
    return listDevices(MEDIA_DEVICE_CAMERA, out);
}

// A machine without devices of this kind yields an empty list and true; false means no list was
// made.
bool MediaEngine::listDevices(int kind, IList** out) const
{
    if (!out || !isInitialized())
        return false;
    auto* list = new List;
    for (const DeviceSpec& seed : m_world->devices(kind))
        list->append(deviceOf(seed).release());
    *out = list;
    return true;
}

bool MediaEngine::speakerVolume(int* out) const
{
    return readVolume(MEDIA_DEVICE_SPEAKER, out);
}

bool MediaEngine::setSpeakerVolume(int level)
{
    record("setSpeakerVolume", {level});
    // Also refuses when no speaker is in use, which is what allows reading its id below.
    if (refusesVolume(MEDIA_DEVICE_SPEAKER, level))
        return false;
    // Stored under the device's id: set 200 on one speaker, switch to another and it reads 50,
    // switch back and it reads 200 again.
    m_volumes[MEDIA_DEVICE_SPEAKER].insert(QString::fromUtf8(m_used[MEDIA_DEVICE_SPEAKER]->id()), level);
    return true;
}

bool MediaEngine::micVolume(int* out) const
{
    return readVolume(MEDIA_DEVICE_MICROPHONE, out);
}

bool MediaEngine::setMicVolume(int level)
{
    record("setMicVolume", {level});
    if (refusesVolume(MEDIA_DEVICE_MICROPHONE, level))
        return false;
    m_volumes[MEDIA_DEVICE_MICROPHONE].insert(QString::fromUtf8(m_used[MEDIA_DEVICE_MICROPHONE]->id()), level);
    return true;
}

// Both ends of the scale are allowed: 0 and 255 pass, -1 and 256 do not.
bool MediaEngine::refusesVolume(int kind, int level) const
{
    return level < 0 || level > maxVolume || !m_used[kind] || !m_world || m_world->refusesVolume(kind);
}

// The volume of the device in use: each device keeps its own, as audio hardware does.
bool MediaEngine::readVolume(int kind, int* out) const
{
    // A world that is gone does not prevent reading, as the levels are kept in the engine.
    if (!out || (m_world && m_world->leavesVolumeUnset(kind)))
        return false;
    const QString id = m_used[kind] ? QString::fromUtf8(m_used[kind]->id()) : QString();
    *out = m_volumes[kind].value(id, defaultVolume);
    return true;
}

bool MediaEngine::setOutsideCallFlag1(bool value)
{
    record("setOutsideCallFlag1", {value});
    m_outsideCallFlag1 = value;
    return true;
}

bool MediaEngine::outsideCallFlag1(bool* out) const
{
    if (!out)
        return false;
    *out = m_outsideCallFlag1;
    return true;
}

bool MediaEngine::setOutsideCallFlag2(bool value)
{
    record("setOutsideCallFlag2", {value});
    m_outsideCallFlag2 = value;
    return true;
}

bool MediaEngine::outsideCallFlag2(bool* out) const
{
    if (!out)
        return false;
    *out = m_outsideCallFlag2;
    return true;
}

bool MediaEngine::setLevelMonitor(bool enabled)
{
    record("setLevelMonitor", {enabled});
    // Monitoring can only begin with a microphone in use, but can be switched off without one.
    if (enabled && !m_used[MEDIA_DEVICE_MICROPHONE])
        return false;
    m_levelMonitor = enabled;
    return true;
}

bool MediaEngine::micLevel(int* out) const
{
    // There is a level to read only while monitoring is on.
    if (!out || !m_levelMonitor || !m_world)
        return false;
    *out = m_world->micLevel();
    return true;
}

FILE_SHARING_P2P_ERROR_CODES MediaEngine::sendFile(const IJid* jid, const char* path)
{
    record("sendFile", {describeObject(jid), describeText(path)});
    if (!jid || !jid->isValid() || !path)
        return FILE_SHARING_P2P_INTERNAL_ERROR;
    const QString sourcePath = QString::fromUtf8(path);
    QFile source(sourcePath);
    // Opened only to find out whether it can be read; the local QFile closes it again on return. A
    // directory counts as a file that cannot be opened.
    if (!QFileInfo(sourcePath).isFile() || !source.open(QIODevice::ReadOnly))
        return FILE_SHARING_P2P_CANNOT_OPEN_FILE;
    if (source.size() == 0)
        return FILE_SHARING_P2P_EMPTY_FILE;
    // The session is owned from now on, so fileShareSessions lists it before the client hears of
    // it.
    FileShareSession* share = addFileShare(
        std::make_unique<FileShareSession>(newFileShareId(), QString::fromUtf8(jid->full()), sourcePath, false, m_calls));
    QPointer<MediaEngine> self(this);
    QTimer::singleShot(0, this, [self, share] {
        // The session may have been destroyed between the request and this turn.
        if (!self || !self->ownsFileShare(share))
            return;
        // Sent before the client's own report, so a peer can take the file first.
        emit self->fileSent(share);
        self->fileSharingCreated(share);
    });
    return FILE_SHARING_P2P_OK;
}

QString MediaEngine::newFileShareId()
{
    // QUuid writes the text in lower case and in braces, the form offerPeerFile demands of a
    // peer's id.
    return QUuid::createUuid().toString();
}

FileShareSession* MediaEngine::addFileShare(std::unique_ptr<FileShareSession> added)
{
    m_fileShares.push_back(std::move(added));
    FileShareSession* share = m_fileShares.back().get();
    // The client's own answers end the session on a later turn, as the engine does.
    share->reportEnd = [this](FileShareSession* ended, FILE_SHARING_HANGUP_REASON reason) {
        // The session ends at once and only the report waits. endFileShare then calls end a second
        // time, so end has to bear being repeated.
        ended->end(false);
        QPointer<MediaEngine> self(this);
        QTimer::singleShot(0, this, [self, ended, reason] {
            if (self && self->ownsFileShare(ended))
                self->endFileShare(ended, reason);
        });
    };
    // moveFileShares stops its timer when nothing moves, so a session that has bytes to move again
    // must start it.
    share->moveLater = [this] { m_fileShareTimer.start(); };
    return share;
}

FileShareSession* MediaEngine::offerFile(const QString& fromJid, const QString& sourcePath, const QString& fileName)
{
    FileShareSession* share = addFileShare(
        std::make_unique<FileShareSession>(newFileShareId(), fromJid, sourcePath, true, m_calls, fileName));
    fileSharingCreated(share);
    return share;
}

FileShareSession* MediaEngine::offerPeerFile(const QString& fromJid, const FileShareSession::PeerOffer& offer,
                                             const std::function<void(FileShareSession*)>& prepare)
{
    const QUuid offered(offer.id);
    // The id must survive parsing and writing unchanged: one without braces or in upper case still
    // parses, but comes back different and is replaced by a new id. So is one that a live session
    // already has, as receivers tell sessions apart by id.
    const bool ownable = !offered.isNull() && offered.toString() == offer.id
        && std::none_of(m_fileShares.cbegin(), m_fileShares.cend(), [&offer](const auto& share) {
               return QString::fromUtf8(share->id()) == offer.id;
           });
    FileShareSession* share = addFileShare(
        std::make_unique<FileShareSession>(ownable ? offer.id : newFileShareId(), fromJid, offer, m_calls));
    // The session is already owned but not reported, so `prepare` can set it up before the client
    // can act on it.
    prepare(share);
    fileSharingCreated(share);
    return share;
}

void MediaEngine::reportFileShareProgress(FileShareSession* share)
{
    fireOnEveryFileShare(share, [share](FileShareSession* receiver) { receiver->progress(share); });
}

void MediaEngine::answerFileShare(FileShareSession* share, bool accept)
{
    // Only an outgoing file still waiting can be answered; a second or late answer changes
    // nothing.
    if (!ownsFileShare(share) || share->isIncoming() || share->state() != FileShareSession::WaitingForAnswer)
        return;
    if (!accept) {
        endFileShare(share, FILE_SHARING_DECLINED);
        return;
    }
    // Accepted by the peer but not able to start: the session ends with an error instead of
    // staying in wait.
    if (!share->startMoving()) {
        endFileShare(share, FILE_SHARING_ERROR);
        return;
    }
    m_fileShareTimer.start();
}

// Every session's events go out through the signals of every live session, as the
// engine shares its signal objects; receivers tell them apart by id.
void MediaEngine::endFileShare(FileShareSession* share, int reason)
{
    if (!ownsFileShare(share))
        return;
    // A file that cannot take its final name has failed.
    if (!share->end(reason == FILE_SHARING_COMPLETED))
        reason = FILE_SHARING_ERROR;
    // The reason is captured after the correction above: a session meant to end as completed whose
    // end(true) fails is reported to all as FILE_SHARING_ERROR.
    fireOnEveryFileShare(share, [share, reason](FileShareSession* receiver) {
        receiver->finished(share, FILE_SHARING_HANGUP_REASON(reason));
    });
}

// Handlers may end or destroy sessions meanwhile: those are skipped.
void MediaEngine::fireOnEveryFileShare(const FileShareSession* share, const std::function<void(FileShareSession*)>& fire)
{
    std::vector<FileShareSession*> receivers;
    for (const auto& own : m_fileShares)
        receivers.push_back(own.get());
    // Once the session the event is about is destroyed, the remaining receivers hear nothing more
    // of it.
    for (FileShareSession* receiver : receivers) {
        if (ownsFileShare(receiver) && ownsFileShare(share))
            fire(receiver);
    }
}

void MediaEngine::moveFileShares()
{
    // Routed sessions are left out, as this timer does not move their bytes. The list is a copy
    // because the events below may change m_fileShares.
    std::vector<FileShareSession*> moving;
    for (const auto& own : m_fileShares) {
        if (own->state() == FileShareSession::Moving && !own->isRouted())
            moving.push_back(own.get());
    }
    // The timer runs only while something moves; answerFileShare and moveLater start it again.
    if (moving.empty()) {
        m_fileShareTimer.stop();
        return;
    }
    for (FileShareSession* share : moving) {
        // The events of a session handled earlier in this tick may have ended or destroyed this
        // one.
        if (!ownsFileShare(share) || share->state() != FileShareSession::Moving)
            continue;
        const FileShareSession::Step step = share->moveChunk(m_world ? m_world->fileShareChunkSize() : 65536);
        if (step == FileShareSession::MoveFailed) {
            endFileShare(share, FILE_SHARING_ERROR);
            continue;
        }
        // The last chunk is reported as progress too, so receivers see the full amount before the
        // end.
        reportFileShareProgress(share);
        if (step == FileShareSession::AllMoved && ownsFileShare(share))
            endFileShare(share, FILE_SHARING_COMPLETED);
    }
}

void MediaEngine::destroyFileShare(FileShareSession* share)
{
    if (!ownsFileShare(share))
        return;
    // Reported before the session is freed; the erase then searches anew, since a handler may have
    // changed the vector.
    fileSharingDestroyed(share);
    m_fileShares.erase(std::remove_if(m_fileShares.begin(), m_fileShares.end(),
                                      [share](const std::unique_ptr<FileShareSession>& item) { return item.get() == share; }),
                       m_fileShares.end());
}

bool MediaEngine::ownsFileShare(const IFileShareSession* share) const
{
    return share
        && std::any_of(m_fileShares.begin(), m_fileShares.end(),
                       [share](const std::unique_ptr<FileShareSession>& own) { return own.get() == share; });
}

// The sessions stay the engine's; the list is a snapshot that does not follow later changes.
QList<IFileShareSession*> MediaEngine::fileShareSessions() const
{
    QList<IFileShareSession*> shares;
    for (const auto& own : m_fileShares)
        shares.append(own.get());
    return shares;
}

IAudioPlayer* MediaEngine::audioPlayer()
{
    return m_player;
}

const IList* MediaEngine::activeGroupChatCalls()
{
    return m_groupChatCalls.get();
}

void MediaEngine::useDefault(int kind)
{
    // Cleared first, so a kind without a default device ends up with none in use.
    m_used[kind].reset();
    for (const DeviceSpec& seed : m_world->devices(kind)) {
        if (seed.isDefault) {
            m_used[kind] = deviceOf(seed);
            return;
        }
    }
}

// A device in use that went away is replaced by the system default, as is no device.
void MediaEngine::handleDevicesChanged()
{
    if (!m_world)
        return;
    for (int kind = 0; kind < 3; ++kind) {
        bool present = false;
        if (m_used[kind]) {
            const QString id = QString::fromUtf8(m_used[kind]->id());
            for (const DeviceSpec& seed : m_world->devices(kind))
                present = present || seed.id == id;
        }
        // A device still present stays in use even if the system default is now another one.
        if (!present)
            useDefault(kind);
    }
    // The preview does not resume by itself when a camera returns; setPreviewRendering has to be
    // called again.
    if (!m_used[MEDIA_DEVICE_CAMERA])
        m_previewTimer.stop();
    // Raised last, so handlers that ask for the devices in use get the new ones.
    devicesChanged();
}

// A moving pattern of the size the world gives; a new size is reported before its
// first frame.
void MediaEngine::renderPreviewFrame()
{
    const QSize size = m_world ? m_world->previewFrameSize() : QSize();
    // No size means no frame on this tick. The tick count stands still meanwhile, so the size
    // report due at tick 0 is not lost.
    if (size.isEmpty())
        return;
    // A start at tick 0 renews the frame even at the same size, so each start of the preview
    // reports its size.
    if (m_previewTicks == 0 || !m_previewFrame || m_previewFrame->width() != size.width()
        || m_previewFrame->height() != size.height()) {
        m_previewFrame = std::make_unique<VideoFrame>(size.width(), size.height());
        previewFrameSizeChanged(size.width(), size.height());
    }
    m_previewFrame->paintPattern(m_previewTicks++);
    // The same frame object is painted over on the next tick, so a receiver that wants to keep the
    // picture has to copy it.
    previewFrameReceived(m_previewFrame.get());
}

void MediaEngine::turnCallIntoConference(const QString& conversationJid, const QString& groupJid,
                                         const QStringList& participants)
{
    const QString telephoneDomain = QString::fromStdString(m_sipDomain);
    QString telephone;
    for (const QString& participant : participants) {
        // Takes all that follows the first @ of the JID. With several telephones among the
        // participants the last one is used.
        if (participant.section(QLatin1Char('@'), 1) == telephoneDomain)
            telephone = participant;
    }
    CallInstance* call = nullptr;
    for (const auto& own : m_callInstances) {
        const IJid* remote = own->remoteJid();
        if (remote && QString::fromUtf8(remote->bare()) == conversationJid)
            call = own.get();
    }
    if (telephone.isEmpty() || !call)
        return;
    QPointer<MediaEngine> self(this);
    QTimer::singleShot(0, this, [self, call, groupJid, telephone] {
        // The call may have ended between the request and this turn.
        if (!self || !self->ownsCall(call))
            return;
        // The call takes the group's JID before the telephone joins, so the new party appears in
        // the conference and not in the one-to-one call.
        call->changeRemoteJid(groupJid);
        CallSessionSpec party;
        party.id = QStringLiteral("telephone-") + telephone;
        party.jid = telephone;
        party.phone = true;
        party.state = CALL_SESSION_CONNECTING;
        // The party is added as connecting and made active at once, so the client sees the same
        // change of state as for a line being picked up.
        if (CallSession* line = call->addSession(party))
            line->changeState(CALL_SESSION_ACTIVE);
    });
}

} // namespace nuvv::sim
