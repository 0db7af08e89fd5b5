#pragma once

#include "home/homescreenitemwidget.h"

class WalletController;

// The earnings card: the user's earnings, paged from the wallet.
class EarningsHistoryWidget : public HomeScreenItemWidget
{
    Q_OBJECT

public:
    EarningsHistoryWidget(WalletController* wallet, QWidget* parent = nullptr);
};
