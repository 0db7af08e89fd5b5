#pragma once

#include "storage/event.h"
#include "talk/unconfirmedlistchanges.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class MessageBox;

namespace talk {
class Talk;
} // namespace talk


// Tells the user, in one message box over the window in use, of the changes the service did
// not take: contact-list changes, deletions of messages, which are shown again, edits that a
// later one of another device outdid, groups it did not make or change, and kept changes that
// could not be read back. Those that come while the box is open join it.
class RefusedChangeNotice : public QObject
{
    Q_OBJECT

public:
    RefusedChangeNotice(talk::Talk* talk, QObject* parent = nullptr);

    // The line that names what was not done, e.g. "Ben was not blocked."
    static QString text(const talk::UnconfirmedListChanges::Change& change);

private:
    void listChangeRefused(const talk::UnconfirmedListChanges::Change& change, const QString& reason);
    void eventsNotDeleted(const QString& conversationId, const QList<EventStorage::Event>& events);
    void versionNotMade(const QString& conversationId, const EventStorage::Event& version, bool outdone);
    void conversationNotCreated(const QString& conversationId, const QString& name);
    void tellLine(const QString& line);
    // Names the chats of the open box again, as the user now knows them.
    void renameChats();
    void keptChangesLost();
    // What the box told before it was closed is not told again.
    void forgetClosedBox();
    // Opens the box, or brings the open one up to date.
    void tell();

    QPointer<talk::Talk> m_talk;
    QPointer<MessageBox> m_box;
    // In the order told; a line of a chat names it (%1) as the box is shown.
    struct Line
    {
        QString text;
        QString conversationId;
        bool operator==(const Line& other) const
        {
            return text == other.text && conversationId == other.conversationId;
        }
    };
    QList<Line> m_lines;
    // Per conversation, the messages shown again.
    QMap<QString, int> m_undeleted;
};
