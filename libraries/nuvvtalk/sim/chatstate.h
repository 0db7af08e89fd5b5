/*
 * Holds one integer state, 0 until it is set and stored without a range check, and adds it to the
 * fields describeItem() supplies.
 */
#pragma once

#include "nuvv/ichatstate.h"
#include "sim/item.h"

namespace nuvv::sim {

class ChatState : public Item<IChatState>
{
public:
    int state() const override { return m_state; }
    void setState(int state) override { m_state = state; }

    QVariantMap describe() const override
    {
        QVariantMap fields = describeItem();
        fields.insert(QStringLiteral("state"), m_state);
        return fields;
    }

private:
    int m_state = 0;
};

} // namespace nuvv::sim
