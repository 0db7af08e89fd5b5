/*
 * Fills two chat views with one made-up conversation. Both views listen to the same Talk object of
 * the simulated account, so each signal emitted on it once reaches the two of them. The views are
 * therefore made first and the signals emitted afterwards, since a Qt signal is not kept for
 * receivers that connect later. The messages go out first, then the seen mark, then the typing
 * state.
 */
#include "timelinepage.h"

#include "simulatedaccount.h"

#include "chat_v2/chatmessagesview.h"
#include "factory.h"
#include "storage/chatstateevent.h"
#include "storage/conversationrenameevent.h"
#include "storage/messageevent.h"
#include "storage/seenevent.h"
#include "talk/talk.h"
#include "util/fonts.h"

#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/seen.h"
#include "sim/seenby.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");

// One row of the script, turned into a storage event by demoEvents(). The kind comes last and
// defaults to Text, so plain messages can leave it out.
struct Line
{
    const char* author;
    const char* body;
    int minutesAgo;
    enum Kind { Text, Edited, Removed, Notice } kind = Text;
};

// Builds the rows oldest first, each dated back from the given time: 35 minutes ago becomes now
// minus 2100 seconds. The first three lie about 26 hours back, so they fall on an earlier day than
// now.
QList<EventStorage::Event> demoEvents(const QDateTime& now)
{
    const QList<Line> lines{
        {"anna", "Are we still on for the weekend?", 26 * 60},
        {"me", "Yes! I booked the cabin: https://example.com/cabins/lakeside", 26 * 60 - 2},
        {"anna", "Team lake", 26 * 60 - 3, Line::Notice},
        {"anna", "Great :) I'll bring the boat (sun)", 40},
        {"me", "I might be a bit late, the train leaves at four.", 35, Line::Edited},
        {"anna", "", 30, Line::Removed},
        {"anna",
         "No problem. We can meet at the station and walk down to the water together, it is only ten minutes "
         "from there and the path is lovely this time of year.",
         20},
        {"me", "See you at the lake at five", 5},
    };
    QList<EventStorage::Event> events;
    int number = 0;
    for (const Line& line : lines) {
        EventStorage::Event event;
        if (line.kind == Line::Notice) {
            EventStorage::ConversationRenameEvent rename;
            rename.setName(QString::fromUtf8(line.body));
            event = rename;
        } else {
            EventStorage::MessageEvent message;
            message.setBody(QString::fromUtf8(line.body));
            // Edited and Removed both set this flag; a removed row differs only in its empty body.
            message.setWasModified(line.kind != Line::Text);
            event = message;
        }
        // The shared fields are set after the branches, because assigning the rename or message
        // replaces the whole event.
        event.setId(QStringLiteral("gallery-timeline-%1").arg(++number));
        event.setConversationId(anna);
        event.setAuthorId(QString::fromLatin1(line.author) == QLatin1String("me") ? me : anna);
        event.setTimestamp(now.addSecs(-60 * line.minutesAgo));
        event.setDeliveryStatus(EventStorage::Event::Settled);
        events.append(event);
    }
    return events;
}

} // namespace

TimelinePage::TimelinePage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    Factory* factory = Factory::instance();
    SimulatedAccount* account = SimulatedAccount::of(factory);
    if (!account) {
        layout->addWidget(new QLabel(tr("No account: the timeline needs the client's Factory."), this), 0, 0);
        return;
    }
    talk::Talk* talk = account->talk();
    const QStringList captions{tr("Conversation"), tr("Selecting messages")};
    QList<ChatMessagesView*> views;
    for (int column = 0; column < captions.size(); ++column) {
        auto* caption = new QLabel(captions.at(column), this);
        caption->setFont(Fonts::bold11());
        layout->addWidget(caption, 0, column);
        auto* view = new ChatMessagesView(talk, anna, factory->sessionManager(), factory->emoticonController(), this);
        view->setFixedSize(400, 720);
        layout->addWidget(view, 1, column, Qt::AlignTop);
        views.append(view);
    }
    // Column 2 and row 2 hold no widget and take the spare space, which keeps the fixed-size views
    // at the top left.
    layout->setColumnStretch(captions.size(), 1);
    layout->setRowStretch(2, 1);

    // The page plays the engine: the rows arrive as the engine wrapper announces them.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    emit talk->eventsInserted(anna, demoEvents(now));
    nuvv::sim::Seen seen;
    seen.setId("gallery-timeline-seen");
    seen.setConversation(nuvv::sim::jid(anna).get());
    seen.setAuthor(nuvv::sim::jid(anna).get());
    // The seen time is now, later than the newest message at five minutes ago, so it covers the
    // whole conversation.
    seen.setTime(nuvv::sim::time(now).get());
    seen.seenByList()->append(new nuvv::sim::SeenBy(nuvv::sim::jid(anna).get(), nuvv::sim::time(now).get()));
    emit talk->seenReceived(EventStorage::SeenEvent(&seen));
    EventStorage::ChatStateEvent typing;
    typing.setConversationId(anna);
    typing.setAuthorId(anna);
    typing.setState(EventStorage::ChatStateEvent::Composing);
    emit talk->chatStateMessageReceived(typing);

    // Only the second column switches to selecting, after its rows have arrived; the first keeps
    // its initial state.
    views.last()->setViewState(ChatMessagesView::Selection);
}
