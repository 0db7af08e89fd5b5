#pragma once

#include <QRegularExpressionValidator>

// A regular-expression validator that tells listeners when the validation state changes, so a
// form can colour a field or enable a button without validating again. The signal comes from
// the event loop and carries the latest state at the time it is delivered.
class RegularExpressionValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    explicit RegularExpressionValidator(const QRegularExpression& expression, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

signals:
    void stateChanged(QValidator::State state);

protected:
    // Validates with the expression and schedules stateChanged when the state differs from the
    // last one.
    State validateAndTrack(QString& input, int& pos) const;

    // Trims white space and squeezes inner runs to one space, keeping one trailing space so the
    // user can type the space between two words. The cursor stays after the same typed text.
    static void simplifyTypedWhiteSpace(QString& input, int& pos);

private slots:
    void emitStateChanged();

private:
    mutable State m_lastState = Invalid;
};
