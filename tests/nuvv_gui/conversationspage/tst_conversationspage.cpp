/*
 * Drives the conversations page of the application's main window with clicks, keys, focus changes
 * and emitted signals, and checks which list, chat, menu or search results from them.
 * initTestCase() writes a small simulated world with three accounts to a JSON file, loads it and
 * signs in as the first of them. The cases share that sign-in, the window and the page, so init()
 * brings the window back to the chat page with no chat, popup or search before each one. Data such
 * as unread counts, follow-up marks and the color scheme is not reset. The lists are emptied by
 * the last case, which therefore has to stay last.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "support/talk/engineaccount.h"

#include "activity_v2/contactmenu.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/searchview.h"
#include "chat_v2/chatmessagesview.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/pages/searchwidget.h"
#include "models/abstractconversationmodel.h"
#include "shell/tabwidget.h"
#include "talk/talk.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"
#include "widgets/searchlineedit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

// These three fill %1, %2 and %3 of the world below, so the ids in the checks and in the simulated
// data cannot drift apart.
const QString me = QStringLiteral("pages@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString bob = QStringLiteral("bob@talk.zubbapp.example");

// The views hand out a plain model, and indexOf() needs the conversation model. The cast gives
// null for another kind of model, and callers use the result at once, so pass only views that show
// conversations.
AbstractConversationModel* listModel(ConversationView* view)
{
    return qobject_cast<AbstractConversationModel*>(view->model());
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a new case belongs before
// signingOutEmptiesTheLists(). A case that changes lasting data should read the state it finds
// instead of assuming a fresh world.
class TestConversationsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString path = m_folder.filePath(QStringLiteral("world.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Anna's chat starts with one unread message, while bob's ends with a message from the
        // signed-in user. Anna and bob have accounts with passwords too, which lets
        // clickOnTheShownRowReadsItsNewest() sign in as anna from a second client.
        file.write(QStringLiteral(R"({"accounts": [
            {"jid": "%1", "password": "secret", "contacts": ["%2", "%3"], "chats": [
                {"with": "%2", "messages": [{"from": "%2", "text": "Lunch?", "minutesAgo": 2, "unread": true}]},
                {"with": "%3", "messages": [{"from": "%1", "text": "See you", "minutesAgo": 5}]}]},
            {"jid": "%2", "password": "secret"}, {"jid": "%3", "password": "secret"}]})")
                       .arg(me, anna, bob)
                       .toUtf8());
        // Closing writes out what QFile still buffers. loadWorld() opens the file by its path and
        // would otherwise find it incomplete.
        file.close();
        QVERIFY(nuvv::sim::loadWorld(path));
        // The world has to be loaded by now, because the account signed in here is defined in it.
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        // A set size gives the lists and the chat the same room in each run, on which the row
        // clicks, the scroll distances and the screenshots depend.
        m_window->resize(1100, 720);
        m_window->activateMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_page = m_window->conversationsPage();
        QVERIFY(m_page);
    }

    // Qt Test calls this before each case and again before each data row.
    void init()
    {
        // Through another page, which closes any open chat.
        m_window->setCurrentPage(MainWindow::Home);
        m_window->setCurrentPage(MainWindow::Chat);
        // Keys and focus reach only the window the platform made active: a menu or a profile
        // window a case before left open would keep them.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // The list is a copy, and a widget that deletes itself on close does so later from the
            // event loop, so the pointers stay valid during the loop.
            if (window != m_window && window->isVisible())
                window->close();
        }
        m_window->activateMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // The active window and the focus window are awaited separately, as the hasFocus() checks
        // and key events of the cases need both settled.
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window->windowHandle());
        // Leaving the field with text in it keeps a search alive: leavingTheField() ends with "bo"
        // typed and a local search running, which the next case must not inherit.
        m_page->resetSearch();
    }

    // The window makes the chat side before the page: the keyboard still goes from the
    // search field to the lists and then to the chat.
    void chatSideFollowsTheListsInFocusOrder()
    {
        auto* search = m_page->findChild<SearchLineEdit*>();
        QVERIFY(search);
        int searchAt = -1;
        int chatAt = -1;
        int at = 0;
        // The focus chain is a ring, so the walk ends when it comes back to the window. The
        // counter gives each widget its place, and a place of -1 means that it was not met.
        for (QWidget* widget = m_window->nextInFocusChain(); widget != m_window;
             widget = widget->nextInFocusChain(), ++at) {
            if (widget == search)
                searchAt = at;
            if (widget == m_page->chatPage())
                chatAt = at;
        }
        // This check must come before the comparison: if the search field were missing, its -1
        // would be less than any place of the chat and the order would seem right.
        QVERIFY(searchAt >= 0 && chatAt >= 0);
        QVERIFY(searchAt < chatAt);
    }

    // Tab goes from the invite button to the new-group button, then to the search field.
    void tabReachesTheNewGroupButton()
    {
        auto* invite = m_page->findChild<Button*>(QStringLiteral("inviteButton"));
        QVERIFY(invite);
        SearchWidget* search = m_page->searchWidget();
        // The keyboard walk starts from a known widget. Focus moves while the key event is
        // handled, so the checks need no waiting.
        invite->setFocus(Qt::TabFocusReason);
        QTest::keyClick(invite, Qt::Key_Tab);
        QVERIFY(search->createButton()->hasFocus());
        QTest::keyClick(search->createButton(), Qt::Key_Tab);
        QVERIFY(search->searchField()->hasFocus());
    }

    void clickOnARowShowsItsChat()
    {
        ConversationView* activity = m_page->activityView();
        QTRY_VERIFY_WITH_TIMEOUT(listModel(activity)->indexOf(anna).isValid(), 10000);
        // The contacts list is awaited as well, although the click goes to the other list, because
        // the last check looks for anna's row there.
        QTRY_VERIFY_WITH_TIMEOUT(listModel(m_page->contactsView())->indexOf(anna).isValid(), 10000);
        const QModelIndex row = listModel(activity)->indexOf(anna);
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so the click has to be sent there and not to the view itself.
        QTest::mouseClick(activity->viewport(), Qt::LeftButton, {}, activity->visualRect(row).center());
        QCOMPARE(m_page->currentConversation(), anna);
        QCOMPARE(m_page->chatPage()->currentConversation(), anna);
        QCOMPARE(activity->currentIndex(), row);
        // The contacts list on the hidden tab follows the open chat too.
        QCOMPARE(m_page->contactsView()->currentIndex().data(AbstractConversationModel::IdRole).toString(), anna);
    }

    // Anna's message comes while her chat shows older ones: it stays unread until a click
    // on her row, the chat shown, brings the newest in sight.
    void clickOnTheShownRowReadsItsNewest()
    {
        ConversationView* activity = m_page->activityView();
        QTRY_VERIFY_WITH_TIMEOUT(listModel(activity)->indexOf(anna).isValid(), 10000);
        QTest::mouseClick(activity->viewport(), Qt::LeftButton, {},
                          activity->visualRect(listModel(activity)->indexOf(anna)).center());
        ChatMessagesView* chat = m_page->chatPage()->chatView(anna);
        QVERIFY(chat);
        talk::Talk* talk = m_factory->talk();
        // A second client, signed in as anna with the password from the world, sends real messages
        // to the account of the window.
        NuvvTest::EngineAccount annasClient;
        QCOMPARE(annasClient.signIn(anna, QStringLiteral("secret")), int(nuvv::NUVV_TALK_ERROR_NONE));
        // Twenty messages make the timeline taller than its view, so there is something to scroll.
        // Each gets an id of its own.
        for (int i = 0; i < 20; ++i)
            annasClient.sendText(me, QStringLiteral("older-%1").arg(i), QStringLiteral("Older %1").arg(i));
        QScrollBar* bar = chat->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 200, 10000);
        // All earlier messages must be read before the next step, otherwise the count of exactly 1
        // further down could not be told from leftovers.
        QTRY_COMPARE_WITH_TIMEOUT(talk->conversation(anna).unreadCount(), 0u, 10000);

        // The wait above made sure the range exceeds 200, so this is a real step up: a maximum of
        // 650 would give 450. The next message then arrives below the visible part.
        bar->setValue(bar->maximum() - 200);
        annasClient.sendText(me, QStringLiteral("newest"), QStringLiteral("Are you there?"));
        QTRY_COMPARE_WITH_TIMEOUT(talk->conversation(anna).unreadCount(), 1u, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(talk->unreadConversationsCount(), quint64(1), 10000);
        // The row is looked up again, since the new message may have moved it in the list.
        QTest::mouseClick(activity->viewport(), Qt::LeftButton, {},
                          activity->visualRect(listModel(activity)->indexOf(anna)).center());
        QCOMPARE(m_page->currentConversation(), anna);
        QTRY_COMPARE_WITH_TIMEOUT(talk->conversation(anna).unreadCount(), 0u, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(talk->unreadConversationsCount(), quint64(0), 10000);
        // The click must also have scrolled the chat to its end, which is what brings the newest
        // message into sight and gets it read.
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Section headers carry no id and open nothing.
    void headerRowsOpenNothing()
    {
        ConversationView* activity = m_page->activityView();
        QTRY_VERIFY_WITH_TIMEOUT(listModel(activity)->indexOf(bob).isValid(), 10000);
        // Conversations are children of their section in the model, so the parent of bob's row is
        // a header.
        const QModelIndex header = listModel(activity)->indexOf(bob).parent();
        QVERIFY(header.isValid());
        emit activity->itemClicked(header);
        // init() closed any chat beforehand, so an empty id here means that the header click
        // opened none.
        QVERIFY(m_page->currentConversation().isEmpty());
    }

    void showChatSwitchesPageFirst()
    {
        m_window->setCurrentPage(MainWindow::Home);
        // Starts as Home, the page shown before the call. If the chat were opened ahead of the
        // page switch, or the signal never came, the value would still be Home and the comparison
        // would fail.
        MainWindow::Pages pageWhenOpened = MainWindow::Home;
        QMetaObject::Connection probe =
            connect(m_page, &ConversationsPage::currentConversationChanged, this,
                    [&pageWhenOpened, this] { pageWhenOpened = m_window->currentPage(); });
        m_window->showChat(bob);
        // The lambda holds a reference to a local variable, and the page changes below emit the
        // signal again, so the connection must not outlive its use.
        disconnect(probe);
        QCOMPARE(pageWhenOpened, MainWindow::Chat);
        QCOMPARE(m_window->currentPage(), MainWindow::Chat);
        QCOMPARE(m_page->currentConversation(), bob);
        QCOMPARE(m_page->activityView()->currentIndex().data(AbstractConversationModel::IdRole).toString(), bob);

        // Every page change closes the open chat and clears the lists' current row.
        m_window->setCurrentPage(MainWindow::FollowUp);
        QVERIFY(m_page->currentConversation().isEmpty());
        QVERIFY(!m_page->activityView()->selectionModel()->hasSelection());
        QCOMPARE(m_page->listPage(), int(ConversationsPage::FollowupPage));
        // No search can start from the follow-up list.
        QVERIFY(m_page->searchWidget()->isHidden());
        QVERIFY(m_page->chatPage()->followupListShown);

        m_window->setCurrentPage(MainWindow::Chat);
        QCOMPARE(m_page->listPage(), int(ConversationsPage::TabsPage));
        QVERIFY(!m_page->searchWidget()->isHidden());
        QVERIFY(!m_page->chatPage()->followupListShown);
        QVERIFY(m_page->currentConversation().isEmpty());
    }

    void aNewConversationOpensItsChat()
    {
        m_window->setCurrentPage(MainWindow::Home);
        // The signal is emitted by hand in place of creating a conversation. The window starts on
        // Home, so the case also shows that the page is switched.
        emit m_factory->talk()->conversationCreated(anna);
        QCOMPARE(m_window->currentPage(), MainWindow::Chat);
        QCOMPARE(m_page->currentConversation(), anna);
    }

    void rightClickOpensTheRowsMenu()
    {
        ConversationView* activity = m_page->activityView();
        QTRY_VERIFY_WITH_TIMEOUT(listModel(activity)->indexOf(anna).isValid(), 10000);
        const QPoint pos = activity->visualRect(listModel(activity)->indexOf(anna)).center();
        // The event carries the point twice, in viewport coordinates to find the row and in global
        // ones to place the menu.
        QContextMenuEvent click(QContextMenuEvent::Mouse, pos, activity->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(activity->viewport(), &click);
        // A QPointer turns null when the menu is destroyed, which the last check waits for. A
        // plain pointer would dangle there.
        QPointer<ContactMenu> menu = m_page->contactMenu();
        QVERIFY(menu);
        QCOMPARE(menu->jid(), anna);
        QCOMPARE(menu->mode(), int(ContactMenu::ConversationListMode));
        QTRY_VERIFY(menu->isVisible());

        QSignalSpy profiles(m_page, &ConversationsPage::viewProfileRequest);
        // Triggering the action directly spares a click at a position inside the menu. The spy was
        // made before, so it catches a signal emitted during the call.
        menu->menuAction(ContactMenu::ViewProfile)->trigger();
        QCOMPARE(profiles.count(), 1);
        QCOMPARE(profiles.first().first().toString(), anna);
        menu->close();
        QTRY_VERIFY(!menu);
    }

    void followUpFromTheMenuToggles()
    {
        talk::Talk* talk = m_factory->talk();
        // Read and not assumed, so the case works whichever state bob is in: false must become
        // true, and true must become false.
        const bool before = talk->isFollowup(bob);
        // showContextMenu() takes an index, so a small model with one row and just the id role is
        // enough, independent of the real lists.
        QStandardItemModel rows;
        auto* row = new QStandardItem;
        row->setData(bob, AbstractConversationModel::IdRole);
        // The model takes ownership of the row. The index asked for below is valid only from here
        // on, as an item outside a model has none.
        rows.appendRow(row);
        m_page->showContextMenu(QPoint(), row->index(), ContactMenu::ContactListMode, QRect());
        QVERIFY(m_page->contactMenu());
        m_page->contactMenu()->menuAction(ContactMenu::FollowUp)->trigger();
        // The new state is polled because it may arrive some time after the action was triggered.
        QTRY_COMPARE_WITH_TIMEOUT(talk->isFollowup(bob), !before, 10000);
        m_page->contactMenu()->close();
        // The menu goes away some time after close(). Waiting for it keeps rowsWithoutAMenu(),
        // which expects none, from finding this one.
        QTRY_VERIFY(!m_page->contactMenu());
    }

    // Rows of users elsewhere that are not in the address book, and rows without id, get no menu.
    void rowsWithoutAMenu_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::newRow("empty") << QString();
        QTest::newRow("other domain") << QStringLiteral("someone@chat.elsewhere.example");
    }

    void rowsWithoutAMenu()
    {
        QFETCH(QString, jid);
        QStandardItemModel rows;
        auto* row = new QStandardItem;
        row->setData(jid, AbstractConversationModel::IdRole);
        rows.appendRow(row);
        m_page->showContextMenu(QPoint(), row->index(), ContactMenu::ContactListMode, QRect());
        // Needs no waiting: where a menu is made, as in followUpFromTheMenuToggles(), it is there
        // as soon as showContextMenu() returns.
        QVERIFY(!m_page->contactMenu());
    }

    void clickIntoTheEmptyFieldStartsTheLocalSearch()
    {
        SearchWidget* search = m_page->searchWidget();
        // The search is begun from the second tab, so that the return to tab 0 after Escape is a
        // visible change and not just the tab left as it was.
        m_page->tabWidget()->setCurrentIndex(1);
        search->searchField()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(search->searchType(), SearchWidget::LocalSearch);
        QCOMPARE(m_page->listPage(), int(ConversationsPage::LocalSearchPage));
        QVERIFY(search->createButton()->isHidden());

        // Part of the name is enough to find anna, and the results are polled because they may
        // come after the last key.
        QTest::keyClicks(search->searchField(), QStringLiteral("ann"));
        AbstractConversationModel* found = listModel(m_page->localSearchView());
        QTRY_VERIFY_WITH_TIMEOUT(found->indexOf(anna).isValid(), 10000);

        // Escape ends the search on the Activity tab, whichever tab it began on.
        QTest::keyClick(search->searchField(), Qt::Key_Escape);
        QCOMPARE(search->searchType(), SearchWidget::NoSearch);
        QVERIFY(search->text().isEmpty());
        QCOMPARE(m_page->listPage(), int(ConversationsPage::TabsPage));
        QCOMPARE(m_page->tabWidget()->currentIndex(), 0);
        QVERIFY(!search->createButton()->isHidden());
    }

    // The keyboard opens what a click opens: Down leaves the search field for the first
    // result and Return opens the current row, in the results and in the contact list.
    void keyboardOpensResultsAndContacts()
    {
        SearchWidget* search = m_page->searchWidget();
        // The focus comes by keyboard here, so it is the typing that has to lead to the results.
        search->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(search->searchField(), QStringLiteral("ann"));
        ConversationView* results = m_page->localSearchView();
        QTRY_VERIFY_WITH_TIMEOUT(listModel(results)->indexOf(anna).isValid(), 10000);
        QTest::keyClick(search->searchField(), Qt::Key_Down);
        QVERIFY(results->hasFocus());
        QCOMPARE(results->currentIndex().data(AbstractConversationModel::IdRole).toString(), anna);
        QTest::keyClick(results, Qt::Key_Return);
        QCOMPARE(m_page->currentConversation(), anna);

        // The detour over Home closes anna's chat, so the header check below starts without an
        // open conversation.
        m_window->setCurrentPage(MainWindow::Home);
        m_window->setCurrentPage(MainWindow::Chat);
        m_page->tabWidget()->setCurrentIndex(1);
        ConversationView* contacts = m_page->contactsView();
        QTRY_VERIFY_WITH_TIMEOUT(listModel(contacts)->indexOf(bob).isValid(), 10000);
        contacts->setFocus(Qt::TabFocusReason);
        // The section header is tried first: Return on it must leave the conversation empty. Bob's
        // own row follows.
        contacts->setCurrentIndex(listModel(contacts)->indexOf(bob).parent());
        QTest::keyClick(contacts, Qt::Key_Return);
        QVERIFY(m_page->currentConversation().isEmpty());
        contacts->setCurrentIndex(listModel(contacts)->indexOf(bob));
        // Key_Enter is the key of the number pad, while the header and the results were tried with
        // Key_Return, so both keys are covered.
        QTest::keyClick(contacts, Qt::Key_Enter);
        QCOMPARE(m_page->currentConversation(), bob);
    }

    // The second column is the search type expected once the field has lost the focus: an empty
    // field ends the search, typed text keeps it. The enum values travel through the table as int.
    void leavingTheField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("after");
        QTest::newRow("empty") << QString() << int(SearchWidget::NoSearch);
        QTest::newRow("with text") << QStringLiteral("bo") << int(SearchWidget::LocalSearch);
    }

    void leavingTheField()
    {
        QFETCH(QString, typed);
        QFETCH(int, after);
        SearchWidget* search = m_page->searchWidget();
        search->searchField()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(search->searchType(), SearchWidget::LocalSearch);
        // For the "empty" row this types nothing, so the field loses the focus just as it was
        // entered.
        QTest::keyClicks(search->searchField(), typed);
        // The results list is what shows while searching.
        m_page->localSearchView()->setFocus(Qt::TabFocusReason);
        QCOMPARE(int(search->searchType()), after);
        QCOMPARE(search->text(), typed);
    }

    void focusToAPopupKeepsTheSearch()
    {
        SearchWidget* search = m_page->searchWidget();
        search->searchField()->setFocus(Qt::MouseFocusReason);
        // The event is built and sent by hand, so the focus does not really move. The field is
        // empty, and with another reason the search would end as in the "empty" row of
        // leavingTheField(), so it is the popup reason that counts.
        QFocusEvent popupFocusOut(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(search->searchField(), &popupFocusOut);
        QCOMPARE(search->searchType(), SearchWidget::LocalSearch);
    }

    void theFieldTakesAtMostAHundredCharacters()
    {
        SearchWidget* search = m_page->searchWidget();
        search->searchField()->setFocus(Qt::MouseFocusReason);
        // Of the 120 keys the first 100 are kept and the last 20 have no effect.
        QTest::keyClicks(search->searchField(), QString(120, QLatin1Char('x')));
        QCOMPARE(search->text().size(), 100);
    }

    void remoteSearchTakesTheTypedText()
    {
        SearchWidget* search = m_page->searchWidget();
        search->searchField()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(search->searchField(), QStringLiteral("zed"));
        // Emits the signal the results view gives for a remote search, so the way to its button
        // plays no part.
        emit m_page->localSearchView()->remoteSearchClicked();
        QCOMPARE(search->searchType(), SearchWidget::RemoteSearch);
        QCOMPARE(m_page->listPage(), int(ConversationsPage::RemoteSearchPage));
        QVERIFY(search->searchField()->placeholderText().contains(QCoreApplication::applicationName()));
        QVERIFY(m_page->remoteSearchView()->isSpinning());

        // A click on the navigation ends any search.
        NavigationListWidget* navigation = m_window->navigationList();
        // The rows of the navigation follow the page numbers, so MainWindow::Chat serves as the
        // row. That page is already the current one, so the search has to end on the click itself,
        // without a page change.
        const QRect chatRow = navigation->visualRect(navigation->model()->index(MainWindow::Chat, 0));
        QTest::mouseClick(navigation->viewport(), Qt::LeftButton, {}, chatRow.center());
        QCOMPARE(search->searchType(), SearchWidget::NoSearch);
        QCOMPARE(m_page->listPage(), int(ConversationsPage::TabsPage));
    }

    void resetWithoutSearchStillClearsTheField()
    {
        SearchWidget* search = m_page->searchWidget();
        QSignalSpy types(search, &SearchWidget::searchTypeChanged);
        // With its signals blocked the field takes the text without telling anyone, so the search
        // type stays NoSearch while text is present. That is the state reset() has to cope with.
        search->searchField()->blockSignals(true);
        search->searchField()->setText(QStringLiteral("left over"));
        search->searchField()->blockSignals(false);
        search->reset();
        // The type was NoSearch before and after, so no change may be announced, yet the text must
        // be gone.
        QCOMPARE(types.count(), 0);
        QVERIFY(search->text().isEmpty());
    }

    void ctrlShiftFFocusesTheSearchOnTheChatPageOnly()
    {
        SearchWidget* search = m_page->searchWidget();
        m_window->setCurrentPage(MainWindow::Home);
        // The keys go to the window and not to the field, so the field can get the focus only
        // through the shortcut. On Home it must do nothing.
        QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!search->searchField()->hasFocus());
        QCOMPARE(search->searchType(), SearchWidget::NoSearch);

        m_window->setCurrentPage(MainWindow::Chat);
        QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(search->searchField()->hasFocus());
        QCOMPARE(search->searchType(), SearchWidget::LocalSearch);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("name");
        QTest::newRow("misty") << int(ApplicationStyle::Misty) << QStringLiteral("conversations-page-misty");
        QTest::newRow("onyx") << int(ApplicationStyle::Onyx) << QStringLiteral("conversations-page-onyx");
    }

    void screenshots()
    {
        QFETCH(int, scheme);
        QFETCH(QString, name);
        // The setting is not put back, so the cases after this one run with the scheme of the last
        // row.
        m_factory->settings()->setColorScheme(scheme);
        m_window->showChat(anna);
        // saveScreenshot() answers with a string, and an empty one fails the case.
        QVERIFY(!NuvvTest::saveScreenshot(m_window, name).isEmpty());
    }

    // The tab icons are drawn at the screen's pixel density, not scaled up.
    void tabIconsAreSharp()
    {
        const qreal ratio = m_page->devicePixelRatioF();
        for (int tab : {0, 1}) {
            for (QIcon::Mode mode : {QIcon::Active, QIcon::Disabled}) {
                // The requested size is in logical pixels. At a ratio of 2 the pixmap must come
                // back as 64 by 40 pixels marked with ratio 2, at a ratio of 1 as 32 by 20.
                const QPixmap drawn = m_page->tabWidget()->tabIcon(tab).pixmap(QSize(32, 20), mode);
                QCOMPARE(drawn.devicePixelRatio(), ratio);
                QCOMPARE(drawn.size(), QSize(32, 20) * ratio);
            }
        }
    }

    // Runs last: the lists stay empty afterwards.
    void signingOutEmptiesTheLists()
    {
        // The list must have rows first, otherwise finding it empty afterwards would prove
        // nothing.
        QTRY_VERIFY(listModel(m_page->activityView())->rowCount() > 0);
        // Only the signal is emitted, no sign-out is carried out. The lists are checked right
        // after it, so they must be cleared while it is handled.
        emit m_factory->sessionManager()->loggedOut();
        // The casts give all elements of the braced list one type, which the range-for needs to
        // deduce it, since the two search views are of derived classes.
        for (ConversationView* view : {m_page->activityView(), m_page->contactsView(), m_page->followupView(),
                                       static_cast<ConversationView*>(m_page->localSearchView()),
                                       static_cast<ConversationView*>(m_page->remoteSearchView())})
            QCOMPARE(view->model()->rowCount(), 0);
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Factory> m_factory;
    // Neither pointer owns anything: the window comes from the application and the page from the
    // window. Both are set in initTestCase().
    MainWindow* m_window = nullptr;
    ConversationsPage* m_page = nullptr;
};

// The cases take their main window from NuvvTest::application(), so the test names Application as
// the class to run under.
NUVV_TEST_MAIN_IMPL(Application, TestConversationsPage)
#include "tst_conversationspage.moc"
