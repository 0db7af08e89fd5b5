/*
 * Carries the chat state of a participant and words three of its states for display. The private
 * class adds a single number to the common event fields and overrides only clone() and
 * displayText(), so its state takes no part in JSON or merging.
 */
#include "storage/chatstateevent.h"

#include "storage/eventprivate.h"
#include "talk/recordtype.h"

#include "nuvv/ichatstate.h"

#include <QCoreApplication>

namespace EventStorage {

class ChatStateEventPrivate : public EventPrivate
{
    Q_DECLARE_TR_FUNCTIONS(ChatStateEventPrivate)

public:
    // The engine's number is kept untranslated, so the values of ChatStateEvent::State have to
    // match the engine's.
    explicit ChatStateEventPrivate(const nuvv::IChatState* chatState = nullptr)
        : EventPrivate(talk::ChatStateEventRecord, engineFields(chatState))
        , state(chatState ? chatState->state() : ChatStateEvent::None)
    {
    }

    talk::SharedDataPrivate* clone() const override { return new ChatStateEventPrivate(*this); }

    QString displayText() const override
    {
        switch (state) {
        case ChatStateEvent::Composing:
            return fillIn(tr("%0 is typing..."), {isolatedDisplayName(authorId)});
        case ChatStateEvent::Paused:
            return fillIn(tr("%0 has paused typing."), {isolatedDisplayName(authorId)});
        case ChatStateEvent::Recording:
            return fillIn(tr("%0 is recording..."), {isolatedDisplayName(authorId)});
        // None, Active, Inactive, Gone and any number outside the enum give an empty text, so
        // callers must expect one.
        default:
            return QString();
        }
    }

    int state;
};

ChatStateEvent::ChatStateEvent(const nuvv::IChatState* chatState)
    : Event(new ChatStateEventPrivate(chatState))
{
}

ChatStateEvent::ChatStateEvent(const Event& event)
    : Event(privateAs<ChatStateEventPrivate>(event))
{
}

int ChatStateEvent::state() const { return d_func<ChatStateEventPrivate>()->state; }
// Not checked against the enum; displayText() copes with any number.
void ChatStateEvent::setState(int state) { setField(&ChatStateEventPrivate::state, state); }

} // namespace EventStorage
