#pragma once

#include "win/systemdetails.h"

#include "requests/feedbackrequest.h"

// The environment texts a feedback upload carries, taken from collected system details;
// a missing detail gives an empty text.
FeedbackEnvironment feedbackEnvironment(const QMap<SystemDetails::DetailType, QString>& details);
