/*
 * Filters the language list by code: a row passes unless its user-role code is excluded, and a new
 * exclusion list refilters at once.
 */
#include "editprofile/languageeditproxymodel.h"

LanguageEditProxyModel::LanguageEditProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setObjectName(QStringLiteral("LanguageEditProxyModel"));
}

void LanguageEditProxyModel::setExcludedCodes(const QStringList& codes)
{
    m_excludedCodes = codes;
    invalidateFilter();
}

bool LanguageEditProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // The list is flat, so child rows are refused.
    if (sourceParent.isValid())
        return false;
    const QString code = sourceModel()->index(sourceRow, 0).data(Qt::UserRole).toString();
    return !m_excludedCodes.contains(code);
}
