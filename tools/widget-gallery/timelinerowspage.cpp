/*
 * Shows one chat whose rows are mostly something other than text. The constructor makes the view
 * first, then collects events of several types in one list, setting only what is particular to
 * each. A last loop gives them all their id, conversation, time and delivery status, and a single
 * signal on the account's Talk object hands the list to the view. The order in the list is thus
 * also the order in time.
 */
#include "timelinerowspage.h"

#include "simulatedaccount.h"

#include "chat_v2/chatmessagesview.h"
#include "factory.h"
#include "stickerscontroller.h"
#include "storage/cloudfileevent.h"
#include "storage/filetransferevent.h"
#include "storage/messageevent.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "talk/talk.h"
#include "util/fonts.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString annaId = QStringLiteral("anna@talk.zubbapp.example");

// Creates a small placeholder in the folder and returns its full path; the path comes back even
// when the file could not be opened. The QFile closes itself on return, which flushes the text to
// disk.
QString writtenFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("gallery");
    return path;
}

} // namespace

TimelineRowsPage::TimelineRowsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    Factory* factory = Factory::instance();
    SimulatedAccount* account = SimulatedAccount::of(factory);
    if (!account) {
        layout->addWidget(new QLabel(tr("No account: the timeline needs the client's Factory."), this));
        return;
    }
    auto* caption = new QLabel(tr("File, contact, location and sticker rows"), this);
    caption->setFont(Fonts::bold11());
    layout->addWidget(caption);
    talk::Talk* talk = account->talk();
    auto* view = new ChatMessagesView(talk, annaId, factory->sessionManager(), factory->emoticonController(), this);
    view->setFixedSize(440, 760);
    layout->addWidget(view);
    layout->addStretch(1);

    QList<EventStorage::Event> events;
    EventStorage::MessageEvent text;
    text.setBody(tr("Everything from the trip:"));
    events.append(text);

    // A finished file, kept in the page's folder: anna's, or without an author the signed-in
    // user's own. (No voice message: its player would open the sound system for the page.)
    const auto finished = [this](EventStorage::FileTransferEvent event, const QString& author,
                                 const QString& name, qint64 size) {
        if (!author.isEmpty())
            event.setAuthorId(author);
        event.setName(name);
        event.setLocalFile(writtenFile(m_files, name));
        // The size is the one passed in, not that of the placeholder: minutes.pdf states 48213
        // bytes while seven are written.
        event.setSize(size);
        event.setStatus(4);
        return event;
    };
    events.append(finished(EventStorage::FileTransferEvent(), annaId, QStringLiteral("minutes.pdf"), 48213));
    events.append(finished(EventStorage::FileTransferEvent(), QString(), QStringLiteral("route.gpx"), 1320));

    EventStorage::CloudFileEvent offered;
    offered.setAuthorId(annaId);
    offered.setName(QStringLiteral("photo.jpg"));
    offered.setSize(2400000);
    offered.setStatus(1);
    events.append(offered);

    EventStorage::SharedContactEvent card;
    card.setAuthorId(annaId);
    card.setContactId(QStringLiteral("bob@talk.zubbapp.example"));
    events.append(card);

    // The location is made from JSON as a plain Event, and its author is added afterwards.
    EventStorage::Event place = EventStorage::Event::createFromJson(
        QJsonObject{{"type", 9}, {"latitude", 48.8584}, {"longitude", 2.2945}});
    place.setAuthorId(annaId);
    events.append(place);

    // The sticker row is optional: without a controller, or without a category that fits, the list
    // simply ends at the location.
    if (StickersController* stickers = factory->stickersController()) {
        const QList<StickersCategory> categories = stickers->categories();
        for (const StickersCategory& category : categories) {
            const QList<Sticker> shown = stickers->stickers(category.id);
            // Categories with a negative id are passed over, and so are empty ones, since first()
            // below needs at least one sticker.
            if (category.id < 0 || shown.isEmpty())
                continue;
            EventStorage::StickerEvent sticker;
            sticker.setAuthorId(annaId);
            sticker.setCategoryId(shown.first().categoryId);
            sticker.setStickerId(shown.first().stickerId);
            events.append(sticker);
            break;
        }
    }

    // The page plays the engine: the rows arrive as the engine wrapper announces them.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < events.size(); ++i) {
        events[i].setId(QStringLiteral("gallery-rows-%1").arg(i));
        events[i].setConversationId(annaId);
        events[i].setTimestamp(start.addSecs(60 * i));
        events[i].setDeliveryStatus(EventStorage::Event::Settled);
    }
    emit talk->eventsInserted(annaId, events);
}
