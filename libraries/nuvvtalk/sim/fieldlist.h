/*
 * Owns copies of fields and walks them with one cursor: first() rewinds it, next() advances it,
 * and both return null past the end.
 */
#pragma once

#include "sim/field.h"

#include <QVariantList>

#include <memory>
#include <vector>

namespace nuvv::sim {

// The fields of a contact with the iteration cursor of firstField / nextField.
class FieldList
{
public:
    void add(const IField* field)
    {
        // A null field is skipped, so the stored pointers are never null and toVariant() can use
        // them unchecked.
        if (field)
            m_fields.push_back(std::make_unique<Field>(*field));
    }
    const IField* first() const
    {
        m_cursor = 0;
        return current();
    }
    const IField* next() const
    {
        // The cursor stops at the size, so further calls after the end keep returning null.
        if (m_cursor < m_fields.size())
            ++m_cursor;
        return current();
    }
    QVariantList toVariant() const
    {
        QVariantList fields;
        for (const auto& field : m_fields)
            fields.append(field->describe());
        return fields;
    }

private:
    const IField* current() const { return m_cursor < m_fields.size() ? m_fields[m_cursor].get() : nullptr; }

    std::vector<std::unique_ptr<Field>> m_fields;
    // Mutable because the const first() and next() move it. Two walks over the same list share it
    // and disturb each other.
    mutable std::size_t m_cursor = 0;
};

} // namespace nuvv::sim
