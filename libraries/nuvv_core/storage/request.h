#pragma once

#include <QDateTime>
#include <QMetaType>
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

// How the answer to a Request ended.
struct FetchEnd
{
    enum Kind {
        // The service may hold items older than those it sent.
        More,
        // The service holds nothing older in the range asked for.
        HistoryStart,
        // No answer: offline, or the connection went before it came; ask again once back.
        NotAnswered,
    };

    Kind kind = NotAnswered;
    // The earliest engine time of all the answer held, also of the items the client left out.
    QDateTime oldest;
};

} // namespace EventStorage

Q_DECLARE_METATYPE(EventStorage::FetchEnd)

namespace EventStorage {

} // namespace EventStorage
