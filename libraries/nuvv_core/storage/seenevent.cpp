/*
 * Holds who has seen a conversation and words it for display. Entries come from the engine's
 * receipt in the constructor or from stored JSON through fromJson(), whose form toJson() writes;
 * both append to one list in the order given. seenText() picks its wording from that list and from
 * whether the conversation is a conference, and uses formatSeenTime() for the time outside
 * conferences.
 */
#include "storage/seenevent.h"

#include "storage/eventprivate.h"
#include "talk/enginevalue.h"
#include "talk/jid.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/clock.h"

#include "nuvv/ilist.h"
#include "nuvv/iseen.h"
#include "nuvv/iseenby.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace EventStorage {

namespace {

const QLatin1String seenByKey("seenBy");
using talk::json::jidKey;
using talk::json::timestampKey;

// Seven days back would bear today's weekday name again, so the weekday form ends at six.
constexpr int weekdayFormDays = 6;

std::optional<EventPrivate::EngineFields> seenFields(const nuvv::ISeen* seen)
{
    if (!seen)
        return std::nullopt;
    const QString conversationId = talk::bareJid(seen->conversation());
    return EventPrivate::EngineFields{conversationId, conversationId, talk::bareJid(seen->author()),
                                      talk::fromEngineDateTime(seen->time())};
}

} // namespace

class SeenEventPrivate : public EventPrivate
{
    // Gives the class its own tr() with the class name as translation context; renaming the class
    // would detach existing translations.
    Q_DECLARE_TR_FUNCTIONS(SeenEventPrivate)

public:
    explicit SeenEventPrivate(const nuvv::ISeen* seen = nullptr)
        : EventPrivate(talk::SeenEventRecord, seenFields(seen))
    {
        if (!seen) {
            // An empty receipt names nobody and has no time.
            id.clear();
            authorId.clear();
            timestamp = QDateTime();
            return;
        }
        const nuvv::IList* entries = seen->seenBy();
        // A missing list counts as empty, and entries that listItem() gives as null are skipped.
        const int count = entries ? entries->count() : 0;
        for (int i = 0; i < count; ++i) {
            if (const auto* entry = nuvv::listItem<const nuvv::ISeenBy>(entries, i))
                seenBy.append({talk::bareJid(entry->jid()), talk::fromEngineDateTime(entry->time())});
        }
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        const QJsonArray entries = json.value(seenByKey).toArray();
        // Entries go after those already held; a missing or non-array value adds none.
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            seenBy.append({talk::json::toString(entry.value(jidKey)),
                           talk::json::toUtcDateTime(entry.value(timestampKey))});
        }
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        QJsonArray entries;
        for (const SeenInfo& info : seenBy)
            entries.append(QJsonObject{{jidKey, info.jid}, {timestampKey, talk::json::fromDateTime(info.timestamp)}});
        json.insert(seenByKey, entries);
        return json;
    }

    talk::SharedDataPrivate* clone() const override { return new SeenEventPrivate(*this); }

    QString seenText(int participantCount) const
    {
        if (seenBy.isEmpty())
            return QString();
        if (!talk::isConferenceJid(conversationId))
            return fillIn(tr("Seen at %0"), {SeenEvent::formatSeenTime(seenBy.first().timestamp)});
        // Tested before the participant count, so a lone viewer is named even when the count is 1.
        // With 5 participants, 1 entry gives the name, 3 give the number and 5 give everyone.
        if (seenBy.size() == 1)
            return fillIn(tr("Seen by %0"), {isolatedDisplayName(seenBy.first().jid)});
        if (seenBy.size() == participantCount)
            return tr("Seen by everyone");
        return fillIn(tr("Seen by %0 people"), {QString::number(seenBy.size())});
    }

    QList<SeenInfo> seenBy;
};

SeenEvent::SeenEvent(const nuvv::ISeen* seen)
    : Event(new SeenEventPrivate(seen))
{
}

SeenEvent::SeenEvent(const Event& event)
    : Event(privateAs<SeenEventPrivate>(event))
{
}

QList<SeenInfo> SeenEvent::seenBy() const
{
    return d_func<SeenEventPrivate>()->seenBy;
}

QString SeenEvent::seenText(int participantCount) const
{
    return d_func<SeenEventPrivate>()->seenText(participantCount);
}

QString SeenEvent::formatSeenTime(const QDateTime& time, const QLocale& locale)
{
    const QDateTime local = time.toLocalTime();
    const QDate today = Clock::today();
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat).remove(QLatin1String(":ss"));
    const QDate date = local.date();
    if (date == today)
        return locale.toString(local, timeFormat);
    QString dateFormat;
    // The year is tested first: on 2 January, 30 December is only three days ago but still gets
    // the date with its year.
    if (date.year() < today.year())
        dateFormat = QStringLiteral("MMM, dd yyyy %0");
    else if (date < today && date >= today.addDays(-weekdayFormDays))
        dateFormat = QStringLiteral("ddd, %0");
    else
        dateFormat = QStringLiteral("MMM, dd %0");
    // The time pattern goes into the date pattern first, so that a single toString() call formats
    // both.
    return locale.toString(local, dateFormat.replace(QLatin1String("%0"), timeFormat));
}

} // namespace EventStorage
