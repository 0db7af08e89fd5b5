#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AccountsController;
class ElidedLabel;
class QGridLayout;
class QLabel;

// What a paid call to the chosen country costs: one line per rate zone, and a link to
// the service's page with every rate. A line the widget has no room for is elided in
// its middle.
class RateWidget : public QWidget
{
    Q_OBJECT

public:
    RateWidget(AccountsController* rates, QWidget* parent = nullptr);

public slots:
    void setCurrentCountry(const QString& isoCode);

private:
    QPointer<AccountsController> m_rates;
    QWidget* m_container;
    QGridLayout* m_grid;
    QLabel* m_callLabel;
    QLabel* m_flagLabel;
    QList<ElidedLabel*> m_rateLabels;
};
