#pragma once

#include "backend/earningshistory.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BalanceRequest;
class EarningsBalanceRequest;
class EarningsHistoryRequest;
class NetworkSizeRequest;
class QTimer;
class ResetEarningsDeltaRequest;
class ResetNetworkDeltaRequest;
class SessionManager;

// The wallet figures of the signed-in user: wallet balance, earnings balance with its
// held-back part and change, network size with its change, and the earnings page last
// fetched. They live in memory only; -1 means not known yet. While the session is
// connected a timer refreshes the earnings balance and the network size.
class WalletController : public QObject
{
    Q_OBJECT

public:
    explicit WalletController(SessionManager* sessionManager, QObject* parent = nullptr);
    ~WalletController() override;

    double balance() const { return m_balance; }
    double earningsBalance() const { return m_earningsBalance; }
    double onHoldEarningsBalance() const { return m_onHoldEarningsBalance; }
    double earningsDelta() const { return m_earningsDelta; }
    int networkSize() const { return m_networkSize; }
    int networkDelta() const { return m_networkDelta; }
    Backend::EarningsHistory earningsHistory() const { return m_earningsHistory; }

    // No request is sent while the account id is empty.
    void setAccountId(const QString& accountId) { m_accountId = accountId; }
    QString accountId() const { return m_accountId; }

    // The refresh timer, for its interval and whether it runs.
    const QTimer* updateTimer() const { return m_updateTimer; }

public slots:
    void requestBalance();
    // Nothing while the refresh timer runs: it fetches the earnings balance anyway.
    void updateEarningsBalance();
    void requestEarningsHistory(int earningsHistoryPage = -1, int earningsHistoryPageSize = 200);
    void requestResetEarningsDelta();
    // Nothing while the refresh timer runs.
    void updateNetworkSize();
    void requestResetNetworkDelta();
    // Everything, after sign-in.
    void requestUpdates();
    // Minutes between two refreshes; 0 stops them.
    void setUpdateInterval(qlonglong interval);
    // Forgets the account and every figure; the timer stays as it is.
    void clear();

signals:
    void balanceReceived();
    void balanceChanged(double balanceDelta);
    void earningsBalanceReceived();
    void earningsDeltaReset();
    void networkSizeReceived();
    void networkDeltaReset();
    // earningsHistory() holds the answer to the request for that page (-1: the default page).
    void earningsHistoryPageReceived(int askedPage);
    void earningsHistoryRequestFailed();
    void earningsHistoryUpdate();
    void cleared();
    void earningsHistoryRequestSent();

private slots:
    void requestEarningsBalance();
    void requestNetworkSize();

private:
    void refresh();
    // Connects the request's ends to `ready` and to the failure line, sends it and
    // lets it go once answered.
    template <class Request>
    void send(Request* request, void (WalletController::*ready)(const Request&), const char* failureText);

    void balanceReplied(const BalanceRequest& request);
    void earningsBalanceReplied(const EarningsBalanceRequest& request);
    void earningsHistoryReplied(const EarningsHistoryRequest& request);
    void networkSizeReplied(const NetworkSizeRequest& request);
    void earningsDeltaResetReplied(const ResetEarningsDeltaRequest& request);
    void networkDeltaResetReplied(const ResetNetworkDeltaRequest& request);

    QTimer* m_updateTimer;
    QPointer<SessionManager> m_sessionManager;
    Backend::EarningsHistory m_earningsHistory;
    QString m_accountId;
    double m_earningsBalance = -1.0;
    double m_onHoldEarningsBalance = -1.0;
    double m_earningsDelta = -1.0;
    double m_balance = -1.0;
    int m_networkSize = -1;
    int m_networkDelta = -1;
};
