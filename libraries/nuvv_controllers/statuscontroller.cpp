/*
 * Keeps the latest presence of contacts and of the signed-in user in one hash by bare JID, and
 * announces what changed. Reports from the engine enter through updateStatuses() and
 * onOwnStatusReceived(); choices made here go through updateOwnStatus(), which stores first, then
 * signals, then pushes to the engine. The idle flag links the two directions, since it decides how
 * a report about the user's own presence is taken. The version methods at the end compare a
 * contact's capabilities with those of this client.
 */
#include "statuscontroller.h"

#include "talk/jid.h"
#include "talk/talk.h"

#include <QCoreApplication>

namespace {

constexpr int presenceAutoAway = nuvv::STATUS_AWAY;
constexpr int presenceChosenAway = nuvv::STATUS_EXTENDED_AWAY;
// Presences 0 and 1 are kept here but never sent to the engine.
constexpr int lowestPushedPresence = nuvv::STATUS_AWAY;

} // namespace

StatusController::StatusController(talk::Talk* talk, QObject* parent)
    : talk::PresenceStore(parent)
    , m_talk(talk)
{
}

StatusController::~StatusController() = default;

talk::StatusSet StatusController::status(const QString& jid) const
{
    // An unknown JID gets a set built from an empty status; the lookup adds no entry to the hash.
    return m_statuses.value(jid, talk::StatusSet(talk::Status(nullptr)));
}

talk::StatusSet StatusController::loggedUserStatus() const
{
    return status(ownJid());
}

QString StatusController::ownJid() const
{
    // m_talk is a QPointer and turns null by itself when the engine object is destroyed; the own
    // JID is then empty.
    return m_talk ? m_talk->ownJid() : QString();
}

void StatusController::updateStatuses(const QList<talk::Status>& statuses)
{
    QStringList changed;
    for (const talk::Status& status : statuses) {
        const QString key = status.bareJid();
        auto stored = m_statuses.find(key);
        if (stored == m_statuses.end()) {
            m_statuses.insert(key, talk::StatusSet(status));
            // A JID seen for the first time counts as changed whatever its status. Signalling once
            // after the loop lets listeners see the whole batch stored.
            changed.append(key);
        } else if (stored->update(status, false)) {
            changed.append(key);
        }
    }
    if (!changed.isEmpty())
        emit statusesChanged(changed);
}

void StatusController::onOwnStatusReceived(const talk::Status& status)
{
    const QString own = ownJid();
    if (status.bareJid() != own || status.presence() < lowestPushedPresence)
        return;
    // Another device of the user came back: this one stays away while idle.
    if (m_idle && status.presence() == nuvv::STATUS_AVAILABLE) {
        talk::Status idleStatus = loggedUserStatus().status();
        idleStatus.setJid(m_talk ? m_talk->ownFullJid() : QString());
        idleStatus.setPresence(presenceAutoAway);
        idleStatus.setMessage(status.message());
        // Not pushed: this is an answer to a report from the engine, and only the local view has
        // to stay away. The message of the other device is still taken over.
        updateOwnStatus(idleStatus, false);
        return;
    }
    // operator[] creates an empty set when the user has no entry yet, so the first report needs no
    // special case.
    if (m_statuses[own].update(status, true))
        emit loggedUserStatusChanged();
}

void StatusController::removeStatus(const QString& jid)
{
    m_statuses.remove(jid);
}

void StatusController::clear()
{
    // The keys are taken before the hash is emptied, as listeners need to know whose status went.
    // Both signals come afterwards, so a status read in response is already the empty one.
    const QStringList jids = m_statuses.keys();
    m_statuses.clear();
    emit loggedUserStatusChanged();
    emit statusesChanged(jids);
}

void StatusController::setPresenceMessage(const QString& message)
{
    talk::Status status = loggedUserStatus().status();
    status.setMessage(message);
    updateOwnStatus(status, true);
}

void StatusController::setPresence(nuvv::STATUS_SHOW_TYPE presence)
{
    talk::Status status = loggedUserStatus().status();
    status.setPresence(presence);
    updateOwnStatus(status, true);
}

void StatusController::setIdleState(bool idle)
{
    // Stored before the early return, so that onOwnStatusReceived() knows the idle state even when
    // a busy user's presence is left alone.
    m_idle = idle;
    talk::Status status = loggedUserStatus().status();
    if (status.presence() == nuvv::STATUS_BUSY || status.presence() == presenceChosenAway)
        return;
    status.setPresence(idle ? presenceAutoAway : nuvv::STATUS_AVAILABLE);
    updateOwnStatus(status, true);
}

void StatusController::updateOwnStatus(const talk::Status& status, bool push)
{
    // Until the engine echoes the sign-in presence the own set is empty and has no
    // resource: a choice made in that moment belongs to this device.
    talk::Status own = status;
    if (own.jid().isEmpty() && m_talk)
        own.setJid(m_talk->ownFullJid());
    // An update that changes nothing ends here, so choosing the same presence twice neither
    // signals nor pushes again.
    if (!m_statuses[ownJid()].update(own, true))
        return;
    emit loggedUserStatusChanged();
    if (push && m_talk && own.presence() >= lowestPushedPresence)
        m_talk->pushStatus(own);
}

bool StatusController::hasVersionMismatch(const QString& jid, int* comparison, int* mask) const
{
    const auto stored = m_statuses.constFind(jid);
    if (stored == m_statuses.cend() || jid == ownJid())
        return false;
    // With no output wanted, the set's own answer is enough and the loop over capabilities is
    // skipped.
    if (!comparison && !mask)
        return stored->hasVersionMismatch();
    bool differs = false;
    const QList<int> capabilities = talk::Status::localCapabilities();
    for (const int capability : capabilities) {
        const QPair<uint, uint> range = stored->capabilityVersionRange(capability);
        const uint own = m_talk ? uint(m_talk->featureVersion(capability)) : 0;
        if (range.first == range.second && range.first == own)
            continue;
        differs = true;
        // Bits are only added and *comparison is written only on a difference, so the caller must
        // set both to 0 first. An unknown or own JID leaves them untouched.
        if (mask)
            *mask |= capability;
        if (comparison) {
            // A result of 1 outranks -1 in whatever order the capabilities come. With own version
            // 3, the range (3, 4) gives 1 and (2, 4) gives -1; if both occur, the result is 1.
            if (range.first >= own)
                *comparison = 1;
            else if (*comparison != 1)
                *comparison = -1;
        }
    }
    return differs;
}

QString StatusController::capabilityText(int capability)
{
    // Matches single bits only: a combined mask such as 0x60 falls to the default and gives an
    // empty string.
    switch (capability) {
    case 0x20:
        return tr("make audio calls");
    case 0x40:
        return tr("make video calls");
    case 0x400:
        return tr("share contacts");
    case 0x800:
        return tr("transfer files");
    case 0x2000:
        return tr("audio conference");
    default:
        return QString();
    }
}

QString StatusController::capabilityMessage(const QString& jid, int capability) const
{
    const auto stored = m_statuses.constFind(jid);
    const int comparison = stored == m_statuses.cend() ? 0 : stored->compareCapabilityVersion(capability);
    if (comparison == 0)
        return QString();
    // Translated once, at first use.
    static const QString newerTemplate = tr(
        "%1 is on a newer version of the %3 application.\nPlease check for updates by going to Help - Check for "
        "Updates \n and update to the newest version (if available) in order to be able to %2.");
    // Looked up in the "QObject" context, not in that of this class. Changing the context or the
    // text loses the existing translation.
    static const QString olderTemplate = QCoreApplication::translate(
        "QObject", "%1 is on an older version of the %3 application.\nPlease ask him/her to check for updates by "
                   "going to Help - Check for Updates \n and update to the newest version (if available) in order "
                   "to be able to %2.");
    const QString& text = comparison > 0 ? newerTemplate : olderTemplate;
    // The three-argument arg() replaces all places in one pass, so a percent sign inside the JID
    // is not taken for a place marker.
    return text.arg(jid, capabilityText(capability), QCoreApplication::applicationName());
}
