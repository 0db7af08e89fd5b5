#pragma once

#include "widgets/regularexpressionvalidator.h"

// Checks a first or last name while it is typed: white space is tidied and characters outside
// the Basic Multilingual Plane (emoji among them) are dropped at once.
class NameValidator : public RegularExpressionValidator
{
    Q_OBJECT

public:
    explicit NameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
