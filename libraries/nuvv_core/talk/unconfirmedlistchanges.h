#pragma once

#include "talk/contactinfo.h"
#include "talk/privacyitem.h"
#include "talk/rosteritem.h"
#include "talk/subscription.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace talk {

// The contact-list changes of one account sent to the engine that the service has not
// confirmed yet, in the order sent, the newest one per entry. A change the service never
// took (it was stopped before, the connection was lost, the client was ended) goes out
// again after the next login, until the service's change of that entry comes back. They
// are kept in a file of the account, each written before it is sent, so that they
// outlive the client; one record of the file that does not read is set aside alone.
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
        // The contact's JID, or the address-book entry's id (empty for a new entry).
        QString key;
        // The record's JSON form.
        QJsonObject record;
    };

    // Keeps the changes in the file at `path` from now on, after those an earlier run left
    // in it. Those of another file (another account's) stay in theirs and are forgotten here.
    void open(const QString& path);
    QString path() const { return m_path; }

    void putRosterItem(const RosterItem& item);
    void putPrivacyItem(const PrivacyItem& item);
    void putSubscription(const Subscription& subscription);
    // An address-book entry, contact info or follow-up.
    void putContact(List list, const ContactInfo& contact);
    // The service changed the contact's entry: a change waiting for that entry is confirmed.
    void confirmRosterItem(const RosterItem& item);
    void confirmPrivacyItem(const PrivacyItem& item);
    void confirmSubscription(const Subscription& subscription);
    void confirmContact(List list, const ContactInfo& contact);
    // Takes the change of the entry out into `taken` (the service refused it); false when
    // none waits.
    bool take(List list, const QString& key, Change* taken);

    QList<Change> changes() const { return m_changes; }

    template<class Record>
    static Record recordOf(const Change& change)
    {
        Record record;
        record.fromJson(change.record);
        return record;
    }

private:
    void put(List list, const QString& key, const QJsonObject& record);
    int indexOf(List list, const QString& key) const;
    void removeAt(int index);
    // Replaces the file with the changes; a failed write leaves the previous file.
    void write() const;
    // `damaged`: a line did not read.
    static QList<Change> read(const QString& path, bool* damaged);

    QString m_path;
    QList<Change> m_changes;
};

} // namespace talk
