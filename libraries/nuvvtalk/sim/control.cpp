/*
 * Steers and inspects the simulated service from outside by free functions that keep no state of
 * their own. Most reach the shared World and hand the call to the part that owns the matter: the
 * service, the media or the private session keys. The frame limit, the call recording and the log
 * reading go to static functions instead. An account's name is cut to its bare JID on the way in,
 * so a full JID reaches the same account. A session handed in is first checked to be a simulated
 * one. Nothing here locks or changes threads, so a call runs on its caller's thread.
 */
#include "nuvv/sim.h"
#include "nuvv/simprivacy.h"

#include "sim/apilog.h"
#include "sim/callrecord.h"
#include "sim/contactlists.h"
#include "sim/jid.h"
#include "sim/protocol.h"
#include "sim/mediaworld.h"
#include "sim/service.h"
#include "sim/session.h"
#include "sim/sockettransport.h"
#include "sim/world.h"

#include <QCoreApplication>
#include <QThread>

namespace nuvv::sim {

namespace {

QString bareJid(const QString& jid)
{
    const Jid parsed(jid.toUtf8().constData());
    return parsed.isValid() ? parsed.bareText() : jid;
}

// Null for a null pointer and for an ITalk of another class, so callers must test the result. It
// is const so that readers and writers can share it.
const Session* sessionOf(const ITalk* talk)
{
    return dynamic_cast<const Session*>(talk);
}

} // namespace

// False as long as no application object exists, whatever the thread.
bool onApplicationThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void resetWorld()
{
    World::instance()->reset();
    // The payload limit is static in SocketTransport and not part of the World object, so it is
    // put back separately; a limit set by setFrameLimit would otherwise carry over.
    SocketTransport::setMaxPayload(0);
}

void setFrameLimit(qint64 bytes)
{
    SocketTransport::setMaxPayload(bytes);
}

void addAccount(const QString& jid, const QString& password)
{
    // The account store is edited directly, so the change is noted here, as in the two functions
    // below. It is noted before the edit and regardless of whether the edit alters anything.
    World::instance()->service()->noteChange();
    World::instance()->service()->accounts().add(bareJid(jid), password);
}

void removeAccount(const QString& jid)
{
    World::instance()->service()->noteChange();
    World::instance()->service()->accounts().remove(bareJid(jid));
}

void setAccountDisabled(const QString& jid, bool disabled)
{
    World::instance()->service()->noteChange();
    World::instance()->service()->accounts().setDisabled(bareJid(jid), disabled);
}

void addContacts(const QString& jid, const QString& contact)
{
    // Both names are cut to bare JIDs, as the roster files them. There is no noteChange here: the
    // contact lists track their changes through their versions.
    World::instance()->service()->contactLists().addMutualContacts(bareJid(jid), bareJid(contact));
}

QStringList friendsOf(const QString& jid)
{
    return World::instance()->service()->contactLists().friendsOf(bareJid(jid));
}

NUVV_TALK_ERROR_CODE checkPassword(const QString& jid, const QString& password)
{
    return World::instance()->service()->accounts().check(bareJid(jid), password);
}

bool loadWorld(const QString& path)
{
    return World::instance()->load(path);
}

void setPeerMediaRouting(bool enabled)
{
    World::instance()->service()->peerMedia().setEnabled(enabled);
}

bool serveWorld(const QString& path, QString* error)
{
    return World::instance()->serve(path, error);
}

void failNextLogin(NUVV_TALK_ERROR_CODE code)
{
    World::instance()->service()->failNextLogin(code);
}

void dropConnection(ITalk* session, NUVV_DISCONNECT_REASON reason)
{
    // A null or foreign session is ignored without a sign to the caller.
    if (const Session* simSession = sessionOf(session))
        World::instance()->dropConnection(simSession, reason);
}

void setServicePaused(bool paused)
{
    World::instance()->service()->setPaused(paused);
}

void dropAllConnections(NUVV_DISCONNECT_REASON reason)
{
    World::instance()->service()->dropAll(reason);
}

void dropAccountConnections(const QString& jid, NUVV_DISCONNECT_REASON reason)
{
    World::instance()->service()->dropAccount(bareJid(jid), reason);
}

QList<ITalk*> sessions()
{
    // A list of the sessions as they are at this moment: it does not follow later ones, and the
    // pointers give no ownership.
    QList<ITalk*> talks;
    for (Session* session : World::instance()->sessions())
        talks.append(session);
    return talks;
}

void answerNextGroupOutsideDomain()
{
    World::instance()->answerNextGroupOutsideDomain();
}

void failNextStreamUpdate(int updates)
{
    World::instance()->privateSessionKeys().failNextUpdate(updates);
}

void failNextStreamFinish()
{
    World::instance()->privateSessionKeys().failNextFinish();
}

void setFeatureVersion(int feature, int version)
{
    World::instance()->setFeatureVersion(feature, version);
}

void setDevices(MEDIA_DEVICE_TYPE kind, const QList<DeviceSpec>& devices)
{
    World::instance()->media()->setDevices(kind, devices);
}

void setMediaInitialized(bool initialized)
{
    World::instance()->media()->setInitialized(initialized);
}

void setMicLevel(int level)
{
    World::instance()->media()->setMicLevel(level);
}

void setAudioOutputEnabled(bool enabled)
{
    World::instance()->media()->setAudioOutputEnabled(enabled);
}

void setHDQualityAvailable(bool available)
{
    World::instance()->media()->setHDQualityAvailable(available);
}

void refuseDeviceSetter(MEDIA_DEVICE_TYPE kind, bool refuse)
{
    World::instance()->media()->setRefusesDevice(kind, refuse);
}

void refuseVolumeSetter(MEDIA_DEVICE_TYPE kind, bool refuse)
{
    World::instance()->media()->setRefusesVolume(kind, refuse);
}

void leaveVolumeUnset(MEDIA_DEVICE_TYPE kind, bool unset)
{
    World::instance()->media()->setLeavesVolumeUnset(kind, unset);
}

void setPreviewFrameSize(int width, int height)
{
    World::instance()->media()->setPreviewFrameSize(QSize(width, height));
}

void recordEngineCalls(bool on)
{
    // One switch on CallRecord as a whole, not on a single session.
    CallRecord::setRecording(on);
}

// Null, a foreign session and a session without recorded calls all give an empty list, so the
// result does not tell them apart.
QList<EngineCall> engineCalls(const ITalk* session)
{
    const Session* simSession = sessionOf(session);
    return simSession ? simSession->calls() : QList<EngineCall>();
}

// Keeps the order of the calls and compares names exactly, case included: of "a", "b", "a", asking
// for "a" gives two. The result is a copy that later calls do not extend.
QList<EngineCall> engineCalls(const ITalk* session, const QString& operation)
{
    QList<EngineCall> matching;
    for (const EngineCall& call : engineCalls(session)) {
        if (call.operation == operation)
            matching.append(call);
    }
    return matching;
}

void clearEngineCalls(ITalk* session)
{
    // Only takes back the const that sessionOf added; the session came in as one that may be
    // changed.
    if (auto* simSession = const_cast<Session*>(sessionOf(session)))
        simSession->clearCalls();
}

quint64 listVersion(const QString& jid, EngineList list)
{
    return World::instance()->service()->listVersions().version(bareJid(jid), list);
}

quint64 changeList(const QString& jid, EngineList list)
{
    return World::instance()->service()->changeList(bareJid(jid), list);
}

// The account is cut to its bare JID but the contact goes on as given, since privacy items are
// kept under the text as written.
quint64 putPrivacyItem(const QString& jid, const QString& contact, int action)
{
    return World::instance()->service()->contactLists().putPrivacyItem(bareJid(jid), contact, action);
}

void sendNotification(const QString& jid, const QString& text)
{
    // Addressed to the account, not to one chosen session.
    World::instance()->service()->deliver(bareJid(jid), {{protocol::op, protocol::notification}, {protocol::text, text}});
}

void sendXmlNotification(const QString& jid, const QString& xml)
{
    // The XML travels as plain text in the same field as an ordinary notification and is not
    // parsed here; the operation alone tells the two apart.
    World::instance()->service()->deliver(bareJid(jid), {{protocol::op, protocol::xmlNotification}, {protocol::text, xml}});
}

void sendSystemMessage(const QString& jid, const QString& subject, const QString& message)
{
    World::instance()->service()->deliver(
        bareJid(jid),
        {{protocol::op, protocol::systemMessage}, {protocol::subject, subject}, {protocol::message, message}});
}

// Needs no World: the path and the key go straight to the log reader, here and in the variant
// below.
QStringList readApiLog(const QString& path, const QByteArray& key)
{
    return ApiLog::read(path, key);
}

QList<ApiLogLine> readApiLogLines(const QString& path, const QByteArray& key)
{
    return ApiLog::readLines(path, key);
}

} // namespace nuvv::sim
