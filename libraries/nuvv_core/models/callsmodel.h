#pragma once

#include <QPointer>
#include <QStandardItemModel>

class AccountsController;

namespace talk {
class Talk;
} // namespace talk

// The calls in progress and the group calls one can join.
class CallsModel : public QStandardItemModel
{
    Q_OBJECT

public:
    CallsModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);
    ~CallsModel() override;

private:
    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
};
