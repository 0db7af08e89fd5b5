#pragma once

#include <functional>

// What the core asks of the application shell, which sets the answers when it starts;
// tests set their own.
namespace ShellState {

// True while the sign-in wizard shows one of its onboarding pages.
void setOnboardingShownQuery(std::function<bool()> query);
// False while no query is set.
bool isOnboardingShown();

} // namespace ShellState
