#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

// The known languages less those already chosen, for the language completer.
class LanguageEditProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit LanguageEditProxyModel(QObject* parent = nullptr);

    QStringList excludedCodes() const { return m_excludedCodes; }
    void setExcludedCodes(const QStringList& codes);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QStringList m_excludedCodes;
};
