// The presences a session sets and receives.
#include "sim/session.h"

#include "sim/list.h"
#include "sim/protocol.h"
#include "sim/status.h"
#include "sim/world.h"

#include <QDateTime>
#include <QJsonArray>

#include <memory>
#include <utility>

namespace nuvv::sim {

namespace {

// Builds a status from one presence object. Fields the message lacks come out as 0 or empty text,
// because the QJsonValue conversions fall back to those. The caller owns the result.
Status* statusFromJson(const QJsonObject& message)
{
    auto* status = new Status;
    status->setJid(jid(message.value(protocol::jid).toString()).get());
    status->setPresence(message.value(protocol::show).toInt(), message.value(protocol::priority).toInt());
    status->setMessage(message.value(protocol::message).toString().toUtf8().constData());
    status->setCapabilities(message.value(protocol::capabilities).toInt());
    // JSON object keys are strings, so the capability bits travel as decimal text: {"4": 2} sets
    // version 2 for capability 4. presenceMessage() writes the same form.
    const QJsonObject versions = message.value(protocol::capabilityVersions).toObject();
    for (auto it = versions.begin(); it != versions.end(); ++it)
        status->setCapabilityVersion(it.key().toInt(), it.value().toInt());
    const auto when = QDateTime::fromMSecsSinceEpoch(qint64(message.value(protocol::timestamp).toDouble()), Qt::UTC);
    status->setTimestamp(time(when).get());
    return status;
}

} // namespace

// Capabilities are a bit mask, and each set bit gets an entry with the version World knows for it.
// A mask of 5 yields the keys "1" and "4".
QJsonObject Session::presenceMessage(const IStatus* status)
{
    QJsonObject versions;
    const int capabilities = status->capabilities();
    // Stops at bit 30, the highest an int can hold as a positive value; the sign bit is left out.
    for (int bit = 0; bit < 31; ++bit) {
        const int capability = 1 << bit;
        if (capabilities & capability)
            versions.insert(QString::number(capability), World::instance()->featureVersion(capability));
    }
    return {{protocol::op, protocol::presence},
            {protocol::show, status->presence()},
            {protocol::priority, status->priority()},
            {protocol::message, QString::fromUtf8(status->message() ? status->message() : "")},
            {protocol::capabilities, capabilities},
            {protocol::capabilityVersions, versions}};
}

void Session::handlePresence(const QJsonObject& message)
{
    if (m_state != LoggedIn)
        return;
    // The status lives until presenceChanged() returns, then goes with this pointer.
    const std::unique_ptr<Status> status(statusFromJson(message));
    presenceChanged(status.get());
}

void Session::handlePresenceList(const QJsonObject& message)
{
    if (m_state != LoggedIn)
        return;
    // A list too long for one frame comes in parts: it is handed on whole.
    for (const QJsonValue& item : message.value(protocol::items).toArray())
        m_presenceItems.append(item);
    // A missing flag reads as false, so a list sent in a single message is complete at once.
    if (message.value(protocol::more).toBool())
        return;
    List statuses;
    // Taking the items out of the member leaves it empty, so the next list doesn't start with the
    // entries of this one.
    for (const QJsonValue& item : std::exchange(m_presenceItems, QJsonArray()))
        statuses.append(statusFromJson(item.toObject()));
    presenceListReceived(&statuses);
}

} // namespace nuvv::sim
