/*
 * Each function builds its expression on the first call and returns a reference to that same
 * object afterwards.
 */
#include "widgets/inputexpressions.h"

#include <QRegularExpression>

namespace InputExpressions {

// No pattern options: case-sensitive, and \s is ASCII white space only.

const QRegularExpression& email()
{
    static const QRegularExpression expression(QString::fromUtf8(R"re(^(([^/?#\s]*)@([^?/#\s]*))$)re"));
    return expression;
}

const QRegularExpression& name()
{
    // The lookahead tests only the first character, so "A1" matches while "1A" does not.
    static const QRegularExpression expression(QString::fromUtf8(
        R"re(^(?=[^0-9 ])([^±`~"\[\]\{\}\(\)@£$%^&*_+§¡€#¢§¶•ªº«\\/<>?:;|=.,])+$)re"));
    return expression;
}

const QRegularExpression& nickName()
{
    static const QRegularExpression expression(QString::fromUtf8(
        R"re((^$)|(^([^\-!#\$%&\(\)\*,\./:;\?@\[\\\]_\{\|\}¨ˇ“”€\+<=>§°\s¤®™©]| )+$))re"));
    return expression;
}

} // namespace InputExpressions
