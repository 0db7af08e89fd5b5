#pragma once

#include <QDateTime>
#include <QString>

namespace EventStorage {

// Asks the engine for one page of a conversation's history, or of the conversation
// list (empty conversation id). An invalid bound leaves that side open.
struct Request
{
    static constexpr int defaultLimit = 40;

    explicit Request(const QString& conversationId = QString())
        : conversationId(conversationId)
    {
    }

    QString conversationId;
    QDateTime from;
    QDateTime to;
    int limit = defaultLimit;
};

} // namespace EventStorage
