#pragma once

#include <QList>
#include <QPointer>
#include <QStandardItemModel>

class DoGoodController;

namespace Backend {
class DoGoodItem;
}

// The days of the user's charity history, oldest first, for the history strip. Older
// pages are fetched on request with the id of the oldest row.
class DoGoodHistoryModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        IdRole = Qt::UserRole + 100,
        AmountRole,
        TimeRole,
        StatusRole,
    };

    // `controller` must not be null.
    explicit DoGoodHistoryModel(DoGoodController* controller, QObject* parent = nullptr);
    ~DoGoodHistoryModel() override;

    void appendItems(const QList<Backend::DoGoodItem>& items);
    // Asks for the entries older than row 0; views never call it by themselves, the
    // history strip does when it nears the oldest row.
    void fetchMore(const QModelIndex& parent) override;

    bool isFetching() const { return m_fetching; }
    // The last batch was not empty, so older entries may exist.
    bool hasMore() const { return m_hasMore; }

signals:
    void fetchedItemsReceived();

private:
    void showCurrentState();

    QPointer<DoGoodController> m_controller;
    bool m_fetching = false;
    bool m_hasMore = false;
};
