#pragma once

#include <QPointer>
#include <QStandardItemModel>

class AccountsController;
class MyZubbController;

// The pages of the notification feed.
class MyZubbModel : public QStandardItemModel
{
    Q_OBJECT

public:
    MyZubbModel(AccountsController* accounts, MyZubbController* controller, QObject* parent = nullptr);
    ~MyZubbModel() override;

private:
    QPointer<AccountsController> m_accounts;
    QPointer<MyZubbController> m_controller;
};
