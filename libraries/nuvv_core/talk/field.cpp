/*
 * Stores one coded contact field and derives its label, type and value form from the code. A field
 * comes from the engine, from a bare code or from JSON; engine texts are cut to a maximum length
 * first. Changing the value or the code runs normalize(), which rewrites telephone numbers only.
 * The static functions hold the code tables that this class and its users share.
 */
#include "talk/field.h"

#include "talk/enginevalue.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/formatting.h"
#include "util/phonenumber.h"

#include "nuvv/ifield.h"

#include <QUuid>

namespace talk {

namespace {

using talk::json::idKey;
using talk::json::nameKey;
using talk::json::valueKey;
const QLatin1String fieldTypeKey("fieldType");
const QLatin1String fieldCodeKey("fieldCode");

class FieldPrivate : public SharedDataPrivate
{
public:
    FieldPrivate()
        : SharedDataPrivate(FieldRecord)
    {
    }

    // Values read from JSON are kept as stored.
    void fromJson(const QJsonObject& json) override
    {
        id = json::toString(json.value(idKey));
        name = json::toString(json.value(nameKey));
        value = json::toString(json.value(valueKey));
        fieldType = json::toInt(json.value(fieldTypeKey));
        fieldCode = json::toInt(json.value(fieldCodeKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json;
        json.insert(idKey, id);
        json.insert(nameKey, name);
        json.insert(valueKey, value);
        json.insert(fieldTypeKey, fieldType);
        json.insert(fieldCodeKey, fieldCode);
        return json;
    }

    SharedDataPrivate* clone() const override { return new FieldPrivate(*this); }

    // Depends on the code already being set: the same text is rewritten under code 8 and left
    // alone under code 41.
    void normalize()
    {
        if (Field::isPhoneCode(fieldCode))
            value = PhoneNumber::normalized(value);
    }

    QString id;
    QString name;
    QString value;
    int fieldType = 0;
    int fieldCode = 0;
};

QString newId()
{
    // The text form includes the surrounding braces, which are therefore part of the id.
    return QUuid::createUuid().toString();
}

} // namespace

Field::Field(const nuvv::IField* engineField)
    : SharedData(new FieldPrivate)
{
    if (!engineField)
        return;
    auto* d = static_cast<FieldPrivate*>(d_ptr);
    d->name = Util::boundedText(fromEngineText(engineField->name()), Util::maxPeerNameLength);
    d->id = fromEngineText(engineField->id());
    d->fieldType = engineField->type();
    // Read before the value, because the code decides both the length limit and whether
    // normalize() touches the value.
    d->fieldCode = engineField->code();
    // A peer's card: names and texts of any length would hold every view that lays them out.
    const bool isName = d->fieldCode == FirstNameCode || d->fieldCode == LastNameCode || d->fieldCode == DisplayNameCode;
    d->value = Util::boundedText(fromEngineText(engineField->value()),
                                 isName ? Util::maxPeerNameLength : Util::maxPeerTextLength);
    // Codes without a label, such as 1, still leave the name empty.
    if (d->name.isEmpty())
        d->name = codeLabel(d->fieldCode);
    d->normalize();
}

Field::Field(int fieldCode)
    : SharedData(new FieldPrivate)
{
    auto* d = static_cast<FieldPrivate*>(d_ptr);
    d->id = newId();
    d->fieldCode = fieldCode;
    d->fieldType = codeFieldType(fieldCode);
    d->name = codeLabel(fieldCode);
}

QString Field::id() const { return d_func<FieldPrivate>()->id; }

void Field::setId(const QString& id)
{
    // Each call with an empty id makes a different one, so it never leaves the old id in place.
    setField(&FieldPrivate::id, id.isEmpty() ? newId() : id);
}

QString Field::name() const { return d_func<FieldPrivate>()->name; }
QString Field::value() const { return d_func<FieldPrivate>()->value; }

void Field::setValue(const QString& value)
{
    // The held number is already normalized, so writing through d_ptr relies on setField() having
    // run first and reported a change.
    if (setField(&FieldPrivate::value, value))
        static_cast<FieldPrivate*>(d_ptr)->normalize();
}

int Field::fieldType() const { return d_func<FieldPrivate>()->fieldType; }
void Field::setFieldType(int type) { setField(&FieldPrivate::fieldType, type); }
int Field::fieldCode() const { return d_func<FieldPrivate>()->fieldCode; }

void Field::setFieldCode(int code)
{
    // Moving a text from code 41 to 8 rewrites it as a number, and moving it back doesn't restore
    // the text.
    if (setField(&FieldPrivate::fieldCode, code))
        static_cast<FieldPrivate*>(d_ptr)->normalize();
}

QString Field::codeLabel(int code)
{
    // Every telephone and e-mail code has a label, but labels are shared: 13 and 22 both give
    // Home, so a label can't tell a number from an address.
    switch (code) {
    case 8:
        return tr("Mobile");
    case 9:
        return tr("Mobile home");
    case 10:
        return tr("Mobile work");
    case 11:
        return tr("Mobile other");
    case 13:
    case 22:
        return tr("Home");
    case 14:
    case 23:
        return tr("Office");
    case 12:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 24:
        return tr("Other");
    default:
        return QString();
    }
}

int Field::codeFieldType(int code)
{
    // The ranges don't overlap, so the order of the tests is free. Code 6 gives 4, 13 gives 7, 42
    // gives 8, and e-mail codes such as 21 fall through to 1.
    if (code >= 5 && code <= 7)
        return 4;
    if (isPhoneCode(code))
        return 7;
    if (code == 42)
        return 8;
    return 1;
}

bool Field::isPhoneCode(int code)
{
    return code >= 8 && code <= 20;
}

bool Field::isEmailCode(int code)
{
    return code >= 21 && code <= 24;
}

bool Field::isUniqueCode(int code)
{
    // No telephone or e-mail code is listed, so a contact can hold several fields of one such
    // code. Code 6 is unique although its neighbours 5 and 7 are not.
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 28:
    case 29:
    case 30:
    case 41:
    case 42:
    case 45:
        return true;
    default:
        return false;
    }
}

} // namespace talk
