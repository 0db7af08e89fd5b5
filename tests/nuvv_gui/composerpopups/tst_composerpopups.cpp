/*
 * Operates the pop-ups of a chat's input bar (emoticons, stickers, GIFs, contact sharing, voice
 * recorder) on a real page, with a second signed-in account as the peer. Tests click the bar's
 * buttons or emit a picker's signal, the page acts on it, and StickerInbox collects what reaches
 * the peer. The factory and both sessions last for the whole run, so settings and recents carry
 * over and tests set the recents they rely on; the page is new for each test and the inbox is
 * emptied. To show that nothing more was sent, tests pass round trips through both sessions before
 * counting.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedin.h"
#include "support/core/searchfixture.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "toplevelwidgets.h"

#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/emoticonitemwidget.h"
#include "chat_v2/emoticonview.h"
#include "chat_v2/emoticonwidget.h"
#include "chat_v2/giphywidget.h"
#include "chat_v2/lazyemoticonmodel.h"
#include "chat_v2/sendvoicemessagepopup.h"
#include "chat_v2/sharecontactspopup.h"
#include "chat_v2/stickersitemwidget.h"
#include "chat_v2/stickersview.h"
#include "chat_v2/stickerswidget.h"
#include "filetransfer/filetransfer.h"
#include "mainwindow/pages/composerpickers.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "models/abstractconversationmodel.h"
#include "models/rosterfiltermodel.h"
#include "storage/stickerevent.h"
#include "support/gui/fedpcmsource.h"
#include "talk/mediaengine.h"
#include "util/apppath.h"
#include "widgets/messagebox.h"
#include "widgets/searchlineedit.h"

#include "emoticoncontroller.h"
#include "factory.h"
#include "giphystickersmanager.h"
#include "settings/settings.h"
#include "stickerscontroller.h"
#include "widgets/button.h"
#include "widgets/popupwindow.h"
#include "widgets/textedit.h"

#include "nuvv/ichatstate.h"
#include "nuvv/ihistoryitem.h"
#include "nuvv/isharedcontact.h"
#include "nuvv/ijid.h"
#include "nuvv/ionlineitem.h"
#include "nuvv/isticker.h"
#include "nuvv/sim.h"

#include <QButtonGroup>
#include <QJsonObject>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <functional>

#include <QTest>
#include <QTextCursor>

#include <memory>

using EmoticonV2::Category;

namespace {

const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString annaPassword = QStringLiteral("anna-secret");
// Tests address these by position: carol is 0, dan 1 and erin 2. The part before the @ is also
// what they type to search.
const QStringList friends{QStringLiteral("carol@talk.zubbapp.example"), QStringLiteral("dan@talk.zubbapp.example"),
                          QStringLiteral("erin@talk.zubbapp.example")};
const QString smile = QStringLiteral(":)");
const QString evil = QStringLiteral("(evil)");

// The stickers and GIFs the peer receives from the page's user.
class StickerInbox : public sigslot::has_slots<>
{
public:
    struct Received
    {
        int categoryId;
        int stickerId;
        QString url;
        QString gifId;
        QString loUrl;
        QString hiUrl;
    };

    // The connection ends when the inbox is destroyed, as has_slots disconnects itself.
    explicit StickerInbox(nuvv::ITalk* talk) { talk->onlineItemReceived.connect(this, &StickerInbox::onItem); }

    QList<Received> stickers;
    QStringList contacts;
    QList<int> states;

private:
    // Collects the parts of an item that the tests look at. Items by other authors, or without
    // one, are ignored. Chat state and contact are taken before the sticker, because an item
    // without a sticker ends the function there.
    void onItem(const nuvv::IOnlineItem* item)
    {
        const nuvv::IJid* author = item->author();
        if (!author || QString::fromUtf8(author->bare()) != me)
            return;
        if (const nuvv::IChatState* state = item->chatState())
            states << state->state();
        if (const nuvv::ISharedContact* contact = item->sharedContact())
            contacts << QString::fromUtf8(contact->contact()->bare());
        const nuvv::ISticker* sticker = item->sticker();
        if (!sticker)
            return;
        auto attribute = [sticker](const char* name) { return QString::fromUtf8(sticker->attribute(name)); };
        stickers.append({sticker->categoryId(), sticker->stickerId(), QString::fromUtf8(sticker->url()),
                         attribute("gif_id"), attribute("lo_url"), attribute("hi_url")});
    }
};

// The widget's rectangle in screen coordinates, so that widgets in different windows, such as a
// pop-up and the bar, can be compared.
QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

class TestComposerPopups : public QObject
{
    Q_OBJECT

    ConversationPageConentWidget* page() const { return m_page.get(); }
    EmoticonController* emoticons() const { return m_factory->emoticonController(); }

    // Looks the button up by its object name; a name that matches nothing gives null.
    Button* inputBarButton(const char* name) const
    {
        return page()->inputBar()->findChild<Button*>(QString::fromLatin1(name));
    }

    // The picker pop-up the input bar's button opened, with its central widget of type T.
    template<typename T>
    T* openPicker(const char* button)
    {
        // The pop-up is searched for right after the click without waiting, so the button's
        // handler has to show it at once.
        QTest::mouseClick(inputBarButton(button), Qt::LeftButton);
        const QList<PopupWindow*> popups = NuvvTest::visibleTopLevels<PopupWindow>();
        for (PopupWindow* popup : popups) {
            // More than one pop-up can be open, so the right one is told by the type of its
            // central widget.
            if (auto* central = qobject_cast<T*>(popup->centralWidget()))
                return central;
        }
        return nullptr;
    }

    // Passes null through, so a failed openPicker() can be handed in directly and checked once.
    static PopupWindow* popupOf(QWidget* central)
    {
        return central ? qobject_cast<PopupWindow*>(central->window()) : nullptr;
    }

    // Clicks the cell of `key` in the picker's shown category.
    static bool clickEmoticon(EmoticonWidget* picker, const QString& key)
    {
        // The model holds only the category on show, so a caller has to switch to the right
        // category first. An unknown key gives false without a click.
        QAbstractItemModel* model = picker->view()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(LazyEmoticonModel::KeyRole).toString() != key)
                continue;
            // The cells are real widgets placed in the view, so the click goes to the cell and not
            // to the viewport.
            QWidget* cell = picker->view()->indexWidget(index);
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
            return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Anna is a friend, so the input bar and its buttons are enabled.
        nuvv::sim::addAccount(anna, annaPassword);
        // These accounts exist only to be on the roster. They do not sign in, so their password is
        // of no importance.
        for (const QString& jid : friends)
            nuvv::sim::addAccount(jid, QStringLiteral("x"));
        // Has to be taken before Anna signs in below, as the newest session would be hers from
        // then on.
        m_ownSession = NuvvTest::newestEngineSession();
        NuvvTest::makeFriends(m_ownSession, QStringList{anna} + friends);
        // The roster change arrives through the service, so the factory's own view of it is
        // awaited before the peer signs in.
        QTRY_COMPARE_WITH_TIMEOUT(m_factory->talk()->rosterItem(anna).subscriptionState(), 3, 5000);
        m_peer = std::make_unique<NuvvTest::EngineAccount>();
        QCOMPARE(m_peer->signIn(anna, annaPassword), int(nuvv::NUVV_TALK_ERROR_NONE));
        // The friendship is entered from Anna's side as well, now that she has a session.
        NuvvTest::makeFriends(m_peer->talk(), {me});
        m_inbox = std::make_unique<StickerInbox>(m_peer->talk());
    }

    void init()
    {
        m_page = std::make_unique<ConversationPageConentWidget>(m_factory->talk(), nullptr);
        // The page gets its controllers before a conversation is set, so that showing the chat
        // finds them in place.
        m_page->setAccountsController(m_factory->accountsController());
        m_page->setStatusController(m_factory->statusController());
        m_page->setSessionManager(m_factory->sessionManager());
        m_page->resize(800, 600);
        m_page->move(0, 0);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_page->setCurrentConversation(anna);
        // The bar is enabled some time after the chat is shown. Clicks on the buttons of a
        // disabled bar would do nothing.
        QTRY_VERIFY(m_page->inputBar()->isEnabled());
        // The inbox outlives the tests. Emptying it here lets them count from zero.
        m_inbox->stickers.clear();
        m_inbox->contacts.clear();
        m_inbox->states.clear();
    }

    void cleanup()
    {
        // Boxes and pop-ups left open by a test are closed while the page still exists.
        NuvvTest::closeVisibleDialogs();
        m_page.reset();
    }

    void cleanupTestCase()
    {
        // The inbox listens to the peer's session and goes before it. The factory, whose session
        // the page's user has, goes last.
        m_inbox.reset();
        m_peer.reset();
        m_factory.reset();
    }

    void emoticonGoesInAtTheCursorAndFirstIntoRecents()
    {
        // The recents live in the factory's controller and still hold what earlier tests picked,
        // so a known order is set first.
        emoticons()->replaceCategoryEmoticons(Category::Recent, {evil, smile});
        page()->inputBar()->setText(QStringLiteral("ab"));
        QTextCursor cursor = page()->inputBar()->textEdit()->textCursor();
        // Puts the cursor between the two letters, so an insertion at the end or the start would
        // not give "a:)b".
        cursor.setPosition(1);
        page()->inputBar()->textEdit()->setTextCursor(cursor);

        auto* picker = openPicker<EmoticonWidget>("emojisButton");
        QVERIFY(picker);
        // The picker has to show this category before clickEmoticon() can find the key in the
        // view's model.
        QTest::mouseClick(picker->categoryButtons()->button(int(Category::Emoticons)), Qt::LeftButton);
        QVERIFY(clickEmoticon(picker, smile));
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("a:)b"));
        // Picking an emoticon that is already listed moves it to the front and does not add it
        // twice: (evil), :) becomes :), (evil).
        const QStringList recents{smile, evil};
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), recents);
        // The new order is also written to the settings, in step with the controller.
        QCOMPARE(m_factory->settings()->emoticonsRecents(), recents);
        // The picker stays open for the next one.
        QVERIFY(popupOf(picker)->isVisible());
        QVERIFY(clickEmoticon(picker, evil));
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), QStringList({evil, smile}));
    }

    // After a pick the keyboard is the input's: a space types a space, it never presses the
    // picker's button again. A click into the input closes the picker and lands there.
    void afterAPickTypingAndAClickGoToTheInput()
    {
        emoticons()->replaceCategoryEmoticons(Category::Recent, {smile});
        // Focus checks need an active window; without one hasFocus() stays false.
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        page()->inputBar()->textEdit()->setFocus();
        QTRY_VERIFY(page()->inputBar()->textEdit()->hasFocus());
        // The picker and its pop-up are deleted once closed. The QPointers turn null then, which
        // the test uses to see the closing.
        QPointer<EmoticonWidget> picker = openPicker<EmoticonWidget>("emojisButton");
        QVERIFY(picker);
        QPointer<PopupWindow> popup = popupOf(picker);
        QTest::mouseClick(picker->categoryButtons()->button(int(Category::Emoticons)), Qt::LeftButton);
        QVERIFY(clickEmoticon(picker, smile));
        // A focused button is pressed by the space bar, so a space typed after the pick would open
        // or close the picker again.
        QVERIFY(!inputBarButton("emojisButton")->hasFocus());

        // The press reaches the pop-up, as the pointer grab of an open pop-up makes it.
        TextEdit* input = page()->inputBar()->textEdit();
        // A point at the very start of the text, so a click that really reaches the input puts the
        // cursor at position 0.
        const QPoint start = input->viewport()->mapToGlobal(QPoint(2, 2));
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(start));
        QTRY_VERIFY(!popup);
        QTRY_VERIFY(input->hasFocus());
        // Shows that the press was passed on with its place and not just used up by closing the
        // pop-up.
        QTRY_COMPARE(input->textCursor().position(), 0);
        // The keys go to whatever has the focus. Typed at position 0 before the ":)" they give "hi
        // :)".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hi "));
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("hi :)"));
        QVERIFY(NuvvTest::visibleTopLevels<PopupWindow>().isEmpty());
    }

    void emoticonPopupStaysWithinTheBarPointingAtItsButton()
    {
        emoticons()->replaceCategoryEmoticons(Category::Recent, {smile, evil});
        Button* button = inputBarButton("emojisButton");
        auto* picker = openPicker<EmoticonWidget>("emojisButton");
        PopupWindow* popup = popupOf(picker);
        QVERIFY(popup);
        const QRect bar = globalRect(page()->inputBar());
        const QRect anchor = globalRect(button);
        const QRect screen = popup->screen()->availableGeometry();
        if (popup->width() < screen.width()) {
            QVERIFY2(popup->geometry().left() >= bar.left(), qPrintable(QString::number(popup->geometry().left())));
            QVERIFY(popup->geometry().right() <= bar.right());
        } else {
            // Wider than the screen (scale 2 on the small test screen): its left end shows.
            QCOMPARE(popup->geometry().left(), screen.left());
        }
        QCOMPARE(popup->arrowPosition(), PopupWindow::ArrowBottom);
        // The arrow's offset counts from the pop-up's left edge. Added to that edge it has to meet
        // the middle of the button, even where the pop-up was pushed sideways to stay within the
        // bar.
        QCOMPARE(popup->geometry().left() + popup->arrowOffset(), anchor.left() + anchor.width() / 2);
        QVERIFY(popup->geometry().bottom() <= anchor.top());
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("composer-emoticon-popup")).isEmpty());
    }

    void unknownEmoticonsAndHiddenChatsInsertNothing()
    {
        emoticons()->replaceCategoryEmoticons(Category::Recent, {smile});
        auto* picker = openPicker<EmoticonWidget>("emojisButton");
        QVERIFY(picker);
        // The signal is emitted directly, as the picker itself offers no such keys: an unknown
        // one, an empty one and one of 1000 characters.
        for (const QString& key : {QStringLiteral("(nosuchthing)"), QString(), QString(1000, QLatin1Char('x'))})
            emit picker->emoticonSelected(key);
        QVERIFY(page()->inputBar()->isEmpty());
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), QStringList({smile}));

        page()->closeCurrentConversation();
        // With no chat shown the pick must have no effect. Had it been accepted, (evil) would now
        // stand first in the recents.
        emit picker->emoticonSelected(evil);
        QCOMPARE(emoticons()->emoticonsOfCategory(Category::Recent), QStringList({smile}));
    }

    // A balloon of 300 px over the 800 px bar, wherever its button sits.
    void pickersStayWithinTheBarPointingAtTheirButton_data()
    {
        QTest::addColumn<double>("where");
        QTest::newRow("at the bar's left end") << 0.0;
        QTest::newRow("in the middle") << 0.5;
        QTest::newRow("at the bar's right end") << 1.0;
    }

    void pickersStayWithinTheBarPointingAtTheirButton()
    {
        QFETCH(double, where);
        // A helper of the test's own, so that the button's rectangle can be chosen freely and need
        // not belong to a real button.
        ComposerPickers pickers(page()->inputBar(), emoticons(), m_factory->stickersController(),
                                m_factory->giphyStickersManager(), m_factory->settings(), page());
        QPointer<PopupWindow> popup = new PopupWindow(page());
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->setArrowPosition(PopupWindow::ArrowBottom);
        auto* content = new QWidget;
        content->setFixedSize(300, 120);
        popup->setCentralWidget(content);

        const QRect bar = globalRect(page()->inputBar());
        // The button is 20 wide, so its left edge runs from the bar's left end to 20 before the
        // right end. On a bar 800 wide, 0.5 gives 390 and 1.0 gives 780. There a balloon of 300
        // centred on the button would stick out by well over 100, so it has to shift and move its
        // arrow instead.
        const int x = bar.left() + int(where * (bar.width() - 20));
        const QRect button(x, bar.top() + 4, 20, 20);
        pickers.showAligned(popup, button);
        QVERIFY(popup->isVisible());
        QVERIFY2(popup->geometry().left() >= bar.left(), qPrintable(QString::number(popup->geometry().left())));
        QVERIFY2(popup->geometry().right() <= bar.right(), qPrintable(QString::number(popup->geometry().right())));
        QVERIFY(popup->geometry().bottom() <= button.top());
        // A negative offset stands for an arrow in the middle of the pop-up.
        const int arrow = popup->arrowOffset() >= 0 ? popup->geometry().left() + popup->arrowOffset()
                                                     : popup->geometry().center().x();
        // One pixel of difference is allowed, because the centre of a rectangle with an even width
        // is rounded to a whole pixel.
        QVERIFY2(qAbs(arrow - button.center().x()) <= 1, qPrintable(QString::number(arrow)));

        pickers.closeAll();
        QVERIFY(popup);
        popup->close();
    }

    // Every picker the helper opened closes with closeAll; without catalogues nothing is picked.
    void closingAllPickersClosesEachOne()
    {
        ComposerPickers pickers(page()->inputBar(), emoticons(), m_factory->stickersController(),
                                m_factory->giphyStickersManager(), m_factory->settings(), page());
        // The four pickers are opened over the same rectangle; which button it belongs to makes no
        // difference here.
        const QRect button = globalRect(inputBarButton("emojisButton"));
        QList<QPointer<PopupWindow>> popups;
        const QList<std::function<void()>> openers{
            [&] { pickers.showEmoticons(button); }, [&] { pickers.showStickers(button); },
            [&] { pickers.showGifs(button); }, [&] { pickers.showContactSharing(anna, button); }};
        for (const auto& open : openers) {
            // Pop-ups opened in earlier passes may still be visible. Comparing with the list from
            // before the call finds the one this opener added.
            const QList<PopupWindow*> before = NuvvTest::visibleTopLevels<PopupWindow>();
            open();
            for (PopupWindow* shown : NuvvTest::visibleTopLevels<PopupWindow>()) {
                if (!before.contains(shown))
                    popups << shown;
            }
        }
        // Four openers have to give four pop-ups, so an opener that shows nothing fails here and
        // not unnoticed below.
        QCOMPARE(popups.size(), openers.size());
        pickers.closeAll();
        // Closed pop-ups are deleted later from the event loop, so each pointer is waited for.
        for (const QPointer<PopupWindow>& popup : popups)
            QTRY_VERIFY(!popup);

        // A helper without controllers and settings has to refuse politely: false for an emoticon
        // or sticker, an empty result for a GIF, and no text in the bar.
        ComposerPickers bare(page()->inputBar(), nullptr, nullptr, nullptr, nullptr, page());
        // A real sticker from the full catalogue, so that the refusal below is due to the missing
        // controller and not to the sticker.
        const Sticker cat = m_factory->stickersController()->sticker(int(StickersCategory::Category::Cats), 4);
        QVERIFY(!bare.insertEmoticon(smile));
        QVERIFY(!bare.takeSticker(cat));
        QVERIFY(bare.takeGif(QUrl(QStringLiteral("https://media.example/g1/giphy.gif"))).isEmpty());
        QVERIFY(page()->inputBar()->isEmpty());
    }

    void closingTheChatClosesThePicker()
    {
        QPointer<EmoticonWidget> picker = openPicker<EmoticonWidget>("emojisButton");
        QVERIFY(picker);
        QPointer<PopupWindow> popup = popupOf(picker);
        page()->closeCurrentConversation();
        QTRY_VERIFY(!popup);
    }

    void aChosenStickerClosesThePickerAndBecomesRecent()
    {
        StickersController* stickers = m_factory->stickersController();
        auto* picker = openPicker<StickersWidget>("stickersButton");
        QVERIFY(picker);
        QPointer<PopupWindow> popup = popupOf(picker);
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("composer-sticker-popup")).isEmpty());
        const Sticker cat = stickers->sticker(int(StickersCategory::Category::Cats), 4);
        // Makes sure that the catalogue has this sticker, as the checks further down are built on
        // its id.
        QVERIFY(cat.stickerId == 4);

        // A sticker no catalogue knows is dropped, the picker stays.
        emit picker->stickerSelected(Sticker());
        QVERIFY(popup && popup->isVisible());
        // Recents are kept as "category_sticker". A default Sticker would appear as "-1_-1" if it
        // were taken over.
        QVERIFY(!stickers->recentStickerIds().contains(QStringLiteral("-1_-1")));

        emit picker->stickerSelected(cat);
        QTRY_VERIFY(!popup);
        // Sticker 4 of the Cats category, whose id is 1, is listed first as "1_4".
        QCOMPARE(stickers->recentStickerIds().value(0), QStringLiteral("1_4"));
        QCOMPARE(m_factory->settings()->stickersRecents(), stickers->recentStickerIds());
    }

    void aChosenStickerReachesThePeer()
    {
        const Sticker cat = m_factory->stickersController()->sticker(int(StickersCategory::Category::Cats), 4);
        auto* picker = openPicker<StickersWidget>("stickersButton");
        QVERIFY(picker);
        emit picker->stickerSelected(cat);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->stickers.size(), 1, 5000);
        QCOMPARE(m_inbox->stickers.at(0).categoryId, cat.categoryId);
        QCOMPARE(m_inbox->stickers.at(0).stickerId, 4);
        // The address is compared after a pass through QUrl, which may encode characters that the
        // catalogue holds in plain form.
        QCOMPARE(m_inbox->stickers.at(0).url, QUrl(cat.url, QUrl::TolerantMode).toString());

        Sticker negative = cat;
        // A copy of a valid sticker with only the id made negative, so the id is the one reason to
        // reject it.
        negative.stickerId = -3;
        QMetaObject::invokeMethod(page(), "stickerSelected", Q_ARG(Sticker, negative));
        // Once the round trips are through, a sticker sent by mistake would have reached the
        // inbox, so the unchanged count means something.
        QVERIFY(NuvvTest::passRoundTrips({m_ownSession, m_peer->talk()}));
        QCOMPARE(m_inbox->stickers.size(), 1);
    }

    void aGifReachesThePeerWithItsRenditions()
    {
        // A GIF as the GIF request hands it on.
        const GiphySticker gif{{"id", "g1"},
                               {"sticker_id", "g1"},
                               {"original_url", "https://media.example/g1/giphy.gif"},
                               {"original_width", 480},
                               {"original_height", 270},
                               {"original_size", 1000},
                               {"downsampled_url", "https://media.example/g1/200w_d.gif"},
                               {"downsampled_width", 200},
                               {"downsampled_height", 113},
                               {"sticker_hash", "0123"}};
        // Calls the page's slot by name, without a search in the picker. The original address has
        // to arrive as hi_url, the downsampled one as lo_url and the id as gif_id.
        QMetaObject::invokeMethod(page(), "sendGiphy", Q_ARG(GiphySticker, gif));
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->stickers.size(), 1, 5000);
        // A GIF travels as a sticker with one fixed id that marks it as a GIF; which one it is
        // follows from its attributes.
        QCOMPARE(m_inbox->stickers.at(0).stickerId, int(EventStorage::StickerEvent::gifCatalogueId));
        QCOMPARE(m_inbox->stickers.at(0).gifId, QStringLiteral("g1"));
        QCOMPARE(m_inbox->stickers.at(0).hiUrl, QStringLiteral("https://media.example/g1/giphy.gif"));
        QCOMPARE(m_inbox->stickers.at(0).loUrl, QStringLiteral("https://media.example/g1/200w_d.gif"));

        // Unknown, empty or fieldless GIFs send nothing.
        auto* picker = openPicker<GiphyWidget>("gifyButton");
        QVERIFY(picker);
        // The picker closes on a pick even if its address belongs to no known GIF.
        emit picker->giphySelected(QUrl(QStringLiteral("https://media.example/unknown/giphy.gif")));
        QVERIFY(!popupOf(picker)->isVisible());
        // One GIF without fields, one with just an id, and one whose only field is of no use for
        // sending.
        for (const GiphySticker& bad : {GiphySticker(), GiphySticker{{"id", "x"}}, GiphySticker{{"images", 3}}})
            QMetaObject::invokeMethod(page(), "sendGiphy", Q_ARG(GiphySticker, bad));
        QVERIFY(NuvvTest::passRoundTrips({m_ownSession, m_peer->talk()}));
        QCOMPARE(m_inbox->stickers.size(), 1);
    }

    void theGifPickerTakesTheTyping()
    {
        auto* picker = openPicker<GiphyWidget>("gifyButton");
        QVERIFY(picker);
        PopupWindow* popup = popupOf(picker);
        // Focus given to the pop-up is passed to the picker inside, so typing works without a
        // click first.
        QCOMPARE(popup->focusProxy(), picker);
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("composer-gif-popup")).isEmpty());
    }

    void threePickedOneUnpickedSendsTwoContacts()
    {
        QTest::mouseClick(inputBarButton("shareContactButton"), Qt::LeftButton);
        QPointer<ShareContactsPopup> popup = NuvvTest::visibleTopLevels<ShareContactsPopup>().value(0);
        QVERIFY(popup);
        // With nothing picked there is nothing to share, so the button shows the count of 0 and
        // stays disabled.
        QVERIFY(!popup->shareButton()->isEnabled());
        QCOMPARE(popup->shareButton()->text(), QStringLiteral("Share 0 contacts"));

        // The whole list first: rows that come later would move the ones being clicked.
        QTRY_VERIFY(std::all_of(friends.begin(), friends.end(),
                                [&popup](const QString& jid) { return rowOf(popup, jid).isValid(); }));
        for (const QString& jid : friends)
            QVERIFY2(clickCheckBox(popup, jid), qPrintable(jid));
        QCOMPARE(popup->shareButton()->text(), QStringLiteral("Share 3 contacts"));
        // A second click on dan takes his mark away, which leaves carol and erin.
        QVERIFY(clickCheckBox(popup, friends.at(1)));
        QCOMPARE(popup->shareButton()->text(), QStringLiteral("Share 2 contacts"));
        QTRY_VERIFY(rowOf(popup, friends.at(0)).isValid());
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("composer-share-contacts")).isEmpty());

        // Narrowing the list keeps the picks.
        popup->searchField()->setText(QStringLiteral("carol"));
        // Erin does not match "carol" and drops out. The filter takes effect with a delay, so both
        // changes are waited for.
        QTRY_COMPARE(rowOf(popup, friends.at(2)).isValid(), false);
        popup->searchField()->clear();
        QTRY_VERIFY(rowOf(popup, friends.at(2)).isValid());
        // Her row was gone in between, so the mark must be kept apart from the visible rows.
        QCOMPARE(rowOf(popup, friends.at(2)).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(popup->shareButton()->text(), QStringLiteral("Share 2 contacts"));

        QTest::mouseClick(popup->shareButton(), Qt::LeftButton);
        QTRY_VERIFY(!popup);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->contacts.size(), 2, 5000);
        // Two contacts have arrived by now. The round trips give a wrongly sent third one the time
        // to show up.
        QVERIFY(NuvvTest::passRoundTrips({m_ownSession, m_peer->talk()}));
        // Compared as sets, because the order in which the contacts arrive is not part of the
        // promise.
        QCOMPARE(QSet<QString>(m_inbox->contacts.begin(), m_inbox->contacts.end()),
                 QSet<QString>({friends.at(0), friends.at(2)}));

        // A new opening starts without marks.
        QTest::mouseClick(inputBarButton("shareContactButton"), Qt::LeftButton);
        // The QPointer became null when the first pop-up was deleted and is used again for the new
        // one.
        popup = NuvvTest::visibleTopLevels<ShareContactsPopup>().value(0);
        QVERIFY(popup);
        QTRY_VERIFY(rowOf(popup, friends.at(0)).isValid());
        QCOMPARE(rowOf(popup, friends.at(0)).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    // The pop-up opens with the keys in its search field; Tab leads to the list, where Space on
    // the focused row ticks and unticks as a click does, and the count follows.
    void aTickByKeyboardCounts()
    {
        QTest::mouseClick(inputBarButton("shareContactButton"), Qt::LeftButton);
        QPointer<ShareContactsPopup> popup = NuvvTest::visibleTopLevels<ShareContactsPopup>().value(0);
        QVERIFY(popup);
        // Asks the pop-up for its own focus widget, which is known even while the window is not
        // active.
        QCOMPARE(popup->focusWidget(), popup->searchField());
        const QString dan = friends.at(1);
        QTest::keyClicks(popup->focusWidget(), dan.section(QLatin1Char('@'), 0, 0));
        // The top level of the model holds sections, so this waits until dan is found and only one
        // section is left.
        QTRY_VERIFY(rowOf(popup, dan).isValid() && popup->rosterList()->model()->rowCount() == 1);
        ConversationView* list = popup->rosterList();
        QTest::keyClick(popup->focusWidget(), Qt::Key_Tab);
        QCOMPARE(popup->focusWidget(), list);
        // Tab moves the focus to the list but need not choose a row. Space acts on the current
        // one, so it is set here.
        list->setCurrentIndex(rowOf(popup, dan));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(rowOf(popup, dan).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(popup->shareButton()->text(), QStringLiteral("Share 1 contact"));
        QVERIFY(popup->shareButton()->isEnabled());
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(popup->shareButton()->text(), QStringLiteral("Share 0 contacts"));
        QVERIFY(!popup->shareButton()->isEnabled());
        popup->close();
    }

    // A friend who is also in the address book is offered like any other, once; one pick reads
    // as a person would write it.
    void aFriendInTheAddressBookIsOfferedOnce()
    {
        const QString carol = friends.at(0);
        // Carol, already on the roster, now gets an address book entry too. It stays for the rest
        // of the run.
        NuvvTest::receiveAddressBook(m_ownSession, {{carol, QStringLiteral("Carol Book")}}, 1000);
        QTRY_VERIFY(m_factory->talk()->isInAddressBook(carol));
        QTest::mouseClick(inputBarButton("shareContactButton"), Qt::LeftButton);
        QPointer<ShareContactsPopup> popup = NuvvTest::visibleTopLevels<ShareContactsPopup>().value(0);
        QVERIFY(popup);
        QTRY_VERIFY(std::all_of(friends.begin(), friends.end(),
                                [&popup](const QString& jid) { return rowOf(popup, jid).isValid(); }));
        QStringList listed;
        QAbstractItemModel* model = popup->rosterList()->model();
        // Goes through the sections and gathers the ids of their contacts, as a duplicate could
        // stand in a section of its own.
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            for (int row = 0; row < model->rowCount(parent); ++row)
                listed << model->index(row, 0, parent).data(AbstractConversationModel::IdRole).toString();
        }
        QCOMPARE(listed.count(carol), 1);
        QVERIFY(clickCheckBox(popup, carol));
        QCOMPARE(popup->shareButton()->text(), QStringLiteral("Share 1 contact"));
        popup->close();
    }

    void withoutAMicrophoneNoRecorderOpens()
    {
        // Takes the microphones away from the simulated machine. The media engine hears of it
        // later, so the click waits until it has.
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, {});
        QTRY_VERIFY(!m_factory->talk()->mediaEngine()->microphoneDevice().isUsable());
        QTest::mouseClick(inputBarButton("voiceMessageButton"), Qt::LeftButton);
        MessageBox* box = NuvvTest::visibleTopLevels<MessageBox>().value(0);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("No microphone found"));
        QVERIFY(NuvvTest::visibleTopLevels<SendVoiceMessagePopup>().isEmpty());
        // The devices outlive the test, so the microphone is put back for the tests that follow.
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE,
                              {{QStringLiteral("mic"), QStringLiteral("Microphone"), true, true}});
        QTRY_VERIFY(m_factory->talk()->mediaEngine()->microphoneDevice().isUsable());
    }

    void aRecordingGoesOutAsAVoiceMessage()
    {
        QPointer<FedPcmSource> source;
        QPointer<SendVoiceMessagePopup> recorder = openRecorder(source);
        QVERIFY(recorder && source);
        QVERIFY(!NuvvTest::saveScreenshot(recorder, QStringLiteral("composer-voice-message")).isEmpty());
        QTest::mouseClick(recorder->recordButton(), Qt::LeftButton);
        // The peer is told while the recording runs. The position of this state is compared
        // further down with that of the last 1, so a 1 sent before the recording does not count.
        QTRY_VERIFY_WITH_TIMEOUT(m_inbox->states.contains(6), 5000);
        source->feed(1500);
        // Both spies have to exist before the click, which emits the signal at once.
        QSignalSpy sent(recorder.data(), &SendVoiceMessagePopup::sendVoiceMessage);
        QSignalSpy started(m_factory->talk()->mediaEngine(), &talk::MediaEngine::fileTransferStarted);
        QTest::mouseClick(recorder->sendButton(), Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        QTRY_VERIFY(!recorder);
        // The recorder's end sets the chat active again.
        QTRY_VERIFY_WITH_TIMEOUT(m_inbox->states.lastIndexOf(1) > m_inbox->states.indexOf(6), 5000);
        // The recorded file is what the page sends.
        const QString path = sent.at(0).at(0).toString();
        QVERIFY(path.startsWith(Util::appPath(Util::VoiceMessages)));
        talk::MediaEngine* media = m_factory->talk()->mediaEngine();
        QVERIFY(!started.isEmpty());
        // The signal's first argument is the id under which the engine keeps the transfer. The
        // file found there ties what was recorded to what is sent.
        FileTransfer* transfer = media->fileTransfer(started.first().first().toString());
        QVERIFY(transfer);
        QCOMPARE(transfer->filePath(), path);
    }

    // A recording belongs to the chat it was started in: showing another chat closes the
    // recorder, and nothing goes to the chat shown then.
    void anotherChatShownClosesTheRecorder()
    {
        QPointer<FedPcmSource> source;
        QPointer<SendVoiceMessagePopup> recorder = openRecorder(source);
        QVERIFY(recorder && source);
        QTest::mouseClick(recorder->recordButton(), Qt::LeftButton);
        // Gives the recording some content, so that there would be something to send if closing
        // the recorder sent it.
        source->feed(1500);
        QSignalSpy started(m_factory->talk()->mediaEngine(), &talk::MediaEngine::fileTransferStarted);

        page()->setCurrentConversation(friends.first());
        QTRY_VERIFY(!recorder);
        QCOMPARE(started.count(), 0);
    }

private:
    // The shown chat's recorder, opened with a microphone that `source` feeds; null when
    // it did not open.
    SendVoiceMessagePopup* openRecorder(QPointer<FedPcmSource>& source)
    {
        // Sets up the microphone itself and so does not depend on which test ran before.
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE,
                              {{QStringLiteral("mic"), QStringLiteral("Microphone"), true, true}});
        if (!QTest::qWaitFor([this] { return m_factory->talk()->mediaEngine()->microphoneDevice().isUsable(); }))
            return nullptr;
        // The lambda refers to the caller's QPointer, so that variable has to outlive the
        // recorder's opening. The pointer only watches the new source and does not own it, and
        // turns null when the source is deleted.
        page()->setPcmSourceFactory([&source] { return source = new FedPcmSource; });
        QTest::mouseClick(inputBarButton("voiceMessageButton"), Qt::LeftButton);
        return NuvvTest::visibleTopLevels<SendVoiceMessagePopup>().value(0);
    }

    // Finds a contact in the two-level model, with sections on top and contacts below. The result
    // is invalid if the filter hides the contact. Rows move when the filter changes, so callers
    // look it up afresh and keep no index.
    static QModelIndex rowOf(ShareContactsPopup* popup, const QString& jid)
    {
        QAbstractItemModel* model = popup->rosterList()->model();
        for (int section = 0; section < model->rowCount(); ++section) {
            const QModelIndex parent = model->index(section, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (index.data(AbstractConversationModel::IdRole).toString() == jid)
                    return index;
            }
        }
        return {};
    }

    // Finds the contact by typing its name (a small screen at scale 2 shows only a row or two) and
    // clicks its check box; the filter is cleared again.
    static bool clickCheckBox(ShareContactsPopup* popup, const QString& jid)
    {
        ConversationView* view = popup->rosterList();
        // The check box is painted by the delegate and is no widget, so its place comes from the
        // delegate's layout for the row. It is worked out on each call, because the row may have
        // moved since.
        auto checkBoxCentre = [view, popup, jid] {
            const QModelIndex index = rowOf(popup, jid);
            QStyleOptionViewItem option;
            option.rect = view->visualRect(index);
            return view->conversationDelegate()
                ->layoutParts(option, index)
                .value(ConversationItemDelegate::CheckBoxPart)
                .rect.center()
                .toPoint();
        };
        popup->searchField()->setText(jid.section(QLatin1Char('@'), 0, 0));
        // Waits until the contact is there, one section is left and the box lies within the
        // visible part. Before that the click could hit another row or nothing.
        if (!QTest::qWaitFor([view, popup, jid, &checkBoxCentre] {
                return rowOf(popup, jid).isValid() && view->model()->rowCount() == 1
                       && view->viewport()->rect().contains(checkBoxCentre());
            }))
            return false;
        // Comparing with the state before the click makes the result true for ticking as well as
        // for unticking.
        const int before = rowOf(popup, jid).data(Qt::CheckStateRole).toInt();
        // Clicks on two rows in quick succession would make a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, checkBoxCentre());
        const bool toggled = rowOf(popup, jid).data(Qt::CheckStateRole).toInt() != before;
        popup->searchField()->clear();
        return toggled;
    }

    // Members are destroyed from the last to the first: the page goes before the factory whose
    // controllers it uses, and the inbox before the peer it listens to. A new member should keep
    // to that order.
    std::unique_ptr<NuvvTest::EngineAccount> m_peer;
    std::unique_ptr<StickerInbox> m_inbox;
    std::unique_ptr<Factory> m_factory;
    // Anna's session signs in later and is then the newest.
    nuvv::ITalk* m_ownSession = nullptr;
    std::unique_ptr<ConversationPageConentWidget> m_page;
};

NUVV_TEST_MAIN(TestComposerPopups)
#include "tst_composerpopups.moc"
