/*
 * Adds a sticker's category, number, URL and custom attributes to what Item provides.
 * setCustomData() only ever appends, and attribute() resolves repeated keys when reading, so
 * describe() can still show every value that was given.
 */
#pragma once

#include "nuvv/isticker.h"
#include "sim/item.h"

#include <string>
#include <utility>
#include <vector>

namespace nuvv::sim {

class Sticker : public Item<ISticker>
{
public:
    int categoryId() const override { return m_categoryId; }
    int stickerId() const override { return m_stickerId; }
    const char* url() const override { return m_url.get(); }
    // Searches from the back, so after "a"=1 and "a"=2 it returns "2". Null means the key was
    // never given. The pointer leads into m_attributes and may dangle after the next
    // setCustomData(), which can move the strings.
    const char* attribute(const char* name) const override
    {
        if (!name)
            return nullptr;
        for (auto it = m_attributes.rbegin(); it != m_attributes.rend(); ++it) {
            if (it->first == name)
                return it->second.c_str();
        }
        return nullptr;
    }

    void setCategoryId(int categoryId) override { m_categoryId = categoryId; }
    void setStickerId(int stickerId) override { m_stickerId = stickerId; }
    void setUrl(const char* url) override { m_url.set(url); }
    // Every value given is kept in order; attribute() reads the last of a key.
    void setCustomData(const char* key, const char* value) override
    {
        // A std::string cannot be built from null, so null becomes empty text; a null value thus
        // reads back as "", not as a missing attribute.
        m_attributes.emplace_back(key ? key : "", value ? value : "");
    }

    QVariantMap describe() const override
    {
        // A list of pairs, since a map would lose the order and the repeated keys.
        QVariantList attributes;
        for (const auto& [key, value] : m_attributes)
            attributes.append(QVariant(QStringList{QString::fromStdString(key), QString::fromStdString(value)}));
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("categoryId"), m_categoryId);
        fields.insert(QStringLiteral("stickerId"), m_stickerId);
        fields.insert(QStringLiteral("url"), m_url.toVariant());
        fields.insert(QStringLiteral("customData"), attributes);
        return fields;
    }

private:
    int m_categoryId = 0;
    int m_stickerId = 0;
    TextField m_url;
    std::vector<std::pair<std::string, std::string>> m_attributes;
};

} // namespace nuvv::sim
