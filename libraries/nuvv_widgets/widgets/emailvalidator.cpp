/*
 * Passes the expression from InputExpressions::email() to the base class.
 */
#include "widgets/emailvalidator.h"

#include "widgets/inputexpressions.h"

EmailValidator::EmailValidator(QObject* parent)
    : RegularExpressionValidator(InputExpressions::email(), parent)
{
}
