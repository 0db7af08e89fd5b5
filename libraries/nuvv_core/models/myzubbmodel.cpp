#include "models/myzubbmodel.h"

#include "accountscontroller.h"
#include "myzubbcontroller.h"

MyZubbModel::MyZubbModel(AccountsController* accounts, MyZubbController* controller, QObject* parent)
    : QStandardItemModel(parent)
    , m_accounts(accounts)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("MyZubbModel"));
}

MyZubbModel::~MyZubbModel() = default;
