#pragma once

#include "widgets/regularexpressionvalidator.h"

// Checks a nickname while it is typed; white space is tidied. An empty nickname is fine.
class NickNameValidator : public RegularExpressionValidator
{
    Q_OBJECT

public:
    explicit NickNameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
