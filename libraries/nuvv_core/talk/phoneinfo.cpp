/*
 * Keeps phone numbers in two tables, one filled from the backend account and one from a contact,
 * and looks a number up in the first before the second. Each table is a map keyed by the field's
 * own value(), so a number occurs once per table. Each setter replaces its table as a whole and
 * leaves the other alone. Reading the stored JSON files the fields under the same keys again.
 */
#include "talk/phoneinfo.h"

#include "backend/account.h"
#include "talk/contactinfo.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"

#include <QJsonArray>
#include <QMap>

namespace talk {

namespace {

using talk::json::idKey;
const QLatin1String backendPhonesKey("backendPhones");
const QLatin1String jabberPhonesKey("jabberPhones");

using PhoneTable = QMap<QString, Field>;

// The keys are not written, as fileFromJson() derives them from the fields.
QJsonArray tableToJson(const PhoneTable& table)
{
    QJsonArray array;
    for (const Field& field : table)
        array.append(field.toJson());
    return array;
}

void fileFromJson(PhoneTable& table, const QJsonValue& value)
{
    const QJsonArray array = json::toArray(value);
    for (const QJsonValue& element : array) {
        Field field;
        field.fromJson(json::toObject(element));
        // Of two elements with the same value() the later one stays.
        table.insert(field.value(), field);
    }
}

class PhoneInfoPrivate : public SharedDataPrivate
{
public:
    explicit PhoneInfoPrivate(const QString& id)
        : SharedDataPrivate(PhoneInfoRecord)
        , id(id)
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        id = json::toString(json.value(idKey));
        fileFromJson(backendPhones, json.value(backendPhonesKey));
        fileFromJson(jabberPhones, json.value(jabberPhonesKey));
    }

    // Starts from an empty object, not the base class's, so the stored form has just these three
    // keys.
    QJsonObject toJson() const override
    {
        QJsonObject json;
        json.insert(idKey, id);
        json.insert(backendPhonesKey, tableToJson(backendPhones));
        json.insert(jabberPhonesKey, tableToJson(jabberPhones));
        return json;
    }

    SharedDataPrivate* clone() const override { return new PhoneInfoPrivate(*this); }

    QString id;
    PhoneTable backendPhones;
    PhoneTable jabberPhones;
};

} // namespace

PhoneInfo::PhoneInfo(const QString& id)
    : SharedData(new PhoneInfoPrivate(id))
{
}

QString PhoneInfo::id() const { return d_func<PhoneInfoPrivate>()->id; }
// The lists come in the order of the keys compared as text, not in the order of the source: "10"
// stands before "9".
QList<Field> PhoneInfo::backendPhones() const { return d_func<PhoneInfoPrivate>()->backendPhones.values(); }
QList<Field> PhoneInfo::jabberPhones() const { return d_func<PhoneInfoPrivate>()->jabberPhones.values(); }

bool PhoneInfo::isEmpty() const
{
    const auto* d = d_func<PhoneInfoPrivate>();
    return d->backendPhones.isEmpty() && d->jabberPhones.isEmpty();
}

int PhoneInfo::accountPhoneCode(Backend::Account::PhoneType type)
{
    switch (type) {
    case Backend::Account::PhoneType::HOME:
        return Field::HomePhoneCode;
    case Backend::Account::PhoneType::MOBILE:
        return Field::MobilePhoneCode;
    case Backend::Account::PhoneType::WORK:
        return Field::OfficePhoneCode;
    default:
        return Field::OtherPhoneCode;
    }
}

// Each phone gets the field code of its account type; when two phones end up with the same value,
// the later one replaces the earlier.
void PhoneInfo::setBackendPhones(const Backend::Account& account)
{
    auto* d = writable<PhoneInfoPrivate>();
    d->backendPhones.clear();
    const QList<Backend::Account::Phone> phones = account.phones();
    for (const Backend::Account::Phone& phone : phones) {
        Field field(accountPhoneCode(phone.type));
        field.setId(QString());
        field.setValue(phone.number);
        // Filed by its digits like the engine's numbers, so that one lookup finds
        // both and the stored form reads back under the same key.
        d->backendPhones.insert(field.value(), field);
    }
}

void PhoneInfo::setJabberPhones(const ContactInfo& contact)
{
    auto* d = writable<PhoneInfoPrivate>();
    d->jabberPhones.clear();
    const QList<Field> phones = contact.phones();
    for (const Field& field : phones)
        d->jabberPhones.insert(field.value(), field);
}

// The match is exact, so `number` has to be in the form that value() gives.
Field PhoneInfo::phone(const QString& number) const
{
    const auto* d = d_func<PhoneInfoPrivate>();
    const auto backend = d->backendPhones.constFind(number);
    // A backend field of type 0 does not count as a hit, and the contact's table is asked instead.
    // If that has no such number either, the result is a default-constructed Field.
    if (backend != d->backendPhones.cend() && backend->fieldType() != 0)
        return *backend;
    return d->jabberPhones.value(number);
}

} // namespace talk
