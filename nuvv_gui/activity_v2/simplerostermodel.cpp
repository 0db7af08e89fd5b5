#include "activity_v2/simplerostermodel.h"

#include "util/textsanitizing.h"

#include <QColor>

SimpleRosterModel::SimpleRosterModel(talk::Talk* talk, AccountsController* accounts, StatusController* statuses,
                                     QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
{
}

QVariant SimpleRosterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return AbstractConversationModel::data(index, role);
    switch (role) {
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case DetailsRole:
        return QString();
    case Qt::ToolTipRole:
        return Util::literalToolTip(AbstractConversationModel::data(index, NameRole).toString());
    case ClosableRole:
        return true;
    default:
        return AbstractConversationModel::data(index, role);
    }
}

QString SimpleRosterModel::sectionTitle(int) const
{
    return tr("Added people");
}
