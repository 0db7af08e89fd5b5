#pragma once

#include "sim/hidemessage.h"
#include "sim/historyitem.h"

namespace nuvv::sim {

// A live chat item; besides the history payloads it may carry a chat state, hidden
// messages or a read receipt. Payload setters take over the payload.
class OnlineItem : public HistoryItemOf<IOnlineItem>
{
public:
    const IChatState* chatState() const override { return m_chatState.get(); }
    const IList* hiddenMessages() const override { return m_hiddenMessages.get(); }
    const ISeen* seen() const override { return m_seen.get(); }

    void setChatState(ChatState* payload) { m_chatState.reset(payload); }
    // A list of HideMessage entries.
    void setHiddenMessages(List* payload) { m_hiddenMessages.reset(payload); }
    void setSeen(Seen* payload) { m_seen.reset(payload); }

    QVariantMap describe() const override
    {
        QVariantMap fields = HistoryItemOf<IOnlineItem>::describe();
        insert(fields, "chatState", m_chatState.get());
        insert(fields, "seen", m_seen.get());
        if (m_hiddenMessages)
            fields.insert(QStringLiteral("hiddenMessages"), m_hiddenMessages->describeItems());
        return fields;
    }

private:
    std::unique_ptr<ChatState> m_chatState;
    std::unique_ptr<List> m_hiddenMessages;
    std::unique_ptr<Seen> m_seen;
};

} // namespace nuvv::sim
