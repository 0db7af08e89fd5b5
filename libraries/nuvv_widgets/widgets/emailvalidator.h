#pragma once

#include "widgets/regularexpressionvalidator.h"

// A loose check of an e-mail address while it is typed: an at sign and no white space, slash,
// question mark or hash. The service does the real check.
class EmailValidator : public RegularExpressionValidator
{
    Q_OBJECT

public:
    explicit EmailValidator(QObject* parent = nullptr);
};
