#pragma once

#include "models/abstractconversationmodel.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class PhoneBookFriends;
class QStandardItem;
template <typename T>
class QFutureWatcher;

namespace Backend {
class Account;
} // namespace Backend

namespace talk {
class ContactInfo;
class Conversation;
} // namespace talk

// The base of the lists that answer a search text typed by the user. The search runs
// on the global thread pool, one at a time: texts typed meanwhile are kept, only the
// newest one is searched next, and an answer to a text the user has already changed is
// dropped. The finished result list waits in `results` until the subclass turns it
// into rows, page by page.
class AbstractSearchModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    // One result: the row's id (a JID), a text of the subclass's (the display name for
    // the contact lists) and the key the results are ordered by.
    struct SearchIndex
    {
        QString id;
        QString text;
        QString sortKey;
    };
    using SearchResult = QPair<QString, QList<SearchIndex>>;

    // Without a presence store (rows show no presence), or with one.
    AbstractSearchModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);
    AbstractSearchModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                        QObject* parent = nullptr);
    // Waits for the running search.
    ~AbstractSearchModel() override;

    bool canFetchMore(const QModelIndex& parent) const override;
    QModelIndex indexOf(const QString& id) const override;
    // The header of the footer section; invalid for a model without one.
    virtual QModelIndex footerIndex() const;

    // Each character becomes the first character of its Unicode decomposition, so that
    // an accented letter matches its base letter. Case is kept.
    static QString normalizeSearchText(const QString& text);
    // By sort key, case-insensitively.
    static bool compareSearchIndex(const SearchIndex& a, const SearchIndex& b);

    // Runs at the start of every search, on the pool thread, with the text searched;
    // lets tests hold a search back and count the searches.
    static void setSearchHookForTesting(const std::function<void(const QString&)>& hook);

signals:
    // The final search has finished with rows to come, or with none; the old rows are
    // gone by then.
    void resultsReceived();
    void noResultsReceived();

public slots:
    // Keeps the text and starts a search unless one runs: that one notices the change
    // when it ends.
    virtual void setSearchPredecate(const QString& predecate);

protected:
    // The search itself, on a pool thread while the GUI thread goes on: it reads the
    // model through const access only and returns the text it was given. Subclasses
    // whose search reads members of their own call waitForSearch in their destructor.
    virtual SearchResult runSearch(const QString& predecate) const;

    using AbstractConversationModel::updateItem;
    // A contact row's sort key follows its name, lower-cased.
    void updateItem(QStandardItem* item, const QString& jid) override;
    void clear() override;
    // Blocks until the running search has ended.
    void waitForSearch();
    // The latest text the user asked for.
    QString predecate() const;
    // Takes the next page of results (forty at most) off the front as rows, each filled
    // by fillSearchItem and then by `finish`.
    QList<QStandardItem*> takeResultPage(const std::function<void(QStandardItem*, const SearchIndex&)>& finish);

    // A phone-book contact: its id, the telephone flag, its display name and the
    // telephone picture.
    void fillContactItem(QStandardItem* item, const talk::ContactInfo& contact);
    // A conversation or contact JID, filled by the base's hooks.
    void fillConversationItem(QStandardItem* item, const talk::Conversation& conversation);

    // Pool thread: the texts a contact is found by beside its display name: the first
    // and last name of its account, the JID of a service user (not a telephone number's)
    // and every telephone number of the phone book, the engine's first.
    static QStringList contactSearchTexts(const QString& jid, const Backend::Account& account);
    // The names of the phone-book entries that stand for a listed contact, by contact: she
    // is found by them, in place of the entries.
    static QHash<QString, QStringList> secondEntryNames(const PhoneBookFriends& friends,
                                                        const QHash<QString, talk::ContactInfo>& addressBook);
    // Where the normalised text occurs in the normalised join of the texts, ignoring
    // case; -1 when nowhere.
    static int searchPosition(const QString& normalizedText, const QStringList& texts);

private:
    // A phone-book contact when the engine's address book holds the JID and it is no
    // service user, otherwise the conversation of the JID.
    void fillSearchItem(QStandardItem* item, const QString& jid);
    void startSearch(const QString& predecate);
    void onSearchFinished();

    QList<SearchIndex> m_results;
    QString m_predecate;
    QFutureWatcher<SearchResult>* m_watcher = nullptr;
    // Set by a reset while a search runs: its answer belongs to what was reset.
    bool m_runningSearchStale = false;
};

Q_DECLARE_TYPEINFO(AbstractSearchModel::SearchIndex, Q_MOVABLE_TYPE);
