#pragma once

#include "backend/countryinfo.h"

#include <QAbstractListModel>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QVector>

#include <functional>

class AccountsController;
class QString;

// The countries the accounts cache knows, sorted by translated name, for the country
// selectors; also the one source of country flags for the whole program. The list and
// its flags are built on the global thread pool whenever the countries change.
class CountryInfoListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        RateTextRole = Qt::UserRole + 100,
        HasRatesRole,
        CodeRole,
        LargeFlagRole,
        SmallFlagRole,
        DialCodeRole,
    };

    explicit CountryInfoListModel(AccountsController* accounts, QObject* parent = nullptr);
    ~CountryInfoListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Never empty: a value that is not found (or no value) gives row 0, so a country
    // selector always lands on a row.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // Whether delegates draw the dial prefix; the model's data do not depend on it.
    void setPrefixVisible(bool visible);
    bool isPrefixVisible() const { return m_prefixVisible; }

    // Builds the list and the flags again from the controller's countries.
    void rebuildCountries();

    // The flag of a country code (exactly as the country list spells it) for kind 0
    // (small) or 1 (large); the globe picture for a code without a flag. GUI thread only.
    static QPixmap flagPixmap(const QString& code, int kind);
    // 40 x 30 for kind 1, 16 x 12 for any other.
    static QSize flagSize(int kind);
    static QSize largeFlagSize();

    // Runs at the start of every build, on the pool thread; lets tests hold a build back.
    static void setBuildHookForTesting(const std::function<void()>& hook);

private:
    void announceAllRows(const QVector<int>& roles);

    QPointer<AccountsController> m_accounts;
    QVector<Backend::CountryInfo> m_rows;
    bool m_prefixVisible = false;
    // Only the build started last is applied, whatever order builds finish in.
    quint64 m_buildGeneration = 0;
};
