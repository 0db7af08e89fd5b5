#pragma once

#include "nuvv/iobject.h"

#include <QVariantMap>

#include <string>

namespace nuvv {

class IJid;
class IDateTime;

namespace sim {

// Base of every object the simulated engine makes, so that lists can free what they
// hold and the recorder can describe what the client handed over.
class Object
{
public:
    virtual ~Object() = default;
    // The object's fields, as the recorder keeps them.
    virtual QVariantMap describe() const = 0;
};

// Describes any engine object: its fields, or a null value for a null pointer.
QVariant describeObject(const IObject* object);
// A text as the recorder keeps it: a null value for a null pointer.
QVariant describeText(const char* text);

// A text that may be absent: an absent text reads as null.
class TextField
{
public:
    void set(const char* text)
    {
        m_null = !text;
        m_text = text ? text : "";
    }
    void set(const std::string& text)
    {
        m_null = false;
        m_text = text;
    }
    const char* get() const { return m_null ? nullptr : m_text.c_str(); }
    const std::string& str() const { return m_text; }
    bool isNull() const { return m_null; }
    // Null for an absent text.
    QVariant toVariant() const { return m_null ? QVariant() : QVariant(QString::fromStdString(m_text)); }

private:
    std::string m_text;
    bool m_null = true;
};

// An owned copy of an engine object, or none.
template<class Interface, class Concrete>
class CopyField
{
public:
    CopyField() = default;
    CopyField(const CopyField& other) { set(other.get()); }
    CopyField& operator=(const CopyField& other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }
    ~CopyField() { delete m_value; }

    void set(const Interface* value)
    {
        Concrete* copy = value ? new Concrete(*value) : nullptr;
        delete m_value;
        m_value = copy;
    }
    // Takes over an object made by the simulation.
    void adopt(Concrete* value)
    {
        delete m_value;
        m_value = value;
    }
    const Concrete* get() const { return m_value; }
    QVariant toVariant() const { return describeObject(m_value); }

private:
    Concrete* m_value = nullptr;
};

} // namespace sim
} // namespace nuvv
