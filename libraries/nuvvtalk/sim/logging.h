#pragma once

#include <QLoggingCategory>

// The simulated engine's own log lines.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
