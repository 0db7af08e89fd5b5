#pragma once

#include "models/abstractconversationmodel.h"
#include "talk/contactinfo.h"
#include "talk/rosteritem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class PhoneBookFriends;

// The contact list: the roster in three sections by group (favorites, friends, saved
// groups) and the engine's address book in a fourth. A whole roster or address book is
// copied and sorted on the global thread pool; the result waits as pending entries that
// become rows forty at a time as the view asks for more. Single changes show at once.
class RosterItemModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    enum Section {
        FavoritesSection = 0,
        FriendsSection = 1,
        SavedGroupsSection = 2,
        PhoneNumbersSection = 3,
    };

    // One row waiting to be inserted.
    struct Entry
    {
        enum Kind {
            Roster = 0,
            PhoneBook = 1,
        };

        QString id;
        // The section number, then the lower-cased display name; empty without an
        // accounts cache.
        QString sortKey;
        talk::RosterItem rosterItem;
        talk::ContactInfo contact;
        int kind = Roster;
        int section = FriendsSection;
    };

    // The result of one build: the entries in sortKey order and, for a roster, every JID.
    struct Data
    {
        QList<Entry> entries;
        QStringList jids;
    };

    RosterItemModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                    QObject* parent = nullptr);
    ~RosterItemModel() override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QString sectionTitle(int section) const override;

    // The section of a roster group: favorites and saved groups have their own, every
    // other group is a friend.
    static int sectionOf(int group);
    // Mutually subscribed and made at most seven whole days ago (or in the future).
    static bool isNewContact(const talk::RosterItem& rosterItem);
    // Saved groups, friends and those the user asked are listed; a contact who is no
    // longer a friend is not.
    static bool isListed(const talk::RosterItem& rosterItem);

    // Pool thread: the entries of a roster or address-book copy, named when `withNames`.
    static Data buildRosterData(const QHash<QString, talk::RosterItem>& roster, bool withNames);
    static Data buildAddressBookData(const QHash<QString, talk::ContactInfo>& addressBook, bool withNames);

protected:
    void updateItem(QStandardItem* item, const QString& jid) override;
    void updateItem(QStandardItem* item, const talk::Conversation& conversation) override;
    void clear() override;
    void accountsChanged(const QStringList& ids) override;
    void contactInfosChanged(const QStringList& ids) override;
    void refreshId(const QString& id) override;
    // The model follows the roster and the address book itself.
    void rosterChanged(const QStringList& ids) override;
    void addressBookChanged(const QStringList& ids) override;
    // The contacts' numbers may now cover phone-book entries, or no longer.
    void phoneBookChanged(const QStringList& numbers) override;

private:
    // The section number, then the lower-cased display name; empty without names.
    static QString sortKeyOf(int section, const QString& id, bool withNames);
    void onRosterReceived();
    void onAddressBookReceived();
    void onRosterDataReady(const Data& data);
    void onAddressBookDataReady(const Data& data);
    void onRosterItemAdded(const talk::RosterItem& rosterItem);
    void onRosterItemUpdated(const talk::RosterItem& oldRosterItem, const talk::RosterItem& newRosterItem);
    void onRosterItemRemoved(const talk::RosterItem& rosterItem);
    // The JID's rows and waiting entries go, whatever their section.
    void forgetRosterEntry(const QString& jid);
    void onAddressBookItemAdded(const talk::ContactInfo& contact);
    void onAddressBookItemUpdated(const talk::ContactInfo& contact);
    // A phone-book entry that stands for a listed contact has no row of its own; one that
    // no longer does gets its row back.
    void syncPhoneBookRows();
    void scheduleSyncPhoneBookRows(const QString& contact = QString());
    PhoneBookFriends currentFriends() const;
    // One batch from the roster entries, or once the roster is in, the phone book's.
    void loadBatch();
    void fillRosterItem(QStandardItem* item, const talk::RosterItem& rosterItem);
    void fillPhoneBookItem(QStandardItem* item, const talk::ContactInfo& contact);
    void completeItem(QStandardItem* item, const QString& jid);
    void downloadProfiles(const QStringList& jids, int strategy);

    QList<Entry> m_pendingRoster;
    QList<Entry> m_pendingPhoneBook;
    bool m_rosterLoaded = false;
    // An address-book build runs: its entries come through the batches.
    bool m_addressBookBuilding = false;
    bool m_syncScheduled = false;
    // Only the newest build of each kind is shown: an older one that ends later would
    // bring back what the newer one replaced.
    quint64 m_rosterBuilds = 0;
    quint64 m_addressBookBuilds = 0;
};
