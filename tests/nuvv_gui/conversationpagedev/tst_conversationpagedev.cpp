/*
 * Plays alice's side of a conversation in this process against a separate service process and two
 * client processes, and checks what one side sees of the other's messages and calls.
 * initTestCase() starts the service, then the clients of bob and carol, and then signs the shared
 * factory in. Two cases work on the page built there, the other two open a MainWindow of their
 * own. The clients take JSON commands and report by writing JSON lines, so their effects arrive
 * late and have to be polled or awaited. cleanupTestCase() takes down the page, the clients and
 * the factory before the service they talk to.
 */
#include "testmain.h"

#include "signedin.h"
#include "support/devservice/devclientprocess.h"
#include "support/devservice/devserviceprocess.h"
#include "support/talk/engineroundtrip.h"

#include "activity_v2/searchview.h"
#include "chat_v2/callwidget.h"
#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/pages/searchwidget.h"

#include "models/abstractconversationmodel.h"
#include "models/chatmessagesmodel.h"
#include "shell/tabwidget.h"
#include "storage/messageevent.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "widgets/searchlineedit.h"
#include "widgets/textedit.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using DevClientProcess::alice;
using DevClientProcess::bob;

namespace {

const QString carol = QStringLiteral("carol@talk.zubbapp.example");

} // namespace

// Signed in in-process as the demo world's alice against the development service, talking
// with the development clients of bob and of carol, her friend whose phone-book entry is
// keyed by her JID.
class TestConversationPageDev : public QObject
{
    Q_OBJECT

    // Whether bob's client wrote a line of the event with these fields.
    bool bobWrote(const QString& event, const QJsonObject& fields)
    {
        // The event name and fields become a predicate that is run over the lines bob's client has
        // written up to now. Nothing is awaited here, so a caller polls this method, and a text
        // looked for should be unlike that of other cases.
        const JsonLineProcess::Match match = DevClientProcess::eventLine(event, fields);
        for (const QJsonObject& line : m_bob->lines()) {
            if (match(line))
                return true;
        }
        return false;
    }

    // Reads the model behind the chat view, not the painted rows, so scrolling has no influence.
    // It takes the page as a parameter because it serves both the shared page and the page inside
    // a case's own MainWindow.
    static bool timelineShows(ConversationPageConentWidget* page, const QString& jid, const QString& text)
    {
        // Without a view for the jid the answer is a plain false, which lets QTRY_VERIFY go on
        // polling until the chat has been opened.
        ChatMessagesView* view = page->chatView(jid);
        if (!view)
            return false;
        ChatMessagesModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const EventStorage::Event event = model->eventAt(model->index(row, 0));
            // The type is tested first, so a MessageEvent is built only from events of type 1 and
            // other rows of the timeline are passed over.
            if (event.type() == 1 && EventStorage::MessageEvent(event).body() == text)
                return true;
        }
        return false;
    }

private slots:
    // The steps depend on each other: the clients need the running service, and the page needs a
    // signed-in factory. A QVERIFY that fails here makes Qt Test skip the cases.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The port is given as 0 and the address is read back from origin() further down, so no
        // fixed port number is relied on.
        QVERIFY(m_service.start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                 QStringLiteral("--port"), QStringLiteral("0")}));
        m_bob = DevClientProcess::start(m_folder.filePath(QStringLiteral("bob")), m_service, QStringLiteral("bob"),
                                        QStringLiteral("bob-demo"));
        QVERIFY(m_bob);
        // waitFor() hands back the matching line, and an empty object counts as a failure. Bob has
        // to be connected before he is told to open a conversation.
        QVERIFY(!m_bob->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty());
        // Message rows are written for the open chat.
        m_bob->send(DevClientProcess::command(
            {{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), alice}}));
        // Waiting for the answer makes sure the chat is open before any case sends bob a message,
        // since bobWrote() depends on the rows written for it.
        QCOMPARE(
            m_bob->waitFor(DevClientProcess::answerTo(QStringLiteral("open"))).value(QStringLiteral("done")).toString(),
            QStringLiteral("open"));
        m_carol = DevClientProcess::start(m_folder.filePath(QStringLiteral("carol")), m_service,
                                          QStringLiteral("carol"), QStringLiteral("carol-demo"));
        QVERIFY(m_carol);
        QVERIFY(!m_carol->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty());

        // Both variables are set before the factory is made, because a change of the environment
        // reaches only code that reads it afterwards. Their values come from the service just
        // started.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        qputenv("ZUBB_ENGINE_SOCKET", m_service.started().value(QStringLiteral("socket")).toString().toUtf8());
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        SessionManager* session = m_factory->sessionManager();
        session->setUsername(QStringLiteral("alice"));
        session->setPassword(QStringLiteral("alice-demo"));
        session->startConnectionMonitoring();
        // The macro keeps the event loop running while it waits, which the sign-in needs to make
        // progress. The page is built only once the session is connected.
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 60000);

        // The page has no parent, so the unique_ptr is its sole owner. It works with objects of
        // m_factory and must not outlive it.
        m_page = std::make_unique<ConversationPageConentWidget>(m_factory->talk(), nullptr);
        m_page->setAccountsController(m_factory->accountsController());
        m_page->setStatusController(m_factory->statusController());
        m_page->setSessionManager(session);
        m_page->resize(800, 600);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        // The demo world keeps carol both as a friend and in the phone book.
        talk::Talk* talk = m_factory->talk();
        // Friends and phone book are two separate lists, so both are awaited. Without this a later
        // case could open carol's chat while she is known from one list alone.
        QTRY_VERIFY_WITH_TIMEOUT(talk->isInRoster(carol) && talk->isInAddressBook(carol), 30000);
    }

    void cleanupTestCase()
    {
        // The page uses the factory's talk and controllers and therefore goes first. The service
        // stops last, after the clients and the factory that connect to it.
        m_page.reset();
        DevClientProcess::quit(m_bob);
        DevClientProcess::quit(m_carol);
        m_factory.reset();
        m_service.stop();
    }

    void returnSendsAMessageToTheDevClient()
    {
        // The conversation is set in each of the two cases that use the shared page, so either can
        // be run alone.
        m_page->setCurrentConversation(bob);
        // Until the roster names alice a friend, the input bar takes no text.
        QTRY_VERIFY_WITH_TIMEOUT(m_page->inputBar()->isEnabled(), 30000);
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        const QString text = QStringLiteral("Hello bob from the page");
        QTest::keyClicks(m_page->inputBar()->textEdit(), text);
        QTest::keyClick(m_page->inputBar()->textEdit(), Qt::Key_Return);
        // The check is made at the receiving end: bob's client must report the text with incoming
        // set to true, so a row that merely appears on alice's page would not satisfy it.
        QTRY_VERIFY_WITH_TIMEOUT(
            bobWrote(QStringLiteral("message"), {{QStringLiteral("text"), text}, {QStringLiteral("incoming"), true}}),
            30000);
    }

    void theDevClientsMessageShowsInTheTimeline()
    {
        // Bob's chat must be open first, as timelineShows() finds nothing for a jid without a
        // view.
        m_page->setCurrentConversation(bob);
        const QString text = QStringLiteral("Hello alice from the dev client");
        sendFromBob(text);
        QTRY_VERIFY_WITH_TIMEOUT(timelineShows(m_page.get(), bob, text), 30000);
    }

    // carol is alice's friend and in her phone book: every way to her opens her chat, with
    // its history and an input, never the paid-call area.
    void carolsChatOpensFromEveryList_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("chat list") << QStringLiteral("chats");
        QTest::newRow("Friends") << QStringLiteral("friends");
        QTest::newRow("search") << QStringLiteral("search");
        // What "/chat carol@..." asks of the window.
        QTest::newRow("show chat") << QStringLiteral("show");
    }

    void carolsChatOpensFromEveryList()
    {
        QFETCH(QString, way);
        // A new window for each data row, destroyed at the end of it, so a tab or search chosen by
        // one way does not carry over to the next.
        MainWindow window(QStringLiteral("en"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setCurrentPage(MainWindow::Chat);
        ConversationsPage* conversations = window.conversationsPage();
        if (way == QLatin1String("show")) {
            window.showChat(carol);
        } else {
            // The "chats" way has no branch of its own: it keeps this default view, while
            // "friends" and "search" replace it.
            ConversationView* view = conversations->activityView();
            if (way == QLatin1String("friends")) {
                conversations->tabWidget()->setCurrentIndex(1);
                view = conversations->contactsView();
                // The window is made after the sign-in: its Friends list hears the lists
                // as at a sign-in.
                emit m_factory->talk()->rosterReceived();
                emit m_factory->talk()->addressBookReceived();
            } else if (way == QLatin1String("search")) {
                SearchWidget* search = conversations->searchWidget();
                // The mouse focus reason imitates a click into the field, and the name is then
                // typed key by key as a user would.
                search->searchField()->setFocus(Qt::MouseFocusReason);
                QTest::keyClicks(search->searchField(), QStringLiteral("Carol"));
                view = conversations->localSearchView();
            }
            auto* rows = qobject_cast<AbstractConversationModel*>(view->model());
            QVERIFY(rows);
            QTRY_VERIFY_WITH_TIMEOUT(rows->indexOf(carol).isValid(), 30000);
            // The signal is emitted directly, so the row need not be scrolled into sight. Its
            // index is looked up afresh, because a QModelIndex kept from before could be stale
            // once the model has changed.
            emit view->itemClicked(rows->indexOf(carol));
        }
        ConversationPageConentWidget* page = conversations->chatPage();
        // Compared without waiting: the chat must have been switched by the time showChat() or the
        // itemClicked emission returns.
        QCOMPARE(page->currentConversation(), carol);
        QVERIFY(page->header()->isVisible());
        QVERIFY(page->inputBar()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(page->inputBar()->isEnabled(), 30000);
        QVERIFY(page->chatView(carol) && page->chatView(carol)->isVisible());
        QVERIFY(page->callWidget()->currentIndex() != CallWidget::PaidCallPage);
        // No case here sends this text, so finding it shows that carol's earlier messages were
        // loaded and not just an empty timeline opened.
        QTRY_VERIFY_WITH_TIMEOUT(timelineShows(page, carol, QStringLiteral("Did you get the photos from Linz?")),
                                 30000);
    }

    // bob's chat, then carol's; carol calls and gives up. Her header, timeline and input
    // stay together, and bob's new message is neither shown nor marked read.
    void carolsMissedCallLeavesHerChatWhole()
    {
        MainWindow window(QStringLiteral("en"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ConversationPageConentWidget* page = window.conversationsPage()->chatPage();
        window.showChat(bob);
        window.showChat(carol);
        // The spy is in place before the call starts, so the end of the call is counted even if it
        // comes before the wait for it.
        QSignalSpy destroyed(m_factory->talk()->mediaEngine(), &talk::MediaEngine::callDestroyed);
        // An answer without an error field reads as an empty string and equals QString(). If the
        // command fails, the comparison prints the error text.
        QCOMPARE(DevClientProcess::run(*m_carol,
                                       {{QStringLiteral("command"), QStringLiteral("call")},
                                        {QStringLiteral("to"), alice},
                                        {QStringLiteral("video"), false}})
                     .value(QStringLiteral("error"))
                     .toString(),
                 QString());
        // The hangup is sent only after the call is known on this side. Otherwise the call might
        // be over before it was ever registered, and the case would test nothing.
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->talk()->mediaEngine()->hasCall(carol), 30000);
        DevClientProcess::run(*m_carol,
                              {{QStringLiteral("command"), QStringLiteral("hangup")}, {QStringLiteral("with"), alice}});
        QTRY_VERIFY_WITH_TIMEOUT(!destroyed.isEmpty(), 30000);

        QCOMPARE(page->currentConversation(), carol);
        QCOMPARE(page->header()->titlePlaceholder(), Factory::instance()->conversationDisplayName(carol));
        QVERIFY(page->header()->isVisible());
        QVERIFY(page->chatView(carol) && page->chatView(carol)->isVisible());
        QVERIFY(page->inputBar()->isVisible());
        // Bob's view may still exist from the first showChat(), so either no view or a hidden one
        // is accepted.
        QVERIFY(!page->chatView(bob) || !page->chatView(bob)->isVisible());

        const QString text = QStringLiteral("Are you on the line?");
        sendFromBob(text);
        // Waits until the message is stored as bob's last activity, so that the unread count below
        // is not read too early. The type test again guards the MessageEvent.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_factory->talk()->conversation(bob).lastActivity().type() == 1
                && EventStorage::MessageEvent(m_factory->talk()->conversation(bob).lastActivity()).body() == text,
            30000);
        // A mark-read sent on the message's arrival has come back after a round trip.
        QCoreApplication::processEvents();
        QVERIFY(NuvvTest::passRoundTrips({NuvvTest::newestEngineSession()}));
        // Reading the chat would bring the count down to zero, so any count above that proves the
        // message was left unread.
        QVERIFY(m_factory->talk()->conversation(bob).unreadCount() > 0);
    }

private:
    // Returns without waiting for bob's answer or for delivery. Callers poll for the effect on
    // alice's side.
    void sendFromBob(const QString& text)
    {
        m_bob->send(DevClientProcess::command({{QStringLiteral("command"), QStringLiteral("send")},
                                               {QStringLiteral("to"), alice},
                                               {QStringLiteral("text"), text}}));
    }

    // Declared first and so destroyed last: the folder is removed after the members for the
    // processes that were given paths inside it.
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    std::unique_ptr<JsonLineProcess> m_bob;
    std::unique_ptr<JsonLineProcess> m_carol;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ConversationPageConentWidget> m_page;
};

// The Q_OBJECT class stands in a .cpp file, so the .moc include that follows has to stay for its
// slots to be found and run.
NUVV_TEST_MAIN(TestConversationPageDev)
#include "tst_conversationpagedev.moc"
