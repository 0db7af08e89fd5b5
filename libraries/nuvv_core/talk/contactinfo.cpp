/*
 * Keeps a contact as lists of fields in a map sorted by field code, with the latest field first in
 * its list. Fields come in from stored JSON, from engine items or from the program's own edits,
 * and each way has its own rule for where a field lands and what it replaces. The getters take the
 * first field of a code or a range of codes. Changes ask for the data through writable(), reads go
 * through d_func().
 */
#include "talk/contactinfo.h"

#include "talk/enginevalue.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include "nuvv/iaddressbookitem.h"
#include "nuvv/icontactinfo.h"
#include "nuvv/ifield.h"

#include <QJsonArray>
#include <QMap>

#include <limits>

namespace talk {

namespace {

using talk::json::idKey;
const QLatin1String fieldsKey("fields");
constexpr int textFieldType = 1;

class ContactInfoPrivate : public SharedDataPrivate
{
public:
    explicit ContactInfoPrivate(const QString& id)
        : SharedDataPrivate(ContactInfoRecord)
        , id(id)
    {
    }

    // The stored order is kept, so a contact reads back as it was written.
    void fromJson(const QJsonObject& json) override
    {
        // Expects a record without fields: nothing is cleared first, so fields of codes that are
        // not unique would add up.
        id = json::toString(json.value(idKey));
        const QJsonArray array = json::toArray(json.value(fieldsKey));
        for (const QJsonValue& value : array) {
            Field field;
            field.fromJson(json::toObject(value));
            // Appending matters because toJson writes the latest first: a list B, A is written as
            // B, A and read back as B, A. Prepending would turn it round on each load.
            fileReceived(field, Stored);
        }
    }

    QJsonObject toJson() const override
    {
        QJsonArray array;
        for (const QList<Field>& filed : fields) {
            for (const Field& field : filed)
                array.append(field.toJson());
        }
        QJsonObject json;
        json.insert(idKey, id);
        json.insert(fieldsKey, array);
        return json;
    }

    SharedDataPrivate* clone() const override { return new ContactInfoPrivate(*this); }

    // Tells which end of a code's list a received field goes to: Latest to the front, Stored to
    // the back.
    enum Position { Latest, Stored };

    // Fields that come from the engine or the stored form: a unique code replaces its
    // field, others add one more. Fields without a code or a value are no data.
    void fileReceived(const Field& field, Position position)
    {
        const int code = field.fieldCode();
        if (code == Field::NoCode || field.value().isEmpty())
            return;
        // The subscript creates an empty list for a new code, so useless fields must be turned
        // away before this line and each branch below must fill the list. isEmpty() relies on it,
        // as it only asks whether the map has keys.
        QList<Field>& filed = fields[code];
        if (Field::isUniqueCode(code))
            filed = {field};
        else if (position == Stored)
            filed.append(field);
        else
            filed.prepend(field);
    }

    // A field the program adds or changes.
    void file(const Field& field)
    {
        const int code = field.fieldCode();
        if (code == Field::NoCode)
            return;
        if (Field::isUniqueCode(code)) {
            QList<Field>& filed = fields[code];
            // For a unique code already filed, only the value is taken over; the filed field keeps
            // its own id and type.
            if (filed.isEmpty())
                filed.append(field);
            else
                filed.first().setValue(field.value());
            return;
        }
        // An empty id names no field: fields made by setFieldValue all have one.
        if (Field* same = fieldWithId(field.id())) {
            *same = field;
            return;
        }
        // Going to the front makes the new field the one that latest() returns.
        fields[code].prepend(field);
    }

    // The pointer leads into the map's own storage, so use it before fields are added or removed.
    Field* fieldWithId(const QString& fieldId)
    {
        if (fieldId.isEmpty())
            return nullptr;
        for (QList<Field>& filed : fields) {
            for (Field& field : filed) {
                if (field.id() == fieldId)
                    return &field;
            }
        }
        return nullptr;
    }

    template <class Item>
    void readEngineFields(const Item* item)
    {
        // The item itself keeps the position of the walk, so finish one walk before starting
        // another on the same item. Each field goes to the front: A, B, C from the engine end up
        // as C, B, A under a code that is not unique.
        for (const nuvv::IField* field = item->firstField(); field; field = item->nextField())
            fileReceived(Field(field), Latest);
    }

    QList<Field> fieldsOfCodes(int first, int last) const
    {
        QList<Field> result;
        // Both ends are included. With codes 5, 8 and 21 filed, a search from 8 to 20 starts at 8
        // and stops at 21. The result is ordered by code first, and by latest only within a code.
        for (auto it = fields.lowerBound(first); it != fields.end() && it.key() <= last; ++it)
            result.append(it.value());
        return result;
    }

    // A missing code gives a default Field. Unlike the subscript, value() adds no empty list to
    // the map.
    Field latest(int code) const { return fields.value(code).value(0); }

    QString id;
    // By code, the latest added first; no code is kept without fields.
    QMap<int, QList<Field>> fields;
};

} // namespace

ContactInfo::ContactInfo(const QString& id)
    : SharedData(new ContactInfoPrivate(id))
{
}

ContactInfo::ContactInfo(const nuvv::IAddressBookItem* item)
    : ContactInfo()
{
    if (!item)
        return;
    // The private part was made a moment ago by the delegated constructor and no other contact
    // shares it, so it is filled directly, without writable().
    auto* d = static_cast<ContactInfoPrivate*>(d_ptr);
    d->id = fromEngineText(item->id());
    d->readEngineFields(item);
}

ContactInfo::ContactInfo(const nuvv::IContactInfo* info)
    : ContactInfo()
{
    if (!info)
        return;
    auto* d = static_cast<ContactInfoPrivate*>(d_ptr);
    // Here the contact is identified by the bare JID, not by an id of the engine's item.
    d->id = bareJid(info->jid());
    d->readEngineFields(info);
}

QString ContactInfo::id() const { return d_func<ContactInfoPrivate>()->id; }
bool ContactInfo::isEmpty() const { return d_func<ContactInfoPrivate>()->fields.isEmpty(); }

QList<Field> ContactInfo::fields() const
{
    return d_func<ContactInfoPrivate>()->fieldsOfCodes(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// Returns a copy. To change a field of a code that is not unique, edit the copy and pass it to
// addField, which replaces the field with the same non-empty id.
Field ContactInfo::field(const QString& id) const
{
    for (const QList<Field>& filed : d_func<ContactInfoPrivate>()->fields) {
        for (const Field& field : filed) {
            if (field.id() == id)
                return field;
        }
    }
    return Field();
}

QList<Field> ContactInfo::phones() const { return d_func<ContactInfoPrivate>()->fieldsOfCodes(8, 20); }
QList<Field> ContactInfo::emails() const { return d_func<ContactInfoPrivate>()->fieldsOfCodes(21, 24); }

QString ContactInfo::firstName() const { return d_func<ContactInfoPrivate>()->latest(Field::FirstNameCode).value(); }
QString ContactInfo::lastName() const { return d_func<ContactInfoPrivate>()->latest(Field::LastNameCode).value(); }
QString ContactInfo::displayName() const { return d_func<ContactInfoPrivate>()->latest(Field::DisplayNameCode).value(); }
Field ContactInfo::notes() const { return d_func<ContactInfoPrivate>()->latest(Field::NotesCode); }

void ContactInfo::addField(const Field& field)
{
    writable<ContactInfoPrivate>()->file(field);
}

void ContactInfo::setFieldValue(int code, int fieldType, const QString& value)
{
    Field field = d_func<ContactInfoPrivate>()->latest(code);
    // Compared before writable() is called, so setting the same value again leaves the data
    // untouched.
    if (field.value() == value)
        return;
    auto* d = writable<ContactInfoPrivate>();
    // Needed when the code had no field yet and latest() gave a default one. An existing field
    // keeps its id through the copy.
    field.setFieldCode(code);
    field.setFieldType(fieldType);
    field.setValue(value);
    const auto filed = d->fields.find(code);
    // Going through file() here could add a second field, since it matches by id and a filed field
    // may have none. With b, a filed under one code, setting c gives c, a. first() is valid
    // because no code is kept with an empty list.
    if (filed != d->fields.end() && !Field::isUniqueCode(code))
        filed->first() = field; // the latest field of the code changes where it is filed
    else
        d->file(field);
}

// Setting an empty text does not remove an existing field: it stays filed with an empty value, and
// isEmpty() stays false.
void ContactInfo::setFirstName(const QString& name) { setFieldValue(Field::FirstNameCode, textFieldType, name); }
void ContactInfo::setLastName(const QString& name) { setFieldValue(Field::LastNameCode, textFieldType, name); }
void ContactInfo::setName(const QString& name) { setFieldValue(Field::DisplayNameCode, textFieldType, name); }
void ContactInfo::setNotes(const QString& notes) { setFieldValue(Field::NotesCode, textFieldType, notes); }

} // namespace talk
