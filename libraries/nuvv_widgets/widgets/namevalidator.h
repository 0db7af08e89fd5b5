#pragma once

#include "widgets/regularexpressionvalidator.h"

class QKeyEvent;
class QLineEdit;

// Checks a first or last name while it is typed: white space is tidied and characters outside
// the Basic Multilingual Plane (emoji among them) are dropped at once.
class NameValidator : public RegularExpressionValidator
{
    Q_OBJECT

public:
    explicit NameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // The first letter of a name is a capital: a lower-case key typed into the empty `edit`
    // or at its start is handed to it at once in upper case. True when the caller must then
    // consume `key`. Sent, not posted: a posted key would reach the edit after the keys
    // already queued behind it, which would all still find the edit empty.
    static bool typeFirstLetterCapital(QLineEdit* edit, const QKeyEvent* key);
};
