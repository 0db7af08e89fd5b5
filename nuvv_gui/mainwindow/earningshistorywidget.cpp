/*
 * Puts the earnings history view on a home-screen card and wires it to the wallet. The wallet's
 * signals tell the view when a request starts and how it ends, while the rows come from a model
 * made here and owned by the card.
 */
#include "mainwindow/earningshistorywidget.h"

#include "earnings/earningshistoryview.h"
#include "models/earningshistorymodel.h"
#include "walletcontroller.h"

#include <QGridLayout>

#include <cmath>

EarningsHistoryWidget::EarningsHistoryWidget(WalletController* wallet, QWidget* parent)
    : HomeScreenItemWidget(parent)
{
    setObjectName(QStringLiteral("EarningHistoryWidget"));
    setTitle(tr("Earnings History"));
    setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/graph_16x16.svg")));

    auto* view = new EarningsHistoryView;
    // Connected before the model is set, so that a request sent as soon as the view has its model
    // is not missed.
    connect(wallet, &WalletController::earningsHistoryRequestSent, view, &EarningsHistoryView::showFetching);
    connect(wallet, &WalletController::earningsHistoryPageReceived, view, &EarningsHistoryView::showFetchResult);
    connect(wallet, &WalletController::earningsHistoryRequestFailed, view, &EarningsHistoryView::showFetchResult);
    view->setModel(new EarningsHistoryModel(wallet, this));

    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    // The bottom clears the card's rounded corners.
    grid->setContentsMargins(1, 8, 1, int(std::ceil(radius())));
    grid->setSpacing(0);
    // Gives the view, created without a parent, to the content widget.
    grid->addWidget(view, 0, 0);
    setContentWidget(content);
}
