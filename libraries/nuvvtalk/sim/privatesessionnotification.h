/*
 * Carries one step of a private session to its receiver: the item's common fields plus the
 * recipient, state and mode. The setters are not overrides, so code that holds only the interface
 * can read but not change it.
 */
#pragma once

#include "nuvv/iprivatesessionnotification.h"
#include "sim/item.h"

namespace nuvv::sim {

class PrivateSessionNotification : public Item<IPrivateSessionNotification>
{
public:
    const IJid* recipient() const override { return m_recipient.get(); }
    int state() const override { return m_state; }
    int mode() const override { return m_mode; }

    void setRecipient(const IJid* recipient) { m_recipient.set(recipient); }
    void setState(int state) { m_state = state; }
    void setMode(int mode) { m_mode = mode; }

    QVariantMap describe() const override
    {
        // Starts from the common fields; a later insert under the same name would replace one of
        // them.
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("recipient"), m_recipient.toVariant());
        fields.insert(QStringLiteral("state"), m_state);
        fields.insert(QStringLiteral("mode"), m_mode);
        return fields;
    }

private:
    JidField m_recipient;
    int m_state = 0;
    int m_mode = 0;
};

} // namespace nuvv::sim
