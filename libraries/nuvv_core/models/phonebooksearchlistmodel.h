#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class AccountsController;

// The telephone numbers of the phone book that match what the user types, for the
// number entry. The search index (one entry per number, sorted by name) and every
// search are made on the global thread pool; the matches turn into rows a page at a
// time as the view asks for more.
class PhoneBookSearchListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        AvatarRole = Qt::UserRole + 100,
        FlagRole,
        RateTextRole,
        FormattedNumberRole,
    };

    // The pool tasks, as the test seam sees them.
    enum class Task {
        BuildIndex,
        Search,
    };

    struct SearchIndex
    {
        // The phone-book entry owning the number: a service JID or an address-book id.
        QString id;
        QString name;
        // "<name> <number>": what searches look in.
        QString searchText;
        // Always with its leading "+".
        QString number;
        // "<name> (<field label>: <number>)"
        QString displayText;
        QString regionCode;
        // The first call rate of the region, 0 without one.
        double rate = 0.0;
    };
    using Index = QVector<SearchIndex>;

    // `rates` may be null; the entries then carry their number alone.
    explicit PhoneBookSearchListModel(AccountsController* rates, QObject* parent = nullptr);
    // Waits for the model's tasks still running on the pool.
    ~PhoneBookSearchListModel() override;

    // Empties the model at once and builds the index of `numbers` anew.
    void setPhoneBookNumbers(const QStringList& numbers);
    // Searches `text` as given (two blanks are a search); an empty text empties the
    // model at once, without searchResultReceived.
    void startSearch(const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Pool thread: one entry per number, sorted by name (UTF-16 code units).
    static Index buildSearchIndex(AccountsController* rates, const QStringList& numbers);
    // Pool thread: the positions of the entries whose search text holds `text`, any
    // case, in index order.
    static QVector<int> search(const Index& index, const QString& text);

    // Runs at the start of every pool task of every model; lets tests hold tasks back.
    static void setTaskHookForTesting(const std::function<void(Task)>& hook);

signals:
    // A search has finished and its first page is in the model.
    void searchResultReceived();

private:
    void setSearchIndex(const Index& index);
    void applySearch(const QString& text, quint64 indexVersion, const QVector<int>& results);
    void showNextPage(const QModelIndex& parent);

    QPointer<AccountsController> m_rates;
    Index m_index;
    // Positions in m_index of the matches of the last search applied.
    QVector<int> m_results;
    int m_shown = 0;
    bool m_changing = false;
    // Only the newest index build and the newest search are applied.
    quint64 m_indexBuilds = 0;
    quint64 m_searches = 0;
    // Counts the indexes set; a search made on an earlier one is run again.
    quint64 m_indexVersion = 0;
};
