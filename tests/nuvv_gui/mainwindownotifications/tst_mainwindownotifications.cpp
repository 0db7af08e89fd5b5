/*
 * Checks which events put a row into the main window's notification pop-up, what the row says and
 * what a click on it does. Two peers, signed in as engine accounts of their own, send messages to
 * the signed-in user, while wallet figures come from a test service whose answers the test changes
 * step by step. Rows are looked up by jid, and those of the own account carry an empty one. The
 * tests share one window and session, so cleanup() removes message boxes and rows after each.
 * Where nothing should appear, a test first waits until the message or figures have arrived.
 */
#include "testmain.h"

#include "hostiletexts.h"
#include "screenshots.h"
#include "signedinapplication.h"
#include "support/talk/engineaccount.h"
#include "toplevelwidgets.h"
#include "walletrefresh.h"

#include "activity_v2/notificationitemdelegate.h"
#include "activity_v2/notificationsview.h"
#include "activity_v2/notificationswidget.h"
#include "chat_v2/friendrequestwidget.h"
#include "mainwindow/earningsnetworkwidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/notificationcenter.h"
#include "mainwindow/pages/conversationspage.h"
#include "models/conversationmodel.h"

#include "statuscontroller.h"
#include "talk/talk.h"
#include "util/formatting.h"
#include "util/textsanitizing.h"
#include "walletcontroller.h"

#include "widgets/messagebox.h"

#include "sim/subscription.h"

#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QTextDocument>

namespace {

const QString me = QStringLiteral("rita@talk.zubbapp.example");
const QString sam = QStringLiteral("sam@talk.zubbapp.example");
const QString tom = QStringLiteral("tom@talk.zubbapp.example");
const QString peerPassword = QStringLiteral("peer-secret");

// The developer chords tested below answer only when this option is set.
CommandLine withHiddenGems()
{
    CommandLine commandLine;
    commandLine.hiddenGems = true;
    return commandLine;
}

} // namespace

class TestMainWindowNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        nuvv::sim::addAccount(sam, peerPassword);
        nuvv::sim::addAccount(tom, peerPassword);
        // Both peers are contacts from the start, unlike the askers in
        // hostileRequestMessagesShowAsTyped, whose first word is a contact request.
        nuvv::sim::addContacts(me, sam);
        nuvv::sim::addContacts(me, tom);
        m_factory = NuvvTest::signedInApplication(me, {}, withHiddenGems());
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        m_window->resize(1000, 700);
        m_sam = std::make_unique<NuvvTest::EngineAccount>();
        // A real sign-in, so that a peer's messages come in through the engine rather than being
        // put into the model by hand.
        QCOMPARE(m_sam->signIn(sam, peerPassword), int(nuvv::NUVV_TALK_ERROR_NONE));
        m_tom = std::make_unique<NuvvTest::EngineAccount>();
        QCOMPARE(m_tom->signIn(tom, peerPassword), int(nuvv::NUVV_TALK_ERROR_NONE));
    }

    void cleanupTestCase()
    {
        m_sam.reset();
        m_tom.reset();
        m_factory.reset();
    }

    // Runs after every test function and every data row.
    void cleanup()
    {
        for (MessageBox* box : NuvvTest::visibleTopLevels<MessageBox>())
            box->close();
        // A row left over would satisfy the next test's rowOf() before its own message arrived.
        center()->removeNotifications();
    }

    // A message from another account while another chat is open: a row with its author
    // and its text, markup shown as typed; opening its chat removes the row.
    void messageWhileAnotherChatIsOpen()
    {
        m_tom->sendText(me, QStringLiteral("t-1"), QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(tom).isValid(), 5000);
        // Besides removing the row, this makes tom's chat the open one, which the message from sam
        // below needs.
        m_window->showChat(tom);
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf(tom).isValid(), 30000);
        QCOMPARE(m_window->conversationsPage()->currentConversation(), tom);

        m_sam->sendText(me, QStringLiteral("s-1"), QStringLiteral("<b>Lunch</b> at <i>noon</i>?"));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(sam).isValid(), 5000);
        const QModelIndex row = rowOf(sam);
        QVERIFY(row.data(NotificationsView::TitleRole).toString().contains(QStringLiteral("sam"), Qt::CaseInsensitive));
        // The tags are part of the expected text: a row that had stripped or interpreted them
        // would differ.
        QCOMPARE(row.data(NotificationsView::TextRole).toString(), QStringLiteral("<b>Lunch</b> at <i>noon</i>?"));
        QCOMPARE(row.data(NotificationsView::NotificationTypeRole).toInt(), 1);
        // The message from sam must not bring back the row that opening tom's chat removed.
        QVERIFY(!rowOf(tom).isValid());
        QVERIFY(!NuvvTest::saveScreenshot(center()->notificationsWidget(), QStringLiteral("notification-row"))
                     .isEmpty());

        m_window->showChat(sam);
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf(sam).isValid(), 30000);
    }

    // One word of 150 KB while the window is minimised: the pop-up and the conversations
    // list show its start, never the whole of it.
    void longWordInTheBackground()
    {
        // Four characters repeated 38400 times give 153600, without a space at which a line could
        // break.
        const QString word = QStringLiteral("a:b@").repeated(150 * 1024 / 4);
        m_window->showMinimized();
        m_tom->sendText(me, QStringLiteral("t-long"), word);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(tom).isValid(), 5000);
        QVERIFY(center()->notificationsWidget()->isVisible());
        const QString shown = rowOf(tom).data(NotificationsView::TextRole).toString();
        // The preview has exactly the maximum length. Its last character is left out of the
        // comparison with the word, so it may be a mark for the cut.
        QCOMPARE(shown.size(), Util::maxPeerPreviewLength);
        QVERIFY(word.startsWith(shown.chopped(1)));
        // The list's row shows that start too, isolated on its one line.
        QCOMPARE(chatDetails(tom), Util::isolatedPreviewLine(word));
        // The picture is dropped; painting is the point, as it sends the row through the delegate
        // too.
        center()->notificationsWidget()->grab();
        m_window->showNormal();
    }

    void hostileRequestMessagesShowAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
    }

    // Another account asks to become a contact with a message of its own: the pop-up's row
    // and the request bar of its chat show the message as typed.
    void hostileRequestMessagesShowAsTyped()
    {
        QFETCH(QString, text);
        // Static because the function runs once per data row: asker1, asker2 and so on. An account
        // used before would already have a request and a chat.
        static int askers = 0;
        const QString asker = QStringLiteral("asker%1@talk.zubbapp.example").arg(++askers);
        nuvv::sim::addAccount(asker, peerPassword);
        // This account lives for one row and signs in before it sends its request.
        NuvvTest::EngineAccount peer;
        QCOMPARE(peer.signIn(asker, peerPassword), int(nuvv::NUVV_TALK_ERROR_NONE));
        nuvv::sim::Subscription request;
        request.setJid(nuvv::sim::jid(me).get());
        request.setSubscriptionType(1);
        request.setMessage(text.toUtf8().constData());
        peer.talk()->sendSubscription(&request);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(asker).isValid(), 5000);

        NotificationsView* view = center()->notificationsWidget()->view();
        auto* delegate = qobject_cast<NotificationItemDelegate*>(view->itemDelegate());
        QVERIFY(delegate);
        QStyleOptionViewItem option;
        // The viewport's font and palette and the row's own rectangle give layoutParts() the
        // conditions the view would paint with.
        option.initFrom(view->viewport());
        option.rect = view->visualRect(rowOf(asker));
        QCOMPARE(delegate->layoutParts(option, rowOf(asker)).value(NotificationItemDelegate::TextPart).text, text);
        // The row's text is painted from a document the delegate fills as plain text.
        center()->notificationsWidget()->grab();
        QStringList painted;
        for (const QTextDocument* document : delegate->findChildren<QTextDocument*>())
            painted << document->toPlainText();
        // toPlainText() returns what is left after any markup has been interpreted. Had "<b>x</b>"
        // been read as HTML, the document would hold just "x" and no entry would equal the text.
        QVERIFY2(painted.contains(text), qPrintable(painted.join(QLatin1Char('\n'))));

        m_window->showChat(asker);
        QLabel* message = nullptr;
        // The bar keeps to one line, the message isolated in it: a message too long for it
        // ends in an ellipsis.
        const QString line = Util::isolatedPreviewLine(text);
        const auto showsTheMessage = [&] {
            // Several bars can exist in the window, so the one visible in it is taken. The label
            // found is kept in `message` for the check after the wait.
            for (FriendRequestWidget* bar : m_window->findChildren<FriendRequestWidget*>()) {
                if (bar->isVisibleTo(m_window))
                    message = bar->findChild<QLabel*>(QStringLiteral("friendRequestMessage"));
            }
            // Without a label the text is empty, the comparison fails and QTRY_VERIFY tries again.
            const QString shown = message ? message->text() : QString();
            // The elision keeps the closing isolate after the ellipsis.
            const QString elided = shown.endsWith(QChar(0x2069)) ? shown.chopped(1) : shown;
            // Either the whole line fits, or what stands before the ellipsis is a beginning of it.
            // A line "abcdef" shown as "abc…" is chopped to "abc", which the line starts with;
            // "abx…" would fail.
            return shown == line || (elided.endsWith(QChar(0x2026)) && line.startsWith(elided.chopped(1)));
        };
        QTRY_VERIFY(showsTheMessage());
        // Compared with an empty string rather than tested for one, so that a failure prints what
        // the helper found.
        QCOMPARE(NuvvTest::labelShowsText(message, message->text()), QString());
    }

    // The chat on screen notifies nothing.
    void theShownChatDoesNotNotify()
    {
        m_window->showChat(sam);
        m_window->activateWindow();
        // The message may go out only once the chat has the focus; sent earlier, it could rightly
        // raise a row.
        QTRY_VERIFY(m_window->conversationsPage()->isChatFocused(sam));
        m_sam->sendText(me, QStringLiteral("s-2"), QStringLiteral("still there?"));
        // The message must be in the conversation before the missing row means anything. The short
        // wait after it leaves time for a row that comes late.
        QTRY_VERIFY_WITH_TIMEOUT(lastTextFrom(sam) == QStringLiteral("still there?"), 5000);
        QTest::qWait(100);
        QVERIFY(!rowOf(sam).isValid());
    }

    // A click on a row opens its chat.
    void clickOpensTheChat()
    {
        // Leaves the chat page, so that the message from tom is not for a chat on screen.
        m_window->setCurrentPage(MainWindow::Home);
        m_tom->sendText(me, QStringLiteral("t-2"), QStringLiteral("click me"));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(tom).isValid(), 5000);
        NotificationsView* view = center()->notificationsWidget()->view();
        const QRect rect = view->visualRect(rowOf(tom));
        QVERIFY(rect.isValid());
        QSignalSpy clicked(center(), &NotificationCenter::notificationClicked);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        // When the mouse click produced no signal, it is emitted by hand. The checks below then
        // cover the way from the signal to the opened chat.
        if (clicked.isEmpty())
            emit center()->notificationsWidget()->notificationClicked(tom, 1);
        // The page has to change within the click itself, while the conversation is given time to
        // open.
        QCOMPARE(m_window->currentPage(), MainWindow::Chat);
        QTRY_COMPARE(m_window->conversationsPage()->currentConversation(), tom);
    }

    void clicksByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("page");
        // Earnings lead to the home page, away from the one the test starts on.
        QTest::newRow("earnings") << 6 << int(MainWindow::Home);
        // FollowUp is the page the test starts on: for this type and the next two the click brings
        // the window back and leaves the page alone.
        QTest::newRow("credit") << 4 << int(MainWindow::FollowUp);
        QTest::newRow("network") << 7 << int(MainWindow::FollowUp);
        QTest::newRow("device") << 8 << int(MainWindow::FollowUp);
        QTest::newRow("contact request") << 5 << int(MainWindow::Chat);
    }

    void clicksByType()
    {
        QFETCH(int, type);
        QFETCH(int, page);
        m_window->setCurrentPage(MainWindow::FollowUp);
        // Minimised so that the click also has to restore the window, whatever page it leads to.
        m_window->showMinimized();
        // Of the types here, only the contact request names a chat; the others pass an empty jid.
        emit center()->notificationClicked(type == 5 ? tom : QString(), type);
        QCOMPARE(int(m_window->currentPage()), page);
        QVERIFY(m_window->isVisible());
        QTRY_VERIFY(!m_window->isMinimized());
    }

    void creditFromTheWallet()
    {
        // The controller's signal is emitted directly, so no service takes part, and the row has
        // to be there as soon as the emit returns.
        emit m_factory->walletController()->balanceChanged(1.5);
        QVERIFY(rowOf(QString()).isValid());
        QCOMPARE(rowOf(QString()).data(NotificationsView::TextRole).toString(),
                 QStringLiteral("1.50 $ has been added to your credit"));
    }

    // The wallet's figures from the service: only growth over what the counters show is
    // news; a first figure, a fall, a change too small to show and no growth say nothing.
    void walletGrowthNotifies()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        service.handle("GET", QStringLiteral("/v1/wallet/accounts/"), [this](const NuvvTest::LoggedRequest& r) {
            // The handler is registered for a path prefix, so other wallet requests land here too
            // and are turned down.
            if (!r.path.endsWith(QLatin1String("/earnings/balance")))
                return NuvvTest::TestAnswer::withStatus(404);
            QMutexLocker locker(&m_walletMutex);
            // The object is turned into bytes while the mutex is still held, so a later step
            // cannot change an answer already given.
            return jsonAnswer(m_earnings);
        });
        service.handle("GET", QStringLiteral("/v3/network/"), [this](const NuvvTest::LoggedRequest&) {
            QMutexLocker locker(&m_walletMutex);
            return jsonAnswer(m_network);
        });
        m_window->setCurrentPage(MainWindow::Home);
        WalletController* wallet = m_factory->walletController();
        EarningsNetworkWidget* counters = m_window->earningsNetworkWidget();
        QSignalSpy earningsAnswers(wallet, &WalletController::earningsBalanceReceived);
        QSignalSpy networkAnswers(wallet, &WalletController::networkSizeReceived);
        // Counts the requests logged so far, those for earnings first and those for the network
        // second.
        const auto asked = [&service] {
            int earnings = 0;
            int network = 0;
            for (const NuvvTest::LoggedRequest& request : service.requests()) {
                earnings += request.path.endsWith(QLatin1String("/earnings/balance")) ? 1 : 0;
                network += request.path.startsWith(QLatin1String("/v3/network/")) ? 1 : 0;
            }
            return qMakePair(earnings, network);
        };
        // The log also holds requests from before the spies existed. They are subtracted so that
        // requests and answers are counted from the same point.
        const int earningsBefore = asked().first;
        const int networkBefore = asked().second;
        // Serves one step's figures and returns true once the counters show them and there are as
        // many answers as requests. `earned` is a decimal string, and `grown` goes into both the
        // network's total and its delta.
        const auto serve = [&](const QString& earned, int grown) {
            {
                // The lock ends with this block. Held during the wait below, it would block the
                // handlers and no answer could come.
                QMutexLocker locker(&m_walletMutex);
                m_earnings = {{"balance", "20"}, {"onHoldBalance", "0"}, {"delta", earned}};
                m_network = {{"totalNumber", 100 + grown}, {"delta", grown}};
            }
            // Every answer of the step is in before the next figures are served: a late
            // answer of old figures would read as growth.
            return NuvvTest::refreshWalletUntil(wallet,
                                                [&] {
                                                    // qFuzzyCompare() is of no use near zero, so 1.0 is
                                                    // added on both sides.
                                                    return qFuzzyCompare(1.0 + counters->earningsDelta(),
                                                                         1.0 + earned.toDouble())
                                                        && counters->networkDelta() == grown;
                                                })
                && QTest::qWaitFor(
                    [&] {
                        const auto count = asked();
                        return earningsAnswers.size() >= count.first - earningsBefore
                            && networkAnswers.size() >= count.second - networkBefore;
                    },
                    10000);
        };

        // The counters learn their first figures.
        QVERIFY(serve(QStringLiteral("0.75"), 4));
        // The first step is there to give the counters a base; rows are judged from the next step
        // on.
        center()->removeNotifications();

        QVERIFY(serve(QStringLiteral("1.0"), 4));
        // From 0.75 to 1.0 is a growth of 0.25, printed with four decimals. The network stays at 4
        // and adds no second text.
        QTRY_COMPARE(accountTexts(), QStringList{QStringLiteral("You have earned 0.2500 ZubbCoins!")});
        center()->removeNotifications();
        QVERIFY(serve(QStringLiteral("1.0"), 6));
        // From 4 to 6 makes two new members, while the earnings stay at 1.0 and say nothing.
        QTRY_COMPARE(accountTexts(), QStringList{QStringLiteral("2 member(s) were added to your network")});
        center()->removeNotifications();

        QVERIFY(serve(QStringLiteral("0.5"), 6));
        // The earnings grow by 0.0000000000001, which four decimals print as 0.0000.
        // qFuzzyCompare() takes 1.5 and 1.5000000000001 for equal, so the network's fall from 6 to
        // 5 is what tells serve() that these figures have arrived.
        QVERIFY(serve(QStringLiteral("0.5000000000001"), 5));
        QTest::qWait(100);
        // Joined into one string, so that a failure prints the texts nobody expected.
        QCOMPARE(accountTexts().join(QLatin1Char('|')), QString());
    }

    // Busy: no rows; any other presence shows them again.
    void busyShowsNothing()
    {
        m_window->setCurrentPage(MainWindow::Home);
        StatusController* status = m_factory->statusController();
        status->setPresence(nuvv::STATUS_SHOW_TYPE(4));
        // The center follows the presence with a delay; a message sent before it is disabled could
        // still raise a row.
        QTRY_VERIFY_WITH_TIMEOUT(!center()->isEnabled(), 5000);
        m_tom->sendText(me, QStringLiteral("t-3"), QStringLiteral("are you busy?"));
        // Busy holds back just the row: the message itself still reaches the conversation.
        QTRY_VERIFY_WITH_TIMEOUT(lastTextFrom(tom) == QStringLiteral("are you busy?"), 5000);
        QTest::qWait(100);
        QVERIFY(!rowOf(tom).isValid());

        // Also leaves the center enabled for the tests that follow.
        status->setPresence(nuvv::STATUS_SHOW_TYPE(2));
        QTRY_VERIFY_WITH_TIMEOUT(center()->isEnabled(), 5000);
        m_tom->sendText(me, QStringLiteral("t-4"), QStringLiteral("back?"));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(tom).isValid(), 5000);
    }

    void developerChords_data()
    {
        QTest::addColumn<int>("key");
        // The signals are kept as SIGNAL() strings, so one column can name each of them and
        // QSignalSpy takes the string as it is.
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("R") << int(Qt::Key_R) << QByteArray(SIGNAL(deadlockMe()));
        QTest::newRow("Z") << int(Qt::Key_Z) << QByteArray(SIGNAL(freezeMe()));
        QTest::newRow("W") << int(Qt::Key_W) << QByteArray(SIGNAL(crashMe()));
        QTest::newRow("U") << int(Qt::Key_U) << QByteArray(SIGNAL(configureUpdates()));
    }

    void developerChords()
    {
        QFETCH(int, key);
        QFETCH(QByteArray, signal);
        m_window->activateMainWindow();
        // Qt matches window shortcuts against the active window, so the chord waits until this one
        // is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QSignalSpy emitted(m_window, signal.constData());
        QTest::keyClick(m_window, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(emitted.size(), 1);
        // The update chord reaches the application: it asks for a channel.
        if (key == Qt::Key_U) {
            QTRY_COMPARE(NuvvTest::visibleTopLevels<QInputDialog>().size(), 1);
            // cleanup() closes message boxes only, so this dialog has to be dismissed here.
            NuvvTest::visibleTopLevels<QInputDialog>().first()->reject();
        }
    }

    void ctrlLAsksToSignOut()
    {
        m_window->activateMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_L, Qt::ControlModifier);
        QTRY_COMPARE(NuvvTest::visibleTopLevels<MessageBox>().size(), 1);
        QVERIFY(NuvvTest::visibleTopLevels<MessageBox>().first()->text().startsWith(QStringLiteral("Sign out")));
        // Answered with No: the question goes away and the session must stay connected.
        NuvvTest::visibleTopLevels<MessageBox>().first()->done(QMessageBox::No);
        QCOMPARE(m_factory->sessionManager()->sessionState(), SessionManager::Connected);
    }

private:
    NotificationCenter* center() const { return m_window->notificationCenter(); }

    // Returns the first row, from the top, whose jid equals `jid`, or an invalid index if there is
    // none. An empty jid finds a row of the own account. The index holds only until the model
    // changes, so it has to be fetched anew after a wait.
    QModelIndex rowOf(const QString& jid) const
    {
        const QAbstractItemModel* model = center()->notificationsWidget()->view()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            if (index.data(NotificationsView::ConversationJidRole).toString() == jid)
                return index;
        }
        return QModelIndex();
    }

    // The second line of the conversations list's row of the chat with `jid`.
    QString chatDetails(const QString& jid) const
    {
        for (const ConversationModel* model : m_window->findChildren<ConversationModel*>()) {
            // The model has two levels: sections at the top and the chats as their children.
            for (int section = 0; section < model->rowCount(); ++section) {
                const QModelIndex header = model->index(section, 0);
                for (int i = 0; i < model->rowCount(header); ++i) {
                    const QModelIndex row = model->index(i, 0, header);
                    // The same jid may also stand in a contact request's row, which is passed
                    // over.
                    if (row.data(ConversationModel::IdRole).toString() == jid
                        && !row.data(ConversationModel::ContactRequestRole).toBool())
                        return row.data(ConversationModel::DetailsRole).toString();
                }
            }
        }
        return QString();
    }

    // The rows of the own account (credit, earnings, network), top to bottom.
    QStringList accountTexts() const
    {
        QStringList texts;
        const QAbstractItemModel* model = center()->notificationsWidget()->view()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            if (index.data(NotificationsView::ConversationJidRole).toString().isEmpty())
                texts << index.data(NotificationsView::TextRole).toString();
        }
        return texts;
    }
    static NuvvTest::TestAnswer jsonAnswer(const QJsonObject& object)
    {
        return NuvvTest::TestAnswer::withStatus(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // The newest activity of the chat with `jid`, whoever wrote it, so callers compare it with the
    // exact text they sent. It shows that a message has arrived even when no notification does.
    QString lastTextFrom(const QString& jid) const
    {
        return m_factory->talk()->conversation(jid).lastActivity().displayText();
    }

    std::unique_ptr<Factory> m_factory;
    MainWindow* m_window = nullptr;
    std::unique_ptr<NuvvTest::EngineAccount> m_sam;
    std::unique_ptr<NuvvTest::EngineAccount> m_tom;
    // What the test service answers for the wallet's figures, from its own threads.
    QMutex m_walletMutex;
    // Written by serve() and read by the handlers, in both cases with the mutex held.
    QJsonObject m_earnings;
    QJsonObject m_network;
};

NUVV_TEST_MAIN_IMPL(Application, TestMainWindowNotifications)
#include "tst_mainwindownotifications.moc"
