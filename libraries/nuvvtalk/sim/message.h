/*
 * Adds text, reply and modification fields to the common item and describes them for the recorder.
 * Setters store into the field members, and getters lend pointers into those same fields, so a
 * returned pointer should not be kept past the next set or the message's end. A text set to null
 * reads back as null, while an empty text stays an empty text.
 */
#pragma once

#include "nuvv/imessage.h"
#include "sim/item.h"

namespace nuvv::sim {

class Message : public Item<IMessage>
{
public:
    const char* body() const override { return m_body.get(); }
    const char* htmlBody() const override { return m_htmlBody.get(); }
    bool isModified() const override { return m_modified; }
    const char* repliedToId() const override { return m_repliedToId.get(); }
    const IJid* repliedToAuthor() const override { return m_repliedToAuthor.get(); }
    const char* repliedToBody() const override { return m_repliedToBody.get(); }
    const IDateTime* modifiedTime() const override { return m_modifiedTime.get(); }

    void setBody(const char* body) override { m_body.set(body); }
    void setHtmlBody(const char* htmlBody) override { m_htmlBody.set(htmlBody); }
    // Setting a modified time marks the message as modified.
    void setModifiedTime(const IDateTime* time) override
    {
        // The flag goes up whatever the time is, even for a null pointer.
        m_modifiedTime.set(time);
        m_modified = true;
    }
    void setReplyTo(const char* id, const IJid* author, const char* body) override
    {
        m_repliedToId.set(id);
        m_repliedToAuthor.set(author);
        m_repliedToBody.set(body);
    }
    // Changes the flag alone and leaves the stored time untouched, so the two can differ;
    // describe() therefore records both.
    void setModified(bool modified) { m_modified = modified; }

    QVariantMap describe() const override
    {
        // Starts from the item's own fields; an insert below replaces a field of the same name.
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("body"), m_body.toVariant());
        fields.insert(QStringLiteral("htmlBody"), m_htmlBody.toVariant());
        fields.insert(QStringLiteral("modified"), m_modified);
        fields.insert(QStringLiteral("modifiedTime"), m_modifiedTime.toVariant());
        fields.insert(QStringLiteral("repliedToId"), m_repliedToId.toVariant());
        fields.insert(QStringLiteral("repliedToAuthor"), m_repliedToAuthor.toVariant());
        fields.insert(QStringLiteral("repliedToBody"), m_repliedToBody.toVariant());
        return fields;
    }

private:
    TextField m_body;
    TextField m_htmlBody;
    bool m_modified = false;
    TextField m_repliedToId;
    JidField m_repliedToAuthor;
    TextField m_repliedToBody;
    TimeField m_modifiedTime;
};

} // namespace nuvv::sim
