#pragma once

#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QStandardItemModel>

class AccountsController;
class QString;

// The countries the accounts cache knows, for the country selectors; also the one
// source of country flags for the whole program.
class CountryInfoListModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CountryInfoListModel(AccountsController* accounts, QObject* parent = nullptr);
    ~CountryInfoListModel() override;

    // The flag of a country code (exactly as the country list spells it) for kind 0
    // (small) or 1 (large); the globe picture for a code without a flag. GUI thread only.
    static QPixmap flagPixmap(const QString& code, int kind);
    // 40 x 30 for kind 1, 16 x 12 for any other.
    static QSize flagSize(int kind);

private:
    QPointer<AccountsController> m_accounts;
};
