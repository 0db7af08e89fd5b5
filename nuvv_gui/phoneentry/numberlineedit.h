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
    // The country a number typed without international prefix is dialled in; none reads
    // every number as international. Takes effect with the next text.
    void setRegionCode(const QString& regionCode) { m_regionCode = regionCode; }
    QString regionCode() const { return m_regionCode; }

signals:
    void phoneNumberChanged(const PhoneNumber& phoneNumber);

public slots:
    void setPhoneNumber(const QString& number);
    void phoneNumberTextChanged(const QString& text);

private:
    PhoneNumber m_phoneNumber;
    QString m_regionCode;
};
