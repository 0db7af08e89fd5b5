#pragma once

#include <QRegularExpression>

// A national-number pattern of the metadata, ready to match. Built once with its
// territory and shared by every copy of the table: the expressions compile at their
// first match (QRegularExpression does that under a lock of its own, from any thread)
// and are never built again per number.
class PhoneNumberPattern
{
public:
    PhoneNumberPattern() = default;
    explicit PhoneNumberPattern(const QString& pattern);

    bool isValid() const { return m_expression.isValid(); }
    const QRegularExpression& expression() const { return m_expression; }

    // The pattern on the subject from `offset`. A match of all the rest comes first: the
    // leftmost match alone would stop at the first alternative that fits, which may be a
    // shorter one. Otherwise the leftmost complete match, or a match cut short by the end
    // of the subject.
    QRegularExpressionMatch matchNational(const QString& subject, int offset) const;

private:
    QRegularExpression m_expression;
    // The pattern followed by the end of the subject.
    QRegularExpression m_whole;
};
