#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class AccountsController;
class QGridLayout;
class QLabel;

// What a paid call to the chosen country costs: one line per rate zone, and a link to
// the service's page with every rate. Lines are never cut: where the widget is narrower
// than a line, the line wraps between words.
class RateWidget : public QWidget
{
    Q_OBJECT

public:
    RateWidget(AccountsController* rates, QWidget* parent = nullptr);

    // Wide enough for every line on one row.
    QSize sizeHint() const override;

public slots:
    void setCurrentCountry(const QString& isoCode);

private:
    QPointer<AccountsController> m_rates;
    QWidget* m_container;
    QGridLayout* m_grid;
    QLabel* m_callLabel;
    QLabel* m_flagLabel;
    QList<QLabel*> m_rateLabels;
};
