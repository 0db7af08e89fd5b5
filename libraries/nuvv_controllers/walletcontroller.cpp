#include "walletcontroller.h"

#include "sessionmanager.h"

WalletController::WalletController(SessionManager* sessionManager, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
{
}

WalletController::~WalletController() = default;

// The wallet requests join with the wallet figures; until then the engine's
// notifications arrive here and change nothing.
void WalletController::requestBalance() {}

void WalletController::updateEarningsBalance() {}

void WalletController::updateNetworkSize() {}

void WalletController::setUpdateInterval(qlonglong interval)
{
    m_updateInterval = interval;
}
