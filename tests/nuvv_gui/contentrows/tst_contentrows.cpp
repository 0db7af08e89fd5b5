/*
 * Checks the chat rows that show something other than plain text: shared contacts, locations,
 * stickers and GIFs. Most tests fill a row directly with an event and an empty model index, so no
 * model or view is needed; the tests of passed-on requests and of the full timeline go through a
 * real ChatMessagesView. Contacts, accounts and block list come from one signed-in factory, fed
 * through the engine or the accounts controller. GIFs are served by a local test service whose
 * answers are scripted before the row is filled, because filling starts the download.
 */
#include "mediafiles.h"
#include "screenshots.h"
#include "signedin.h"
#include "support/gui/graphicsscenefixture.h"
#include "logcapture.h"
#include "testmain.h"
#include "urlcatcher.h"

#include "accountscontroller.h"
#include "activity_v2/sendfriendrequestpopup.h"
#include "backend/account.h"
#include "backend/countryinfo.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/graphicsitems/geolocationitemgraphicswidget.h"
#include "chat_v2/graphicsitems/giphyitemgraphicswidget.h"
#include "chat_v2/graphicsitems/sharedcontactitemgraphicswidget.h"
#include "chat_v2/graphicsitems/stickeritemgraphicswidget.h"
#include "factory.h"
#include "giphystickersmanager.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicsmovie.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicstext.h"
#include "models/chatmessagesmodel.h"
#include "sessionmanager.h"
#include "stickerscontroller.h"
#include "storage/cloudfileevent.h"
#include "storage/filetransferevent.h"
#include "storage/geolocationevent.h"
#include "storage/messageevent.h"
#include "storage/sharedcontactevent.h"
#include "storage/stickerevent.h"
#include "talk/recordtype.h"
#include "talk/talk.h"

#include "nuvv/italk.h"
#include "sim/datetime.h"
#include "sim/historyitem.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMovie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>

using EventStorage::Event;
using EventStorage::SharedContactEvent;
using EventStorage::StickerEvent;
using NuvvTest::TestAnswer;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString stranger = QStringLiteral("stranger@talk.zubbapp.example");
const QString blocked = QStringLiteral("blocked@talk.zubbapp.example");

// Makes a shared contact in the chat with anna. The author decides how the row looks: written by
// `me` it is a card sent, by anyone else a card received.
EventStorage::SharedContactEvent card(const QString& author, const QString& contact)
{
    EventStorage::SharedContactEvent event(Event::createFromJson(
        QJsonObject{{"type", 4}, {"contactId", contact}}));
    event.setContactId(contact);
    // The id depends on the contact alone, so two cards for the same contact would have the same
    // id.
    event.setId(QStringLiteral("card-") + contact);
    event.setConversationId(anna);
    event.setAuthorId(author);
    return event;
}

// The coordinates go in through the JSON alone, and the result is the general Event type. The row
// has to find the location in it by itself.
Event location(const QString& author, double latitude, double longitude)
{
    Event event = Event::createFromJson(QJsonObject{{"type", 9}, {"latitude", latitude}, {"longitude", longitude}});
    event.setId(QStringLiteral("where"));
    event.setConversationId(anna);
    event.setAuthorId(author);
    return event;
}

// Used both for the scripted answer and for the URL in the event. The two must match, or the
// service would have no answer for the row's request.
QString gifPath(const QString& id)
{
    return QStringLiteral("/media/%1/giphy.gif").arg(id);
}

} // namespace

class TestContentRows : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests. Accounts and roster entries that one test adds remain for the next,
    // which is why the tests use contacts of their own, such as traveller, mover and newfriend.
    std::unique_ptr<Factory> m_factory;
    nuvv::ITalk* m_engine = nullptr;
    // Registered by pointer as the handler for https links, so it must live until
    // cleanupTestCase() removes it.
    NuvvTest::UrlCatcher m_catcher;
    QTemporaryDir m_dir;
    // The bytes of a GIF with two frames of 8 by 6 pixels. servedGif() reads its size, so
    // initTestCase() has to fill it first.
    QByteArray m_gif;

    // Puts the path on the origin of the sign-in service, the one server from which rows accept
    // media; see gifOnAnotherServerIsBrokenWithoutARequest().
    QUrl mediaUrl(const QString& path) const
    {
        return QUrl(NuvvTest::signInService().origin().toString() + path);
    }

    // The GIF service knows the GIF `id` and its file answers with `file`, of `size` bytes
    // (the two-frame GIF's when negative).
    StickerEvent servedGif(const QString& id, const TestAnswer& file, qint64 size = -1)
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        // The size in bytes defaults to that of the small GIF even when `file` is an error or
        // garbage, so those tests fail for the answer and not for a missing entry.
        const QJsonObject original{{"url", mediaUrl(gifPath(id)).toString()},
                                   {"width", "8"},
                                   {"height", "6"},
                                   {"size", QString::number(size < 0 ? m_gif.size() : size)}};
        const QJsonObject hit{{"id", id}, {"images", QJsonObject{{"original", original}}}};
        // Two answers are needed: this one looks the GIF up by id and leads to the file, the next
        // delivers the file itself.
        service.script("GET", QStringLiteral("/v1/gifs"),
                       {TestAnswer::withStatus(200, QJsonDocument(QJsonObject{{"data", QJsonArray{hit}}})
                                                        .toJson(QJsonDocument::Compact))});
        service.script("GET", gifPath(id), {file});
        StickerEvent event;
        event.setId(QStringLiteral("gif-") + id);
        event.setConversationId(anna);
        event.setAuthorId(anna);
        event.setStickerType(StickerEvent::Gif);
        event.setGifId(id);
        event.setHiUrl(mediaUrl(gifPath(id)));
        // The size at which the row shows the picture, independent of the file's own 8 by 6
        // pixels.
        event.setLoSize(QSize(80, 60));
        return event;
    }

    // An animated sticker of the catalogues and a still one.
    Sticker catalogueSticker(bool animated) const
    {
        // Returns the first sticker that fits. If the catalogues hold none, the result is a
        // default Sticker, so a test should check stickerId before it relies on one.
        StickersController* stickers = m_factory->stickersController();
        for (const StickersCategory& category : stickers->categories()) {
            for (const Sticker& sticker : stickers->stickers(category.id)) {
                // Categories with a negative id are passed over.
                if (sticker.animated == animated && category.id >= 0)
                    return sticker;
            }
        }
        return Sticker();
    }

    // A sticker from the history: received events alone are new.
    static StickerEvent stickerEvent(int categoryId, int stickerId)
    {
        StickerEvent event;
        event.setId(QStringLiteral("sticker"));
        event.setConversationId(anna);
        event.setAuthorId(anna);
        event.setCategoryId(categoryId);
        event.setStickerId(stickerId);
        return event;
    }

    // The event as the engine's history gives it back, and so not new: the engine's sticker
    // with the client's stored record of it.
    static StickerEvent fromHistory(const StickerEvent& event)
    {
        // Kept in a variable because constData() points into it; both setId() calls below use that
        // pointer.
        const QByteArray id = event.id().toUtf8();
        auto* sticker = new nuvv::sim::Sticker;
        sticker->setId(id.constData());
        sticker->setConversation(nuvv::sim::jid(event.conversationId()).get());
        sticker->setAuthor(nuvv::sim::jid(event.authorId()).get());
        // Dated one day back, as befits an event that is read from the history.
        sticker->setTime(nuvv::sim::time(QDateTime::currentDateTimeUtc().addDays(-1)).get());
        sticker->setCategoryId(event.categoryId());
        sticker->setStickerId(event.stickerId());
        nuvv::sim::HistoryItem item;
        item.setType(talk::StickerEventRecord);
        item.setId(id.constData());
        item.setSticker(sticker);
        // The engine's sticker has only a category and a sticker number. That the event is a GIF,
        // and its URL, travel in this stored record, which the history item returns along with the
        // sticker.
        const QByteArray stored = event.toBinaryData();
        item.setCustomData(stored.constData());
        return StickerEvent(Event::createFromHistoryItem(&item));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_engine = NuvvTest::newestEngineSession();
        QVERIFY(m_engine);
        // The GIF is written to a file first and then read back, so the service can send exactly
        // these bytes.
        const QString gifFile = m_dir.filePath(QStringLiteral("two.gif"));
        QVERIFY(NuvvTest::writeTwoFrameGif(gifFile, 8, 6));
        m_gif = NuvvTest::readBytes(gifFile);
        // Takes over every https link opened through QDesktopServices, so a click in a test ends
        // in m_catcher and starts no browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");

        nuvv::sim::List privacy;
        auto* item = new nuvv::sim::PrivacyListItem;
        item->setJid(blocked.toUtf8().constData());
        item->setAction(2);
        privacy.append(item);
        m_engine->privacyListReceived(&privacy, 40);
        // The list is applied later, from the event loop. Without the wait the first rows about a
        // blocked contact could still find it unblocked.
        QTRY_VERIFY(m_factory->talk()->isBlocked(blocked));
    }

    void cleanupTestCase()
    {
        // The handler goes first, so no link can reach m_catcher once this object is being torn
        // down.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        m_factory.reset();
    }

    void cardTellsTheRelation_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // Being blocked outweighs the author: both rows with the blocked contact show the same
        // text. The button can be pressed in one case alone, a received card of a contact who is
        // neither blocked nor added.
        QTest::newRow("sent by me") << me << stranger << "Contact sent" << false;
        QTest::newRow("sent by me, blocked") << me << blocked << "Blocked contact" << false;
        QTest::newRow("received") << anna << stranger << "Add contact" << true;
        QTest::newRow("received, blocked") << anna << blocked << "Blocked contact" << false;
    }

    void cardTellsTheRelation()
    {
        QFETCH(QString, author);
        QFETCH(QString, contact);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        SharedContactItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), card(author, contact));
        QCOMPARE(item.addButton()->text(), text);
        QCOMPARE(item.addButton()->isEnabled(), enabled);
    }

    // Changes the roster while the card is on display. The card is not filled a second time, so it
    // has to notice the change itself.
    void addingTheContactElsewhereTurnsTheCard()
    {
        const QString friendJid = QStringLiteral("newfriend@talk.zubbapp.example");
        SharedContactItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), card(anna, friendJid));
        QCOMPARE(item.addButton()->text(), QStringLiteral("Add contact"));
        nuvv::sim::RosterItem added;
        added.setJid(nuvv::sim::jid(friendJid).get());
        added.setGroup("Friends");
        // Subscription 3 makes the contact a friend in both directions, which turns the text to
        // "Contact added".
        added.setSubscriptionState(3);
        m_engine->rosterItemChanged(&added, 900);
        QTRY_COMPARE(item.addButton()->text(), QStringLiteral("Contact added"));
        QVERIFY(!item.addButton()->isEnabled());
    }

    void cardInfoJoinsCityAndCountry_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("info");
        // The account stores a country code while the card shows the country's name: "FR" becomes
        // "France". The comma appears only when both parts are there.
        QTest::newRow("nothing") << "" << ""
                                 << "";
        QTest::newRow("city only") << "Lyon" << ""
                                   << "Lyon";
        QTest::newRow("country only") << ""
                                      << "FR" << "France";
        QTest::newRow("both") << "Lyon"
                              << "FR"
                              << "Lyon, France";
    }

    void cardInfoJoinsCityAndCountry()
    {
        QFETCH(QString, city);
        QFETCH(QString, country);
        QFETCH(QString, info);
        const QString contact = QStringLiteral("traveller@talk.zubbapp.example");
        SharedContactItemGraphicsWidget item;
        // Filled before any account data arrives, so the text checked at the end comes from an
        // update of the existing card.
        item.setModelIndex(QModelIndex(), card(me, contact));
        Backend::CountryInfo france;
        france.setCode(QStringLiteral("FR"));
        france.setName(QStringLiteral("France"));
        // The slot that normally takes the service's answer is called directly, which makes the
        // name for the code FR known without a request.
        m_factory->accountsController()->onRequestedCountriesInfoReceived({{QStringLiteral("FR"), france}}, QByteArray());
        Backend::Account account(contact);
        // All rows use the same contact, so empty strings are set as well. They replace what the
        // row before has stored.
        account.setCity(city);
        account.setCountry(country);
        // Created before the account is handed over, so the signal is not missed if it is emitted
        // within the call.
        QSignalSpy changed(m_factory->accountsController(), &AccountsController::accountsChanged);
        m_factory->accountsController()->onRequestedAccountsReceived({{contact, account}}, 1);
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(item.contactInfo()->text(), info);
    }

    // Only a change of the card's own contact, named exactly, refreshes it.
    void cardRefreshesOnlyForItsContact_data()
    {
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("another contact") << QStringList{stranger} << false;
        QTest::newRow("the contact among others") << QStringList{stranger, QStringLiteral("mover@talk.zubbapp.example")}
                                                  << true;
        // JIDs are compared by exact spelling: the capitals name another contact as far as the
        // card is concerned.
        QTest::newRow("the contact in capitals") << QStringList{QStringLiteral("MOVER@talk.zubbapp.example")} << false;
    }

    void cardRefreshesOnlyForItsContact()
    {
        QFETCH(QStringList, changed);
        QFETCH(bool, refreshed);
        const QString contact = QStringLiteral("mover@talk.zubbapp.example");
        AccountsController* accounts = m_factory->accountsController();
        Backend::Account before(contact);
        before.setCity(QStringLiteral("Lyon"));
        // Sets the city back to Lyon for each row, as the row before has left Nantes in the shared
        // controller.
        accounts->onRequestedAccountsReceived({{contact, before}}, 1);
        SharedContactItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), card(me, contact));
        QCOMPARE(item.contactInfo()->text(), QStringLiteral("Lyon"));

        // The contact moves without a word, then the controller names what changed.
        Backend::Account after(contact);
        after.setCity(QStringLiteral("Nantes"));
        {
            // Silences the controller until the end of this block. Otherwise its own
            // accountsChanged would refresh the card before the row's list is tried.
            const QSignalBlocker quiet(accounts);
            accounts->onRequestedAccountsReceived({{contact, after}}, 1);
        }
        // Shows that the new city is stored, so a card that still says Lyon has ignored the signal
        // and not read old data.
        QCOMPARE(accounts->account(contact).city(), QStringLiteral("Nantes"));
        // Emitted by hand with the names from the row. With `stranger` alone the card keeps Lyon;
        // with mover in the list it reads the account again and shows Nantes.
        emit accounts->accountsChanged(changed);
        QCOMPARE(item.contactInfo()->text(), refreshed ? QStringLiteral("Nantes") : QStringLiteral("Lyon"));
    }

    // The timeline passes the card's requests on: the avatar asks for the profile, the add
    // button opens the contact request over itself.
    void theTimelineHandsOnTheCardsRequests()
    {
        // The view gets a complete event with time and delivery status, unlike the rows that are
        // filled directly.
        SharedContactEvent shared = card(anna, stranger);
        shared.setTimestamp(QDateTime::currentDateTimeUtc());
        shared.setDeliveryStatus(Event::Settled);
        ChatMessagesView view(m_factory->talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        view.resize(420, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Emits the signal with which the Talk object announces new events, so the view's model
        // picks up the card as it would a received one.
        emit m_factory->talk()->eventsInserted(anna, {shared});
        QTRY_COMPARE(view.model()->rowCount(), 1);
        auto* item = qobject_cast<SharedContactItemGraphicsWidget*>(view.containerAt(0)->item());
        QVERIFY(item);
        QTRY_VERIFY(item->addButton()->isEnabled());
        // Sends press and release to the viewport, since that is the widget through which a
        // QGraphicsView receives its mouse events. The item's centre is converted from scene to
        // viewport coordinates first.
        const auto click = [&view](const QGraphicsItem* target) {
            const QPoint point = view.mapFromScene(target->sceneBoundingRect().center());
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // buttons() tells what is held down after the event, so it is the left button on
                // the press and none on the release.
                const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), Qt::LeftButton, buttons,
                                  Qt::NoModifier);
                QApplication::sendEvent(view.viewport(), &event);
            }
        };

        QSignalSpy profiles(&view, &ChatMessagesView::viewProfileRequested);
        click(item->contactAvatar());
        QCOMPARE(profiles.count(), 1);
        // The profile asked for is that of the shared contact, not that of anna, who sent the
        // card.
        QCOMPARE(profiles.first().first().toString(), stranger);

        QSignalSpy requests(&view, &ChatMessagesView::sendFriendRequestRequested);
        click(item->addButton());
        QTRY_VERIFY(view.friendRequestPopup()->isVisible());
        // The pop-up's signal stands for the user writing a text and sending it. What matters here
        // is that the view adds the contact's JID to it.
        emit view.friendRequestPopup()->sendRequest(QStringLiteral("Hello"));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().at(0).toString(), stranger);
        QCOMPARE(requests.first().at(1).toString(), QStringLiteral("Hello"));
        // The pop-up is a window of its own and would stay open, as emitting its signal by hand
        // does not close it.
        view.friendRequestPopup()->close();
    }

    void ownLocationLinksToTheMapSearch()
    {
        GeoLocationItemGraphicsWidget item;
        // The author is the user, which gives the fixed text "You have shared your location" that
        // the link repeats as its description.
        item.setModelIndex(QModelIndex(), location(me, 48.8584, 2.2945));
        const QString link = GeoLocationItemGraphicsWidget::mapLink(QStringLiteral("You have shared your location"),
                                                                    48.8584, 2.2945);
        QVERIFY(link.startsWith(QStringLiteral("https://")));
        // The description stands percent-encoded in parentheses, with %20 for each space, followed
        // by %40 (the @ sign) and the coordinates as latitude, then longitude.
        QVERIFY(link.endsWith(QStringLiteral("/?q=description+(You%20have%20shared%20your%20location)+%4048.8584,2.2945")));
        QCOMPARE(item.linkText()->textItem()->document()->toPlainText(), QStringLiteral("You have shared your location"));
        // The visible text does not show the address, so the document's HTML is searched for it.
        QVERIFY(item.linkText()->textItem()->document()->toHtml().contains(link));
    }

    void encodedDescriptionsKeepTheCoordinates()
    {
        // The comma, colon and percent sign would have a meaning in the link and become %2C, %3A
        // and %25. The "%1" is also a trap: if it stayed as it is, a later QString::arg() would
        // replace it with a coordinate.
        const QString link = GeoLocationItemGraphicsWidget::mapLink(QStringLiteral("a,b: c%1"), -33.5, 151.25);
        QVERIFY(link.contains(QStringLiteral("(a%2Cb%3A%20c%251)")));
        // The comma between the coordinates and the minus sign remain unencoded.
        QVERIFY(link.endsWith(QStringLiteral("+%40-33.5,151.25")));
    }

    void locationDescriptionIsTextAndTheClickOpensTheLink()
    {
        // For a location from someone else the description contains the author's JID, so markup
        // placed there would reach the row's text.
        const QString marked = QStringLiteral("<b>mal<img src=x>@talk.zubbapp.example");
        Event shared = location(marked, 1.5, 2.5);
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 80));
        auto* item = new GeoLocationItemGraphicsWidget;
        // The scene takes ownership of the item, so it is not deleted here.
        fixture.scene.addItem(item);
        item->setModelIndex(QModelIndex(), shared);
        // The height depends on the width, so the preferred height is asked for at the fixed width
        // of 420.
        item->resize(420, item->effectiveSizeHint(Qt::PreferredSize, QSizeF(420, -1)).height());
        const QString description = shared.displayText();
        QVERIFY(description.contains(QStringLiteral("<b>")));
        QCOMPARE(item->linkText()->textItem()->document()->toPlainText(), description);
        // toHtml() writes a literal "<" as an entity. An "<img" in its output would mean that the
        // JID had been read as markup.
        QVERIFY(!item->linkText()->textItem()->document()->toHtml().contains(QStringLiteral("<img")));

        const QRectF text = item->linkText()->textItem()->sceneBoundingRect();
        // Clicks 5 pixels inside the left edge, where there is text even if the item is wider than
        // its last line.
        fixture.click(fixture.view.mapFromScene(text.left() + 5, text.center().y()));
        QTRY_COMPARE(m_catcher.urls.size(), 1);
        // mapLink() returns an encoded address, so the opened URL is compared in its fully encoded
        // form.
        QCOMPARE(m_catcher.urls.first().toString(QUrl::FullyEncoded),
                 GeoLocationItemGraphicsWidget::mapLink(description, 1.5, 2.5));
    }

    // The catalogues ship the animated set hidden, so GIFs are the animations that reach the
    // timeline; they share the loop limit of every sticker.
    void aLiveGifStopsAfterEightPasses()
    {
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), servedGif(QStringLiteral("loops"), TestAnswer::withStatus(200, m_gif)));
        QTRY_VERIFY(item.isLoaded());
        QVERIFY(item.playButton()->isChecked());
        QCOMPARE(item.movie()->state(), QMovie::Running);
        // Passes counted by hand: the running timer must not add its own.
        item.movie()->setPaused(true);
        // The test GIF has two frames, so last is 1 and one pass is the jump to frame 0 and then
        // to frame 1.
        const int last = item.movie()->frameCount() - 1;
        QVERIFY(last > 0);
        // Runs passes 1 to 7, after which the movie must still be merely paused and the button
        // checked. The eighth pass below stops it and unchecks the button.
        for (int pass = 1; pass < 8; ++pass) {
            item.movie()->jumpToFrame(0);
            item.movie()->jumpToFrame(last);
        }
        QCOMPARE(item.movie()->state(), QMovie::Paused);
        QVERIFY(item.playButton()->isChecked());
        item.movie()->jumpToFrame(0);
        item.movie()->jumpToFrame(last);
        QCOMPARE(item.movie()->state(), QMovie::NotRunning);
        QVERIFY(!item.playButton()->isChecked());

        // A click plays it again from the first pass.
        item.playButton()->setChecked(true);
        // setChecked() does not emit clicked(), so the signal is sent by hand to stand for the
        // user's click.
        emit item.playButton()->clicked(true);
        QCOMPARE(item.movie()->state(), QMovie::Running);
        // One pass after the restart leaves the movie paused and not stopped. A count carried over
        // from the eight passes before would already be at its limit.
        item.movie()->setPaused(true);
        item.movie()->jumpToFrame(0);
        item.movie()->jumpToFrame(last);
        QCOMPARE(item.movie()->state(), QMovie::Paused);
    }

    void aGifFromTheHistoryWaitsAtItsFirstFrame()
    {
        const StickerEvent event = fromHistory(
            servedGif(QStringLiteral("older"), TestAnswer::withStatus(200, m_gif)));
        // Being new is what makes a GIF start by itself, so the rest of this test depends on it.
        QVERIFY(!event.isNew());
        QCOMPARE(event.stickerType(), int(StickerEvent::Gif));
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), event);
        QTRY_VERIFY(item.isLoaded());
        // Loaded but not started: the button is unchecked and the first frame stands as a still
        // picture until the click.
        QVERIFY(!item.playButton()->isChecked());
        QCOMPARE(item.movie()->state(), QMovie::NotRunning);
        QCOMPARE(item.movie()->currentFrameNumber(), 0);
        emit item.playButton()->clicked(true);
        QCOMPARE(item.movie()->state(), QMovie::Running);
    }

    void stillStickerNeverGetsAPlayButton()
    {
        const Sticker still = catalogueSticker(false);
        QVERIFY(still.stickerId >= 0);
        StickerItemGraphicsWidget item;
        // Filled three times because the view may fill a row again when its event changes; a
        // repeated fill must not add a button either.
        for (int fill = 0; fill < 3; ++fill)
            item.setModelIndex(QModelIndex(), stickerEvent(still.categoryId, still.stickerId));
        QVERIFY(!item.playButton());
        QVERIFY(item.movie()->state() != QMovie::Running);
        // The sticker has no animation to run but must still show its picture.
        QVERIFY(!item.movieWidget()->frame().isNull());
    }

    void stickerToolTipNamesItsCategory()
    {
        const Sticker still = catalogueSticker(false);
        StickerItemGraphicsWidget known;
        known.setModelIndex(QModelIndex(), stickerEvent(still.categoryId, still.stickerId));
        const QString category = m_factory->stickersController()->category(still.categoryId).name;
        QCOMPARE(known.movieWidget()->toolTip(), category + QStringLiteral(" : ") + still.title);

        StickerItemGraphicsWidget unknown;
        // Category 9999 is expected to be missing from the catalogues, so there is neither a
        // category name nor a title to join.
        unknown.setModelIndex(QModelIndex(), stickerEvent(9999, 1));
        QCOMPARE(unknown.movieWidget()->toolTip(), QStringLiteral("Unknown sticker"));
    }

    void servedGifIsShown()
    {
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), servedGif(QStringLiteral("fine"), TestAnswer::withStatus(200, m_gif)));
        QTRY_VERIFY(item.isLoaded());
        QVERIFY(!item.isBroken());
        // A GIF that just arrived plays by itself.
        QVERIFY(item.playButton()->isChecked());
        QCOMPARE(item.movie()->state(), QMovie::Running);
    }

    void missingGifShowsTheBrokenPicture()
    {
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), servedGif(QStringLiteral("gone"), TestAnswer::withStatus(404)));
        QTRY_VERIFY(item.isBroken());
        // The broken picture measures 131 by 85 logical pixels and the movie's pixmap is in device
        // pixels. At a ratio of 2 that is 262 by 170; at 1.5, rounding gives 197 by 128.
        const qreal ratio = qApp->devicePixelRatio();
        QCOMPARE(item.movie()->currentPixmap().size(),
                 QSize(qRound(131 * ratio), qRound(85 * ratio)));
    }

    // A GIF a peer names on another server than the service's media shows broken as soon
    // as it shows, and that server hears nothing: the peer would learn when it was seen.
    void gifOnAnotherServerIsBrokenWithoutARequest()
    {
        // A second service with an origin of its own. It would answer with a good GIF, so the row
        // cannot be broken because the file is missing.
        NuvvTest::TestService elsewhere;
        QVERIFY(elsewhere.start());
        elsewhere.script("GET", gifPath(QStringLiteral("seen")), {TestAnswer::withStatus(200, m_gif)});
        StickerEvent event;
        event.setId(QStringLiteral("gif-seen"));
        event.setConversationId(anna);
        event.setAuthorId(anna);
        event.setStickerType(StickerEvent::Gif);
        event.setHiUrl(QUrl(elsewhere.origin().toString() + gifPath(QStringLiteral("seen"))));
        event.setLoSize(QSize(80, 60));
        // Has to exist before the row is filled, as the refusal is logged during that step or soon
        // after.
        NuvvTest::LogCapture log;
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), event);
        QTRY_VERIFY(item.isBroken());
        QVERIFY(!item.isLoaded());
        // Gives a request that was sent in spite of the refusal time to arrive, so the zero below
        // means something.
        QTest::qWait(100);
        QCOMPARE(elsewhere.requests().size(), 0);
        QCOMPARE(log.messages().filter(QStringLiteral("Refusing to fetch media from outside")).size(), 1);
    }

    void unreadableCachedGifIsDeletedAndForgotten()
    {
        // The download itself succeeds with status 200; it is the decoding that fails. This takes
        // another path than the 404 in missingGifShowsTheBrokenPicture().
        const StickerEvent event = servedGif(QStringLiteral("garbled"), TestAnswer::withStatus(200, "not a gif"));
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), event);
        QTRY_VERIFY(item.isBroken());
        // Both traces have to go, the file on disk and the manager's record of it. Otherwise the
        // next row with this URL would find the unreadable copy again.
        QVERIFY(!QFile::exists(GiphyStickersManager::stickerFilePath(event.hiUrl())));
        QVERIFY(m_factory->giphyStickersManager()->stickerForUrl(event.hiUrl()).isEmpty());
    }

    // Its frames are decoded on the window's thread as it plays: a GIF larger than a chat
    // shows is refused as an unreadable one is.
    void oversizedGifIsRefused()
    {
        const QString path = m_dir.filePath(QStringLiteral("large.gif"));
        // A valid GIF of 2000 by 1200 pixels. Its real size in bytes is passed on below, so its
        // dimensions are what sets it apart from the GIFs that are shown.
        QVERIFY(NuvvTest::writeTwoFrameGif(path, 2000, 1200));
        const QByteArray large = NuvvTest::readBytes(path);
        const StickerEvent event =
            servedGif(QStringLiteral("large"), TestAnswer::withStatus(200, large), large.size());
        NuvvTest::LogCapture log;
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), event);
        QTRY_VERIFY(item.isBroken());
        QVERIFY(!item.isLoaded());
        QVERIFY(!QFile::exists(GiphyStickersManager::stickerFilePath(event.hiUrl())));
        QCOMPARE(log.messages().filter(QStringLiteral("Refusing a GIF")).size(), 1);
    }

    void clickRetriesAGifThatBrokeWhilePlaying()
    {
        GiphyItemGraphicsWidget item;
        const StickerEvent event = servedGif(QStringLiteral("flaky"), TestAnswer::withStatus(404));
        item.setModelIndex(QModelIndex(), event);
        // The user started it before the download failed.
        item.playButton()->setChecked(true);
        QTRY_VERIFY(item.isBroken());
        // The failure leaves the button checked, so the wish to play survives and the next click
        // counts as a retry.
        QVERIFY(item.playButton()->isChecked());
        // The same path now answers with the GIF, so the second request can succeed.
        NuvvTest::signInService().script("GET", gifPath(QStringLiteral("flaky")), {TestAnswer::withStatus(200, m_gif)});
        emit item.playButton()->clicked(item.playButton()->isChecked());
        // The broken state has to end with the click itself, before the new download is done. That
        // is why this line does not wait and the next one does.
        QVERIFY(!item.isBroken());
        QTRY_VERIFY(item.isLoaded());
    }

    void clickOnAStoppedBrokenGifOnlyStops()
    {
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), servedGif(QStringLiteral("stopped"), TestAnswer::withStatus(404)));
        // The user paused it before the download failed.
        item.playButton()->setChecked(false);
        QTRY_VERIFY(item.isBroken());
        // The signal carries false here, the state of the button. A click that means stop must not
        // start a download, so the row stays broken.
        emit item.playButton()->clicked(item.playButton()->isChecked());
        QVERIFY(item.isBroken());
        QCOMPARE(item.movie()->state(), QMovie::NotRunning);
    }

    void signalsForOtherGifsAreIgnored()
    {
        GiphyItemGraphicsWidget item;
        item.setModelIndex(QModelIndex(), servedGif(QStringLiteral("mine"), TestAnswer::withStatus(200, m_gif)));
        QTRY_VERIFY(item.isLoaded());
        GiphyStickersManager* manager = m_factory->giphyStickersManager();
        // The manager is shared by all GIF rows and its signals reach each of them. The row must
        // compare the URL with its own: here one of another GIF, then an empty one, then a file
        // URL.
        emit manager->stickerFileDownloadFailed(mediaUrl(gifPath(QStringLiteral("other"))));
        emit manager->stickerDownloadFailed(QUrl());
        emit manager->stickerFileDownloadFinished(QUrl(QStringLiteral("file:")));
        QVERIFY(item.isLoaded());
        QVERIFY(!item.isBroken());
    }

    // A GIF smaller than the button's own hint still keeps its play button within the picture,
    // centred on it.
    void playButtonLiesWithinASmallGif()
    {
        StickerEvent event = servedGif(QStringLiteral("small"), TestAnswer::withStatus(200, m_gif));
        // Replaces the 80 by 60 of servedGif() with a size that is smaller than the button would
        // like to have.
        event.setLoSize(QSize(60, 60));
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 120));
        auto* item = new GiphyItemGraphicsWidget;
        item->setModelIndex(QModelIndex(), event);
        QTRY_VERIFY(item->isLoaded());
        fixture.scene.addItem(item);
        item->resize(420, item->effectiveSizeHint(Qt::PreferredSize, QSizeF(420, -1)).height());
        // Layouts in a graphics scene are recalculated through posted events. Delivering them now
        // makes sure that the rectangles below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRectF picture = item->movieWidget()->sceneBoundingRect();
        const QRectF button = item->playButton()->sceneBoundingRect();
        QCOMPARE(picture.size(), QSizeF(60, 60));
        // On failure this prints the button's position and size, which a bare QVERIFY would not.
        QVERIFY2(picture.contains(button), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                          .arg(button.x()).arg(button.y())
                                                          .arg(button.width()).arg(button.height())));
        QCOMPARE(button.center(), picture.center());
    }

    void rowsScreenshot()
    {
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 360));
        fixture.scene.setBackgroundBrush(Qt::white);
        auto* contact = new SharedContactItemGraphicsWidget;
        contact->setModelIndex(QModelIndex(), card(anna, stranger));
        auto* place = new GeoLocationItemGraphicsWidget;
        place->setModelIndex(QModelIndex(), location(me, 48.8584, 2.2945));
        const Sticker still = catalogueSticker(false);
        auto* sticker = new StickerItemGraphicsWidget;
        sticker->setModelIndex(QModelIndex(), stickerEvent(still.categoryId, still.stickerId));
        auto* broken = new GiphyItemGraphicsWidget;
        broken->setModelIndex(QModelIndex(), servedGif(QStringLiteral("shot"), TestAnswer::withStatus(404)));
        // Waited for before the rows are laid out, so the broken picture is in place when the
        // heights are asked for.
        QTRY_VERIFY(broken->isBroken());
        // Stacks the rows from top to bottom: each is set to its preferred height at width 420,
        // and y then moves on by that height.
        qreal y = 0;
        // The list names the common base class because the four pointers are of different types,
        // which could not be deduced into one list.
        for (QGraphicsWidget* item : std::initializer_list<QGraphicsWidget*>{contact, place, sticker, broken}) {
            fixture.scene.addItem(item);
            item->resize(420, item->effectiveSizeHint(Qt::PreferredSize, QSizeF(420, -1)).height());
            item->setPos(0, y);
            y += item->size().height();
        }
        QVERIFY(fixture.exposed);
        // The returned string is empty when no picture was saved.
        QVERIFY(!NuvvTest::saveScreenshot(&fixture.view, QStringLiteral("contentrows")).isEmpty());
    }

    // One chat with a row of every kind, laid out by the timeline view at its own width.
    void timelineScreenshot()
    {
        // Held as plain events, so the timeline has to choose the right kind of row from the
        // content of each.
        QList<Event> events;
        EventStorage::MessageEvent text;
        text.setBody(QStringLiteral("Everything from the trip:"));
        events.append(text);
        EventStorage::FileTransferEvent received;
        const QString minutes = m_dir.filePath(QStringLiteral("minutes.pdf"));
        // The file really exists, since the event says that it has been received and points to a
        // local copy.
        QVERIFY(NuvvTest::writeBytes(minutes, "minutes"));
        received.setName(QStringLiteral("minutes.pdf"));
        received.setLocalFile(minutes);
        received.setSize(2048);
        received.setStatus(4);
        events.append(received);
        EventStorage::CloudFileEvent offered;
        offered.setName(QStringLiteral("photo.jpg"));
        offered.setSize(4096);
        // Contrast to the file before: no local file is set, so this row shows an offer that has
        // not been fetched.
        offered.setStatus(1);
        events.append(offered);
        EventStorage::CloudFileEvent voice;
        const QString said = m_dir.filePath(QStringLiteral("said.m4a"));
        QVERIFY(NuvvTest::writeBytes(said, "voice"));
        voice.setName(QStringLiteral("said.m4a"));
        voice.setLocalFile(said);
        voice.setSize(4096);
        voice.setStatus(4);
        // The MIME type is what makes a voice message of this cloud file; the duration is shown
        // with it.
        voice.setMimeType(EventStorage::CloudFileEvent::voiceMessageMimeType());
        voice.setDuration(7);
        events.append(voice);
        events.append(card(anna, stranger));
        events.append(location(anna, 48.8584, 2.2945));
        const Sticker still = catalogueSticker(false);
        events.append(stickerEvent(still.categoryId, still.stickerId));
        // Must stay the last event: the test finds the GIF's row through the last index further
        // down.
        events.append(servedGif(QStringLiteral("timeline"), TestAnswer::withStatus(200, m_gif)));
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // A new event is the signed-in user's own until told otherwise: the first four take
        // turns, the rest were made by anna.
        for (int i = 0; i < events.size(); ++i) {
            // Overwrites the ids given by the helpers, so that each event in the chat has one of
            // its own.
            events[i].setId(QStringLiteral("timeline-%1").arg(i));
            events[i].setConversationId(anna);
            // Even positions are the user's own and odd ones anna's: me, anna, me, anna. From the
            // fifth event on, the helpers have already set the author.
            if (i < 4)
                events[i].setAuthorId(i % 2 ? anna : me);
            // One minute apart, starting an hour ago, so the order by time is the same as the
            // order in the list.
            events[i].setTimestamp(start.addSecs(60 * i));
            events[i].setDeliveryStatus(Event::Settled);
        }

        ChatMessagesView view(m_factory->talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        view.resize(460, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        emit m_factory->talk()->eventsInserted(anna, events);
        QTRY_COMPARE(view.model()->rowCount(), events.size());
        // Rows keep the order of the events, so the last container holds the GIF. The cast also
        // shows that the timeline chose the GIF row for it.
        auto* gif = qobject_cast<GiphyItemGraphicsWidget*>(view.containerAt(events.size() - 1)->item());
        QVERIFY(gif);
        QTRY_VERIFY(gif->isLoaded());
        // Leaves the view a moment to lay out and paint the loaded GIF before the picture is
        // taken.
        QTest::qWait(50);
        QVERIFY(!NuvvTest::saveScreenshot(&view, QStringLiteral("timeline-rows")).isEmpty());
    }
};

NUVV_TEST_MAIN(TestContentRows)
#include "tst_contentrows.moc"
