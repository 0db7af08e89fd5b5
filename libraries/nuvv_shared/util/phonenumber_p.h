#pragma once

#include "util/phonenumber.h"

#include <QSharedData>

// The parts of a PhoneNumber, shared by all its copies and complete once constructed.
class PhoneNumberPrivate : public QSharedData
{
public:
    // Loads the metadata when needed, then parses the trimmed text.
    explicit PhoneNumberPrivate(const QString& text);

    QString input;
    QString internationalPrefix;
    QString countryCode;
    QString nationalNumber;
    QString regionCode;
    PhoneNumber::Error error = PhoneNumber::NoError;
};
