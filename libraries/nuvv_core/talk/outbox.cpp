/*
 * Holds waiting events in one list, in the order they were put, and mirrors the kept ones to a
 * file. Conversation and id together identify an entry, so a put with a known pair replaces in
 * place and one with a new pair appends. The file is read only in open(); after that the list is
 * the authority, and a change that concerns kept entries rewrites the file from it. Entries that
 * are not kept live in memory alone.
 */
#include "talk/outbox.h"

#include "talk/keptchangesfile.h"

#include <QHash>
#include <QJsonDocument>
#include <QPair>
#include <QSet>

namespace talk {

namespace {

const QLatin1String eventKind("event");

// The form before kinds: the events' JSON in one encrypted array.
bool readEventArray(const QByteArray& bytes, QList<KeptChange>* changes, bool* damaged)
{
    const QJsonDocument document = QJsonDocument::fromJson(KeptChangesFile::decrypted(bytes));
    if (!document.isArray())
        return false;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject json = value.toObject();
        // The event is built only to learn its id; the JSON is passed on unchanged. An element
        // without an id marks the result as damaged and is skipped, while the others are still
        // read.
        const QString id = EventStorage::Event::createFromJson(json).id();
        if (id.isEmpty())
            *damaged = true;
        else
            changes->append({eventKind, id, json});
    }
    return true;
}

QPair<QString, QString> keyOf(const EventStorage::Event& event)
{
    return {event.conversationId(), event.id()};
}

} // namespace

bool Outbox::open(const QString& path)
{
    // The list already stands for this file, and reading it again would discard the entries that
    // are only in memory.
    if (path == m_path)
        return true;
    bool damaged = false;
    QList<Entry> entries = read(path, &damaged);
    // The path is empty only before the first file is opened. Entries put until then are appended;
    // on a change of file the list is replaced by what the new file holds.
    if (m_path.isEmpty())
        entries += m_entries;
    m_entries = entries;
    m_path = path;
    // Brings kept entries put before opening into the file.
    write();
    return !damaged;
}

void Outbox::put(const EventStorage::Event& event, bool keep, qint64 order)
{
    put(QList<EventStorage::Event>{event}, keep, order);
}

void Outbox::put(const QList<EventStorage::Event>& events, bool keep, qint64 order)
{
    // Positions by key, built once so that a batch does not search the whole list for every event.
    QHash<QPair<QString, QString>, int> indexes;
    for (int i = 0; i < m_entries.size(); ++i)
        indexes.insert(keyOf(m_entries.at(i).event), i);
    bool replaced = false;
    for (const EventStorage::Event& event : events) {
        const auto index = indexes.constFind(keyOf(event));
        if (index != indexes.cend()) {
            // Keeps the position and the old order; the `order` argument counts only for new
            // entries.
            m_entries[*index] = {event, keep, m_entries.at(*index).order};
            replaced = true;
        } else {
            // Recorded at once, so that a second event with the same key in this batch replaces
            // the first instead of being added twice.
            indexes.insert(keyOf(event), m_entries.size());
            m_entries.append({event, keep, order});
        }
    }
    // A replacement is written even without `keep`, because the entry it replaced may have been in
    // the file and has to leave it.
    if (keep || replaced)
        write();
}

bool Outbox::take(const QString& conversationId, const QString& id)
{
    return !take(conversationId, QStringList{id}).isEmpty();
}

// The result follows the order of the list, not that of `ids`; ids that are not waiting are passed
// over.
QList<EventStorage::Event> Outbox::take(const QString& conversationId, const QStringList& ids)
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QList<EventStorage::Event> taken;
    bool kept = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->event.conversationId() != conversationId || !wanted.contains(it->event.id())) {
            ++it;
            continue;
        }
        kept = kept || it->kept;
        taken.append(it->event);
        it = m_entries.erase(it);
    }
    // The file changes only if a kept entry was among those taken.
    if (kept)
        write();
    return taken;
}

QList<EventStorage::Event> Outbox::takeUnkept()
{
    QList<EventStorage::Event> unkept;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->kept) {
            ++it;
            continue;
        }
        unkept.append(it->event);
        it = m_entries.erase(it);
    }
    return unkept;
}

QList<EventStorage::Event> Outbox::events() const
{
    QList<EventStorage::Event> events;
    for (const Entry& entry : m_entries)
        events.append(entry.event);
    return events;
}

QList<Outbox::Waiting> Outbox::waiting() const
{
    QList<Waiting> waiting;
    for (const Entry& entry : m_entries)
        waiting.append({entry.event, entry.order});
    return waiting;
}

EventStorage::Event Outbox::event(const QString& conversationId, const QString& id) const
{
    const int index = indexOf(conversationId, id);
    return index >= 0 ? m_entries.at(index).event : EventStorage::Event();
}

int Outbox::indexOf(const QString& conversationId, const QString& id) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).event.id() == id && m_entries.at(i).event.conversationId() == conversationId)
            return i;
    }
    return -1;
}

void Outbox::write() const
{
    QList<KeptChange> kept;
    for (const Entry& entry : m_entries) {
        if (entry.kept)
            kept.append({eventKind, entry.event.id(), entry.event.toJson(), entry.order});
    }
    KeptChangesFile(m_path).write(kept);
}

QList<Outbox::Entry> Outbox::read(const QString& path, bool* damaged)
{
    const KeptChangesFile file(path, readEventArray);
    // A change is accepted only if it is of the event kind and its payload gives a valid event
    // with the very id stored beside it.
    const QList<KeptChange> changes = file.read([](const KeptChange& change) {
        if (change.kind != eventKind)
            return false;
        const EventStorage::Event event = EventStorage::Event::createFromJson(change.payload);
        return event.isValid() && event.id() == change.id;
    }, damaged);
    QList<Entry> entries;
    // Whatever comes from the file is marked as kept, or the next write() would leave it out.
    for (const KeptChange& change : changes)
        entries.append({EventStorage::Event::createFromJson(change.payload), true, change.order});
    return entries;
}

} // namespace talk
