#pragma once

#include "models/abstractsearchmodel.h"

#include <QMutex>
#include <QSet>
#include <QString>

// The checkable contact list of the contact pickers: the user's contacts filtered by a
// typed text, without the members of a given conversation and never a group. Pending
// roster entries, phone-book contacts and those who cannot join a group can be left out. Checked contacts stay
// checked across new searches.
class RosterFilterModel : public AbstractSearchModel
{
    Q_OBJECT

public:
    enum FilterFlag {
        // Roster entries whose request is still pending.
        WithoutPending = 1,
        // The JIDs of the engine's address book that are not in the roster.
        WithoutPhoneBook = 2,
        // Everyone the service would leave out of a group the user makes: all but the
        // friends she has not blocked.
        OnlyGroupMembers = 4,
    };

    RosterFilterModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                      QObject* parent = nullptr);
    ~RosterFilterModel() override;

    // Both take effect at the next search.
    void setConversationId(const QString& conversationId);
    // FilterFlag bits; WithoutPending | WithoutPhoneBook unless set.
    void setFilterMode(int mode);

    // Black text, an empty second line and the name as tool tip.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A check state set on a row, by a click or a key, also marks its JID as checked or not.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void fetchMore(const QModelIndex& parent) override;
    QString sectionTitle(int section) const override;

public slots:
    // Checks or unchecks the JID's row, and remembers or forgets the JID.
    void setChecked(const QString& jid, bool checked);
    // Unchecks every remembered row and forgets them all.
    void resetCheckedItems();

signals:
    // A JID became checked or unchecked, however that happened.
    void checkedChanged(const QString& jid, bool checked);

protected:
    SearchResult runSearch(const QString& predecate) const override;

private:
    void remember(const QString& jid, bool checked);

    // Guards the conversation and the mode, which the search reads on its thread.
    mutable QMutex m_mutex;
    QString m_conversationId;
    int m_filterMode = WithoutPending | WithoutPhoneBook;
    QSet<QString> m_checkedItems;
};
