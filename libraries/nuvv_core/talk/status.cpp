/*
 * Implements the copy-on-write record of one presence report and the texts shown for it. A status
 * is filled from an engine report or, without one, describes this client with its own capability
 * mask and versions. presenceText() is the entry to the display side: it picks a message, a
 * presence name or a "last seen" text, using isOffline(), presenceName() and lastSeenText().
 * Capability versions are kept in a hash that the private part fills with a fixed set of keys, so
 * later code only replaces values.
 */
#include "talk/status.h"

#include "clientservices.h"
#include "talk/enginevalue.h"
#include "talk/recordtype.h"
#include "talk/talk.h"
#include "util/clock.h"
#include "util/formatting.h"

#include "nuvv/istatus.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>

#include <iterator>

namespace talk {

namespace {

// Every status lists these capabilities, in this order, 0 for one it lacks.
const int capabilityKeys[] = {0, 0x1, 0x2, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

class StatusPrivate : public SharedDataPrivate
{
    Q_DECLARE_TR_FUNCTIONS(StatusPrivate)

public:
    StatusPrivate()
        : SharedDataPrivate(StatusRecord)
    {
        // Room for the 15 keys is reserved up front, so filling the hash does not make it grow
        // step by step.
        capabilityVersions.reserve(int(std::size(capabilityKeys)));
        for (int capability : capabilityKeys)
            capabilityVersions.insert(capability, 0);
    }

    // A status travels only inside the program; it has no JSON of its own.
    void fromJson(const QJsonObject&) override {}
    QJsonObject toJson() const override { return QJsonObject(); }
    SharedDataPrivate* clone() const override { return new StatusPrivate(*this); }

    QString jid;
    QString bareJid;
    QString message;
    QDateTime timestamp;
    QDateTime lastOnMobile;
    QHash<int, int> capabilityVersions;
    QString info;
    int presence = 0;
    int capabilities = 0;
};

// Cuts the seconds from the system's short time format: "HH:mm:ss" becomes "HH:mm" and "h:mm:ss
// AP" becomes "h:mm AP". A format without ":ss" is used unchanged.
QString clockText(const QDateTime& local)
{
    const QLocale system = QLocale::system();
    const QString format = system.timeFormat(QLocale::ShortFormat).remove(QLatin1String(":ss"));
    return system.toString(local.time(), format);
}

} // namespace

Status::Status(const nuvv::IStatus* engineStatus)
    : SharedData(new StatusPrivate)
{
    auto* d = static_cast<StatusPrivate*>(d_ptr);
    // Without an engine report the JID stays empty and the presence 0; only the capabilities and
    // their versions are filled in, with this client's values.
    if (!engineStatus) {
        d->capabilities = localCapabilityMask;
        for (auto it = d->capabilityVersions.begin(); it != d->capabilityVersions.end(); ++it)
            it.value() = localCapabilityVersion(it.key());
        return;
    }
    d->jid = fullJid(engineStatus->jid());
    // The qualifier is needed because inside the class the plain name finds the member bareJid(),
    // which takes no argument.
    d->bareJid = talk::bareJid(engineStatus->jid());
    d->presence = engineStatus->presence();
    // The message is text written by the contact, so its length is limited before it is kept.
    d->message = Util::boundedText(fromEngineText(engineStatus->message()), Util::maxPeerTextLength);
    d->timestamp = fromEngineDateTime(engineStatus->timestamp());
    d->lastOnMobile = fromEngineDateTime(engineStatus->lastOnMobile());
    d->info = fromEngineText(engineStatus->info());
    d->capabilities = engineStatus->capabilities();
    for (int capability : capabilityKeys)
        d->capabilityVersions[capability] = engineStatus->capabilityVersion(capability);
}

// Starts from the default status, so a status made from a presence and a message also carries this
// client's capabilities and versions.
Status::Status(int presence, const QString& message)
    : Status()
{
    auto* d = static_cast<StatusPrivate*>(d_ptr);
    d->presence = presence;
    d->message = message;
}

QString Status::jid() const { return d_func<StatusPrivate>()->jid; }

void Status::setJid(const QString& jid)
{
    // setField() handles one member, but two depend on the JID here, so the comparison is made by
    // hand and a single detach covers both writes.
    if (d_func<StatusPrivate>()->jid == jid)
        return;
    auto* d = writable<StatusPrivate>();
    d->jid = jid;
    // "anna@example/phone" gives the bare JID "anna@example". For a text starting with a slash the
    // first section is empty, and the whole text is kept instead.
    const QString bare = jid.section(QLatin1Char('/'), 0, 0);
    d->bareJid = bare.isEmpty() ? jid : bare;
}

QString Status::bareJid() const { return d_func<StatusPrivate>()->bareJid; }
QString Status::message() const { return d_func<StatusPrivate>()->message; }
void Status::setMessage(const QString& message) { setField(&StatusPrivate::message, message); }
QDateTime Status::timestamp() const { return d_func<StatusPrivate>()->timestamp; }
QDateTime Status::lastOnMobile() const { return d_func<StatusPrivate>()->lastOnMobile; }
int Status::presence() const { return d_func<StatusPrivate>()->presence; }
void Status::setPresence(int presence) { setField(&StatusPrivate::presence, presence); }
QString Status::info() const { return d_func<StatusPrivate>()->info; }
int Status::capabilities() const { return d_func<StatusPrivate>()->capabilities; }
QHash<int, int> Status::capabilityVersions() const { return d_func<StatusPrivate>()->capabilityVersions; }

// Presence 0, 1, 7 (invisible) and numbers not listed here count as offline, so an unknown value
// from the engine does not show a contact as reachable.
bool Status::isOffline() const
{
    switch (presence()) {
    case 2: // away
    case 3: // extended away
    case 4: // busy
    case 5: // available
    case 6: // free for chat
    case 8: // available on a mobile device
        return false;
    default:
        return true;
    }
}

// For an offline contact the "last seen" text comes first, then the call forwarding text if asked
// for, and only then the message or presence name. A contact who is not offline gets the message
// or name straight away, whatever the times say.
QString Status::presenceText(int options) const
{
    const auto* d = d_func<StatusPrivate>();
    const QString chosen = (options & PreferMessage) && !d->message.isEmpty() ? d->message : presenceName(d->presence);
    if (!isOffline())
        return chosen;
    // Both times must be valid; the later one is shown. With a timestamp of 10:00 and a mobile
    // time of 10:30, the text says 10:30.
    if (d->timestamp.isValid() && d->lastOnMobile.isValid())
        return lastSeenText(d->lastOnMobile < d->timestamp ? d->timestamp : d->lastOnMobile);
    if (options & CallForwarding)
        return StatusPrivate::tr("Offline - with call forwarding");
    return chosen;
}

QString Status::presenceName(int presence)
{
    switch (presence) {
    case 0:
    case 1:
        return StatusPrivate::tr("Offline");
    case 2:
    case 3:
        return StatusPrivate::tr("Away");
    case 4:
        return StatusPrivate::tr("Busy");
    case 5:
    case 6:
    case 8:
        return StatusPrivate::tr("Available");
    case 7:
        return StatusPrivate::tr("Invisible");
    // An unknown number has no name and gives empty text, although isOffline() counts it as
    // offline.
    default:
        return QString();
    }
}

// Days are counted between local calendar dates, not in spans of 24 hours: someone seen at 23:50
// reads as "yesterday" at 00:10. An invalid time gives empty text.
QString Status::lastSeenText(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toLocalTime();
    const QDate today = Clock::today();
    const QLocale locale = ClientServices::locale();
    const QString clock = clockText(local);

    const QDate date = local.date();
    const qint64 days = date.daysTo(today);
    if (days == 0)
        return StatusPrivate::tr("Last seen today at ") + clock;
    if (days == 1)
        return StatusPrivate::tr("Last seen yesterday at ") + clock;
    // Two to six days back, a weekday name is unambiguous. Seven days back it would be the same
    // name as today's, so from there on the date is shown.
    const QString day = days >= 7 ? locale.toString(date, QLocale::ShortFormat)
                                  : locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
    // Passing both values to one arg() call replaces the two markers in a single pass, so a
    // percent sign inside the first text is not taken for a marker.
    return StatusPrivate::tr("Last seen %1 at %2").arg(day, clock);
}

QList<int> Status::localCapabilities()
{
    static const QList<int> capabilities = {0x40, 0x20, 0x800, 0x4000, 0x400, 0x10, 0x1, 0x2000, 0x8000};
    return capabilities;
}

int Status::localCapabilityVersion(int capability)
{
    const Talk* talk = ClientServices::talk();
    // Without a Talk object the version is 0, the same number that stands for a capability a
    // status lacks.
    return talk ? talk->featureVersion(capability) : 0;
}

QDebug operator<<(QDebug debug, const Status& status)
{
    // Restores the stream's spacing when the function returns, so nospace() does not affect what
    // the caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Status (" << "jid: " << status.jid() << " timestamp: " << status.timestamp()
                    << " msg:" << status.message() << " sentTime: " << status.timestamp()
                    << " presence: " << status.presence() << " last on mobile: " << status.lastOnMobile()
                    << " capabilities: " << status.capabilities()
                    << " local capabilities: " << Status::localCapabilityMask << ')';
    return debug;
}

} // namespace talk
