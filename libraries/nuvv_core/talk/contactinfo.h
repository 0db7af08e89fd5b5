#pragma once

#include "talk/field.h"
#include "talk/shareddata.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace nuvv {
class IAddressBookItem;
class IContactInfo;
} // namespace nuvv

namespace talk {

// One contact of the address book or of the engine's contact information: an id and
// its fields, filed by field code. A unique code holds at most one field; a field of
// code 0 is never filed.
class ContactInfo : public SharedData
{
public:
    explicit ContactInfo(const QString& id = QString());
    // The engine's entries; fields without a value are left out. A null pointer gives
    // an empty contact.
    explicit ContactInfo(const nuvv::IAddressBookItem* item);
    // The id is the bare JID of the contact.
    explicit ContactInfo(const nuvv::IContactInfo* info);

    QString id() const;
    bool isEmpty() const;
    // Every field by ascending code; the latest added first within a code.
    QList<Field> fields() const;
    // The field with that id, or an empty field.
    Field field(const QString& id) const;
    QList<Field> phones() const;
    QList<Field> emails() const;

    QString firstName() const;
    QString lastName() const;
    QString displayName() const;
    Field notes() const;

    // A field of a unique code that is already filed only changes that field's value;
    // a field with the id of a filed one replaces it where it is filed; any other
    // field is added.
    void addField(const Field& field);
    // Sets the value of the code's (latest) field, making the field when missing;
    // nothing changes, and nothing is copied, when the value is already there.
    void setFieldValue(int code, int fieldType, const QString& value);
    void setFirstName(const QString& name);
    void setLastName(const QString& name);
    void setName(const QString& name);
    void setNotes(const QString& notes);
};

} // namespace talk

Q_DECLARE_METATYPE(talk::ContactInfo)
