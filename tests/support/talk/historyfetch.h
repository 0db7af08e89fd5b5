#pragma once

#include "storage/event.h"
#include "storage/request.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "sim/historyrequest.h"
#include "sim/jid.h"

#include <QSignalSpy>
#include <QTest>

namespace NuvvTest {

// The whole answer of the engine to one history fetch of the wrapper, as the wrapper
// passes it on: the events of every part, and how it ended.
struct FetchedHistory
{
    QList<EventStorage::Event> events;
    EventStorage::FetchEnd end;
    // False when the answer did not end in time.
    bool ended = false;
};

// Asks `talk` for `request` and waits for the end of its answer; parts of other fetches
// are not counted.
inline FetchedHistory fetchHistory(talk::Talk* talk, const EventStorage::Request& request)
{
    QSignalSpy parts(talk, &talk::Talk::fetchedEventsReceived);
    QSignalSpy finished(talk, &talk::Talk::fetchFinished);
    const QString id = talk->fetchEvents(request);
    FetchedHistory answer;
    if (id.isEmpty())
        return answer;
    answer.ended = QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& end : qAsConst(finished)) {
                if (end.at(1).toString() == id)
                    return true;
            }
            return false;
        },
        30000);
    for (const QList<QVariant>& part : qAsConst(parts)) {
        if (part.at(2).toString() == id)
            answer.events += part.at(1).value<QList<EventStorage::Event>>();
    }
    for (const QList<QVariant>& end : qAsConst(finished)) {
        if (end.at(1).toString() == id)
            answer.end = end.at(2).value<EventStorage::FetchEnd>();
    }
    return answer;
}

inline FetchedHistory fetchHistory(talk::Talk* talk, const QString& conversationId)
{
    return fetchHistory(talk, EventStorage::Request(conversationId));
}

// Plays, as `engine`, the whole answer to a fetch of `conversationId` that `talk` asks for
// now: `items` (IHistoryItem), then the end; the service's own answer to it, which comes
// later, finds the fetch over. The fetch's id.
inline QString playFetchAnswer(talk::Talk* talk, nuvv::ITalk* engine, const QString& conversationId,
                               const nuvv::IList* items, nuvv::NUVV_HISTORY_END end = nuvv::NUVV_HISTORY_MORE)
{
    const QString id = talk->fetchEvents(EventStorage::Request(conversationId));
    const nuvv::sim::HistoryRequest request(nuvv::sim::jid(conversationId).get(), nullptr, nullptr,
                                            EventStorage::Request::defaultLimit, 0, id.toUtf8().constData());
    engine->historyReceived(&request, items);
    engine->historyRequestFinished(&request, end);
    return id;
}

} // namespace NuvvTest
