/*
 * Tidies white space before matching, so the check and the tracking see the corrected text and
 * cursor position.
 */
#include "widgets/nicknamevalidator.h"

#include "widgets/inputexpressions.h"

NickNameValidator::NickNameValidator(QObject* parent)
    : RegularExpressionValidator(InputExpressions::nickName(), parent)
{
}

QValidator::State NickNameValidator::validate(QString& input, int& pos) const
{
    simplifyTypedWhiteSpace(input, pos);
    return validateAndTrack(input, pos);
}
