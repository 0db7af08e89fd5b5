#include "widgets/namevalidator.h"

#include "widgets/inputexpressions.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Drops every character outside the Basic Multilingual Plane; stray surrogate halves go too, as
// they are no characters at all.
void removeOutsideBasicPlane(QString& input, int& pos)
{
    QString kept;
    kept.reserve(input.size());
    int newPos = pos;
    for (int i = 0; i < input.size(); ++i) {
        if (input.at(i).isSurrogate()) {
            if (i < pos)
                --newPos;
            continue;
        }
        kept.append(input.at(i));
    }
    input = kept;
    pos = qBound(0, newPos, input.size());
}

} // namespace

NameValidator::NameValidator(QObject* parent)
    : RegularExpressionValidator(InputExpressions::name(), parent)
{
}

QValidator::State NameValidator::validate(QString& input, int& pos) const
{
    simplifyTypedWhiteSpace(input, pos);
    removeOutsideBasicPlane(input, pos);
    return validateAndTrack(input, pos);
}

bool NameValidator::typeFirstLetterCapital(QLineEdit* edit, const QKeyEvent* key)
{
    const QString text = key->text();
    // A letter typed over a selection lands where the selection starts: retyping a selected name starts it anew.
    const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    if (text.isEmpty() || !text.at(0).isLower() || (!edit->text().isEmpty() && at != 0))
        return false;
    QKeyEvent capital(key->type(), key->key(), key->modifiers(), text.toUpper(), key->isAutoRepeat(),
                      ushort(key->count()));
    QCoreApplication::sendEvent(edit, &capital);
    return true;
}
