/*
 * Runs a real conversation page against a simulated messaging engine, with a second signed-in
 * account playing the contact at the other end. The factory, the user's engine session, the peer
 * account and its inbox are set up once and shared, while each test gets a fresh page. Tests drive
 * the page through its methods, by key events or by invoking slots by name. They then read the
 * widgets, the calls recorded by the engine, or what the peer's inbox received. Rosters, groups
 * and private sessions live in the engine and outlast a page, so tests use fresh names or undo
 * what they changed.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedin.h"
#include "support/core/contactfixture.h"
#include "support/core/enginestatus.h"
#include "support/gui/phoneworld.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "toplevelwidgets.h"

#include "chat_v2/callwidget.h"
#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "chat_v2/friendrequestwidget.h"
#include "chat_v2/graphicsitems/abstractchatitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/privatesessionwidget.h"
#include "mainwindow/pages/chatstatenotifier.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "mainwindow/pages/conversationpagesplitter.h"
#include "mainwindow/pages/openchatcache.h"

#include "accountscontroller.h"
#include "factory.h"
#include "filetransfer/filetransfercloud.h"
#include "filetransfer/filetransferp2p.h"
#include "graphics/graphicsbutton.h"
#include "models/chatmessagesmodel.h"
#include "models/chatmessagesselectionmodel.h"
#include "statuscontroller.h"
#include "storage/chatstateevent.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "widgets/messagebox.h"
#include "widgets/textedit.h"

#include "nuvv/ichatstate.h"
#include "nuvv/imessage.h"
#include "nuvv/ionlineitem.h"
#include "nuvv/sim.h"
#include "sim/chatstate.h"
#include "sim/list.h"
#include "sim/privacylistitem.h"
#include "sim/rosteritem.h"
#include "sim/privatesession.h"
#include "sim/status.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCompleter>
#include <QJsonDocument>
#include <QLabel>
#include <QFileDialog>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>

#include <memory>

namespace {

// The account signed in by the factory. The peer's inbox keeps items from this address alone, and
// invitations sent by the peer name it as their conversation.
const QString me = QStringLiteral("olga@talk.zubbapp.example");
// The one contact with a live session of her own, held in m_peer. Tests that check what arrives at
// the other end therefore talk to her; the other contacts are accounts or roster entries that
// nobody here listens on.
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString annaPassword = QStringLiteral("anna-secret");
const QString away = QStringLiteral("away@talk.zubbapp.example");
// A friend whose phone-book entry is keyed by her JID, as the phone book keeps a user's.
const QString cara = QStringLiteral("cara@talk.zubbapp.example");
// A phone-book entry of somebody who uses no account of the service, and a number.
const QString bookOnly = QStringLiteral("book-entry-page");
// Stands for the letter P in the step sequences. It is in neither the roster nor the phone book
// entries that initTestCase adds, and its chat is expected to be the paid-call area.
const QString number = QStringLiteral("+442079460001@talk.zubbapp.example");

// Numbers 0 to 12 are put in the roster as friends by initTestCase. Tests that use a higher
// number, such as 21, 30 or 50, do so to get a chat with no history and add the account or contact
// themselves where they need one.
QString other(int n)
{
    return QStringLiteral("friend%1@talk.zubbapp.example").arg(n);
}

// What the peer's session receives from the page's user: chat states and message bodies.
class PeerInbox : public sigslot::has_slots<>
{
public:
    // Listens from construction on, so it has to be made after the peer has signed in and
    // destroyed before the peer's session goes.
    explicit PeerInbox(nuvv::ITalk* talk) { talk->onlineItemReceived.connect(this, &PeerInbox::onItem); }

    // State numbers in order of arrival. The tests rely on 1 for active, 2 for composing, 3 for
    // paused, 4 for inactive and 5 for gone, and compare the whole list, so a repeated or extra
    // state fails them.
    QList<int> states;
    QStringList bodies;

private:
    // Sorts each incoming item into states or bodies. An item that is neither a chat state nor a
    // message is passed over, so presence and the like never disturb the lists.
    void onItem(const nuvv::IOnlineItem* item)
    {
        const nuvv::IJid* author = item->author();
        // The bare address is compared, so the user's items count whichever device they were sent
        // from. An item without an author is dropped before its address is read.
        if (!author || QString::fromUtf8(author->bare()) != me)
            return;
        if (const nuvv::IChatState* state = item->chatState())
            states << state->state();
        else if (const nuvv::IMessage* message = item->message())
            bodies << QString::fromUtf8(message->body());
    }
};

// The shown message box, among the top-level widgets.
MessageBox* shownBox()
{
    // Gives null when no box is visible, which is how tests check that no question or warning came
    // up. With several visible boxes it returns the first, so a test closes one before it asks for
    // the next.
    const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

// Clicks the box's button of this text, mnemonics left out.
bool clickBoxButton(MessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        // text() returns a copy, so taking the ampersands out for the comparison leaves the
        // button's own label and shortcut as they were.
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return true;
        }
    }
    // Reported to the caller, so that a renamed or absent button fails the test here instead of
    // letting it go on with the box still open.
    return false;
}

// Returns the labels exactly as set, with their mnemonic ampersands, unlike clickBoxButton, which
// strips them before comparing.
QStringList boxButtonTexts(MessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts << button->text();
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init and cleanup around each
// test and each data row. A slot ending in _data supplies the rows for the test of the same name.
// A failed check returns from the running function at once, so whatever the next test must not
// find belongs in cleanup.
class TestConversationPage : public QObject
{
    Q_OBJECT

    talk::Talk* talk() const { return m_factory->talk(); }
    ConversationPageConentWidget* page() const { return m_page.get(); }

    // A file of `size` bytes in the suite's folder.
    QString fileOfSize(const QString& name, qint64 size)
    {
        // Opening for writing empties a file left by an earlier row, and resize then sets its
        // length without any content being written, so a 21 MB file costs little. The file closes
        // when the function returns. An empty path means that it could not be made.
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return QString();
        return path;
    }

    // How many group calls the page placed with the engine so far.
    int placings() const { return nuvv::sim::engineCalls(m_ownSession, QStringLiteral("placeConferenceCall")).size(); }

    // An outgoing call of the engine to `jid`, as the engine reports it begun.
    nuvv::ICallInstance* startCallTo(const QString& jid, bool incoming = false)
    {
        // The spy is set up before the call is begun, because the signal may be emitted while
        // initiateCall is still running and would otherwise be missed.
        QSignalSpy initiated(talk()->mediaEngine(), &talk::MediaEngine::callInitiated);
        nuvv::sim::CallSpec outgoing;
        // The counter runs on through the whole suite, so two calls never share an id, not even
        // across tests.
        outgoing.id = QStringLiteral("call-%1").arg(++m_calls);
        // May carry a device part, as in anna's address followed by "/desk"; the page is then
        // expected to find the chat of the bare address.
        outgoing.remoteJid = jid;
        outgoing.incoming = incoming;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_ownSession, outgoing);
        if (!call)
            return nullptr;
        nuvv::sim::initiateCall(call);
        // The condition covers both deliveries: a signal already counted is enough, otherwise the
        // event loop runs for up to five seconds. Callers get null if the client never heard of
        // the call, although the engine object was made.
        return initiated.count() == 1 || initiated.wait(5000) ? call : nullptr;
    }

    // Sends real key events, one for each character, so the text edit handles them as it does a
    // user's typing. Tests that just need a draft in place use setText instead.
    void typeText(const QString& text)
    {
        QTest::keyClicks(page()->inputBar()->textEdit(), text);
    }

    // A cache over a stack of its own, building real timelines.
    std::unique_ptr<OpenChatCache> chatCache(ChatStateNotifier* states, QStackedWidget* stack, talk::Talk* engine)
    {
        // The cache calls this builder when it needs a timeline. The new view is a child of the
        // stack, and the builder keeps the raw stack pointer, so the stack must outlive the cache;
        // the tests declare it first for that reason. The builder uses the suite's own engine even
        // when the cache was given none, so a cache without an engine would still be caught
        // building a view.
        return std::make_unique<OpenChatCache>(engine, states, stack, [this, stack](const QString& jid) {
            ++m_viewsBuilt;
            return new ChatMessagesView(talk(), jid, nullptr, nullptr, stack);
        });
    }

    // What breaks "one conversation on the page": the header names the shown conversation,
    // only its timeline shows, and the input shows exactly with it. Empty when all holds.
    QString oneConversationProblem() const
    {
        // Checks run from the title to the input, and the first broken rule is returned as text so
        // that the failing step can be printed with it. A page that shows no conversation has
        // nothing to contradict and passes.
        const QString shown = page()->currentConversation();
        if (shown.isEmpty())
            return QString();
        if (page()->header()->titlePlaceholder() != Factory::instance()->conversationDisplayName(shown))
            return QStringLiteral("the header names %1").arg(page()->header()->titlePlaceholder());
        // Covers the five addresses that the step sequences can name. A timeline may stay cached
        // for another of them, as long as it is not visible.
        for (const QString& jid : {anna, away, cara, bookOnly, number}) {
            const ChatMessagesView* view = page()->chatView(jid);
            if (jid != shown && view && view->isVisible())
                return QStringLiteral("%1's timeline shows under %2").arg(jid, shown);
        }
        const ChatMessagesView* view = page()->chatView(shown);
        const bool timelineShown = view && view->isVisible();
        // A paid-call chat follows different rules: it has no timeline object at all, not merely a
        // hidden one, and the call widget must be on its paid-call page. The rules for ordinary
        // chats below are skipped for it.
        if (talk::isPaidCallOnly(talk(), shown)) {
            if (page()->header()->isVisible() || page()->inputBar()->isVisible() || view)
                return QStringLiteral("the paid-call chat %1 shows a header, input or timeline").arg(shown);
            if (page()->callWidget()->currentIndex() != CallWidget::PaidCallPage)
                return QStringLiteral("no paid-call area for %1").arg(shown);
            return QString();
        }
        // Both directions count: an input without its timeline would send to a chat the user
        // cannot see, and a timeline without its input would leave the user unable to answer.
        if (page()->inputBar()->isVisible() != timelineShown)
            return QStringLiteral("the input shows %1 the timeline of %2")
                .arg(timelineShown ? QStringLiteral("without") : QStringLiteral("with"), shown);
        // An expanded call area may cover the timeline, so its absence is accepted then. It is not
        // accepted when the call widget is hidden or its area is collapsed.
        const bool callFillsThePage = page()->callWidget()->isVisible() && page()->callWidget()->isCallAreaExpanded();
        if (!timelineShown && !callFillsThePage)
            return QStringLiteral("%1 shows no timeline").arg(shown);
        // Full screen is the one state in which an ordinary chat may go without a header.
        if (!page()->header()->isVisible() && !page()->callWidget()->isFullScreenState())
            return QStringLiteral("%1 shows no header").arg(shown);
        return QString();
    }

    // The conversations the engine was asked to mark read since the calls were cleared.
    QStringList markedRead() const
    {
        // Reads the address from the first argument of each recorded call, in the order the calls
        // were made. Repeated marks of the same conversation stay in the list. Callers clear the
        // record beforehand, or marks from earlier steps are counted again.
        QStringList jids;
        for (const nuvv::sim::EngineCall& call :
             nuvv::sim::engineCalls(m_ownSession, QStringLiteral("markConversationRead")))
            jids << call.arguments.value(0).toString();
        return jids;
    }

    // One step of a sequence on the page: "open X", "ring X" (an incoming call), "call X"
    // (an outgoing one), "answer X", "end X", "message A" (anna writes); X one of A (anna),
    // B (away), C (cara), P (a number) and Q (a phone-book entry of no user).
    // Blocks or unblocks the contact in this client's privacy list alone.
    void setBlocked(const QString& jid, bool blocked)
    {
        // Hands the client's session a list with this single entry, as if the service had sent it;
        // action 2 blocks and action 1 lifts the block. The service itself is not told, so other
        // sessions know nothing of it. The version grows with each call, so a later change is
        // never older than an earlier one.
        nuvv::sim::List list;
        auto* item = new nuvv::sim::PrivacyListItem;
        item->setJid(jid.toUtf8().constData());
        item->setAction(blocked ? 2 : 1);
        list.append(item);
        m_ownSession->privacyListChanged(&list, ++m_rosterVersion);
    }

    // Returns false when a step could not be carried out, so the caller can name that step. It
    // returns only after the step's effect has reached the client, which lets the caller check the
    // page straight away.
    bool runStep(const QString& step)
    {
        static const QHash<QChar, QString> who{{QLatin1Char('A'), anna},
                                               {QLatin1Char('B'), away},
                                               {QLatin1Char('C'), cara},
                                               {QLatin1Char('P'), number},
                                               {QLatin1Char('Q'), bookOnly}};
        // The first word is the action and the last character picks the contact, so "ring C" gives
        // "ring" and cara. A step must therefore not be empty, and a letter missing from the table
        // gives an empty address.
        const QString action = step.section(QLatin1Char(' '), 0, 0);
        const QString jid = who.value(step.at(step.size() - 1));
        talk::MediaEngine* engine = talk()->mediaEngine();
        if (action == QLatin1String("open")) {
            page()->setCurrentConversation(jid);
        } else if (action == QLatin1String("ring") || action == QLatin1String("call")) {
            nuvv::ICallInstance* call = startCallTo(jid, action == QLatin1String("ring"));
            if (!call)
                return false;
            // Keyed by contact, so a sequence can have one running call for each contact and "end"
            // finds it again, even when another chat is shown by then.
            m_running.insert(jid, call);
        } else if (action == QLatin1String("answer")) {
            // Looked up in the client's media engine and not in m_running: that map holds the
            // engine's side of the call, while accepting is done on the client's own object.
            talk::CallInstance* call = engine->callInstance(jid);
            if (!call)
                return false;
            call->accept(false);
        } else if (action == QLatin1String("end")) {
            // Taken out of the map, so ending the same call twice fails the step instead of
            // destroying an object that is already gone.
            nuvv::ICallInstance* call = m_running.take(jid);
            if (!call)
                return false;
            // Watching starts before the call is destroyed, since the signal may come during
            // destroyCall. The wait is entered only if it has not come by then.
            QSignalSpy destroyed(engine, &talk::MediaEngine::callDestroyed);
            nuvv::sim::destroyCall(call);
            if (destroyed.isEmpty() && !destroyed.wait(5000))
                return false;
        } else if (action == QLatin1String("message")) {
            // Whatever letter the step carries, it is anna who writes. The fresh id lets the wait
            // recognise this very message as the last activity of her conversation, not one from
            // an earlier step.
            const QString id = QStringLiteral("seq-%1").arg(++m_messages);
            m_peer->sendText(me, id, QStringLiteral("Are you there?"));
            if (!QTest::qWaitFor([&] { return talk()->conversation(anna).lastActivity().id() == id; }, 5000))
                return false;
        } else {
            // A misspelt action fails the sequence, where ignoring it would let the test pass
            // without having done the step.
            return false;
        }
        // Runs what the step left queued in the event loop, so that the page has settled before
        // its widgets are read.
        QCoreApplication::processEvents();
        return true;
    }

private slots:
    // The order matters: the user signs in first, then the contacts become known to the user's
    // client, and the peer signs in last. Each stage waits for its result to reach the client,
    // because the tests read the client's own roster, phone book and presence. A failure here
    // makes Qt Test skip the tests.
    void initTestCase()
    {
        // Switched on before the sign-in, because the tests later read the recorded engine calls
        // to see what the page asked for.
        nuvv::sim::recordEngineCalls(true);
        // Set before the factory and the first page are built, so that code reading it at start-up
        // already finds it. The tests of the typing pause depend on the shortened time to stay
        // within their limits.
        qputenv("ZUBB_TIME_SCALE", "25");
        QVERIFY(m_folder.isValid());
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Fetched before the peer signs in, while the newest session can only be the user's.
        // Fetched later, it could be anna's, and every check on the user's engine calls would look
        // at the wrong side.
        m_ownSession = NuvvTest::newestEngineSession();
        nuvv::sim::addAccount(anna, annaPassword);
        nuvv::sim::addAccount(away, QStringLiteral("x"));
        nuvv::sim::addAccount(cara, QStringLiteral("x"));
        NuvvTest::makeFriends(m_ownSession, {anna, away, cara});
        // State 3 is a full friendship in these tests. Without this wait the first test could open
        // anna's chat while she still counts as a stranger and find its input disabled.
        QTRY_COMPARE_WITH_TIMEOUT(talk()->rosterItem(anna).subscriptionState(), 3, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(talk()->rosterItem(cara).subscriptionState(), 3, 5000);
        // Two kinds of entry are prepared: cara's uses the address of her account, while the other
        // uses a key that belongs to no account. The page has to tell them apart.
        talk()->updateAddressBookItem(
            NuvvTest::addressBookEntry(cara, QStringLiteral("Cara Book"), {QStringLiteral("+436601000003")}));
        talk()->updateAddressBookItem(
            NuvvTest::addressBookEntry(bookOnly, QStringLiteral("Book Only"), {QStringLiteral("+442079460002")}));
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isInAddressBook(cara) && talk()->isInAddressBook(bookOnly), 5000);
        m_peer = std::make_unique<NuvvTest::EngineAccount>();
        QCOMPARE(m_peer->signIn(anna, annaPassword), int(nuvv::NUVV_TALK_ERROR_NONE));
        // Friendship is made from the peer's side as well, so that the two sessions accept each
        // other's messages, chat states and presence.
        NuvvTest::makeFriends(m_peer->talk(), {me});
        // Anna runs this client: online with its cloud capability, which counts as offline
        // for the file routes.
        const std::unique_ptr<nuvv::sim::Status> available(
            NuvvTest::engineStatus(anna + QStringLiteral("/desk"), nuvv::STATUS_AVAILABLE, 0x4000 | 0x800));
        QVERIFY(m_peer->talk()->setPresence(available.get()));
        // Waits until the presence has arrived in the user's status controller; having been sent
        // by the peer is not enough for the tests that route files by it.
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->statusController()->status(anna).status().presence() > 1, 5000);
        m_inbox = std::make_unique<PeerInbox>(m_peer->talk());
        // The numbered chats are friends', whose input takes what is typed.
        for (int n = 0; n <= 12; ++n) {
            // These roster entries are handed straight to the client's session, and no account is
            // added for them here. They are enough for a chat with a usable input, but nobody
            // receives what is sent to them.
            std::unique_ptr<nuvv::sim::RosterItem> item(NuvvTest::rosterItem(other(n), 3));
            m_ownSession->rosterItemChanged(item.get(), ++m_rosterVersion);
        }
    }

    // Every test and data row starts with a page that has no chats opened, sized 800 by 600 for
    // the tests that check geometry. The window must really be exposed, since isVisible would be
    // false for the children of a page that is not shown.
    void init()
    {
        m_page = std::make_unique<ConversationPageConentWidget>(talk(), nullptr);
        m_page->setAccountsController(m_factory->accountsController());
        m_page->setStatusController(m_factory->statusController());
        m_page->setSessionManager(m_factory->sessionManager());
        m_page->resize(800, 600);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        // What earlier tests sent has arrived before the count starts.
        QVERIFY(NuvvTest::passRoundTrips({m_ownSession, m_peer->talk()}));
        // Emptied only after the round trips: the page of the previous test may have sent states
        // as it closed, and these would otherwise land in the new count.
        m_inbox->states.clear();
        m_inbox->bodies.clear();
    }

    // Qt Test calls this after a failed test too, so it clears what an early return left behind.
    // Boxes go first, then the page, and then transfers and calls, so that no page is left to
    // react when those are cancelled.
    void cleanup()
    {
        NuvvTest::closeVisibleDialogs();
        m_page.reset();
        if (talk::MediaEngine* engine = talk()->mediaEngine()) {
            engine->cancelTransfers();
            engine->clearCalls();
        }
    }

    // Undoes initTestCase in reverse: the inbox is connected to the peer's session and must go
    // before it, and the factory, which the user's session belongs to, goes last.
    void cleanupTestCase()
    {
        m_inbox.reset();
        m_peer.reset();
        m_factory.reset();
    }

    // Index 0 of the page's layout is the placeholder and index 1 the chat. Nothing has been
    // opened yet, so the header and both bars must be hidden even though the window itself is
    // visible.
    void startsWithThePlaceholder()
    {
        QCOMPARE(page()->pageLayout()->currentIndex(), 0);
        QVERIFY(!page()->header()->isVisible());
        QVERIFY(!page()->friendRequestBar()->isVisible());
        QVERIFY(!page()->privateSessionBar()->isVisible());
        auto* placeholder = qobject_cast<QLabel*>(page()->pageLayout()->widget(0));
        QVERIFY(placeholder && !placeholder->pixmap(Qt::ReturnByValue).isNull());
        // saveScreenshot gives back an empty result when no picture was written, so the check is
        // that the picture exists, not what it shows.
        QVERIFY(!NuvvTest::saveScreenshot(page(), QStringLiteral("conversation-page-placeholder")).isEmpty());
    }

    void showingAChatShowsItsContent()
    {
        // Opening a chat has to report the change exactly once, as a second signal would make
        // listeners do their work twice for one click.
        QSignalSpy changed(page(), &ConversationPageConentWidget::currentConversationChanged);
        page()->setCurrentConversation(anna);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), anna);
        QCOMPARE(page()->pageLayout()->currentIndex(), 1);
        QVERIFY(page()->header()->isVisible());
        QVERIFY(page()->chatView(anna));
        QVERIFY(page()->chatView(anna)->isVisible());
        QVERIFY(!page()->callWidget()->isVisible());
        // A friend: no request bar, a usable input.
        QVERIFY(!page()->friendRequestBar()->isVisible());
        QVERIFY(page()->inputBar()->isEnabled());
    }

    // A slanted subtitle font is made upright when the header is filled.
    void theSubtitleIsUpright()
    {
        // The slanted font is set before the chat is opened, since filling the header is what
        // corrects it. The size is compared as well, to show that the style alone was changed and
        // the rest of the chosen font kept.
        QFont italic = page()->header()->subtitleFont();
        italic.setItalic(true);
        page()->header()->setSubtitleFont(italic);
        page()->setCurrentConversation(anna);
        QCOMPARE(page()->header()->subtitleFont().style(), QFont::StyleNormal);
        QCOMPARE(page()->header()->subtitleFont().pointSizeF(), italic.pointSizeF());
    }

    // Works through the limit of eight. Opening 1 to 8 fills the list, reopening 3 gives 1, 2, 4,
    // 5, 6, 7, 8, 3, and opening 9 then pushes out 1, so that 2 is the oldest.
    void ninthChatDropsTheOldest()
    {
        for (int n = 1; n <= 8; ++n)
            page()->setCurrentConversation(other(n));
        // Chat 8 is shown at this point, so the text is its draft. It has to survive the
        // reordering, the eviction and two switches before it is read again below.
        page()->inputBar()->setText(QStringLiteral("unsent to eight"));
        QCOMPARE(page()->openedConversations().size(), 8);
        QVERIFY(page()->chatView(other(1)));

        // Reopening a listed chat only moves it to the newest place.
        page()->setCurrentConversation(other(3));
        QCOMPARE(page()->openedConversations().size(), 8);
        QCOMPARE(page()->openedConversations().last(), other(3));
        QVERIFY(page()->isCached(other(1)));

        page()->setCurrentConversation(other(9));
        QCOMPARE(page()->openedConversations().size(), 8);
        QVERIFY(!page()->isCached(other(1)));
        QVERIFY(!page()->openedConversations().contains(other(1)));
        QCOMPARE(page()->openedConversations().first(), other(2));
        // The other chats keep their timelines and text.
        QVERIFY(page()->chatView(other(2)));
        page()->setCurrentConversation(other(8));
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("unsent to eight"));
    }

    // A running private session exempts its chat from both the limit of eight and the clearing of
    // the cache, and closing the chat asks first. The exemption must end with the session.
    void aPrivateSessionHoldsItsChat()
    {
        QSignalSpy added(talk(), &talk::Talk::privateSessionAdded);
        QSignalSpy removed(talk(), &talk::Talk::privateSessionRemoved);
        page()->setCurrentConversation(anna);
        talk()->requestPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
        QVERIFY(page()->privateSessionBar()->isVisible());
        for (int n = 1; n <= 9; ++n)
            page()->setCurrentConversation(other(n));
        // Ten and not eight: anna and the nine others. The held chat is the oldest entry, and
        // while it stands there the chats opened after it are not dropped in its place.
        QCOMPARE(page()->openedConversations().size(), 10);
        QCOMPARE(page()->openedConversations().first(), anna);
        QVERIFY(page()->chatView(anna));

        // Closing it asks to end the session first; the chat stays open.
        page()->closeConversation(anna);
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("End the Private Session?"));
        QVERIFY(page()->openedConversations().contains(anna));

        // Showing no conversation keeps it cached.
        QVERIFY(clickBoxButton(box, QStringLiteral("No")));
        // Showing no conversation normally empties the cache. The check on chat 9 below proves
        // that the clearing did take place and spared just the held chat.
        page()->setCurrentConversation(QString());
        QVERIFY(page()->chatView(anna));
        QVERIFY(!page()->isCached(other(9)));

        talk()->endPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 5000);
        // The same clearing is asked for again, now without a session to hold the chat, so this
        // time anna's entry has to go as well.
        page()->setCurrentConversation(QString());
        QVERIFY(!page()->isCached(anna));
    }

    // Accepting by keyboard leaves the focus in the input: what the user types next is text,
    // and no key reaches the Exit button that stands where Accept was.
    void acceptingAPrivateSessionFocusesTheInput()
    {
        page()->setCurrentConversation(anna);
        // Keyboard focus is given only within the active window, so without this step the checks
        // on hasFocus below could not succeed.
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        QSignalSpy updated(talk(), &talk::Talk::privateSessionUpdated);
        // Sent from anna's session, the invitation names the user as its conversation, because an
        // address is always that of the other side. State 1 invites, and the client then offers
        // its Accept button.
        nuvv::sim::PrivateSession invitation(0, 0, 0);
        invitation.setConversation(nuvv::sim::jid(me).get());
        invitation.setState(1);
        m_peer->talk()->sendPrivateSessionState(&invitation);
        auto* accept = page()->privateSessionBar()->findChild<QAbstractButton*>(QStringLiteral("acceptButton"));
        QTRY_VERIFY_WITH_TIMEOUT(accept->isVisible() && accept->isEnabled(), 5000);

        accept->setFocus(Qt::TabFocusReason);
        // Space presses the focused button as a keyboard user would. A click() call would leave
        // the focus out of the test.
        QTest::keyClick(accept, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->privateSession(anna).isActive(), 5000);
        QTRY_VERIFY(!accept->isVisible());
        QVERIFY2(page()->inputBar()->textEdit()->hasFocus(), QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        // The keys go to whichever widget has the focus, not to the input by name. The text begins
        // with a space, since a space is what would press a button if the focus had landed on one.
        // Return then sends the text.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" hello"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A box here would be the question about ending the session, which would mean that a key
        // had reached the Exit button.
        QVERIFY(!shownBox());
        QVERIFY(talk()->privateSession(anna).isActive());

        // The session belongs to the engine and would outlive this page, so it is ended here;
        // otherwise anna's chat would still be private in the tests that follow.
        QSignalSpy removed(talk(), &talk::Talk::privateSessionRemoved);
        talk()->endPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 5000);
    }

    // Going private by keyboard: once the peer accepts, the input has the focus, so a space
    // typed then is text, not a press of the Exit button that stands where Cancel was.
    void goingPrivateFocusesTheInputOnceAccepted()
    {
        page()->setCurrentConversation(anna);
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        auto* goPrivate = page()->findChild<QAbstractButton*>(QStringLiteral("goPrivateButton"));
        QVERIFY(goPrivate && goPrivate->isVisible());
        goPrivate->setFocus(Qt::TabFocusReason);
        QTest::keyClick(goPrivate, Qt::Key_Space);
        // Waits for the request to be under way before the peer answers, since an acceptance
        // without a pending request would not take the path tested here.
        QTRY_VERIFY_WITH_TIMEOUT(talk()->privateSession(anna).isStarting(), 5000);
        nuvv::sim::PrivateSession accepted(0, 0, 0);
        accepted.setConversation(nuvv::sim::jid(me).get());
        // State 2 is the peer's acceptance, where state 1 in the test above was an invitation.
        accepted.setState(2);
        m_peer->talk()->sendPrivateSessionState(&accepted);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->privateSession(anna).isActive(), 5000);
        QTRY_VERIFY(page()->inputBar()->isEnabled());
        QVERIFY2(page()->inputBar()->textEdit()->hasFocus(), QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        // The space in the middle is the telling key: on a button it would act as a press and be
        // missing from the text. Finding "a b" in the input shows that it was taken as typing.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a b"));
        QVERIFY(!shownBox());
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("a b"));
        page()->inputBar()->clear();

        QSignalSpy removed(talk(), &talk::Talk::privateSessionRemoved);
        talk()->endPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 5000);
    }

    // A private session shares its chat's address, never its text: the session's input starts
    // empty, what is typed in it waits only while the session lasts, and the chat's own draft
    // comes back untouched when the session ends, whether shown then or not.
    void aPrivateSessionAndItsChatShareNoText_data()
    {
        // The session can end with its own chat on the page, where the input must swap its text at
        // once, or with another chat there, where the right draft must be ready on return.
        QTest::addColumn<bool>("endedWhileShown");
        QTest::newRow("ended while shown") << true;
        QTest::newRow("ended while another chat is shown") << false;
    }

    void aPrivateSessionAndItsChatShareNoText()
    {
        QFETCH(bool, endedWhileShown);
        const QString ordinary = QStringLiteral("kept for the chat");
        const QString secret = QStringLiteral("said only in private");
        page()->setCurrentConversation(anna);
        // Put in before the invitation arrives, so it is the draft of the ordinary chat and has to
        // be set aside when the session becomes active.
        page()->inputBar()->setText(ordinary);

        QSignalSpy updated(talk(), &talk::Talk::privateSessionUpdated);
        nuvv::sim::PrivateSession invitation(0, 0, 0);
        invitation.setConversation(nuvv::sim::jid(me).get());
        invitation.setState(1);
        m_peer->talk()->sendPrivateSessionState(&invitation);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->privateSession(anna).isStarting(), 5000);
        talk()->acceptPrivateSession(anna);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->privateSession(anna).isActive(), 5000);
        QTRY_VERIFY(page()->inputBar()->isEnabled());
        // The input must be empty here: the ordinary draft appearing in a private session is the
        // first of the two mix-ups this test looks for.
        QCOMPARE(page()->inputBar()->text(), QString());

        typeText(secret);
        // Leaving and coming back within the session shows that the private text is kept as a
        // draft of its own while the session lasts.
        page()->setCurrentConversation(other(1));
        QVERIFY(page()->inputBar()->isEmpty());
        page()->setCurrentConversation(anna);
        QCOMPARE(page()->inputBar()->text(), secret);

        if (!endedWhileShown)
            page()->setCurrentConversation(other(1));
        QSignalSpy removed(talk(), &talk::Talk::privateSessionRemoved);
        // The user's session is flushed first and the peer's second, in the direction that a chat
        // state travels. After both, the states sent so far are in the inbox and the count below
        // is a true starting point.
        QVERIFY(NuvvTest::EngineRoundTrip(m_ownSession).pass());
        QVERIFY(NuvvTest::EngineRoundTrip(m_peer->talk()).pass());
        const int composing = m_inbox->states.count(EventStorage::ChatStateEvent::Composing);
        talk()->endPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 5000);
        page()->setCurrentConversation(anna);
        QCOMPARE(page()->inputBar()->text(), ordinary);
        // The draft put back is nothing typed: anna hears of no typing.
        QVERIFY(NuvvTest::EngineRoundTrip(m_ownSession).pass());
        QVERIFY(NuvvTest::EngineRoundTrip(m_peer->talk()).pass());
        QCOMPARE(m_inbox->states.count(EventStorage::ChatStateEvent::Composing), composing);
        // A second trip to another chat and back, to show that the ordinary draft was stored again
        // when leaving and was not replaced by the private text.
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(anna);
        QCOMPARE(page()->inputBar()->text(), ordinary);
        // The private text was never sent, so it must not have reached the peer as a message by
        // any of the switches above.
        QVERIFY(!m_inbox->bodies.contains(secret));
        page()->inputBar()->clear();
        page()->setCurrentConversation(other(1));
    }

    void unsentTextFollowsItsChat()
    {
        page()->setCurrentConversation(other(1));
        page()->inputBar()->setText(QStringLiteral("for one"));
        page()->setCurrentConversation(other(2));
        QVERIFY(page()->inputBar()->isEmpty());
        page()->setCurrentConversation(other(1));
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("for one"));
        // The cursor stands after the last character, at position 7 for "for one", so that typing
        // carries on from the end of the restored draft.
        QCOMPARE(page()->inputBar()->textCursor().position(), QStringLiteral("for one").size());

        // Through no conversation (another page of the window) the cache goes, the text stays.
        page()->setCurrentConversation(QString());
        QCOMPARE(page()->pageLayout()->currentIndex(), 0);
        QVERIFY(page()->openedConversations().isEmpty());
        QVERIFY(!page()->isCached(other(1)));
        page()->setCurrentConversation(other(1));
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("for one"));

        // Signing out forgets it.
        page()->setCurrentConversation(QString());
        // Tells just the page that the account has signed out; the suite's real session stays
        // connected for the later tests. invokeMethod returns false when no slot matches the name
        // and arguments, hence the check around it.
        QVERIFY(QMetaObject::invokeMethod(page(), "sessionStateChanged",
                                          Q_ARG(SessionManager::SessionState, SessionManager::LoggedOut)));
        page()->setCurrentConversation(other(1));
        QVERIFY(page()->inputBar()->isEmpty());
    }

    // Escape closes the chat; its draft waits for it, also past another chat, until it is sent.
    void aDraftSurvivesEscapeAndAnotherChat()
    {
        // This is the sole chat opened on a fresh page, so Escape leaves no conversation at all
        // and does not fall back to an earlier one.
        page()->setCurrentConversation(anna);
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        // Contains text smileys, so restoring it also checks that the input gives back the
        // characters that were typed, whatever it displays for them. The peer must receive the
        // same characters.
        const QString draft = QStringLiteral("two faces :) :)");
        page()->inputBar()->setText(draft);
        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Escape);
        QVERIFY(page()->currentConversation().isEmpty());
        page()->setCurrentConversation(other(1));
        QVERIFY(page()->inputBar()->isEmpty());
        page()->setCurrentConversation(anna);
        QCOMPARE(page()->inputBar()->text(), draft);

        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Return);
        QVERIFY(page()->inputBar()->isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_inbox->bodies.contains(draft), 5000);
        // Going away and back once more shows that sending removed the stored draft, and not only
        // the text in the input.
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(anna);
        QVERIFY(page()->inputBar()->isEmpty());
    }

    void ctrlTabListsOpenedChatsNewestFirst()
    {
        // With no chats opened there is nothing to list, so the shortcut must not bring up an
        // empty popup.
        QTest::keyClick(page(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!page()->openedChatsCompleter());

        for (int n = 1; n <= 3; ++n)
            page()->setCurrentConversation(other(n));
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Tab, Qt::ControlModifier);
        QCompleter* completer = page()->openedChatsCompleter();
        QVERIFY(completer);
        QAbstractItemModel* model = completer->model();
        QCOMPARE(model->rowCount(), 3);
        QStringList jids;
        for (int row = 0; row < model->rowCount(); ++row)
            jids << model->index(row, 0).data(Qt::UserRole + 1).toString();
        // The reverse of openedConversations, which puts the oldest first. The address of each row
        // is read from the model's first role after Qt::UserRole.
        QCOMPARE(jids, (QStringList{other(3), other(2), other(1)}));
        QVERIFY(!model->index(0, 0).data().toString().isEmpty());

        // The index comes from the completion model and not from the source model, since that is
        // the kind of index that QCompleter passes with activated. Row 2 is the oldest of the
        // three chats, other(1).
        const QModelIndex oldest = completer->completionModel()->index(2, 0);
        QVERIFY(oldest.isValid());
        emit completer->activated(oldest);
        QCOMPARE(page()->currentConversation(), other(1));
        QTRY_VERIFY(!page()->openedChatsCompleter());
    }

    // Each Escape undoes one layer: first a selection, then an edit, then full screen, and only
    // after those the chat itself. The next Escape closes the earlier chat, which leaves the
    // placeholder.
    void escapeLeavesStatesThenFullScreenThenCloses()
    {
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(other(2));
        ChatMessagesView* view = page()->chatView(other(2));
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));

        view->setViewState(ChatMessagesView::Selection);
        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Escape);
        QCOMPARE(view->viewState(), int(ChatMessagesView::Normal));

        view->setViewState(ChatMessagesView::Edit);
        page()->inputBar()->setText(QStringLiteral("being edited"));
        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Escape);
        QCOMPARE(view->viewState(), int(ChatMessagesView::Normal));
        // Leaving the edit state also empties the input, since the text in it belonged to the
        // edited message and would otherwise be taken for a new one.
        QVERIFY(page()->inputBar()->isEmpty());

        page()->callWidget()->setFullScreenState(true);
        QVERIFY(page()->callWidget()->isFullScreenState());
        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Escape);
        QVERIFY(!page()->callWidget()->isFullScreenState());
        // Leaving full screen must use up the key press; the chat stays open until the next one.
        QCOMPARE(page()->currentConversation(), other(2));

        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Escape);
        QCOMPARE(page()->currentConversation(), other(1));
        QVERIFY(!page()->isCached(other(2)) || !page()->chatView(other(2)));
        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Escape);
        QVERIFY(page()->currentConversation().isEmpty());
        QCOMPARE(page()->pageLayout()->currentIndex(), 0);
    }

    void openChatCacheKeepsTheNewestEight_data()
    {
        // The columns give the order in which chats are opened, the expected list from oldest to
        // newest, and the chats that must be gone by the end.
        QTest::addColumn<QList<int>>("opens");
        QTest::addColumn<QList<int>>("opened");
        QTest::addColumn<QList<int>>("dropped");
        QTest::newRow("eight fit") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                                   << QList<int>{};
        QTest::newRow("the ninth drops the oldest")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{1};
        QTest::newRow("reopening only moves it")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 3} << QList<int>{1, 2, 4, 5, 6, 7, 8, 3} << QList<int>{};
        // Reopening 1 turns the full list into 2, 3, 4, 5, 6, 7, 8, 1, so when 9 comes in it is 2
        // that goes, although 1 was opened first.
        QTest::newRow("reopened oldest stays, the next goes")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 9} << QList<int>{3, 4, 5, 6, 7, 8, 1, 9} << QList<int>{2};
        // Eleven different chats go in, so three have to leave one after another, and the last
        // eight, 4 to 11, remain.
        QTest::newRow("one in, one out") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
                                         << QList<int>{4, 5, 6, 7, 8, 9, 10, 11} << QList<int>{1, 2, 3};
        QTest::newRow("the same chat again and again") << QList<int>{5, 5, 5} << QList<int>{5} << QList<int>{};
    }

    void openChatCacheKeepsTheNewestEight()
    {
        QFETCH(QList<int>, opens);
        QFETCH(QList<int>, opened);
        QFETCH(QList<int>, dropped);
        ChatStateNotifier states(talk());
        QStackedWidget stack;
        const std::unique_ptr<OpenChatCache> cache = chatCache(&states, &stack, talk());
        // A QPointer turns null when its view is deleted, so the test can tell a destroyed
        // timeline from one that the cache has merely stopped listing.
        QHash<int, QPointer<ChatMessagesView>> views;
        m_viewsBuilt = 0;
        for (int n : opens) {
            cache->open(other(n));
            views.insert(n, cache->ensureView(other(n)));
            QVERIFY(views.value(n));
        }
        // A timeline is built once per chat while it stays.
        QCOMPARE(m_viewsBuilt, views.size());

        // The cache must list the chats in exactly this order, as the order decides which one is
        // dropped next.
        QVector<QString> expected;
        for (int n : opened)
            expected << other(n);
        QCOMPARE(cache->opened(), expected);
        // Three signs must agree for each chat: whether its view is deleted, whether the cache
        // still returns one, and whether the chat is still known. They are read without waiting,
        // so a dropped view has to be deleted at once and not later from the event loop.
        for (auto it = views.cbegin(); it != views.cend(); ++it) {
            const bool gone = dropped.contains(it.key());
            QCOMPARE(it.value().isNull(), gone);
            QCOMPARE(cache->view(other(it.key())) == nullptr, gone);
            QCOMPARE(cache->known().contains(other(it.key())), !gone);
        }
        // Counts the widgets left in the stack, so a timeline that was dropped from the cache but
        // left in the layout is found as well.
        QCOMPARE(stack.count(), opened.size());
    }

    // A dropped chat says "gone" once, forgets its states and loses its timeline; its draft stays.
    void openChatCacheDropSaysGone()
    {
        // This notifier is separate from the page's. The page made by init shows no conversation
        // here, so the states that anna receives come from this cache and notifier.
        ChatStateNotifier states(talk());
        QStackedWidget stack;
        const std::unique_ptr<OpenChatCache> cache = chatCache(&states, &stack, talk());
        cache->open(anna);
        QPointer<ChatMessagesView> view = cache->ensureView(anna);
        // Asking again for a chat that is still cached has to return the same view. The stack
        // count of one confirms that no second one was added.
        QCOMPARE(cache->ensureView(anna), view.data());
        QCOMPARE(stack.count(), 1);
        states.notify(anna, EventStorage::ChatStateEvent::Active);
        cache->keepDraft(anna, QStringLiteral("not sent yet"), false);

        cache->drop(anna);
        QVERIFY(!view);
        QCOMPARE(stack.count(), 0);
        QVERIFY(cache->known().isEmpty());
        QCOMPARE(states.lastState(anna), 0);
        // The draft outlives the timeline and the state, so a chat that was pushed out still has
        // its unsent text when the user returns to it.
        QCOMPARE(cache->draft(anna, false), QStringLiteral("not sent yet"));
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 5}), 5000);

        // Only a chat state sent keeps a chat known; dropping it says "gone" again.
        states.notify(other(1), EventStorage::ChatStateEvent::Inactive);
        // The chat was never opened and has no timeline; a state having been sent is enough for
        // the cache to know it. That is what lets closeAll tell its peer that the user has gone.
        QCOMPARE(cache->known(), QStringList{other(1)});
        cache->closeAll();
        QVERIFY(cache->known().isEmpty());
        QVERIFY(cache->opened().isEmpty());

        // Storing an empty text replaces the kept draft, after which the chat has none.
        cache->keepDraft(anna, QString(), false);
        QVERIFY(cache->draft(anna, false).isEmpty());
    }

    // A private session on this device holds its chat through eviction and closing all;
    // without an engine no timeline is built.
    void openChatCacheKeepsChatsOfPrivateSessions()
    {
        // Repeats the private session test at the level of the cache alone, with no page deciding
        // what is shown or when the cache is cleared.
        ChatStateNotifier states(talk());
        QStackedWidget stack;
        const std::unique_ptr<OpenChatCache> cache = chatCache(&states, &stack, talk());
        cache->setSessionManager(m_factory->sessionManager());
        QSignalSpy added(talk(), &talk::Talk::privateSessionAdded);
        QSignalSpy removed(talk(), &talk::Talk::privateSessionRemoved);
        talk()->requestPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
        QVERIFY(cache->isHeld(anna));
        QVERIFY(!cache->isHeld(other(1)));

        cache->open(anna);
        QPointer<ChatMessagesView> held = cache->ensureView(anna);
        for (int n = 1; n <= 9; ++n) {
            cache->open(other(n));
            cache->ensureView(other(n));
        }
        // Nine chats and the held one, as on the page: with anna's entry as the oldest, nothing is
        // dropped to get back to eight.
        QCOMPARE(cache->opened().size(), 10);
        QCOMPARE(cache->opened().first(), anna);
        // closeAll empties the list of opened chats without exception, yet the held chat stays
        // known and its view alive. A chat can therefore be cached without being listed as opened.
        cache->closeAll();
        QVERIFY(held);
        QCOMPARE(cache->known(), QStringList{anna});
        QVERIFY(cache->opened().isEmpty());

        talk()->endPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 5000);
        QVERIFY(!cache->isHeld(anna));
        cache->closeAll();
        QVERIFY(!held);

        m_viewsBuilt = 0;
        // Made without an engine. The builder would return a view if it were called, so the count
        // staying at 0 shows that ensureView gives up before it gets that far.
        const std::unique_ptr<OpenChatCache> bare = chatCache(&states, &stack, nullptr);
        bare->open(anna);
        QVERIFY(!bare->ensureView(anna));
        QCOMPARE(m_viewsBuilt, 0);
        QVERIFY(!bare->isHeld(anna));
    }

    // Closing the shown chat goes back to the one opened before it. The closed chat loses its
    // timeline but not its text, and reopening it has to build a new timeline and bring the text
    // back.
    void closingAChatRestoresItsTextLater()
    {
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(other(2));
        page()->inputBar()->setText(QStringLiteral("kept after closing"));
        ChatMessagesView* closedView = page()->chatView(other(2));
        QVERIFY(closedView);
        page()->closeConversation(other(2));
        QCOMPARE(page()->currentConversation(), other(1));
        // States 5 then 4: the text-only entry stays for the closed chat.
        QCOMPARE(page()->lastChatState(other(2)), 4);
        QVERIFY(!page()->chatView(other(2)));

        page()->setCurrentConversation(other(2));
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("kept after closing"));
        QVERIFY(page()->chatView(other(2)));
    }

    // Closing a chat that is not on the page must only take it off the list; the page stays where
    // it is.
    void closingAnotherChatKeepsTheShownOne()
    {
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(other(2));
        page()->closeConversation(other(1));
        QCOMPARE(page()->currentConversation(), other(2));
        QCOMPARE(page()->openedConversations(), QVector<QString>{other(2)});
    }

    void followupListTogglesOnClose()
    {
        QSignalSpy toggled(page(), &ConversationPageConentWidget::toggleFollowUpRequest);
        page()->setCurrentConversation(other(1));
        // Set directly, as if the list were showing for this chat. Closing the chat then has to
        // ask its owner once, with the chat's address, to toggle the list.
        page()->followupListShown = true;
        page()->closeConversation(other(1));
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.at(0).at(0).toString(), other(1));
    }

    // Follows one visit from start to end: opening sends 1, typing 2, the pause 3, typing again 2,
    // emptying the input 1, and leaving for another chat 4. The whole list is compared each time,
    // so a state sent twice fails as well as one left out.
    void chatStatesReachThePeer()
    {
        page()->setCurrentConversation(anna);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, QList<int>{1}, 5000);

        // Three letters in two bursts, for which the peer must receive a single composing state.
        typeText(QStringLiteral("a"));
        typeText(QStringLiteral("bc"));
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 2}), 5000);
        // 5000 ms scaled by ZUBB_TIME_SCALE later, one pause.
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 2, 3}), 5000);
        // Waits on after the pause was reported, to show that it is reported once and not again
        // while the text lies untouched.
        QTest::qWait(400);
        QCOMPARE(m_inbox->states, (QList<int>{1, 2, 3}));

        typeText(QStringLiteral("d"));
        page()->inputBar()->clear();
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 2, 3, 2, 1}), 5000);

        page()->setCurrentConversation(other(1));
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 2, 3, 2, 1, 4}), 5000);
    }

    // The draft that comes back with a friendship, or with its chat, is no typing: the peer
    // hears of none until more is typed.
    void aDraftBackIsNoTyping()
    {
        // Changes anna's entry in the user's client as a roster update would: 0 removes the
        // friendship and 3 brings it back. The version grows with each change.
        const auto setState = [this](int state) {
            std::unique_ptr<nuvv::sim::RosterItem> item(NuvvTest::rosterItem(anna, state));
            m_ownSession->rosterItemChanged(item.get(), ++m_rosterVersion);
        };
        setState(3);
        page()->setCurrentConversation(anna);
        typeText(QStringLiteral("see you at"));
        // Typing, then a pause once the scaled interval has passed.
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 2, 3}), 5000);
        setState(0);
        QVERIFY(!page()->inputBar()->isEnabled());
        setState(3);
        QVERIFY(page()->inputBar()->isEnabled());
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("see you at"));
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(anna);
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("see you at"));
        // Lets a wrongly sent state arrive before the check; without it the absence of composing
        // would merely mean that nothing had come yet.
        QVERIFY(NuvvTest::passRoundTrips({m_ownSession, m_peer->talk()}));
        // Skips the 1, 2 and 3 of the typing above. What follows comes from the removal, the
        // return and the switch of chats, and may hold other states but no composing. On failure
        // the number of states received is printed.
        QVERIFY2(!m_inbox->states.mid(3).contains(2), qPrintable(QString::number(m_inbox->states.size())));

        // The opposite check: real typing after the draft has come back is still reported, so the
        // silence above did not come from a notifier that had stopped working.
        typeText(QStringLiteral(" eight"));
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states.last(), 2, 5000);
        page()->inputBar()->clear();
        // The removal took Anna's presence; the later tests count her online.
        const std::unique_ptr<nuvv::sim::Status> available(
            NuvvTest::engineStatus(anna + QStringLiteral("/desk"), nuvv::STATUS_AVAILABLE, 0x4000 | 0x800));
        QVERIFY(m_peer->talk()->setPresence(available.get()));
        QTRY_VERIFY_WITH_TIMEOUT(m_factory->statusController()->status(anna).status().presence() > 1, 5000);
    }

    // Works on the notifier alone. The repeated state and the empty address must send nothing,
    // which leaves 1 and 4. After forget the last state is 0, meaning none, so the same 4 is new
    // again and the list becomes 1, 4, 4.
    void chatStateNotifierSendsEachStateOnce()
    {
        ChatStateNotifier notifier(talk());
        notifier.notify(anna, EventStorage::ChatStateEvent::Active);
        notifier.notify(anna, EventStorage::ChatStateEvent::Active);
        notifier.notify(QString(), EventStorage::ChatStateEvent::Active);
        notifier.notify(anna, EventStorage::ChatStateEvent::Inactive);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 4}), 5000);
        QCOMPARE(notifier.lastState(anna), int(EventStorage::ChatStateEvent::Inactive));
        QCOMPARE(notifier.conversations(), QStringList{anna});

        // Forgotten, the same state goes out again.
        notifier.forget(anna);
        QCOMPARE(notifier.lastState(anna), 0);
        QVERIFY(notifier.conversations().isEmpty());
        notifier.notify(anna, EventStorage::ChatStateEvent::Inactive);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 4, 4}), 5000);
    }

    void chatStateNotifierFollowsTyping_data()
    {
        // The columns are the state before the text changes, whether the input is now empty, the
        // state expected afterwards, and whether the timer for the pause should then be running.
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("pausing");
        using State = EventStorage::ChatStateEvent;
        QTest::newRow("first letter") << int(State::Active) << false << int(State::Composing) << true;
        QTest::newRow("typing after a pause") << int(State::Paused) << false << int(State::Composing) << true;
        QTest::newRow("more letters") << int(State::Composing) << false << int(State::Composing) << true;
        QTest::newRow("input emptied") << int(State::Composing) << true << int(State::Active) << false;
        QTest::newRow("nothing typed") << int(State::Active) << true << int(State::Active) << false;
        // After the chat was left, or before a state was first sent, changes of the text must do
        // nothing: such a chat is not the one the user is typing in.
        QTest::newRow("chat left") << int(State::Inactive) << false << int(State::Inactive) << false;
        QTest::newRow("no state sent yet") << 0 << false << 0 << false;
    }

    void chatStateNotifierFollowsTyping()
    {
        QFETCH(int, last);
        QFETCH(bool, empty);
        QFETCH(int, sent);
        QFETCH(bool, pausing);
        ChatStateNotifier notifier(talk());
        // 0 stands for no state sent yet, so the notifier is left untouched for that row.
        if (last != 0)
            notifier.notify(other(1), last);
        notifier.textChanged(other(1), empty);
        QCOMPARE(notifier.lastState(other(1)), sent);
        QCOMPARE(notifier.isPauseTimerActive(), pausing);
    }

    // One change of text and then silence: the notifier has to move to the paused state by itself,
    // send it, and leave no timer running that could send it again.
    void chatStateNotifierPausesWhenTypingStops()
    {
        ChatStateNotifier notifier(talk());
        notifier.notify(anna, EventStorage::ChatStateEvent::Active);
        notifier.textChanged(anna, false);
        // 5000 ms scaled by ZUBB_TIME_SCALE.
        QTRY_COMPARE_WITH_TIMEOUT(notifier.lastState(anna), int(EventStorage::ChatStateEvent::Paused), 5000);
        QVERIFY(!notifier.isPauseTimerActive());
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 2, 3}), 5000);
    }

    void reshowingTheShownChatSendsFourThenOne()
    {
        page()->setCurrentConversation(anna);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, QList<int>{1}, 5000);
        // Showing the chat that is already shown counts as leaving and entering it, so the peer
        // gets 4 and then 1, in that order.
        page()->setCurrentConversation(anna);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->states, (QList<int>{1, 4, 1}), 5000);
    }

    void thePeersTypingShowsInTheTimeline()
    {
        page()->setCurrentConversation(anna);
        ChatMessagesView* view = page()->chatView(anna);
        nuvv::sim::ChatState typing;
        // From anna's side the conversation is the user, while the user's client has to place the
        // state in the chat with anna.
        typing.setConversation(nuvv::sim::jid(me).get());
        typing.setId("typing-1");
        typing.setState(EventStorage::ChatStateEvent::Composing);
        m_peer->talk()->sendChatState(&typing);
        // Looks for a row of event type 2, the one that stands for typing, anywhere in the
        // timeline, so rows of messages from earlier tests do not matter.
        const auto hasTypingRow = [view] {
            ChatMessagesModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->eventAt(model->index(row, 0)).type() == 2)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasTypingRow(), 5000);
    }

    void aSentMessageReachesThePeer()
    {
        page()->setCurrentConversation(anna);
        QSignalSpy sent(page(), &ConversationPageConentWidget::messageSent);
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        typeText(QStringLiteral("hello anna"));
        QTest::keyClick(page()->inputBar()->textEdit(), Qt::Key_Return);
        // The signal must have come by the time the key press returns, and the input must be
        // empty, so the user sees the message leave without waiting for the service.
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).toString(), anna);
        QVERIFY(page()->inputBar()->isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->bodies, QStringList{QStringLiteral("hello anna")}, 5000);
    }

    void emptyInputSendsNothing_data()
    {
        QTest::addColumn<int>("viewState");
        QTest::newRow("normal") << int(ChatMessagesView::Normal);
        QTest::newRow("selection") << int(ChatMessagesView::Selection);
        QTest::newRow("edit without an edited message") << int(ChatMessagesView::Edit);
    }

    void emptyInputSendsNothing()
    {
        QFETCH(int, viewState);
        page()->setCurrentConversation(anna);
        // Set after the chat is opened, as the state belongs to its timeline. The edit row leaves
        // the edited message unset on purpose, so the page has neither a text nor a target.
        page()->chatView(anna)->setViewState(viewState);
        QSignalSpy sent(page(), &ConversationPageConentWidget::messageSent);
        QSignalSpy echoed(talk(), &talk::Talk::eventsInserted);
        // Calls the slot directly, so the page's own check for an empty text is tested no matter
        // whether the Send button would allow a click.
        QMetaObject::invokeMethod(page(), "sendMessageClicked");
        // Gives an unwanted message time to come back from the engine, since its absence cannot be
        // seen by waiting for a signal.
        QTest::qWait(100);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(echoed.count(), 0);
    }

    void pastedPicturesGoAsFilesAndTheTextAfter()
    {
        const QString first = fileOfSize(QStringLiteral("first.png"), 1000);
        const QString second = fileOfSize(QStringLiteral("second.png"), 2000);
        page()->setCurrentConversation(anna);
        talk::MediaEngine* engine = talk()->mediaEngine();
        const int before = engine->transferCount();
        TextEdit* edit = page()->inputBar()->textEdit();
        QTextCursor cursor = edit->textCursor();
        for (const QString& path : {first, second}) {
            // Puts each picture in as an image tag with a file URL, which is the form in which the
            // page has to recognise it and take it out of the text.
            cursor.insertHtml(QStringLiteral("<img src=\"%1\" width=\"100\" height=\"100\" />")
                                  .arg(QUrl::fromLocalFile(path).toString()));
        }
        cursor.insertText(QStringLiteral("two pictures"));
        QSignalSpy sent(page(), &ConversationPageConentWidget::messageSent);
        // Kept before sending because the input is emptied by it; the text is printed if the
        // number of transfers is wrong.
        const QString html = page()->inputBar()->toHtml();
        QMetaObject::invokeMethod(page(), "sendMessageClicked");
        QVERIFY2(!shownBox(), shownBox() ? qPrintable(shownBox()->informativeText()) : "");
        // Two more transfers than before, one for each picture. The text must give one message,
        // and its body must hold the words without a trace of the pictures.
        QVERIFY2(engine->transferCount() == before + 2, qPrintable(html));
        QCOMPARE(sent.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_inbox->bodies, QStringList{QStringLiteral("two pictures")}, 5000);
    }

    void deletingSelectedMessagesAsks_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("button");
        // The label of the button depends on the number of messages, with its own wording for a
        // single one.
        QTest::newRow("one") << 1 << QStringLiteral("Delete message");
        QTest::newRow("three") << 3 << QStringLiteral("Delete 3 messages");
    }

    void deletingSelectedMessagesAsks()
    {
        QFETCH(int, count);
        QFETCH(QString, button);
        // Gives each row a chat of its own, other(21) or other(23), so the number of rows in the
        // timeline is exactly the number of messages sent here.
        const QString chat = other(20 + count);
        nuvv::sim::addAccount(chat, QStringLiteral("x"));
        nuvv::sim::addContacts(me, chat);
        page()->setCurrentConversation(chat);
        QSignalSpy inserted(talk(), &talk::Talk::eventsInserted);
        for (int i = 0; i < count; ++i) {
            page()->inputBar()->setText(QStringLiteral("line %1").arg(i));
            QMetaObject::invokeMethod(page(), "sendMessageClicked");
        }
        ChatMessagesView* view = page()->chatView(chat);
        // Messages enter the timeline when the engine reports them, so the selection can start
        // only after the last one has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), count, 5000);
        QMetaObject::invokeMethod(page(), "deleteMessagesRequested");
        QCOMPARE(view->viewState(), int(ChatMessagesView::Selection));
        for (int row = 0; row < count; ++row) {
            ChatItemContainerGraphicsWidget* container = view->containerAt(row);
            QVERIFY(container && container->item());
            GraphicsButton* box = container->item()->selectionCheckBox();
            QVERIFY(box);
            box->setChecked(true);
            // No mouse click takes place, so the signal is emitted by hand after the box is
            // checked; the selection has to follow it, as the count below confirms.
            emit box->clicked(true);
        }
        QCOMPARE(view->selectedEvents().size(), count);

        QMetaObject::invokeMethod(page(), "deleteMessagesClicked");
        MessageBox* box = shownBox();
        QVERIFY(box);
        QVERIFY(boxButtonTexts(box).contains(button));
        QVERIFY(box->text().startsWith(QStringLiteral("Your messages are going to be deleted")));
        // Cancel deletes nothing and keeps selecting.
        box->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        // The box has to be gone before the same question is asked again, or shownBox could return
        // the old one.
        QTRY_VERIFY(!shownBox());
        QCOMPARE(view->viewState(), int(ChatMessagesView::Selection));
        QCOMPARE(view->model()->rowCount(), count);

        QMetaObject::invokeMethod(page(), "deleteMessagesClicked");
        box = shownBox();
        QVERIFY(box);
        QSignalSpy deleted(talk(), &talk::Talk::eventsDeleted);
        box->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
        // The timeline returns to normal as soon as the deletion is confirmed, while the events
        // themselves are deleted later, when the engine reports it.
        QCOMPARE(view->viewState(), int(ChatMessagesView::Normal));
        QTRY_VERIFY_WITH_TIMEOUT(!deleted.isEmpty(), 5000);
        QCOMPARE(deleted.at(0).at(1).value<QList<EventStorage::Event>>().size(), count);
    }

    // Three sends are made: a new message, an edit that leaves the text as it was, and an edit
    // with an empty input. The second must send nothing and merely end editing. The third must
    // change the original message and not add another.
    void editingSendsOnlyAChangedText()
    {
        nuvv::sim::addAccount(other(30), QStringLiteral("x"));
        page()->setCurrentConversation(other(30));
        page()->inputBar()->setText(QStringLiteral("first words"));
        QMetaObject::invokeMethod(page(), "sendMessageClicked");
        ChatMessagesView* view = page()->chatView(other(30));
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, 5000);
        // Copied before the edits, so that the id of the later event can be compared with that of
        // the message first sent.
        const EventStorage::Event original = view->model()->eventAt(view->model()->index(0, 0));

        QSignalSpy sent(page(), &ConversationPageConentWidget::messageSent);
        view->setViewState(ChatMessagesView::Edit);
        view->setEditedIndex(view->model()->index(0, 0));
        page()->inputBar()->setText(QStringLiteral("first words"));
        QMetaObject::invokeMethod(page(), "sendMessageClicked");
        QCOMPARE(sent.count(), 0);
        QCOMPARE(view->viewState(), int(ChatMessagesView::Normal));

        QSignalSpy echoed(talk(), &talk::Talk::eventsInserted);
        // Nothing is put in the input this time, so the message is edited to an empty text. The
        // result is the same message, with the same id, marked as modified and removed.
        view->setViewState(ChatMessagesView::Edit);
        view->setEditedIndex(view->model()->index(0, 0));
        QMetaObject::invokeMethod(page(), "sendMessageClicked");
        QCOMPARE(sent.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!echoed.isEmpty(), 5000);
        const auto events = echoed.last().at(1).value<QList<EventStorage::Event>>();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().id(), original.id());
        QVERIFY(events.first().wasModified());
        QVERIFY(events.first().isRemoved());
        QCOMPARE(events.first().deliveryStatus(), 1);
    }


    // Each state the dropped session passes through is tried as it is entered.
    void sendFilesRefusesWhileOffline()
    {
        const QString file = fileOfSize(QStringLiteral("offline.bin"), 100);
        page()->setCurrentConversation(anna);
        SessionManager* session = m_factory->sessionManager();
        talk::MediaEngine* engine = talk()->mediaEngine();
        // Transfers left from an earlier test have to be gone, because each attempt below is
        // expected to see a count of 0.
        QTRY_COMPARE_WITH_TIMEOUT(engine->transferCount(), 0, 5000);
        // What was seen during one attempt. The values are stored and compared after reconnecting,
        // because a failed check inside the lambda would return from the lambda alone and let the
        // test run on.
        struct Try
        {
            int state;
            int boxes;
            int transfers;
            bool audioEnabled;
            bool sendEnabled;
        };
        auto* audio = page()->header()->findChild<QAbstractButton*>(QStringLiteral("audioButton"));
        QAbstractButton* send = nullptr;
        // The button is found by its label, so the check that follows also guards against a
        // changed label leaving the pointer null.
        for (QAbstractButton* button : page()->inputBar()->findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("Send"))
                send = button;
        }
        QVERIFY(audio && send);
        QVERIFY(audio->isEnabled() && send->isEnabled());
        QList<Try> tries;
        const QMetaObject::Connection watch =
            connect(session, &SessionManager::sessionStateChanged, this, [&](SessionManager::SessionState state) {
                // States past this one in the enumeration are further along in connecting and are
                // not tried, as sending may be possible there.
                if (state > SessionManager::ReconnectingToJabber)
                    return;
                QMetaObject::invokeMethod(page(), "sendFiles", Q_ARG(QStringList, {file}));
                tries.append({int(state), int(NuvvTest::visibleTopLevels<MessageBox>().size()),
                              engine->transferCount(), audio->isEnabled(), send->isEnabled()});
                // Closes the warning of this attempt, so that the next one counts its own box and
                // not two.
                NuvvTest::closeVisibleDialogs();
            });
        // Cuts the connection from the service's side with a network error, so the client goes
        // through its own reconnecting and is not signed out.
        nuvv::sim::dropAccountConnections(me, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(!tries.isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 20000);
        // The lambda refers to variables of this test, so the connection must not outlive them.
        disconnect(watch);
        for (const Try& attempt : qAsConst(tries)) {
            QCOMPARE(attempt.boxes, 1);
            QCOMPARE(attempt.transfers, 0);
            // Calls and Send wait for the session.
            QVERIFY(!attempt.audioEnabled);
            QVERIFY(!attempt.sendEnabled);
        }
        // Once reconnected, both buttons must come back by themselves, and the same file that was
        // refused must go out without a warning.
        QVERIFY(audio->isEnabled() && send->isEnabled());
        QMetaObject::invokeMethod(page(), "sendFiles", Q_ARG(QStringList, {file}));
        QVERIFY(!shownBox());
    }

    void sendFilesKeepsToTenAtOnce_data()
    {
        // Running and new transfers are counted together: 0 and 11 make 11 and are refused, 4 and
        // 7 make 11 and are refused, while 4 and 6 make exactly 10 and are accepted.
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("refused");
        QTest::newRow("eleven") << 0 << 11 << true;
        QTest::newRow("seven with four running") << 4 << 7 << true;
        QTest::newRow("six with four running") << 4 << 6 << false;
    }

    void sendFilesKeepsToTenAtOnce()
    {
        QFETCH(int, running);
        QFETCH(int, files);
        QFETCH(bool, refused);
        // Larger than the cloud takes: these go peer to peer and wait for anna.
        const qint64 bigFile = qint64(21) * 1024 * 1024;
        page()->setCurrentConversation(anna);
        talk::MediaEngine* engine = talk()->mediaEngine();
        // Transfers waiting for anna from an earlier row count as running.
        const int waiting = engine->transferCount();
        // Starting with more than the row asks for would make its sum wrong, so this is checked
        // before files are added.
        QVERIFY(waiting <= running);
        QStringList first;
        // Adds just what is lacking. With one transfer still waiting and four wanted, it makes
        // files 1, 2 and 3.
        for (int i = waiting; i < running; ++i)
            first << fileOfSize(QStringLiteral("running%1.bin").arg(i), bigFile);
        if (!first.isEmpty())
            QMetaObject::invokeMethod(page(), "sendFiles", Q_ARG(QStringList, first));
        QVERIFY(!shownBox());
        QTRY_COMPARE_WITH_TIMEOUT(engine->transferCount(), running, 5000);
        QStringList more;
        for (int i = 0; i < files; ++i)
            more << fileOfSize(QStringLiteral("more%1.bin").arg(i), bigFile);
        QMetaObject::invokeMethod(page(), "sendFiles", Q_ARG(QStringList, more));
        MessageBox* box = shownBox();
        QCOMPARE(bool(box), refused);
        if (refused) {
            QCOMPARE(box->informativeText(), QStringLiteral("Sorry, you can only send 10 files at the same time"));
            // The whole batch is refused: the count stays where it was, and the files that would
            // still have fitted are not sent either.
            QCOMPARE(engine->transferCount(), running);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(engine->transferCount(), running + files, 5000);
        }
        // The files would otherwise go on waiting for the peer and count against the next row.
        engine->cancelTransfers();
        QTRY_COMPARE_WITH_TIMEOUT(engine->transferCount(), 0, 10000);
    }

    void sendFilesRoutes_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("cloud");
        // Size decides the route for a contact counted as offline: 21 MB goes directly to the
        // peer, while 1 MB goes through the cloud. A file of 1 MB to a group goes through the
        // cloud as well.
        QTest::newRow("21 MB to a contact counted offline") << false << qint64(21) * 1024 * 1024 << false;
        QTest::newRow("1 MB to a contact counted offline") << false << qint64(1024) * 1024 << true;
        QTest::newRow("1 MB to a group") << true << qint64(1024) * 1024 << true;
    }

    void sendFilesRoutes()
    {
        QFETCH(bool, group);
        QFETCH(qint64, size);
        QFETCH(bool, cloud);
        // The rows depend on this. Should the peer's presence in initTestCase change so that she
        // no longer counts as offline here, the expected routes would no longer describe what is
        // tested.
        QVERIFY(m_factory->statusController()->status(anna).isOffline());
        const QString to = group ? m_peer->createGroup({me}, QStringLiteral("Files")) : anna;
        QVERIFY(!to.isEmpty());
        // The group is made by the peer, so the user's client hears of it later; opening it before
        // the user is listed as a participant would show a group that cannot yet be written to.
        if (group)
            QTRY_VERIFY_WITH_TIMEOUT(talk()->conversation(to).hasParticipant(me), 10000);
        // Named after the data row, so that each row sends a file of its own.
        const QString file = fileOfSize(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".bin"), size);
        page()->setCurrentConversation(to);
        talk::MediaEngine* engine = talk()->mediaEngine();
        QSignalSpy started(engine, &talk::MediaEngine::fileTransferStarted);
        QMetaObject::invokeMethod(page(), "sendFiles", Q_ARG(QStringList, {file}));
        QVERIFY2(!shownBox(), shownBox() ? qPrintable(shownBox()->informativeText()) : "");
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 5000);
        FileTransfer* transfer = engine->fileTransfer(started.at(0).at(0).toString());
        QVERIFY(transfer);
        // Exactly one of the two casts may succeed, so a transfer of some third kind would fail
        // one of the checks.
        QCOMPARE(bool(qobject_cast<FileTransferCloud*>(transfer)), cloud);
        QCOMPARE(bool(qobject_cast<FileTransferP2P*>(transfer)), !cloud);
    }

    // The file dialog goes when the account signs out or a private session begins: what it
    // offered can no longer be sent.
    void theFileDialogClosesOnSignOutAndPrivateSession_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("sign-out") << true;
        QTest::newRow("private session") << false;
    }

    void theFileDialogClosesOnSignOutAndPrivateSession()
    {
        QFETCH(bool, signOut);
        page()->setCurrentConversation(anna);
        talk::MediaEngine* engine = talk()->mediaEngine();
        const int before = engine->transferCount();
        // The dialog must be open without blocking, as the test goes on at once to look for it
        // among the page's children.
        QVERIFY(QMetaObject::invokeMethod(page(), "sendFilesClicked"));
        QPointer<QFileDialog> dialog = page()->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QSignalSpy rejected(dialog.data(), &QDialog::rejected);
        if (signOut) {
            // Emitted by hand, so that listeners react to a sign-out while the suite's session in
            // fact stays signed in.
            emit m_factory->sessionManager()->loggedOut();
        } else {
            talk()->requestPrivateSession(anna);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 5000);
        // Rejected is not enough: the dialog object must be deleted too. The short wait after it
        // gives a transfer that was started by mistake time to show up in the count.
        QTRY_VERIFY(!dialog);
        QTest::qWait(100);
        QCOMPARE(engine->transferCount(), before);
        // The private session would outlast this row, so it is ended; the sign-out row has started
        // none.
        if (!signOut) {
            QSignalSpy removed(talk(), &talk::Talk::privateSessionRemoved);
            talk()->endPrivateSession(anna);
            QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 5000);
        }
    }

    void aMissingFileIsReported()
    {
        page()->setCurrentConversation(anna);
        // A path in the suite's own folder that no test creates, so it is certain to be missing.
        // The page has to report it and not leave the user waiting for a transfer.
        QMetaObject::invokeMethod(page(), "sendFiles", Q_ARG(QStringList, {m_folder.filePath("gone.bin")}));
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->informativeText(), QStringLiteral("File could not be sent"));
    }

    void theCallAreaTakesAThird()
    {
        // A fixed height makes the sums below exact: 600 less 60 leaves 540, a third of that is
        // 180 for the call, and 540 less 180 and the handle of 2 leaves 358 for the chat.
        page()->inputBar()->setFixedHeight(60);
        page()->setCurrentConversation(anna);
        nuvv::ICallInstance* call = startCallTo(anna);
        QVERIFY(call);
        QVERIFY(page()->callWidget()->isVisible());
        QCOMPARE(page()->callWidget()->conversationJid(), anna);
        QVERIFY(page()->splitter()->sizes().value(0) > 0);

        // In full screen the page is the splitter and the input bar: 600 = 180 + 2 + 358 + 60.
        page()->setFullScreen(true);
        QVERIFY(!page()->header()->isVisible());
        QVERIFY(!page()->inputBar()->isVisible());
        page()->callWidget()->setCallAreaExpanded(false);
        QVERIFY(page()->inputBar()->isVisible());
        QCOMPARE(page()->height(), 600);
        QCOMPARE(page()->splitter()->sizes(), (QList<int>{180, 358}));
        QCOMPARE(page()->splitter()->handleWidth(), 2);
        QVERIFY(!NuvvTest::saveScreenshot(page(), QStringLiteral("conversation-page-call-area")).isEmpty());

        page()->setFullScreen(false);
        QSignalSpy destroyed(talk()->mediaEngine(), &talk::MediaEngine::callDestroyed);
        nuvv::sim::destroyCall(call);
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, 5000);
        QVERIFY(!page()->callWidget()->isVisible());
        QVERIFY(page()->header()->isVisible());
        // Without a call the splitter must leave no trace: no handle to drag and no height for the
        // call area, so the chat gets the full space.
        QCOMPARE(page()->splitter()->handleWidth(), 0);
        QCOMPARE(page()->splitter()->sizes().value(0), 0);
    }

    // A call from one of the shown contact's devices rings in the call area above the chat.
    void aCallFromADeviceShowsTheCallArea()
    {
        page()->setCurrentConversation(anna);
        // The caller's address includes the device, while the call widget must report the bare
        // address, which is the one the chat is kept under.
        nuvv::ICallInstance* call = startCallTo(anna + QStringLiteral("/desk"), true);
        QVERIFY(call);
        QVERIFY(page()->callWidget()->isVisible());
        QCOMPARE(page()->callWidget()->conversationJid(), anna);
        QVERIFY(page()->splitter()->sizes().value(0) > 0);

        QSignalSpy destroyed(talk()->mediaEngine(), &talk::MediaEngine::callDestroyed);
        nuvv::sim::destroyCall(call);
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, 5000);
        QVERIFY(!page()->callWidget()->isVisible());
    }

    void callsKeepToFiftyParticipants_data()
    {
        QTest::addColumn<int>("participants");
        QTest::addColumn<bool>("placed");
        // The limit counts everyone in the group, the user and its creator included.
        QTest::newRow("50") << 50 << true;
        QTest::newRow("51") << 51 << false;
    }

    void callsKeepToFiftyParticipants()
    {
        QFETCH(int, participants);
        QFETCH(bool, placed);
        QStringList members{me};
        // The list starts with the user, and the creator comes on top, hence the 1 added. For 50
        // participants the loop stops at 49 members, and anna makes the fiftieth. Names include
        // the size of the group, so the two rows share no accounts.
        for (int i = 0; members.size() + 1 < participants; ++i) {
            const QString member = QStringLiteral("member%1-%2@talk.zubbapp.example").arg(participants).arg(i);
            nuvv::sim::addAccount(member, QStringLiteral("x"));
            // Only a friend is added to a group.
            nuvv::sim::addContacts(anna, member);
            members << member;
        }
        const QString group = m_peer->createGroup(members, QStringLiteral("Group of %1").arg(participants));
        QVERIFY(!group.isEmpty());
        // The page decides by the count known to the client, so the test waits until the whole
        // group has arrived there.
        QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(group).participantCount(), participants, 10000);
        page()->setCurrentConversation(group);
        const int before = placings();
        QMetaObject::invokeMethod(page(), "makeCall", Q_ARG(bool, false));
        MessageBox* box = shownBox();
        // Either the call is placed or a warning is shown, never both. The number of calls placed
        // is compared with the one before, since the record also holds those of earlier rows.
        QCOMPARE(!box, placed);
        QCOMPARE(placings(), before + (placed ? 1 : 0));
        if (!placed) {
            QCOMPARE(box->text(), QStringLiteral("Warning"));
            QCOMPARE(box->informativeText(),
                     QStringLiteral("The maximum number of participants (50) for a call has been reached."));
        } else if (participants == 50) {
            QVERIFY(!NuvvTest::saveScreenshot(page(), QStringLiteral("conversation-page-group")).isEmpty());
        }
    }

    // Everyone else left the group: Call says why it rings nobody.
    void callInAGroupLeftAloneSaysWhy()
    {
        const QString group = m_peer->createGroup({me}, QStringLiteral("Left alone"));
        QVERIFY(!group.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(group).participantCount(), 2, 10000);
        // Anna takes herself out of the group from her own session. The count falls from 2 to 1,
        // and the user stays behind alone.
        nuvv::sim::List leaving;
        leaving.append(new nuvv::sim::Participant(new nuvv::sim::Jid(anna.toUtf8().constData()), 2));
        const nuvv::sim::ConversationChange change(nuvv::sim::jid(group).get(), &leaving);
        m_peer->talk()->changeConversation(&change);
        QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(group).participantCount(), 1, 10000);
        page()->setCurrentConversation(group);
        const int before = placings();
        QMetaObject::invokeMethod(page(), "makeCall", Q_ARG(bool, false));
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->informativeText(), QStringLiteral("Nobody else is in this group to call."));
        // The explanation must come in place of a call, so the number of calls placed has to stay
        // the same.
        QCOMPARE(placings(), before);
        box->close();
    }

    void headerButtonsFollowTheChat_data()
    {
        // The names in each row stand in the same order as in the loop of the test, because the
        // lists are compared element by element.
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("friend") << QStringLiteral("friend")
                                << QStringList{"audioButton", "addPeopleButton", "goPrivateButton", "followupButton",
                                               "favoriteButton", "menuButton"};
        QTest::newRow("group") << QStringLiteral("group")
                               << QStringList{"audioButton", "addPeopleButton", "followupButton", "menuButton",
                                              "expandButton"};
        // A running group call replaces the button that starts one with the button that joins it.
        QTest::newRow("group with a group call")
            << QStringLiteral("group call")
            << QStringList{"addPeopleButton", "followupButton", "joinCallButton", "menuButton", "expandButton"};
        QTest::newRow("a call in the chat") << QStringLiteral("call") << QStringList{"followupButton"};
    }

    // The header's buttons (the camera's aside) for each kind of chat.
    void headerButtonsFollowTheChat()
    {
        QFETCH(QString, chat);
        QFETCH(QStringList, shown);
        QString jid = anna;
        if (chat.startsWith(QLatin1String("group"))) {
            jid = m_peer->createGroup({me}, QStringLiteral("Header %1").arg(chat));
            QVERIFY(!jid.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(talk()->conversation(jid).hasParticipant(me), 10000);
        }
        page()->setCurrentConversation(jid);
        if (chat == QLatin1String("group call")) {
            // Tells the client that the group has a call going on. It is set after the chat is
            // opened, so the header must update while it is shown.
            nuvv::sim::setActiveGroupChatCalls(
                m_ownSession, {{jid, QStringLiteral("header-call@conference.zubbapp.example/x"), QStringLiteral("h1")}});
            QTRY_VERIFY(talk()->mediaEngine()->activeGroupChatCalls().contains(jid));
        } else if (chat == QLatin1String("call")) {
            QVERIFY(startCallTo(anna));
        }
        QStringList visible;
        for (const char* name : {"audioButton", "addPeopleButton", "goPrivateButton", "followupButton",
                                 "favoriteButton", "joinCallButton", "menuButton", "expandButton"}) {
            auto* button = page()->header()->findChild<QAbstractButton*>(QLatin1String(name));
            QVERIFY(button);
            // Asks whether the button would show if the header did. Plain isVisible would also be
            // false for each button of a header that is itself hidden, and the test would not see
            // the difference.
            if (button->isVisibleTo(page()->header()))
                visible << QLatin1String(name);
        }
        QCOMPARE(visible, shown);
        // This list is kept by the session and not by the page, so it is emptied before the next
        // row.
        if (chat == QLatin1String("group call"))
            nuvv::sim::setActiveGroupChatCalls(m_ownSession, {});
    }

    // A group's name someone else chose heads the chat on one line, its direction override
    // gone; leaving the title as shown renames nothing.
    void aGroupsNameHeadsTheChatOnOneLine()
    {
        // A UTF-16 literal, so the override character U+202E is in the name exactly as another
        // client could send it. The title must drop it and turn the line break into a space,
        // giving "Trip exe.gnp day two".
        const QString group = m_peer->createGroup({me}, QString::fromUtf16(u"Trip \u202Eexe.gnp\nday two"));
        QVERIFY(!group.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(talk()->conversation(group).hasParticipant(me), 10000);
        page()->setCurrentConversation(group);
        QCOMPARE(page()->header()->titlePlaceholder(), QStringLiteral("Trip exe.gnp day two"));
        const int renames = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("renameConversation")).size();
        // What the header reports when the user enters the title and leaves it as it is. Since the
        // shown title differs from the stored name, comparing with the stored name alone would
        // rename the group to its cleaned form for everybody.
        emit page()->header()->titleEditingFinished(page()->header()->titlePlaceholder());
        QVERIFY(NuvvTest::EngineRoundTrip(m_ownSession).pass());
        QCOMPARE(nuvv::sim::engineCalls(m_ownSession, QStringLiteral("renameConversation")).size(), renames);
    }

    void theCallWidgetAnswersForItsVisibleArea()
    {
        // The widget stands alone here, without page or engine. On the paid-call page it must not
        // claim the conversation it was given; on the page for a single call it must.
        CallWidget widget;
        widget.setCurrentIndex(CallWidget::PaidCallPage);
        widget.setCall(anna);
        QVERIFY(widget.conversationJid().isEmpty());
        QVERIFY(!widget.isCallAreaExpanded());
        QVERIFY(!widget.isFullScreenState());

        widget.setCurrentIndex(CallWidget::SingleCallPage);
        widget.setCallPopupVisible(true);
        widget.setCall(anna);
        QCOMPARE(widget.conversationJid(), anna);
        QVERIFY(widget.isCallPopupVisible());
        QSignalSpy fullScreen(&widget, &CallWidget::toggleFullScreen);
        widget.setFullScreenState(true);
        widget.setFullScreenState(true);
        // Setting the same state twice gives one signal, so whoever toggles on this signal is not
        // switched back by the second call.
        QCOMPARE(fullScreen.count(), 1);
        // Full screen expands the area.
        QVERIFY(widget.isCallAreaExpanded());
        widget.clear();
        QVERIFY(widget.conversationJid().isEmpty());
    }

    void aTelephoneNumberChatShowsThePaidCallArea()
    {
        // A number other than the constant of the same name above, so no call or chat from the
        // step sequences can have touched it.
        const QString number = QStringLiteral("+442079460000@talk.zubbapp.example");
        page()->setCurrentConversation(number);
        QCOMPARE(page()->callWidget()->currentIndex(), int(CallWidget::PaidCallPage));
        QVERIFY(page()->callWidget()->isVisible());
        QVERIFY(!page()->header()->isVisible());
        QVERIFY(!page()->chatView(number));
        QVERIFY(!page()->inputBar()->isVisible());
    }

    // The phone book keeps a user's entry under her JID: she still gets her chat, while an
    // entry that names no user of the service gets the paid-call area.
    void aPhoneBookEntryOpensAsWhatItNames_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<bool>("chat");
        QTest::newRow("a friend in the phone book") << cara << true;
        QTest::newRow("an entry of no user") << bookOnly << false;
        QTest::newRow("a telephone number") << number << false;
    }

    void aPhoneBookEntryOpensAsWhatItNames()
    {
        QFETCH(QString, jid);
        QFETCH(bool, chat);
        page()->setCurrentConversation(jid);
        // The header, input and timeline of a chat appear together, and the call area takes their
        // place when there is no chat. Each is compared with the same flag, so a mixture of the
        // two fails.
        QCOMPARE(talk::isPaidCallOnly(talk(), jid), !chat);
        QCOMPARE(page()->header()->isVisible(), chat);
        QCOMPARE(page()->inputBar()->isVisible(), chat);
        QCOMPARE(page()->chatView(jid) != nullptr, chat);
        QCOMPARE(page()->callWidget()->isVisible(), !chat);
        if (chat) {
            QVERIFY(page()->chatView(jid)->isVisible());
            QVERIFY(page()->inputBar()->isEnabled());
            QCOMPARE(page()->header()->titlePlaceholder(), Factory::instance()->conversationDisplayName(jid));
        } else {
            QCOMPARE(page()->callWidget()->currentIndex(), int(CallWidget::PaidCallPage));
        }
        QVERIFY2(oneConversationProblem().isEmpty(), qPrintable(oneConversationProblem()));
    }

    // After every step of these sequences the header, the timeline and the input belong to
    // the shown conversation, nothing else is marked read, and what is typed goes to it.
    void oneConversationOnThePage_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Splits the text at a comma and a space, so each part is one step for runStep. The row's
        // text is plain Latin-1.
        const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QStringLiteral(", ")); };
        QTest::newRow("A then the friend in the book") << steps("open A, open C, message A");
        QTest::newRow("her missed call over B") << steps("open A, open B, ring C, end C, message A");
        QTest::newRow("B, C; her missed call") << steps("open B, open C, ring C, end C, message A");
        QTest::newRow("B, C; her answered call") << steps("open B, open C, ring C, answer C, end C");
        QTest::newRow("C shown; B's missed call") << steps("open A, open C, ring B, end B, message A");
        QTest::newRow("A, a number; its call rings and ends")
            << steps("open A, open P, ring P, message A, end P, message A");
        QTest::newRow("A, an entry of no user; a call from C")
            << steps("open A, open Q, ring C, message A, end C, message A");
        QTest::newRow("a paid call, then back to A") << steps("open A, open P, call P, end P, open A, message A");
        // The call outlasts two switches of chat, and a message arrives while its own chat is not
        // shown. This covers a page that would tie what it shows to the running call.
        QTest::newRow("switching during a call")
            << steps("open C, ring C, answer C, open A, message A, open C, end C, open B, message A");
        QTest::newRow("a call in A, ended from B") << steps("open A, ring A, answer A, open B, end A, open A");
    }

    void oneConversationOnThePage()
    {
        QFETCH(QStringList, steps);
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        // Starts the record empty, so that marks and messages of earlier rows are not blamed on
        // this one.
        nuvv::sim::clearEngineCalls(m_ownSession);
        // The pointers left from an earlier row belong to calls that cleanup has already cleared,
        // so they must not be used again.
        m_running.clear();
        for (const QString& step : qAsConst(steps)) {
            QVERIFY2(runStep(step), qPrintable(step));
            const QString problem = oneConversationProblem();
            QVERIFY2(problem.isEmpty(), qPrintable(step + QStringLiteral(": ") + problem));
            const QString shown = page()->currentConversation();
            // A conversation the user is not looking at must not be marked read, or its new
            // messages would go unnoticed. Not being marked at all is accepted here.
            for (const QString& read : markedRead())
                QVERIFY2(read == shown, qPrintable(step + QStringLiteral(": marked read ") + read));
            // Emptied after each step, so the next failure names the step that caused it. It also
            // leaves the record empty for the count of sent messages below.
            nuvv::sim::clearEngineCalls(m_ownSession);
        }
        // The input sends to the conversation the header names.
        const QString shown = page()->currentConversation();
        // A sequence may end on a paid-call chat, which has no input and therefore nothing to
        // send.
        if (page()->inputBar()->isVisible()) {
            page()->inputBar()->setText(QStringLiteral("typed for the shown chat"));
            QVERIFY(QMetaObject::invokeMethod(page(), "sendMessageClicked"));
            const QList<nuvv::sim::EngineCall> sent =
                nuvv::sim::engineCalls(m_ownSession, QStringLiteral("sendMessage"));
            QCOMPARE(sent.size(), 1);
            // The first argument is the message as a map. Its conversation must be the one shown,
            // which the step check has already compared with the header.
            QCOMPARE(sent.first().arguments.value(0).toMap().value(QStringLiteral("conversation")).toString(), shown);
        }
        // Wrapping the tag in a QByteArray makes the comparison one of contents; two plain char
        // pointers would be compared by address.
        if (QByteArray(QTest::currentDataTag()) == "A, a number; its call rings and ends")
            QVERIFY(!NuvvTest::saveScreenshot(page(), QStringLiteral("conversation-page-number-after-call")).isEmpty());
    }

    // The page of a number after its call shows no input, and what is typed there is sent
    // nowhere: keys reach an input only while it shows.
    void keysReachOnlyAShownInput_data()
    {
        // Each sequence begins in anna's chat, where the input is usable, and ends where it is
        // hidden, so the focus has a place to be left behind.
        QTest::addColumn<QStringList>("steps");
        const auto steps = [](const char* text) { return QString::fromLatin1(text).split(QStringLiteral(", ")); };
        QTest::newRow("from A to a number's ended call") << steps("open A, open P, call P, end P");
        QTest::newRow("a number's missed call over A") << steps("open A, ring P, open P, end P");
        QTest::newRow("from A to an entry of no user") << steps("open A, open Q");
    }

    void keysReachOnlyAShownInput()
    {
        QFETCH(QStringList, steps);
        page()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page()));
        m_running.clear();
        for (const QString& step : qAsConst(steps))
            QVERIFY2(runStep(step), qPrintable(step));
        QVERIFY(!page()->inputBar()->isVisible());
        nuvv::sim::clearEngineCalls(m_ownSession);
        QWidget* focused = QApplication::focusWidget();
        // Focus resting on a hidden widget would take the keys out of the user's sight. Having no
        // focus at all is fine, and the keys then go to the page itself.
        QVERIFY2(!focused || focused->isVisible(), focused ? focused->metaObject()->className() : "");
        QWidget* keys = focused ? focused : page();
        QTest::keyClicks(keys, QStringLiteral("typed where no input shows"));
        // Return is what would send the text if the keys had reached the input after all.
        QTest::keyClick(keys, Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(page()->inputBar()->isEmpty());
        QVERIFY(nuvv::sim::engineCalls(m_ownSession, QStringLiteral("sendMessage")).isEmpty());
    }

    // The account exists in the service but is no friend of the user, so the page has to offer the
    // request and withhold the input, the calls and the private session.
    void aStrangerGetsTheRequestBar()
    {
        const QString stranger = QStringLiteral("stranger@talk.zubbapp.example");
        nuvv::sim::addAccount(stranger, QStringLiteral("x"));
        page()->setCurrentConversation(stranger);
        QVERIFY(page()->friendRequestBar()->isVisible());
        auto* add = page()->friendRequestBar()->findChild<QAbstractButton*>(QStringLiteral("addToContactsButton"));
        QVERIFY(add);
        QCOMPARE(add->text(), QStringLiteral("Add to Contacts"));
        QVERIFY(add->isEnabled());
        QVERIFY(!page()->inputBar()->isEnabled());
        // Not a friend: no calls, no private session.
        for (const char* name : {"audioButton", "videoButton", "goPrivateButton"}) {
            auto* button = page()->header()->findChild<QAbstractButton*>(QLatin1String(name));
            QVERIFY(button);
            QVERIFY2(!button->isEnabled(), name);
        }
        QVERIFY(!NuvvTest::saveScreenshot(page(), QStringLiteral("conversation-page-stranger")).isEmpty());
    }

    void yesActsOnTheChatItWasAskedFor()
    {
        page()->setCurrentConversation(anna);
        QVERIFY(startCallTo(anna));
        // With a call running the page asks before it starts a private session. That gives the
        // test a box that stays open while the chat is changed.
        QMetaObject::invokeMethod(page(), "goPrivateClicked");
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Start the Private Session?"));

        // The shown chat is no longer the one the box was opened for. Yes must still act on anna,
        // which only works if the question remembers its chat.
        page()->setCurrentConversation(other(1));
        const int before = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("sendPrivateSessionState")).size();
        const int hangups = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("hangup")).size();
        QVERIFY(clickBoxButton(box, QStringLiteral("Yes")));
        const QList<nuvv::sim::EngineCall> steps =
            nuvv::sim::engineCalls(m_ownSession, QStringLiteral("sendPrivateSessionState"));
        QCOMPARE(steps.size(), before + 1);
        // Turns the arguments into text, so the address can be looked for without knowing where in
        // the nested data it stands.
        const QString described = QString::fromUtf8(QJsonDocument::fromVariant(steps.last().arguments).toJson());
        QVERIFY2(described.contains(anna), qPrintable(described));
        QVERIFY(!described.contains(other(1)));
        // The call of the chat asked about was hung up.
        QCOMPARE(nuvv::sim::engineCalls(m_ownSession, QStringLiteral("hangup")).size(), hangups + 1);
    }

    void aQuestionClosesWhenTheEngineUpdatesTheSession()
    {
        page()->setCurrentConversation(anna);
        QVERIFY(startCallTo(anna));
        QMetaObject::invokeMethod(page(), "goPrivateClicked");
        // A QPointer, because the box may be deleted when it closes; the wait below accepts a
        // deleted box as well as a hidden one.
        QPointer<MessageBox> box = shownBox();
        QVERIFY(box);
        const int before = nuvv::sim::engineCalls(m_ownSession, QStringLiteral("sendPrivateSessionState")).size();
        // Emitted by hand with nothing really changed, so the page's reaction to the signal is
        // tested alone. Closing the question must count as no answer: no session is started and
        // the call goes on.
        emit talk()->privateSessionUpdated(anna);
        QTRY_VERIFY(!box || !box->isVisible());
        QCOMPARE(nuvv::sim::engineCalls(m_ownSession, QStringLiteral("sendPrivateSessionState")).size(), before);
        QVERIFY(talk()->mediaEngine()->hasCall(anna));
    }

    // Typing is offered to a friend alone; everywhere else the text says why, a kept draft
    // included.
    void typingIsOfferedToFriendsAlone_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("offered");
        QTest::newRow("friend") << 3 << false << false << true;
        QTest::newRow("own request pending") << 1 << true << false << false;
        QTest::newRow("removed") << 0 << false << false << false;
        // A state of -1 means that no roster entry is made at all, which differs from 0, an entry
        // without a friendship.
        QTest::newRow("not in the roster") << -1 << false << false << false;
        QTest::newRow("blocked friend") << 3 << false << true << false;
    }
    void typingIsOfferedToFriendsAlone()
    {
        QFETCH(int, state);
        QFETCH(bool, pending);
        QFETCH(bool, blocked);
        QFETCH(bool, offered);
        // The growing version number gives each row a contact that has no roster entry, draft or
        // block from before.
        const QString jid = QStringLiteral("typing-%1@talk.zubbapp.example").arg(++m_rosterVersion);
        if (state >= 0) {
            std::unique_ptr<nuvv::sim::RosterItem> item(NuvvTest::rosterItem(jid, state));
            item->setPending(pending);
            m_ownSession->rosterItemChanged(item.get(), ++m_rosterVersion);
            QVERIFY(talk()->isInRoster(jid));
        }
        if (blocked)
            setBlocked(jid, true);

        // A draft typed before decides nothing: a friend gets it back, anyone else the reason.
        page()->setCurrentConversation(jid);
        page()->inputBar()->setText(QStringLiteral("half a thought"));
        // Switching away stores the text as a draft and coming back decides what to do with it, so
        // both halves are needed before the input is checked.
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(jid);
        QCOMPARE(page()->inputBar()->isEnabled(), offered);
        QCOMPARE(page()->inputBar()->textEdit()->placeholderText(),
                 offered ? QStringLiteral("Write...") : QStringLiteral("Chatting works only if you are friends"));
        QCOMPARE(page()->inputBar()->text(), offered ? QStringLiteral("half a thought") : QString());
        // The block stays in the client's privacy list after the page is gone, so it is lifted
        // again.
        if (blocked)
            setBlocked(jid, false);
    }

    // A friend who removes the user while a draft waits: the draft gives way to the reason
    // and comes back with the friendship.
    void aDraftGivesWayToTheReasonAfterARemoval()
    {
        const QString jid = QStringLiteral("typing-%1@talk.zubbapp.example").arg(++m_rosterVersion);
        const auto setState = [&](int state) {
            std::unique_ptr<nuvv::sim::RosterItem> item(NuvvTest::rosterItem(jid, state));
            m_ownSession->rosterItemChanged(item.get(), ++m_rosterVersion);
        };
        setState(3);
        page()->setCurrentConversation(jid);
        QVERIFY(page()->inputBar()->isEnabled());
        page()->inputBar()->setText(QStringLiteral("see you at"));
        // The removal arrives while the chat is on the page, so the input has to change at once
        // and not just when the chat is next opened.
        setState(0);
        QVERIFY(!page()->inputBar()->isEnabled());
        QVERIFY(page()->inputBar()->isEmpty());
        QCOMPARE(page()->inputBar()->textEdit()->placeholderText(),
                 QStringLiteral("Chatting works only if you are friends"));
        QVERIFY(!NuvvTest::saveScreenshot(page(), QStringLiteral("conversation-page-removed-draft")).isEmpty());
        // Leaving and returning while the input is empty must not overwrite the stored draft with
        // that emptiness, or there would be nothing to bring back below.
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(jid);
        QVERIFY(page()->inputBar()->isEmpty());
        setState(3);
        QVERIFY(page()->inputBar()->isEnabled());
        QCOMPARE(page()->inputBar()->text(), QStringLiteral("see you at"));
    }

    // A block, from this device or another, closes the shown chat; the chat opened before it
    // stays closed until the user picks it.
    void blockingTheShownContactClosesItsChat()
    {
        const QString blocked = other(50);
        page()->setCurrentConversation(other(1));
        page()->setCurrentConversation(blocked);
        // Goes through the service, unlike setBlocked, so the change comes back to the client the
        // way a block from another device would.
        talk()->sendContactBlockUpdate(blocked, true);
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isBlocked(blocked), 5000);
        // Closing a chat by hand falls back to the one opened before it; a block does not,
        // although other(1) was opened first here.
        QTRY_COMPARE(page()->currentConversation(), QString());
        QCOMPARE(page()->pageLayout()->currentIndex(), 0);
        QVERIFY(!page()->openedConversations().contains(blocked));
        // Lifted through the service too, and awaited, so the contact is not left blocked for
        // later tests.
        talk()->sendContactBlockUpdate(blocked, false);
        QTRY_VERIFY_WITH_TIMEOUT(!talk()->isBlocked(blocked), 5000);
    }

    void badInputDoesNoHarm_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::newRow("empty") << QString();
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("5,000 characters") << QString(5000, QLatin1Char('x'));
    }

    // Runs the page's main actions one after another on an address that names no proper contact.
    // It passes if nothing crashes on the way and the page ends with no conversation.
    void badInputDoesNoHarm()
    {
        QFETCH(QString, jid);
        page()->setCurrentConversation(jid);
        page()->inputBar()->setText(QStringLiteral("text"));
        QMetaObject::invokeMethod(page(), "sendMessageClicked");
        QMetaObject::invokeMethod(page(), "makeCall", Q_ARG(bool, true));
        QMetaObject::invokeMethod(page(), "goPrivateClicked");
        // The actions above may have opened boxes, and one that stayed open would remain over the
        // steps that follow.
        NuvvTest::closeVisibleDialogs();
        QMetaObject::invokeMethod(page(), "showOpenedChats");
        page()->closeConversation(jid);
        page()->closeCurrentConversation();
        QVERIFY(page()->currentConversation().isEmpty());
    }

    void eventsOfOtherChatsAndRemovalsAreSafe()
    {
        page()->setCurrentConversation(other(1));
        // An empty conversation and two updates for a chat that is not shown: none of them may
        // move the page away from the chat it shows.
        emit talk()->conversationUpdated(talk::Conversation());
        emit talk()->privateSessionUpdated(other(2));
        emit talk()->conversationRemoved(talk()->conversation(other(2)));
        QCOMPARE(page()->currentConversation(), other(1));
        // Slots called for chats that are not open. The call has no such chat to clean up after,
        // so there is nothing to compare and getting through is the test.
        QMetaObject::invokeMethod(page(), "callDestroyed", Q_ARG(QString, other(3)));
        QMetaObject::invokeMethod(page(), "accountsChanged", Q_ARG(QStringList, {other(2)}));
    }

    void aPageWithoutServiceObjectsStaysQuiet()
    {
        // Built with no engine and given none of the three service objects that init sets, so each
        // action meets null pointers. The steps pass by not crashing, and the page must still get
        // back to its placeholder.
        ConversationPageConentWidget bare(nullptr, nullptr);
        bare.resize(600, 400);
        bare.show();
        bare.setCurrentConversation(anna);
        bare.inputBar()->setText(QStringLiteral("nobody hears"));
        QMetaObject::invokeMethod(&bare, "sendMessageClicked");
        QMetaObject::invokeMethod(&bare, "sendFiles", Q_ARG(QStringList, {QStringLiteral("/etc/hostname")}));
        QMetaObject::invokeMethod(&bare, "makeCall", Q_ARG(bool, false));
        QMetaObject::invokeMethod(&bare, "addPeopleToChat", Q_ARG(QRect, QRect(0, 0, 10, 10)));
        bare.setCurrentConversation(QString());
        QCOMPARE(bare.pageLayout()->currentIndex(), 0);
    }

private:
    // The folder and the files in it are removed when the suite object is destroyed.
    QTemporaryDir m_folder;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<NuvvTest::EngineAccount> m_peer;
    std::unique_ptr<PeerInbox> m_inbox;
    std::unique_ptr<ConversationPageConentWidget> m_page;
    // Not owned here: it belongs to the signed-in factory and must not be used once
    // cleanupTestCase has reset that.
    nuvv::ITalk* m_ownSession = nullptr;
    // Never reset, since it makes the ids of the calls unique across tests.
    int m_calls = 0;
    // Counts how often the builder in chatCache ran. Tests set it to 0 first, because it is shared
    // by the caches of the whole suite.
    int m_viewsBuilt = 0;
    int m_messages = 0;
    // Versions of the lists this suite hands the wrapper itself, far from the service's.
    quint64 m_rosterVersion = 900000;
    // Calls begun by runStep and not yet ended, by contact. The pointers are borrowed from the
    // engine, so the map is cleared before each sequence.
    QHash<QString, nuvv::ICallInstance*> m_running;
};

// The class has Q_OBJECT and is defined in a source file, so the output of moc must be included
// below it, where the full class is known.
NUVV_TEST_MAIN(TestConversationPage)
#include "tst_conversationpage.moc"
