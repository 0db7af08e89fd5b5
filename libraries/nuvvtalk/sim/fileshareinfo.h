/*
 * Carries a file's size and name as an item. The size is 0 until set, and describe() adds both
 * values to the fields that the base Item describes.
 */
#pragma once

#include "nuvv/ifileshareinfo.h"
#include "sim/item.h"

namespace nuvv::sim {

class FileShareInfo : public Item<IFileShareInfo>
{
public:
    int64_t size() const override { return m_size; }
    const char* fileName() const override { return m_fileName.get(); }
    void setSize(int64_t size) { m_size = size; }
    void setFileName(const char* name) { m_fileName.set(name); }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("size"), qint64(m_size));
        fields.insert(QStringLiteral("fileName"), m_fileName.toVariant());
        return fields;
    }

private:
    int64_t m_size = 0;
    TextField m_fileName;
};

} // namespace nuvv::sim
