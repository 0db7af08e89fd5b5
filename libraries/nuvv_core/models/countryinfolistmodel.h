#pragma once

#include <QPointer>
#include <QStandardItemModel>

class AccountsController;

// The countries the accounts cache knows, for the country selectors.
class CountryInfoListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CountryInfoListModel(AccountsController* accounts, QObject* parent = nullptr);
    ~CountryInfoListModel() override;

private:
    QPointer<AccountsController> m_accounts;
};
