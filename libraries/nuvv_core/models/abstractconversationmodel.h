#pragma once

#include "storage/request.h"

#include <QList>
#include <QMarginsF>
#include <QMetaType>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AbstractConversationModelPrivate;
class AccountsController;
class QDateTime;
class QStandardItem;

namespace talk {
class Conversation;
class PresenceStore;
class Talk;
} // namespace talk

// The base of every list model that shows people and conversations as rows under
// section headers. The top-level items are the headers, kept in ascending order of
// their section number; the rows are their children, each with a non-empty id (IdRole).
// One id may have rows in several sections.
//
// The base keeps an index from id to rows, so that the change signals of the engine
// wrapper, the accounts cache, the presence store and the phone book reach exactly the
// rows they name through the refresh hooks below. It fills contact and group rows, and
// holds the paging state of the paged subclasses. GUI thread only.
class AbstractConversationModel : public QStandardItemModel
{
    Q_OBJECT

public:
    // The item-data roles of the whole family; the numbers are fixed, since delegates and
    // pages address them by number.
    enum Role {
        IdRole = Qt::UserRole + 1, // QString: contact, conversation or phone-book id
        AvatarRole, // QPixmap
        AvatarMarginsRole, // QMarginsF, read by the contact fill
        NameRole, // QString; on a header the section title
        DetailsRole, // QString: the second line
        LevelPixmapRole, // QPixmap: the level badge on its plate
        LevelIconRole, // QPixmap: the plain level badge
        LevelTextRole, // QString
        BadgeIconRole, // QPixmap: the small icon after the name
        BadgeToolTipRole, // QString
        UnreadCountRole, // qulonglong
        TimeRole, // QString (activityTimeText) or QDateTime
        SortKeyRole, // the sort role: headers their section number
        SearchTextRole, // QString
        UnconfirmedContactRole, // bool
        BlockedRole, // bool
        GroupRole, // bool
        PrivateSessionRole, // bool
        ContactRequestRole, // bool
        PhoneNumberRole, // bool
        RemoteResultRole, // bool
        FollowUpRole, // bool
        HidePresenceRole, // bool, read by the contact fill
        BirthdayRole, // bool
        RosterContactRole, // bool
        ClosableRole, // bool
        HtmlDetailsRole, // bool: DetailsRole is HTML the client built itself (links); else plain text
        ModelRole0 = Qt::UserRole + 28, // meaning set by each model, up to ModelRole8
        ModelRole1,
        ModelRole2,
        ModelRole3,
        ModelRole4,
        ModelRole5,
        ModelRole6,
        ModelRole7,
        ModelRole8,
    };
    Q_ENUM(Role)

    // Without a presence store: rows show no presence.
    AbstractConversationModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);
    AbstractConversationModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                              QObject* parent = nullptr);
    ~AbstractConversationModel() override;

    // The index of the id's row; by default the one indexed last. Invalid when none.
    virtual QModelIndex indexOf(const QString& id) const;

    // The header of a section; null when the section has none.
    QStandardItem* findSectionItem(int section) const;
    // With a section of 0 or more, the id's row in that section; with a negative one,
    // the id's row indexed last. Null when none.
    QStandardItem* item(const QString& id, int section = -1) const;
    bool hasItem(const QString& id, int section) const;
    // Every row of the id, the one indexed last first.
    QList<QStandardItem*> items(const QString& id) const;
    // The id of every row; an id with several rows occurs several times.
    QStringList ids() const;

    bool isFetching() const;

    // QTreeView asks for a page whenever it lays rows out, which would load every page
    // without a scroll; so views that page at the end of their scroll range hold the
    // paging (once per view). While it is held, fetchMore loads a page only when asked
    // through requestMore.
    void holdPaging();
    void releasePaging();
    void requestMore(const QModelIndex& parent);

    // The short text of a last activity (a UTC time): the time of day for today, the
    // day's short name for the seven days before and for later days, else the short
    // date; empty for an invalid time.
    static QString activityTimeText(const QDateTime& time);

signals:
    void fetchingChanged();

protected:
    // The people pickers' rows: black names, no second line, the name as the tooltip.
    // Nothing for any other role.
    static std::optional<QVariant> pickerRowData(const QModelIndex& index, int role);

    // Rows one page of a paged subclass adds.
    static constexpr int pageSize = EventStorage::Request::defaultLimit;

    // Marks a change of the model's own rows for its lifetime (scopes nest): while it
    // lasts, isChanging() is true. Views and model checkers react to change signals by
    // asking for more rows at once; paged subclasses ignore fetchMore meanwhile, so that
    // one change never loads pages as a side effect.
    class ChangeScope
    {
    public:
        explicit ChangeScope(const AbstractConversationModel* model);
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        const AbstractConversationModel* m_model;
    };
    bool isChanging() const;
    // fetchMore loads nothing inside a change, nor while the paging is held and the page
    // was not asked for through requestMore.
    bool ignoresFetchMore() const;
    // Connects a signal of another object to a handler that runs as one change.
    template <class Sender, class Signal, class Handler>
    void connectChange(Sender* sender, Signal signal, Handler handler)
    {
        connect(sender, signal, this, [this, handler](const auto&... arguments) {
            const ChangeScope scope(this);
            handler(arguments...);
        });
    }

    // The services the rows are filled from; null when the model was built without
    // one, or once it is gone.
    talk::Talk* talk() const;
    AccountsController* accounts() const;
    talk::PresenceStore* statuses() const;

    // Hooks.
    virtual QString sectionTitle(int section) const = 0;
    // Fills a contact row: name, picture with presence, blocked flag, level badge.
    virtual void updateItem(QStandardItem* item, const QString& jid);
    // Fills a group-conversation row: name and group picture.
    virtual void updateItem(QStandardItem* item, const talk::Conversation& conversation);
    // Runs before every reset of the model (QStandardItemModel::clear included): forgets
    // headers, index and telephone-number ids and ends fetching. Subclasses that keep
    // data of their own call the base first. Owners reset the model with
    // QStandardItemModel::clear, which this hides.
    virtual void clear();
    // Order of a section's rows by SortKeyRole.
    virtual Qt::SortOrder sortOrder(int section) const;
    // The change routing lands here; by default each refreshes the rows of the ids.
    virtual void accountsChanged(const QStringList& ids);
    virtual void avatarsChanged(const QStringList& ids);
    virtual void contactInfosChanged(const QStringList& ids);
    virtual void addressBookChanged(const QStringList& ids);
    // Refreshes every telephone-number row seen since the last reset: a phone-book
    // entry renames them whatever numbers it names.
    virtual void phoneBookChanged(const QStringList& numbers);
    virtual void refreshId(const QString& id);
    virtual void statusesChanged(const QStringList& ids);
    virtual void rosterChanged(const QStringList& ids);

    // Operations for the subclasses.
    // A new row with the id, not yet in the model or the index.
    QStandardItem* newItem(const QString& id) const;
    // The header of the section, created at its sorted place when missing, so that the
    // rows already shown never move.
    QStandardItem* sectionItem(int section);
    // Indexes the items and appends them under the section's header, created when
    // needed. Null items and items without id are dropped (and deleted); with none
    // left, nothing is created. Nothing is sorted.
    void appendItems(int section, const QList<QStandardItem*>& items);
    // Moves the id's row to the end of another section; an emptied source header goes.
    void moveItem(const QString& id, int fromSection, int toSection);
    // Each removes one row and then the header when it has no rows left.
    void removeItem(const QString& id, int section);
    // The first row of the section whose role holds the value as text.
    void removeItemByRole(const QString& value, int section, int role);
    // The header with all its rows and their index entries.
    void removeSection(int section);
    // Sorts the rows of each existing section from first to last (a stable sort).
    void sortSections(int first, int last);
    // Fills the row through the updateItem hook for a group or a contact; nothing
    // without an accounts cache.
    void refreshItem(QStandardItem* item, const QString& id);
    // refreshItem for every row of the ids; nothing on an empty model.
    void updateItems(const QStringList& ids);
    // fetchingChanged only on a change.
    void setFetching(bool fetching);

    // The name shown for a contact or group JID; its user part without a service
    // locator.
    static QString conversationDisplayName(const QString& jid);

private:
    void connectChangeRouting();
    void onPrivacyItemsReceived();
    // Takes the row out of the index and the model, and its header once it is empty.
    void removeIndexedRow(int section, QStandardItem* row);

    std::unique_ptr<AbstractConversationModelPrivate> d;
};

// Held by AvatarMarginsRole.
Q_DECLARE_METATYPE(QMarginsF)
