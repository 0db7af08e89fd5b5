#pragma once

#include <QPointer>
#include <QStandardItemModel>

class WalletController;

namespace Backend {
class EarningsHistory;
} // namespace Backend

// The signed-in user's earnings history, paged from the wallet controller: one row per
// earning, in the service's order, and after an earning with an auto-donation a second
// row for the donation.
class EarningsHistoryModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        AccountIdRole = 356,
        AmountRole = 357,
        AutodonationAmountRole = 358,
        IdRole = 359,
        ProfileCountryRole = 360,
        CountryCodeRole = 361,
        EarningDateRole = 362,
        ReportedDateRole = 363,
        TypeRole = 364,
        LevelRole = 365,
        OnHoldRole = 366,
        FlagSizeRole = 367,
    };
    Q_ENUM(Roles)

    explicit EarningsHistoryModel(WalletController* wallet, QObject* parent = nullptr);
    ~EarningsHistoryModel() override;

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void updateData(const Backend::EarningsHistory& history);

signals:
    void fetchedItemsReceived();

private:
    void resetPaging();

    QPointer<WalletController> m_wallet;
    int m_page = -1;
    int m_pageSize = 200;
    int m_totalElements = -1;
    int m_totalPages = -1;
    bool m_fetching = false;
    // The page the fetch under way asked for.
    int m_askedPage = -1;
};
