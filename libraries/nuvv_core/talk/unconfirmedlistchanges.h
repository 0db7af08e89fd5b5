#pragma once

#include "talk/contactinfo.h"
#include "talk/privacyitem.h"
#include "talk/rosteritem.h"
#include "talk/subscription.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace talk {

// The contact-list changes of one account sent to the engine that the service has not
// answered yet, in the order made, the newest one per entry. Each carries an id made once
// when the user acted and that moment; the service applies an id at most once and answers
// it each time it comes, so a change goes out again after every login until its answer
// comes. They are kept in a file of the account (talk/keptchangesfile.h), each written
// before it is sent, so that they outlive the client; the file's earlier form, one
// encrypted line per change, is read once.
class UnconfirmedListChanges
{
public:
    enum class List {
        Roster = 0,
        Privacy = 1,
        Requests = 2,
        AddressBook = 3,
        ContactInfo = 4,
        Followups = 5,
    };

    struct Change
    {
        List list = List::Roster;
        // The contact's JID, or the address-book entry's id.
        QString key;
        // The record's JSON form.
        QJsonObject record;
        // Made once, when the user acted.
        QString id;
        // When the user acted, in milliseconds since the epoch.
        qint64 madeAt = 0;
        // Its place among the account's changes of every kind (KeptChange::order).
        qint64 order = 0;
    };

    // Keeps the changes in the file at `path` from now on, after those an earlier run left
    // in it. Those of another file (another account's) stay in theirs and are forgotten here.
    void open(const QString& path);
    QString path() const { return m_path; }
    // Whether changes of the file did not read since the last call; they were set aside.
    bool takeLost() { return std::exchange(m_lost, false); }

    // Keeps a change the user makes now, with its new id and moment and the given order, in
    // place of any other change of the entry waiting.
    Change put(List list, const QString& key, const QJsonObject& record, qint64 order);
    // The service answered the change of that id: it waits no more. False when none waits.
    bool answer(const QString& id);
    // Takes the change out into `taken` (the service refused it): the change of `id`, or
    // without an id the entry's change; false when none waits.
    bool take(List list, const QString& key, const QString& id, Change* taken);

    QList<Change> changes() const { return m_changes; }

    template<class Record>
    static Record recordOf(const Change& change)
    {
        Record record;
        record.fromJson(change.record);
        return record;
    }

private:
    int indexOf(List list, const QString& key) const;
    void removeAt(int index);
    // Replaces the file with the changes; a failed write leaves the previous file.
    void write() const;
    // `lost`: changes did not read; `renewed`: a change of the earlier form got its id.
    static QList<Change> read(const QString& path, bool* lost, bool* renewed);

    QString m_path;
    QList<Change> m_changes;
    bool m_lost = false;
};

} // namespace talk
