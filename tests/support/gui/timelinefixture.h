/*
 * Builds stored events from short row descriptions, so a suite can write a chat as a list of
 * authors and bodies. timelineEvents() numbers the rows in list order, and timelineEvent() derives
 * both id and time from that number.
 */
#pragma once

#include "storage/conversationrenameevent.h"
#include "storage/event.h"
#include "storage/messageevent.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Timeline rows for the chat view suites: text messages and notices of a one-to-one chat,
// one minute apart from `start`.
namespace NuvvTest {

struct TimelineRow
{
    enum Kind { Text, Notice, Edited, Removed, Pending };
    QString author;
    QString body;
    Kind kind = Text;
};

inline EventStorage::Event timelineEvent(const QString& conversation, const TimelineRow& row, int number,
                                         const QDateTime& start)
{
    EventStorage::Event event;
    if (row.kind == TimelineRow::Notice) {
        EventStorage::ConversationRenameEvent rename;
        rename.setName(row.body);
        event = rename;
    } else {
        EventStorage::MessageEvent message;
        // A removed message is stored as an edited one with no body; the row's own text is
        // dropped.
        message.setBody(row.kind == TimelineRow::Removed ? QString() : row.body);
        message.setWasModified(row.kind == TimelineRow::Edited || row.kind == TimelineRow::Removed);
        event = message;
    }
    // The shared fields are set last, since the assignment in either branch replaces the event.
    // Number 3 gives id "t3", three minutes after `start`.
    event.setId(QStringLiteral("t%1").arg(number));
    event.setConversationId(conversation);
    event.setAuthorId(row.author);
    event.setTimestamp(start.addSecs(60 * number));
    event.setDeliveryStatus(row.kind == TimelineRow::Pending ? EventStorage::Event::BeingSent
                                                             : EventStorage::Event::Settled);
    return event;
}

// To continue a list of five rows, pass the same `start` and 5 as `firstNumber`: ids go on at
// "t5".
inline QList<EventStorage::Event> timelineEvents(const QString& conversation, const QList<TimelineRow>& rows,
                                                 const QDateTime& start, int firstNumber = 0)
{
    QList<EventStorage::Event> events;
    for (int i = 0; i < rows.size(); ++i)
        events.append(timelineEvent(conversation, rows.at(i), firstNumber + i, start));
    return events;
}

} // namespace NuvvTest
