/*
 * Carries the description of a file as plain values: texts in TextField members, sizes and
 * measures in integers that start at 0. Each setter stores what it is given without checking it
 * against the other fields, so size, hash and dimensions are only as right as the caller makes
 * them. describe() gathers all of them, on top of what describeItem() supplies, into one map.
 */
#pragma once

#include "nuvv/icloudfile.h"
#include "sim/item.h"

namespace nuvv::sim {

class CloudFile : public Item<ICloudFile>
{
public:
    const char* url() const override { return m_url.get(); }
    const char* thumbnailUrl() const override { return m_thumbnailUrl.get(); }
    int64_t size() const override { return m_size; }
    const char* name() const override { return m_name.get(); }
    const char* mimeType() const override { return m_mimeType.get(); }
    const char* hash() const override { return m_hash.get(); }
    int height() const override { return m_height; }
    int width() const override { return m_width; }
    uint32_t duration() const override { return m_duration; }

    void setUrl(const char* url) override { m_url.set(url); }
    void setThumbnailUrl(const char* url) override { m_thumbnailUrl.set(url); }
    void setSize(int64_t size) override { m_size = size; }
    void setName(const char* name) override { m_name.set(name); }
    void setMimeType(const char* mimeType) override { m_mimeType.set(mimeType); }
    void setHash(const char* hash) override { m_hash.set(hash); }
    void setHeight(int height) override { m_height = height; }
    void setWidth(int width) override { m_width = width; }
    // Set as a signed int but kept and returned as unsigned 32 bits, so a negative value wraps: -1
    // reads back as 4294967295.
    void setDuration(int duration) override { m_duration = uint32_t(duration); }

    QVariantMap describe() const override
    {
        // Starts from the common fields; an insert below replaces a value already there under the
        // same key.
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("url"), m_url.toVariant());
        fields.insert(QStringLiteral("thumbnailUrl"), m_thumbnailUrl.toVariant());
        // int64_t is a different type from qint64 on some platforms, and QVariant takes the latter
        // without ambiguity.
        fields.insert(QStringLiteral("size"), qint64(m_size));
        fields.insert(QStringLiteral("name"), m_name.toVariant());
        fields.insert(QStringLiteral("mimeType"), m_mimeType.toVariant());
        fields.insert(QStringLiteral("hash"), m_hash.toVariant());
        fields.insert(QStringLiteral("height"), m_height);
        fields.insert(QStringLiteral("width"), m_width);
        fields.insert(QStringLiteral("duration"), uint(m_duration));
        return fields;
    }

private:
    TextField m_url;
    TextField m_thumbnailUrl;
    int64_t m_size = 0;
    TextField m_name;
    TextField m_mimeType;
    TextField m_hash;
    int m_height = 0;
    int m_width = 0;
    uint32_t m_duration = 0;
};

} // namespace nuvv::sim
