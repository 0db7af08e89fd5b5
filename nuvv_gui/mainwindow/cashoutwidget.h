#pragma once

#include "widgets/roundedrectwidget.h"

class QLabel;

// The home page's strip with the amount the user can cash out and a "Cashout" button
// that opens the cash-out web page.
class CashoutWidget : public RoundedRectWidget
{
    Q_OBJECT

public:
    explicit CashoutWidget(QWidget* parent = nullptr);

public slots:
    // Shown as given; "N/A" until the first value.
    void setCashoutValue(const QString& value);

private:
    QLabel* m_amountLabel;
};
