#pragma once

#include "talk/talk.h"

#include "nuvv/italk.h"

namespace NuvvTest {

// Plays, as `engine`, the answer `page` (IConversation items; null: not answered) to a page
// of the conversation list that `talk` asks for now; the service's own answer to it, which
// comes later, finds the fetch over. The fetch's id.
inline QString playConversationsAnswer(talk::Talk* talk, nuvv::ITalk* engine, const nuvv::IList* page,
                                       uint64_t version)
{
    const QString id = talk->fetchConversations();
    engine->conversationsReceived(id.toUtf8().constData(), page, version);
    return id;
}

} // namespace NuvvTest
