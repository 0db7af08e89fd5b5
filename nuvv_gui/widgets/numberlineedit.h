#pragma once

#include "util/phonenumber.h"

#include <QLineEdit>

// A line edit that reads its text as a telephone number and shows it formatted as it
// is typed, keeping the cursor on the same digit.
class NumberLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit NumberLineEdit(QWidget* parent = nullptr);

    PhoneNumber phoneNumber() const { return m_phoneNumber; }

signals:
    void phoneNumberChanged(const PhoneNumber& phoneNumber);

public slots:
    void setPhoneNumber(const QString& number);
    void phoneNumberTextChanged(const QString& text);

private:
    PhoneNumber m_phoneNumber;
};
