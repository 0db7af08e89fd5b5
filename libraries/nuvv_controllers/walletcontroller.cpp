/*
 * Asks the service for wallet, earnings and network figures and keeps the latest answers for the
 * getters. A public request method builds a request object and hands it to send(), which routes
 * success to the matching Replied method; that method stores what the answer holds before it emits
 * its signal. The account id gates the traffic: with an empty id the request methods return
 * silently. A single timer drives refresh(), and it runs only with a non-zero interval and a
 * suitable session state, so setUpdateInterval() and the session handler both have to keep those
 * two conditions together.
 */
#include "walletcontroller.h"

#include "requests/balancerequest.h"
#include "requests/earningsbalancerequest.h"
#include "requests/earningshistoryrequest.h"
#include "requests/networksizerequest.h"
#include "requests/resetearningsdeltarequest.h"
#include "requests/resetnetworkdeltarequest.h"
#include "sessionmanager.h"
#include "util/logging.h"
#include "util/timing.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace {

constexpr double walletEpsilon = 1e-12;
constexpr qlonglong msPerMinute = 60000;

bool isUnknownAmount(double amount)
{
    // The comparison is relative, which works because -1.0 is not near zero; a real balance of 0.0
    // is therefore a known amount.
    return qFuzzyCompare(amount, -1.0);
}

// The timer's interval for `minutes`: 0 stops it; the rest is clamped to what a timer
// can hold.
int refreshIntervalMs(qlonglong minutes)
{
    if (minutes <= 0)
        return 0;
    // Clamping before multiplying keeps the product inside an int. INT_MAX / 60000 is 35791, so
    // 40000 minutes become 35791 * 60000 = 2147460000 ms.
    const qlonglong ms = std::min(minutes, qlonglong(INT_MAX) / msPerMinute) * msPerMinute;
    return Timing::scaled(int(ms));
}

} // namespace

WalletController::WalletController(SessionManager* sessionManager, QObject* parent)
    : QObject(parent)
    , m_updateTimer(new QTimer(this))
    , m_sessionManager(sessionManager)
{
    // Zero stands for "off" throughout this class. The timer must never be started with it, since
    // a QTimer of interval 0 fires on each pass of the event loop.
    m_updateTimer->setInterval(0);
    connect(m_updateTimer, &QTimer::timeout, this, &WalletController::refresh);
    if (!sessionManager)
        return;
    // The refresh runs only while connected.
    connect(sessionManager, &SessionManager::sessionStateChanged, this, [this](SessionManager::SessionState state) {
        // start() counts a full interval from now, so connecting does not itself fetch anything;
        // requestUpdates() serves that purpose.
        if (state == SessionManager::Connected && m_updateTimer->interval() > 0)
            m_updateTimer->start();
        else
            m_updateTimer->stop();
    });
}

WalletController::~WalletController() = default;

// `ready` takes the exact request type, so pairing a request with another request's handler does
// not compile. `failureText` is captured as a bare pointer and must outlive the request, which the
// literals passed by the callers do.
template <class Request>
void WalletController::send(Request* request, void (WalletController::*ready)(const Request&), const char* failureText)
{
    request->sendOnce(
        this, [this, request, ready] { (this->*ready)(*request); },
        [this, failureText] {
            // A failure leaves the stored figures as they were. Only the history request also
            // tells its listeners; the others just log.
            qCDebug(lcNetwork) << failureText;
            if (std::is_same<Request, EarningsHistoryRequest>::value)
                emit earningsHistoryRequestFailed();
        });
}

void WalletController::requestBalance()
{
    if (m_accountId.isEmpty())
        return;
    send(new BalanceRequest(m_accountId, m_sessionManager), &WalletController::balanceReplied,
         "BalanceRequest retrieval failed");
}

void WalletController::updateEarningsBalance()
{
    if (!m_updateTimer->isActive())
        requestEarningsBalance();
}

void WalletController::requestEarningsBalance()
{
    if (m_accountId.isEmpty())
        return;
    send(new EarningsBalanceRequest(m_accountId, m_sessionManager), &WalletController::earningsBalanceReplied,
         "EarningsBalanceRequest retrieval failed");
}

void WalletController::requestEarningsHistory(int earningsHistoryPage, int earningsHistoryPageSize)
{
    if (m_accountId.isEmpty())
        return;
    auto* request = new EarningsHistoryRequest(m_accountId, m_sessionManager);
    // The page has to be set before send(), which starts the request.
    request->setPage(earningsHistoryPage, earningsHistoryPageSize);
    send(request, &WalletController::earningsHistoryReplied, "EarningsHistoryRequest retrieval failed");
    // Emitted only when a request was made; the early return for an empty account id stays silent.
    emit earningsHistoryRequestSent();
}

void WalletController::requestResetEarningsDelta()
{
    if (m_accountId.isEmpty())
        return;
    send(new ResetEarningsDeltaRequest(m_accountId, m_sessionManager), &WalletController::earningsDeltaResetReplied,
         "ResetEarningsDeltaRequest retrieval failed");
}

void WalletController::updateNetworkSize()
{
    if (!m_updateTimer->isActive())
        requestNetworkSize();
}

void WalletController::requestNetworkSize()
{
    // This request does not carry the account id; the check only keeps it from going out before an
    // account is set.
    if (m_accountId.isEmpty())
        return;
    send(new NetworkSizeRequest(m_sessionManager), &WalletController::networkSizeReplied,
         "NetworkSizeRequest retrieval failed");
}

void WalletController::requestResetNetworkDelta()
{
    if (m_accountId.isEmpty())
        return;
    send(new ResetNetworkDeltaRequest(m_sessionManager), &WalletController::networkDeltaResetReplied,
         "ResetNetworkDeltaRequest retrieval failed");
}

void WalletController::requestUpdates()
{
    if (m_accountId.isEmpty())
        return;
    // The request methods are called directly rather than the update ones, so the figures are
    // fetched even while the timer runs. The history uses its defaults, page -1 and 200 entries.
    requestBalance();
    requestEarningsBalance();
    requestEarningsHistory();
    requestNetworkSize();
}

void WalletController::setUpdateInterval(qlonglong interval)
{
    const int ms = refreshIntervalMs(interval);
    // Compared after conversion, so 40000 and 50000 minutes, both clamped to the same interval,
    // count as equal and a running timer is not restarted.
    if (ms == m_updateTimer->interval())
        return;
    m_updateTimer->setInterval(ms);
    // Setting the interval to 0 does not stop a running timer, hence the explicit stop. The
    // session test below relies on the order of the SessionState values, so reordering that enum
    // changes when the timer starts.
    if (ms == 0) {
        m_updateTimer->stop();
    } else if (m_sessionManager && m_sessionManager->sessionState() > SessionManager::ReconnectingToJabber) {
        m_updateTimer->start();
    }
    qCDebug(lcNetwork) << "timeout set to" << interval;
}

void WalletController::clear()
{
    // With the id gone, a timer that is still running only reaches the early returns of the
    // request methods.
    m_accountId.clear();
    m_earningsHistory = Backend::EarningsHistory();
    m_earningsBalance = -1.0;
    m_onHoldEarningsBalance = -1.0;
    m_earningsDelta = -1.0;
    m_balance = -1.0;
    m_networkSize = -1;
    m_networkDelta = -1;
    // Emitted last, so that a listener reading the getters finds the unknown values and an empty
    // history.
    emit cleared();
}

// The wallet balance is left to the engine's notifications and the history to the views.
void WalletController::refresh()
{
    requestEarningsBalance();
    requestNetworkSize();
}

void WalletController::balanceReplied(const BalanceRequest& request)
{
    const double balance = request.walletBalance();
    qCDebug(lcNetwork) << "BalanceRequest received" << balance;
    // A first figure, or one the service could not give, is no change.
    const double delta = isUnknownAmount(m_balance) || isUnknownAmount(balance) ? 0.0 : balance - m_balance;
    // Replaced only after the difference is taken. Going from 10.0 to 12.5 emits balanceReceived()
    // and then balanceChanged(2.5); a first answer of 12.5 emits balanceReceived() alone.
    m_balance = balance;
    emit balanceReceived();
    if (std::abs(delta) > walletEpsilon)
        emit balanceChanged(delta);
}

void WalletController::earningsBalanceReplied(const EarningsBalanceRequest& request)
{
    // The three figures are stored before any signal, so listeners see one consistent answer. The
    // change comes from the answer itself and is not computed here, unlike the wallet balance's.
    m_earningsBalance = request.balance();
    m_onHoldEarningsBalance = request.onHoldBalance();
    m_earningsDelta = request.delta();
    qCDebug(lcNetwork) << "EarningsBalanceRequest received" << m_earningsDelta << m_earningsBalance
                       << m_onHoldEarningsBalance;
    emit earningsBalanceReceived();
    // An unknown change (-1) may hide new earnings as well.
    if (std::abs(m_earningsDelta) > walletEpsilon)
        emit earningsHistoryUpdate();
}

void WalletController::earningsHistoryReplied(const EarningsHistoryRequest& request)
{
    qCDebug(lcNetwork) << "EarningsHistoryRequest received";
    // The fetched page replaces the previous one entirely. It is stored first because the signal
    // carries only the page number.
    m_earningsHistory = request.history();
    emit earningsHistoryPageReceived(request.pageNumber());
}

void WalletController::networkSizeReplied(const NetworkSizeRequest& request)
{
    m_networkSize = request.totalNumber();
    m_networkDelta = request.delta();
    qCDebug(lcNetwork) << "NetworkSizeRequest received" << m_networkSize << m_networkDelta;
    emit networkSizeReceived();
}

void WalletController::earningsDeltaResetReplied(const ResetEarningsDeltaRequest& request)
{
    qCDebug(lcNetwork) << "ResetEarningsDeltaRequest received" << request.rawHeader("ETag");
    // The stored m_earningsDelta is untouched here; it changes with the next earnings balance
    // answer or clear().
    emit earningsDeltaReset();
}

void WalletController::networkDeltaResetReplied(const ResetNetworkDeltaRequest& request)
{
    qCDebug(lcNetwork) << "ResetNetworkDeltaRequest received" << request.rawHeader("ETag");
    emit networkDeltaReset();
}
