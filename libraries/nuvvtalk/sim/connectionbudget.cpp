#include "sim/connectionbudget.h"

#include "sim/adjustablelimit.h"

namespace nuvv::sim {

namespace {

AdjustableLimit budgetBytes(ConnectionBudget::defaultBytes);

} // namespace

qint64 ConnectionBudget::bytes()
{
    return budgetBytes.get();
}

void ConnectionBudget::setBytes(qint64 bytes)
{
    budgetBytes.set(bytes);
}

bool ConnectionBudget::take(qint64 bytes)
{
    if (m_held + bytes > ConnectionBudget::bytes())
        return false;
    m_held += bytes;
    return true;
}

void ConnectionBudget::give(qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_held -= bytes;
    emit freed();
}

} // namespace nuvv::sim
