#include "models/countryinfolistmodel.h"

#include "accountscontroller.h"

CountryInfoListModel::CountryInfoListModel(AccountsController* accounts, QObject* parent)
    : QStandardItemModel(parent)
    , m_accounts(accounts)
{
}

CountryInfoListModel::~CountryInfoListModel() = default;
