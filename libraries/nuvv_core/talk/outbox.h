#pragma once

#include "storage/event.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace talk {

// Events of the account in the order put, one per id of a conversation (another
// conversation may use the same id for an item of its own), that the service does not hold:
// the sent ones it has not confirmed yet (messages and the like, and deletions of whole
// histories as hide markers), each going out again at every login until the service's
// copy of it comes back; and those only shown (offers under way, what the service
// refused). Those the user may keep (outside private sessions) are also in an encrypted
// file of the account, so that they outlive a restart of the client.
class Outbox
{
public:
    // Waits with the events kept in the file at `path` from now on. Those of another file
    // stay in theirs; those put before any file was opened join the file's, after them.
    // False when some kept events did not read: they are lost.
    bool open(const QString& path);
    QString path() const { return m_path; }

    // An event with its place among the account's changes (KeptChange::order).
    struct Waiting
    {
        EventStorage::Event event;
        qint64 order = 0;
    };

    // Adds the event at the end, or in place of the waiting one with its conversation and
    // id, which keeps its order. `keep` puts it into the file.
    void put(const EventStorage::Event& event, bool keep, qint64 order = 0);
    // put() of each, with one write of the file.
    void put(const QList<EventStorage::Event>& events, bool keep, qint64 order = 0);
    // Takes the event of `id` in the conversation out; false when none waits.
    bool take(const QString& conversationId, const QString& id);
    // take() of each, with one write of the file; the events taken.
    QList<EventStorage::Event> take(const QString& conversationId, const QStringList& ids);
    // Takes out the events not kept in the file, oldest first.
    QList<EventStorage::Event> takeUnkept();
    QList<EventStorage::Event> events() const;
    QList<Waiting> waiting() const;
    // The event of `id` in the conversation; an invalid one when none waits.
    EventStorage::Event event(const QString& conversationId, const QString& id) const;

private:
    struct Entry
    {
        EventStorage::Event event;
        bool kept = false;
        qint64 order = 0;
    };

    int indexOf(const QString& conversationId, const QString& id) const;
    // Replaces the file with the kept events; a failed write leaves the previous file.
    void write() const;
    static QList<Entry> read(const QString& path, bool* damaged);

    QList<Entry> m_entries;
    QString m_path;
};

} // namespace talk
