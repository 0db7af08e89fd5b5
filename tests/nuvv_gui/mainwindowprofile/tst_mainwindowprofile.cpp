/*
 * Checks how the main window moves between its pages and dialogs: the own-profile editor, the
 * avatar dialog, the profile window, chats and the Call page. Requests are mostly made by emitting
 * the signals of the window's parts, and the outcome is read from the current page and the dialog
 * pointers. One signed-in session serves all tests, and cleanup() closes dialogs and returns to
 * the home page after each. Two tests build further windows in parts beside the shared one. The
 * test that signs the session out must stay last, since the others need it connected.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "toplevelwidgets.h"

#include "activity_v2/notificationsview.h"
#include "activity_v2/notificationswidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/notificationcenter.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/pages/homepage.h"
#include "mainwindow/pages/paidcallpage.h"
#include "mainwindow/statuswidget.h"

#include "accountscontroller.h"
#include "models/callhistorymodel.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/jid.h"

#include "editprofile/avatardialog.h"
#include "editprofile/editprofilewidget.h"
#include "paidcalls/paidcallareawidget.h"
#include "phoneentry/phonelineedit.h"
#include "profile/profiledialog.h"
#include "widgets/elidedlabel.h"
#include "widgets/messagebox.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QRegularExpression>

namespace {

const QString me = QStringLiteral("otto@talk.zubbapp.example");
const QString friendJid = QStringLiteral("pia@talk.zubbapp.example");

} // namespace

class TestMainWindowProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::addAccount(friendJid, QStringLiteral("secret"));
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        m_window->resize(1000, 700);
    }

    void cleanupTestCase() { m_factory.reset(); }

    void cleanup()
    {
        NuvvTest::closeVisibleDialogs();
        // Each test can count on starting from the home page, as a dialog or page left behind
        // would alter its outcome.
        m_window->setCurrentPage(MainWindow::Home);
    }

    // The own-profile editor is the page behind the status strip's name.
    void statusStripOpensTheEditor()
    {
        // The strip takes clicks once the engine has echoed the presence.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->statusWidget()->isEnabled(), 10000);
        QTest::mouseClick(m_window->statusWidget()->nameLabel(), Qt::LeftButton);
        QCOMPARE(m_window->currentPage(), MainWindow::EditProfile);
        QCOMPARE(m_window->currentPageWidget(), static_cast<QWidget*>(m_window->editProfileWidget()));
        // The editor has no row in the navigation list, so nothing may stay selected there.
        QVERIFY(m_window->navigationList()->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(m_window->editProfileWidget()->isVisible());
        QVERIFY(!NuvvTest::saveScreenshot(m_window, QStringLiteral("mainwindow-editprofile")).isEmpty());

        // Back to a page with a row and to the editor again.
        m_window->setCurrentPage(MainWindow::Chat);
        // The chat's row is selected now, so the step back to the editor has a selection to clear.
        QCOMPARE(m_window->navigationList()->currentIndex().row(), 1);
        m_window->setCurrentPage(MainWindow::EditProfile);
        QVERIFY(m_window->navigationList()->selectionModel()->selectedIndexes().isEmpty());
    }

    void editorAsksForTheAvatarDialog()
    {
        m_window->setCurrentPage(MainWindow::EditProfile);
        emit m_window->editProfileWidget()->showAvatarDialog();
        QVERIFY(m_window->avatarDialog());
        QVERIFY(m_window->avatarDialog()->isVisible());
    }

    // The own avatar opens one picture editor; signing out dismisses it.
    void avatarDialogFromTheOwnAvatar()
    {
        emit m_window->statusWidget()->showAvatarDialog();
        // A QPointer turns null when the dialog is deleted, which the check after the logout waits
        // for.
        QPointer<AvatarDialog> dialog = m_window->avatarDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        emit m_window->statusWidget()->showAvatarDialog();
        // The second request must bring up the same object, not another dialog on top of it.
        QCOMPARE(m_window->avatarDialog(), dialog.data());
        QCOMPARE(NuvvTest::visibleTopLevels<AvatarDialog>().size(), 1);

        m_window->logout();
        QVERIFY(!m_window->isVisible());
        // Hiding the dialog is not enough: it has to be deleted, which may take a turn of the
        // event loop.
        QTRY_VERIFY(!dialog);
        // The logout has hidden the window. It is shown again for the tests that follow, and a new
        // request must then make a new dialog.
        m_window->show();
        emit m_window->statusWidget()->showAvatarDialog();
        QVERIFY(m_window->avatarDialog());
        QVERIFY(m_window->avatarDialog() != nullptr);
    }

    void profilesOnlyOfUsers_data()
    {
        QTest::addColumn<QString>("jid");
        // Each row is a jid for which no profile window may appear.
        QTest::newRow("empty") << QString();
        QTest::newRow("conference") << talk::makeJid(QStringLiteral("hikers"), talk::JidDomain::Conference);
        QTest::newRow("other service") << QStringLiteral("pia@jabber.example.org");
        // The jid has the form of a user's, so the form alone must not be enough to open a
        // profile.
        QTest::newRow("phone number of no user") << talk::userJid(QStringLiteral("+436609998877"));
    }

    void profilesOnlyOfUsers()
    {
        QFETCH(QString, jid);
        // A window left from an earlier request would hide the result. Deleting a null pointer
        // does nothing, so this also holds when there is none.
        delete MainWindow::profileDialog();
        m_window->showProfile(jid);
        QVERIFY(!MainWindow::profileDialog());
    }

    // The home page's and the lists' requests reach the one profile window.
    void oneProfileWindowForEveryRequest()
    {
        emit m_window->homePage()->viewProfile(friendJid);
        QPointer<ProfileDialog> dialog = MainWindow::profileDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isEnabled());

        // Asking for another user reuses the open window: the pointer stays the same and only one
        // is visible.
        m_window->showProfile(me);
        QCOMPARE(MainWindow::profileDialog(), dialog.data());
        QCOMPARE(NuvvTest::visibleTopLevels<ProfileDialog>().size(), 1);
    }

    void profileWindowFollowsTheSession()
    {
        m_window->showProfile(friendJid);
        QPointer<ProfileDialog> dialog = MainWindow::profileDialog();
        QVERIFY(dialog);
        SessionManager* session = m_factory->sessionManager();
        nuvv::sim::dropAccountConnections(me, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(session->sessionState() != SessionManager::Connected, 5000);
        // Checked without waiting: the profile window must be disabled as soon as the session is
        // no longer connected.
        QVERIFY(!dialog->isEnabled());
        // Nothing here signs in again; the session has to reconnect by itself, and the same dialog
        // then becomes usable.
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 10000);
        QVERIFY(dialog->isEnabled());
    }

    // A number clicked in a profile is dialled on the Call page; a chat request opens the
    // chat; either way the profile window closes.
    void profileRequestsLeaveForTheMainWindow()
    {
        m_window->showProfile(friendJid);
        QPointer<ProfileDialog> dialog = MainWindow::profileDialog();
        QVERIFY(dialog && dialog->isVisible());
        const QString number = QStringLiteral("+18005550199");
        emit dialog->placeCall(number);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(m_window->currentPage(), MainWindow::Call);
        QString dialled = m_window->paidCallPage()->callArea()->phoneLineEdit()->findChild<QLineEdit*>()->text();
        // The field may format what it shows. Everything but digits and the plus sign is removed,
        // so "+1 800 555 0199" is compared as "+18005550199".
        QCOMPARE(dialled.remove(QRegularExpression(QStringLiteral("[^0-9+]"))), number);
        talk::MediaEngine* media = m_factory->mediaEngine();
        // The request really places a call, which has to be ended before the second half of the
        // test.
        QTRY_VERIFY(media->hasActiveCalls());
        // Ends the focused call until none is left, at most four times, so a call that keeps the
        // focus cannot loop forever.
        for (int left = 4; left > 0 && media->focusedCall(); --left)
            nuvv::sim::destroyCall(media->focusedCall()->engineCall());
        QTRY_VERIFY(!media->hasActiveCalls());
        NuvvTest::closeVisibleDialogs();

        m_window->showProfile(friendJid);
        // Fetched again, because the second request may have made a new window.
        dialog = MainWindow::profileDialog();
        QVERIFY(dialog && dialog->isVisible());
        emit dialog->showChat(friendJid);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(m_window->currentPage(), MainWindow::Chat);
        QCOMPARE(m_window->conversationsPage()->currentConversation(), friendJid);
    }

    // showChat switches the page, then opens the chat; the same page again changes
    // nothing; any page change closes the chat.
    void pageChangesCloseTheConversation()
    {
        m_window->setCurrentPage(MainWindow::Home);
        m_window->showChat(friendJid);
        QCOMPARE(m_window->currentPage(), MainWindow::Chat);
        QCOMPARE(m_window->conversationsPage()->currentConversation(), friendJid);
        // Asking for the current page counts as no change, so the chat stays open.
        m_window->setCurrentPage(MainWindow::Chat);
        QCOMPARE(m_window->conversationsPage()->currentConversation(), friendJid);

        // Going away and back is enough to close the chat: the page returns without one.
        m_window->setCurrentPage(MainWindow::Home);
        m_window->setCurrentPage(MainWindow::Chat);
        QVERIFY(m_window->conversationsPage()->currentConversation().isEmpty());
        m_window->showChat(friendJid);
        m_window->setCurrentPage(MainWindow::FollowUp);
        QVERIFY(m_window->conversationsPage()->currentConversation().isEmpty());
    }

    // Without -hiddenGems the developer keys do nothing.
    void noDeveloperShortcuts()
    {
        m_window->activateWindow();
        QSignalSpy crash(m_window, &MainWindow::crashMe);
        QTest::keyClick(m_window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        // Ctrl+L depends on the same option: without it no question about signing out may appear.
        QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(crash.size(), 0);
        QVERIFY(NuvvTest::visibleTopLevels<MessageBox>().isEmpty());
    }

    // The pages take the pieces the window made in parts before them where a page made on
    // its own makes them: the keyboard's focus order within each page is the same.
    void piecesMadeInPartsKeepTheFocusOrder()
    {
        MainWindow window(m_window->currentLanguage(), MainWindow::Construction::InParts);
        // constructNextPart() returns true with the last part, after which the window is complete.
        while (!window.constructNextPart()) { }
        EditProfileWidget editor(m_factory->talk(), m_factory->accountsController());
        const QStringList editorOrder = focusOrder(&editor, &editor);
        // Two empty lists would compare equal, so the reference must first prove to be a long one.
        // The same guard precedes the other two comparisons.
        QVERIFY(editorOrder.size() > 50);
        // The reference page is its own window, while this one is walked within the whole window's
        // chain and filtered down to the page.
        QCOMPARE(focusOrder(&window, window.editProfileWidget()), editorOrder);

        ConversationPageConentWidget chatSide(m_factory->talk(), nullptr);
        const QStringList chatOrder = focusOrder(&chatSide, &chatSide);
        QVERIFY(chatOrder.size() > 50);
        QCOMPARE(focusOrder(&window, window.conversationsPage()->chatPage()), chatOrder);

        PaidCallPage callPage(m_factory->talk(), m_factory->accountsController(), m_factory->sessionManager());
        const QStringList callOrder = focusOrder(&callPage, &callPage);
        QVERIFY(callOrder.size() > 20);
        QCOMPARE(focusOrder(&window, window.paidCallPage()), callOrder);
    }

    // A window given up halfway leaves none of its pieces behind, whichever part it reached.
    void givenUpHalfwayLeavesNothing()
    {
        const QString language = m_window->currentLanguage();
        // Starts at 1 because the loop counts only the calls that return false. With three parts
        // the results are false, false and true, which gives 1 + 2 = 3.
        int partCount = 1;
        for (MainWindow counted(language, MainWindow::Construction::InParts); !counted.constructNextPart();)
            ++partCount;
        // From no part made up to all but the last, so the window deleted here is never a finished
        // one.
        for (int made = 0; made < partCount; ++made) {
            // A piece without a parent counts as a top-level widget even while hidden, so one left
            // behind would raise this number.
            const int windowsBefore = QApplication::topLevelWidgets().size();
            auto* window = new MainWindow(language, MainWindow::Construction::InParts);
            for (int part = 0; part < made; ++part)
                window->constructNextPart();
            delete window;
            QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        }
    }

    // Last: signing out winds the session up; the window returns home, its pop-ups go,
    // and a click on a row left on screen does nothing then.
    void wrappingUpClearsTheWindow()
    {
        m_window->showProfile(friendJid);
        QPointer<ProfileDialog> dialog = MainWindow::profileDialog();
        QVERIFY(dialog && dialog->isVisible());
        m_window->setCurrentPage(MainWindow::EditProfile);
        // Gives the pop-up a row, without which finding none later would prove nothing.
        m_window->notificationCenter()->balanceChangedNotification(5.0);
        QCOMPARE(m_window->notificationCenter()->notificationsWidget()->view()->rowCount(), 1);
        QStandardItemModel* history = m_window->paidCallPage()->historyModel();
        // One call under a group item, put into the history by hand, so that there is something to
        // clear.
        auto* calls = new QStandardItem;
        auto* call = new QStandardItem;
        call->setData(QStringLiteral("+4930111222@talk.zubbapp.example"), AbstractConversationModel::IdRole);
        calls->appendRow(call);
        history->appendRow(calls);

        SessionManager* session = m_factory->sessionManager();
        bool wrappedUp = false;
        // A value that is no page and no row count: if the handler never ran, the comparisons
        // below could not pass by chance.
        int pageAfterClick = -1;
        int rowsAtWrappingUp = -1;
        // The state is passed through on the way to signed out, so everything is recorded inside
        // the handler rather than read afterwards. Slots run in the order they were connected, so
        // this one sees what the earlier ones have done.
        connect(session, &SessionManager::sessionStateChanged, this, [&](SessionManager::SessionState state) {
            if (state != SessionManager::WrappingUp)
                return;
            wrappedUp = true;
            rowsAtWrappingUp = m_window->notificationCenter()->notificationsWidget()->view()->rowCount();
            // The click a user could still make on a row left on screen. It names a chat, so a
            // window that obeyed would leave the home page.
            emit m_window->notificationCenter()->notificationClicked(friendJid, 1);
            pageAfterClick = m_window->currentPage();
        });
        session->logout();
        QTRY_VERIFY_WITH_TIMEOUT(wrappedUp, 10000);
        QCOMPARE(rowsAtWrappingUp, 0);
        QCOMPARE(pageAfterClick, int(MainWindow::Home));
        QCOMPARE(m_window->currentPage(), MainWindow::Home);
        QCOMPARE(history->rowCount(), 0);
        // The profile window may be either deleted or merely hidden; the QPointer allows for both.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

private:
    // The widgets inside `page` in the keyboard's focus order of its window, by class and name.
    static QStringList focusOrder(QWidget* window, QWidget* page)
    {
        QStringList order;
        // The focus chain is a ring, so the walk ends when it is back at `window`. That has to be
        // the top-level window the page belongs to, or the loop would never meet its end.
        for (QWidget* widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain()) {
            // Class and object name stand in for the widgets, since two separately made pages
            // share no pointers.
            if (widget != page && page->isAncestorOf(widget))
                order << QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()),
                                                     widget->objectName());
        }
        return order;
    }

    std::unique_ptr<Factory> m_factory;
    MainWindow* m_window = nullptr;
};

NUVV_TEST_MAIN_IMPL(Application, TestMainWindowProfile)
#include "tst_mainwindowprofile.moc"
