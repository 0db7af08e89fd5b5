/*
 * Holds one field, made of three texts and two numbers, that can be read, changed and copied
 * through the IField interface. A new field has type and code 0. FieldList stores its entries as
 * this class.
 */
#pragma once

#include "nuvv/ifield.h"
#include "sim/object.h"

namespace nuvv::sim {

class Field : public IField, public Object
{
public:
    Field() = default;
    // Copies through the interface, so the source may be any IField. The setters are virtual, but
    // during construction they resolve to this class, so an override in a subclass would not run
    // here.
    explicit Field(const IField& other)
    {
        setId(other.id());
        setName(other.name());
        setValue(other.value());
        setType(other.type());
        setCode(other.code());
    }

    const char* id() const override { return m_id.get(); }
    const char* name() const override { return m_name.get(); }
    const char* value() const override { return m_value.get(); }
    int type() const override { return m_type; }
    int code() const override { return m_code; }
    void setId(const char* id) override { m_id.set(id); }
    void setName(const char* name) override { m_name.set(name); }
    void setValue(const char* value) override { m_value.set(value); }
    void setType(int type) override { m_type = type; }
    void setCode(int code) override { m_code = code; }
    // Deletes the object itself; a field held by a FieldList must not be released this way, as the
    // list's unique_ptr deletes it too.
    void release() override { delete this; }

    QVariantMap describe() const override
    {
        return {{QStringLiteral("id"), m_id.toVariant()},
                {QStringLiteral("name"), m_name.toVariant()},
                {QStringLiteral("value"), m_value.toVariant()},
                {QStringLiteral("type"), m_type},
                {QStringLiteral("code"), m_code}};
    }

private:
    TextField m_id;
    TextField m_name;
    TextField m_value;
    int m_type = 0;
    int m_code = 0;
};

} // namespace nuvv::sim
