/*
 * Answers the close-button role and the picker's row values itself, and leaves other roles and
 * invalid indexes to the base model.
 */
#include "activity_v2/simplerostermodel.h"

SimpleRosterModel::SimpleRosterModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                                     QObject* parent)
    : AbstractConversationModel(talk, accounts, statuses, parent)
{
}

QVariant SimpleRosterModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid()) {
        if (role == ClosableRole)
            return true;
        // An empty optional means the picker has no value for this role.
        if (const std::optional<QVariant> value = pickerRowData(index, role))
            return *value;
    }
    return AbstractConversationModel::data(index, role);
}

QString SimpleRosterModel::sectionTitle(int) const
{
    return tr("Added people");
}
