#pragma once

#include "models/abstractconversationmodel.h"

// The people picked so far in a contact picker, under one "Added people" section; each
// row shows its close button. The picker fills it itself.
class SimpleRosterModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    SimpleRosterModel(talk::Talk* talk, AccountsController* accounts, talk::PresenceStore* statuses,
                      QObject* parent = nullptr);

    using AbstractConversationModel::appendItems;
    using AbstractConversationModel::removeItem;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QString sectionTitle(int section) const override;
};
