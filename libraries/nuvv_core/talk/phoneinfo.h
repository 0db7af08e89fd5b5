#pragma once

#include "backend/account.h"
#include "talk/field.h"
#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace talk {

class ContactInfo;

// The telephone numbers known for one person: those of the service's account profile
// and those of the engine's contact information, each table keyed by the number's
// digits.
class PhoneInfo : public SharedData
{
public:
    explicit PhoneInfo(const QString& id = QString());

    QString id() const;
    QList<Field> backendPhones() const;
    QList<Field> jabberPhones() const;
    bool isEmpty() const;

    void setBackendPhones(const Backend::Account& account);
    void setJabberPhones(const ContactInfo& contact);

    // The service's field of the number when it has one, else the engine's, else an
    // empty field.
    Field phone(const QString& number) const;

    // The field code of an account telephone of that type.
    static int accountPhoneCode(Backend::Account::PhoneType type);
};

} // namespace talk

Q_DECLARE_METATYPE(talk::PhoneInfo)
