/*
 * Defines the lcEngine category, which logging rules can filter by the name engine.
 */
#include "sim/logging.h"

Q_LOGGING_CATEGORY(lcEngine, "engine")
