/*
 * Loads the earnings page by page from the wallet controller and answers flag pictures from the
 * country codes in the rows. fetchMore picks the next page and notes it in m_askedPage; when the
 * wallet reports that page, updateData takes over its paging figures and appends its rows.
 * Clearing the model by any path also resets the paging, so the next fetch begins with the first
 * page again.
 */
#include "models/earningshistorymodel.h"

#include "backend/earningshistory.h"
#include "models/countryinfolistmodel.h"
#include "walletcontroller.h"

#include <QList>
#include <QStandardItem>

#include <cmath>

using Backend::EarningsHistoryItem;

namespace {

constexpr int firstEarningsPage = -1;
constexpr int earningsPageSize = 200;
constexpr int smallFlagKind = 0;

QStandardItem* earningRow(const EarningsHistoryItem& earning, double amount, int type)
{
    auto* row = new QStandardItem;
    row->setEditable(false);
    row->setData(earning.accountId(), EarningsHistoryModel::AccountIdRole);
    row->setData(amount, EarningsHistoryModel::AmountRole);
    row->setData(earning.autodonationAmount(), EarningsHistoryModel::AutodonationAmountRole);
    row->setData(earning.id(), EarningsHistoryModel::IdRole);
    row->setData(earning.profileCountry(), EarningsHistoryModel::ProfileCountryRole);
    row->setData(earning.countryCode(), EarningsHistoryModel::CountryCodeRole);
    row->setData(qlonglong(earning.earningDate()), EarningsHistoryModel::EarningDateRole);
    row->setData(qlonglong(earning.reportedDate()), EarningsHistoryModel::ReportedDateRole);
    row->setData(type, EarningsHistoryModel::TypeRole);
    row->setData(earning.level(), EarningsHistoryModel::LevelRole);
    row->setData(earning.onHold(), EarningsHistoryModel::OnHoldRole);
    return row;
}

} // namespace

EarningsHistoryModel::EarningsHistoryModel(WalletController* wallet, QObject* parent)
    : QStandardItemModel(parent)
    , m_wallet(wallet)
{
    setObjectName(QStringLiteral("EarningsHistoryModel"));
    // clear() emits this signal, so rows and paging cannot get out of step, whoever empties the
    // model.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, &EarningsHistoryModel::resetPaging);
    if (!wallet)
        return;
    connect(wallet, &WalletController::earningsHistoryPageReceived, this, [this](int askedPage) {
        // Pages asked for by someone else, or again, are theirs: only the page asked for adds rows.
        if (m_fetching && m_wallet && askedPage == m_askedPage)
            updateData(m_wallet->earningsHistory());
    });
    // m_page stays where it was, so the next fetchMore asks for the same page again.
    connect(wallet, &WalletController::earningsHistoryRequestFailed, this, [this] { m_fetching = false; });
    // A changed history makes the loaded pages stale. With the fetch mark gone, an answer still on
    // its way is ignored until a new fetch starts.
    connect(wallet, &WalletController::earningsHistoryUpdate, this, [this] {
        m_fetching = false;
        clear();
    });
    connect(wallet, &WalletController::cleared, this, [this] { clear(); });
    updateData(wallet->earningsHistory());
}

EarningsHistoryModel::~EarningsHistoryModel() = default;

bool EarningsHistoryModel::canFetchMore(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return !m_fetching;
}

void EarningsHistoryModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    if (m_fetching || !m_wallet)
        return;
    // Before the first answer the first page is asked for; later the one after m_page. With
    // m_totalPages 3, page 2 leads to a request for page 3, and page 3 to none.
    if (m_page <= firstEarningsPage)
        m_askedPage = m_page;
    else if (m_page >= m_totalPages)
        return;
    else
        m_askedPage = m_page + 1;
    // Set before the request, because the handler of a received page drops answers while no fetch
    // is marked.
    m_fetching = true;
    m_wallet->requestEarningsHistory(m_askedPage, m_pageSize);
}

QVariant EarningsHistoryModel::data(const QModelIndex& index, int role) const
{
    if (role == FlagSizeRole)
        return CountryInfoListModel::flagSize(smallFlagKind);
    if (role == Qt::DecorationRole) {
        // A donation goes to the user's own country.
        const bool donation = index.data(TypeRole).toInt() == EarningsHistoryItem::AUTODONATION;
        // These lookups come back into data() with other roles, which the base class answers from
        // the stored values.
        const QString code = index.data(donation ? ProfileCountryRole : CountryCodeRole).toString();
        return CountryInfoListModel::flagPixmap(code, smallFlagKind);
    }
    return QStandardItemModel::data(index, role);
}

void EarningsHistoryModel::updateData(const Backend::EarningsHistory& history)
{
    const QList<EarningsHistoryItem> earnings = history.earnings();
    if (earnings.isEmpty())
        return;
    m_page = history.pageNumber();
    // A page that names no size of its own keeps the one asked for.
    if (history.pageSize() > 0)
        m_pageSize = history.pageSize();
    m_totalElements = history.totalElementsNr();
    m_totalPages = history.totalPagesNr();

    QList<QStandardItem*> rows;
    for (const EarningsHistoryItem& earning : earnings) {
        rows << earningRow(earning, earning.amount(), earning.type());
        // Amounts this close to zero count as no donation, and the sign does not matter. An
        // earning of 5 with a donation of 0.5 gives a row of 5 with its own type and then one of
        // 0.5 typed AUTODONATION, both with the same id.
        if (std::abs(earning.autodonationAmount()) > 1e-12)
            rows << earningRow(earning, earning.autodonationAmount(), EarningsHistoryItem::AUTODONATION);
    }
    // The mark goes before the rows are added, so that a view asking for more in response to the
    // insertion is not turned down.
    m_fetching = false;
    invisibleRootItem()->appendRows(rows);
    emit fetchedItemsReceived();
}

void EarningsHistoryModel::resetPaging()
{
    m_page = firstEarningsPage;
    m_pageSize = earningsPageSize;
    m_totalElements = -1;
    m_totalPages = -1;
    m_fetching = false;
}
