/*
 * Tries a pattern on the whole rest of the number before settling for a shorter or partial match.
 */
#include "util/phonenumberpattern.h"

PhoneNumberPattern::PhoneNumberPattern(const QString& pattern)
    : m_expression(pattern)
    , m_whole(QStringLiteral("(?:%1)\\z").arg(pattern))
{
}

QRegularExpressionMatch PhoneNumberPattern::matchNational(const QString& subject, int offset) const
{
    const QRegularExpressionMatch wholeMatch =
        m_whole.match(subject, offset, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    if (wholeMatch.hasMatch())
        return wholeMatch;
    // Not anchored: the match may start behind `offset`, so callers check capturedStart.
    return m_expression.match(subject, offset, QRegularExpression::PartialPreferCompleteMatch);
}
