#include "phoneentry/numberlineedit.h"

#include <QSignalBlocker>

#include <algorithm>

NumberLineEdit::NumberLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    static const int metaType = qRegisterMetaType<PhoneNumber>("PhoneNumber");
    Q_UNUSED(metaType)
    setObjectName(QStringLiteral("NumberLineEdit"));
    setPlaceholderText(tr("Enter number"));
    // Typed and set texts alike go through the parser.
    connect(this, &QLineEdit::textChanged, this, &NumberLineEdit::phoneNumberTextChanged);
}

void NumberLineEdit::phoneNumberTextChanged(const QString& text)
{
    setPhoneNumber(text);
}

void NumberLineEdit::setPhoneNumber(const QString& number)
{
    const PhoneNumber parsed = PhoneNumber::dialledIn(number, m_regionCode);
    // A national number keeps the form it was typed in: the formats group international numbers only.
    const bool national = parsed.rawNumber() != number.trimmed();
    {
        const QSignalBlocker blocker(this);
        const int fromEnd = text().size() - cursorPosition();
        const auto keepTyped = [this, &number, fromEnd] {
            if (text() != number) {
                setText(number);
                setCursorPosition(qMax(0, number.size() - fromEnd));
            }
        };
        if (parsed == m_phoneNumber) {
            keepTyped();
            return;
        }
        const bool atEnd = fromEnd == 0;
        m_phoneNumber = parsed;
        if (parsed.rawNumber().isEmpty()) {
            clear();
        } else if (national) {
            keepTyped();
        } else {
            // The cursor as it stands in `number` (the old distance from the end) stays
            // behind the same count of dialled characters in the formatted text.
            const int cursor = qBound(0, number.size() - fromEnd, number.size());
            auto dialled = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('#'); };
            const int before = int(std::count_if(number.begin(), number.begin() + cursor, dialled));
            const QString formatted = parsed.formatted();
            int moved = 0;
            for (int seen = 0; moved < formatted.size() && seen < before; ++moved)
                seen += dialled(formatted.at(moved)) ? 1 : 0;
            setText(formatted);
            setCursorPosition(atEnd ? formatted.size() : moved);
        }
    }
    emit phoneNumberChanged(m_phoneNumber);
}
