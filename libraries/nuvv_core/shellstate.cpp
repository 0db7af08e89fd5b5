/*
 * Holds one process-wide query, which is called anew for each question, so no answer is
 * remembered.
 */
#include "shellstate.h"

namespace ShellState {

namespace {

std::function<bool()>& onboardingShownQuery()
{
    // Built on first use, so static initialisation order doesn't matter.
    static std::function<bool()> query;
    return query;
}

} // namespace

void setOnboardingShownQuery(std::function<bool()> query)
{
    onboardingShownQuery() = std::move(query);
}

bool isOnboardingShown()
{
    const std::function<bool()>& query = onboardingShownQuery();
    return query && query();
}

} // namespace ShellState
