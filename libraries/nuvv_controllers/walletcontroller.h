#pragma once

#include <QObject>
#include <QPointer>

class SessionManager;

// The wallet figures of the signed-in user: balance, earnings and network size, kept
// fresh by the engine's notifications and a refresh timer.
class WalletController : public QObject
{
    Q_OBJECT

public:
    explicit WalletController(SessionManager* sessionManager, QObject* parent = nullptr);
    ~WalletController() override;

    // Minutes between two refreshes of the earnings; 0 when not set.
    qlonglong updateInterval() const { return m_updateInterval; }

public slots:
    void requestBalance();
    void updateEarningsBalance();
    void updateNetworkSize();
    void setUpdateInterval(qlonglong interval);

private:
    QPointer<SessionManager> m_sessionManager;
    qlonglong m_updateInterval = 0;
};
