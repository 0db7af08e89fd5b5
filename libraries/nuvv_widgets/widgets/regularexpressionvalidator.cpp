/*
 * Runs the base class's expression check, remembers the resulting state and, when it differs from
 * the previous one, queues a signal for the event loop. A separate helper tidies typed white space
 * and moves the cursor to match.
 */
#include "widgets/regularexpressionvalidator.h"

#include <QTimer>

RegularExpressionValidator::RegularExpressionValidator(const QRegularExpression& expression, QObject* parent)
    : QRegularExpressionValidator(expression, parent)
{
}

QValidator::State RegularExpressionValidator::validate(QString& input, int& pos) const
{
    return validateAndTrack(input, pos);
}

QValidator::State RegularExpressionValidator::validateAndTrack(QString& input, int& pos) const
{
    const State state = QRegularExpressionValidator::validate(input, pos);
    if (state != m_lastState) {
        m_lastState = state;
        // Listeners run after the current edit has finished. Two changes before the loop runs emit
        // twice, both with the latest state.
        QTimer::singleShot(0, this, &RegularExpressionValidator::emitStateChanged);
    }
    return state;
}

void RegularExpressionValidator::emitStateChanged()
{
    emit stateChanged(m_lastState);
}

void RegularExpressionValidator::simplifyTypedWhiteSpace(QString& input, int& pos)
{
    const QString beforeCursor = input.left(qBound(0, pos, input.size()));
    const bool endsWithSpace = input.endsWith(QLatin1Char(' '));
    input = input.simplified();
    if (endsWithSpace)
        input.append(QLatin1Char(' '));

    // For "a  b" with the cursor at 3, "a  " shrinks to "a" and its trailing space adds one,
    // giving 2 in "a b".
    const QString tidiedBeforeCursor = beforeCursor.simplified();
    int newPos = tidiedBeforeCursor.size();
    if (!tidiedBeforeCursor.isEmpty() && beforeCursor.back().isSpace())
        ++newPos;
    // A trailing tab is counted above but dropped from the input, so the position needs this
    // limit.
    pos = qMin(newPos, input.size());
}
