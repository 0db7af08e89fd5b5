/*
 * Carries one text, fixed at construction since there is no setter, and reports it through text()
 * and describe().
 */
#pragma once

#include "nuvv/itext.h"
#include "sim/object.h"

namespace nuvv::sim {

class TextItem : public IText, public Object
{
public:
    explicit TextItem(const char* text) { m_text.set(text); }

    const char* text() const override { return m_text.get(); }

    QVariantMap describe() const override { return {{QStringLiteral("text"), m_text.toVariant()}}; }

private:
    TextField m_text;
};

} // namespace nuvv::sim
