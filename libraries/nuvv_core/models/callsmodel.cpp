#include "models/callsmodel.h"

#include "accountscontroller.h"
#include "talk/talk.h"

CallsModel::CallsModel(talk::Talk* talk, AccountsController* accounts, QObject* parent)
    : QStandardItemModel(parent)
    , m_talk(talk)
    , m_accounts(accounts)
{
}

CallsModel::~CallsModel() = default;
