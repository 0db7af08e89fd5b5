#pragma once

#include <QWidget>

class CashoutWidget;
class DoGoodController;
class DoingGoodWidget;
class EarningsHistoryWidget;
class InequalityWidget;
class MyZubbController;
class MyZubbModel;
class MyZubbWidget;
class QScrollArea;
class WalletController;

// The Home page: the home-screen cards in a scrolling column of at most 708 pixels,
// centred, two cards to a row when there is room and one otherwise, under the cash-out
// strip that spans the column.
class HomePage : public QWidget
{
    Q_OBJECT

public:
    // Uses the locator's objects without owning them.
    HomePage(MyZubbModel* myZubbModel, DoGoodController* doGoodController, WalletController* wallet,
             MyZubbController* myZubbController, QWidget* parent = nullptr);

    CashoutWidget* cashoutCard() const { return m_cashout; }
    DoingGoodWidget* doingGoodCard() const { return m_doingGood; }
    EarningsHistoryWidget* earningsHistoryCard() const { return m_earningsHistory; }
    MyZubbWidget* myZubbCard() const { return m_myZubb; }
    InequalityWidget* inequalityCard() const { return m_inequality; }
    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scrollArea; }

public slots:
    // What can be cashed out; a negative amount shows as 0.
    void setCashoutAmount(double amount);

signals:
    void viewProfile(const QString& jid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitColumn();
    void showStreakTestForm();

    CashoutWidget* m_cashout;
    DoingGoodWidget* m_doingGood;
    EarningsHistoryWidget* m_earningsHistory;
    MyZubbWidget* m_myZubb;
    InequalityWidget* m_inequality;
    QWidget* m_content;
    QScrollArea* m_scrollArea;
};
