#pragma once

#include "talk/contactinfo.h"

namespace NuvvTest {

// A contact of the engine's lists with one mobile number.
inline talk::ContactInfo contactWithPhone(const QString& jid, const QString& phone)
{
    talk::ContactInfo contact(jid);
    talk::Field field(talk::Field::MobilePhoneCode);
    field.setValue(phone);
    contact.addField(field);
    return contact;
}

} // namespace NuvvTest
