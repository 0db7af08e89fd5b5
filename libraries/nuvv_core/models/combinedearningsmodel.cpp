#include "models/combinedearningsmodel.h"

#include "sessionmanager.h"

CombinedEarningsModel::CombinedEarningsModel(SessionManager* session, QObject* parent)
    : QStandardItemModel(parent)
    , m_session(session)
{
}

CombinedEarningsModel::~CombinedEarningsModel() = default;

// The earnings request joins with the model's rows.
void CombinedEarningsModel::requestCombinedEarnings() {}
