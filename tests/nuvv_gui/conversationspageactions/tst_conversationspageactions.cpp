/*
 * Drives a ConversationsPage on top of a simulated engine and checks what each contact action
 * shows, signals and tells the engine to change. One signed-in factory with its roster, groups and
 * phone book is built once for the whole run, while the page, the engine's call record and the
 * sign-in service's log start fresh for each test function and each data row. A typical test
 * triggers an action by number or through a context menu, looks for the resulting box or dialog
 * among the visible widgets, clicks a button found by object name, and compares the recorded
 * engine operations with an expected list.
 */
#include "screenshots.h"
#include "signedin.h"
#include "support/core/searchfixture.h"
#include "support/gui/phoneworld.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"
#include "toplevelwidgets.h"

#include "activity_v2/addtophonebookdialog.h"
#include "activity_v2/blockcontactdialog.h"
#include "activity_v2/contactactiondialog.h"
#include "activity_v2/contactmenu.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/declinefriendrequestdialog.h"
#include "activity_v2/markasspamcontactdialog.h"
#include "activity_v2/removecontactdialog.h"
#include "activity_v2/savetophonebookdialog.h"
#include "chat_v2/chatbottomwidget.h"
#include "activity_v2/sendfriendrequestpopup.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "shell/tabwidget.h"

#include "models/abstractconversationmodel.h"
#include "models/callhistorymodel.h"
#include "settings/settings.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/participant.h"
#include "talk/talk.h"
#include "util/phonenumber.h"
#include "widgets/messagebox.h"
#include "widgets/textedit.h"

#include "nuvv/sim.h"
#include "sim/subscription.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <algorithm>
#include <memory>

namespace {

// Has to stay above the JIDs that append it: constants of one file are initialized in the order
// they are written, so a JID moved above this line would be built from an unconstructed string.
const QString domain = QStringLiteral("@talk.zubbapp.example");
const QString me = QStringLiteral("actions") + domain;
const QString anna = QStringLiteral("anna") + domain; // friend
const QString bob = QStringLiteral("bob") + domain; // friend
const QString carl = QStringLiteral("carl") + domain; // asks to become a contact
const QString fay = QStringLiteral("fay") + domain; // nobody's contact
const QString theirGroup = QStringLiteral("theirs@conference.talk.zubbapp.example");
// A telephone number in the node part of a JID. The set-up creates no phone-book entry for it, so
// it serves wherever a test needs a number without a contact.
const QString unknownNumber = QStringLiteral("+4915550001") + domain;
// The same number as the one in the "Gus Book" entry that initTestCase delivers. An action given
// this JID has to find the entry by its number, since the entry's own id is bookEntry and not the
// JID.
const QString bookNumber = QStringLiteral("+4915550002") + domain;
const QString bookEntry = QStringLiteral("book-entry-1");
// A user kept in the phone book under her JID.
const QString hugo = QStringLiteral("hugo@talk.zubbapp.example");
const QString spamReportPath = QStringLiteral("/v3/spam-report/report");

const QString activitiesSuffix =
    QStringLiteral(" and all your ongoing activities within this conversation will be canceled.\n");

// Returns null when no message box is visible, so the same helper fetches a box and proves that
// none was opened. If several are visible the first one listed wins, so a test should close one
// box before asking for the next.
MessageBox* shownBox()
{
    const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

// What the engine was told to change, in order; the reads and read marks of an opened chat left out.
QStringList operations(nuvv::ITalk* session)
{
    // Works as a filter: an operation that is not listed here goes unnoticed by every check that
    // operations() is empty. When an action starts to use another changing call of the engine, add
    // its name, or the tests cannot see it.
    static const QStringList changes = {"deleteEvents",      "changeConversation", "updateAddressBookItem",
                                        "sendSubscription",  "updatePrivacyItems", "updateRosterItems",
                                        "hangup",            "reject",             "placeCall",
                                        "cancelFile"};
    QStringList names;
    // Order and repeats are kept. Comparing the result with a one-element list therefore also
    // proves that the operation was sent exactly once.
    for (const nuvv::sim::EngineCall& call : nuvv::sim::engineCalls(session)) {
        if (changes.contains(call.operation))
            names << call.operation;
    }
    return names;
}

// The engine's record of one operation's arguments, as compact JSON.
QString recordedArguments(nuvv::ITalk* session, const QString& operation)
{
    const QList<nuvv::sim::EngineCall> calls = nuvv::sim::engineCalls(session, operation);
    // Without this guard constLast() would be called on an empty list. The null string makes a
    // later contains() check fail in the ordinary way instead.
    if (calls.isEmpty())
        return QString();
    // Only the latest call of the operation is rendered. The arguments become one JSON array
    // without spaces, so a call whose last argument is false ends in "false]", which the audio
    // call test relies on.
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(calls.constLast().arguments)).toJson(QJsonDocument::Compact));
}

// A one-row model whose row carries a JID and, for call-history rows, an event id.
struct Row
{
    // The event id is tested with isNull() and not isEmpty(), so the default QString() leaves the
    // role unset, whereas an empty literal would set it to an empty string.
    Row(const QString& jid, const QString& eventId = QString())
    {
        auto* item = new QStandardItem;
        item->setData(jid, AbstractConversationModel::IdRole);
        if (!eventId.isNull())
            item->setData(eventId, CallHistoryModel::EventIdRole);
        // The model takes ownership of the item, which is why it is created with a bare new and
        // never deleted here.
        model.appendRow(item);
    }
    // The index points into this object's own model, so the Row has to live as long as a menu or
    // dialog may still use it. The tests keep it as a local variable up to their end.
    QModelIndex index() const { return model.index(0, 0); }
    QStandardItemModel model;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data. Changes to the shared factory can outlast the test that made
// them, so a test that needs untouched contacts should make its own, as
// removingTheOpenChatsContactOpensNoOtherChat does.
class TestConversationsPageActions : public QObject
{
    Q_OBJECT

    talk::Talk* talk() const { return m_factory->talk(); }
    talk::MediaEngine* media() const { return m_factory->mediaEngine(); }

    // Calls the slot by name, so a renamed slot or a changed parameter type shows up at run time
    // and not when compiling. The page lives in the test's thread, so the call is direct and a box
    // can be looked for as soon as it returns. A failing QVERIFY in here leaves only this helper;
    // the calling test goes on, though it is marked as failed.
    void act(int action, const QString& jid)
    {
        QVERIFY(QMetaObject::invokeMethod(m_page.get(), "contextMenuActionTriggered", Q_ARG(int, action),
                                          Q_ARG(QString, jid)));
    }

    // An outgoing call of the engine to `jid`, as the engine reports it begun.
    bool startCallTo(const QString& jid)
    {
        // The spy has to exist before the call is begun, otherwise a signal sent from within
        // initiateCall() would be missed.
        QSignalSpy initiated(media(), &talk::MediaEngine::callInitiated);
        nuvv::sim::CallSpec outgoing;
        // The counter is never reset between tests, so ids run on as action-call-1, action-call-2
        // and so forth, and no two calls of a run share one.
        outgoing.id = QStringLiteral("action-call-%1").arg(++m_calls);
        outgoing.remoteJid = jid;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_engine, outgoing);
        if (!call)
            return false;
        nuvv::sim::initiateCall(call);
        // The count is looked at first because wait() only notices signals that arrive after it
        // starts. If the signal had already come, waiting alone would run into the five seconds
        // and report a failure.
        return initiated.count() == 1 || initiated.wait(5000);
    }

    // Searches all descendants of the page by type, and subclasses match too: asking for
    // ContactActionDialog finds the block dialog as well as the spam one. The visibility test
    // skips dialogs that are closed or hidden but not yet deleted. Null means that none is
    // showing.
    template <typename Dialog>
    Dialog* shownDialog() const
    {
        for (Dialog* dialog : m_page->findChildren<Dialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // Recording is switched on before the sign-in creates the engine session, so that the
        // session is recorded from its start.
        nuvv::sim::recordEngineCalls(true);
        // The spam report's retries come sooner.
        qputenv("ZUBB_TIME_SCALE", "25");
        nuvv::sim::resetWorld();
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // A borrowed pointer to the session that the sign-in just above created. It has to be
        // fetched after signedInFactory(), or it would not be this factory's session.
        m_engine = NuvvTest::newestEngineSession();
        // The lists of the sign-in are in before these take their place.
        QVERIFY(NuvvTest::EngineRoundTrip(m_engine).pass());
        NuvvTest::receiveRoster(m_engine, {{anna}, {bob}}, 10);
        // Carl's open request to become a contact. The tests for declining, and for blocking
        // somebody who asks, depend on it: for him a refusal is sent besides the block. The engine
        // gets a plain pointer, and the object is deleted at the end of this function.
        std::unique_ptr<nuvv::sim::Subscription> request(new nuvv::sim::Subscription);
        request->setJid(nuvv::sim::jid(carl).get());
        request->setSubscriptionType(1);
        request->setMessage("hello");
        m_engine->subscriptionChanged(request.get(), 11);
        NuvvTest::receiveGroup(m_factory->talk(), m_engine, theirGroup, {anna, bob}, 20);
        NuvvTest::receiveBookEntry(m_engine, bookEntry, QStringLiteral("Gus Book"), QStringLiteral("+4915550002"), 30);
        // Created before the conversation is asked for, so that the signal cannot slip by
        // unnoticed.
        QSignalSpy created(talk(), &talk::Talk::conversationCreated);
        // The signed-in user owns this group, in contrast to theirGroup, and that difference
        // decides who may remove participants. The id is not known beforehand, so it is kept for
        // the tests.
        m_ownGroup = talk()->createConversation(me, {talk::Participant(anna, 2)}, QStringLiteral("Ours"));
        QVERIFY(created.wait(5000));
        // This entry is made through Talk and not delivered by the engine, so it counts as a
        // changing operation itself. It does not disturb the tests because init() clears the
        // record before each of them.
        talk()->updateAddressBookItem(
            NuvvTest::addressBookEntry(hugo, QStringLiteral("Hugo Book"), {QStringLiteral("+4915550003")}));
        // The lists, the groups and the entries arrive through events, so the tests may start only
        // when every piece is in place. Each condition stands for one of the deliveries above.
        QTRY_VERIFY_WITH_TIMEOUT(talk()->isInRoster(bob) && talk()->hasSubscription(carl)
                                     && talk()->isInAddressBook(bookEntry) && talk()->isInAddressBook(hugo)
                                     && talk()->conversation(theirGroup).hasParticipant(bob)
                                     && talk()->conversation(m_ownGroup).owner().id() == me,
                                 10000);
        // Waited for separately: that the entry is in the address book does not yet prove that its
        // number leads to it, and the removal by bookNumber starts from the number.
        QTRY_VERIFY_WITH_TIMEOUT(!m_factory->phoneInfoForNumber(PhoneNumber::normalized(QStringLiteral("+4915550002"))).id().isEmpty(), 10000);
    }

    // Runs before each test function and again before each data row, so no row sees the open chat,
    // menu or dialogs of the row before it.
    void init()
    {
        m_page = std::make_unique<ConversationsPage>();
        m_page->resize(1000, 640);
        m_page->show();
        // Many checks ask isVisible() or compare positions on the screen, which mean something
        // only once the window is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        NuvvTest::signInService().clearLog();
        // Gives spam reports a successful answer by default. The test of the failing report
        // scripts its own answers instead.
        NuvvTest::signInService().script("POST", spamReportPath, {NuvvTest::TestAnswer::withStatus(200, "{}")});
        // Done last, so that whatever the page asked of the engine while it was built and shown
        // does not count as the work of a test.
        nuvv::sim::clearEngineCalls(m_engine);
    }

    // Runs after failed tests too, so it assumes nothing about how far a test came. Dialogs are
    // closed while the page still exists, and only then is the page destroyed.
    void cleanup()
    {
        NuvvTest::closeVisibleDialogs();
        m_page.reset();
        media()->clearCalls();
        // Objects released with deleteLater() normally go only when control returns to the event
        // loop. Delivering those events here makes sure that the next test does not come across
        // leftover boxes or menus.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // withoutConnection() lowers the session state on the shared factory. Restoring it here
        // and not in that test keeps later tests connected even if that one stops halfway.
        if (m_factory->sessionManager()->sessionState() != SessionManager::Connected)
            m_factory->sessionManager()->setSessionState(SessionManager::Connected);
    }

    void cleanupTestCase() { m_factory.reset(); }

    // The actions that only pass the contact on.
    void passingActions_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("jid");
        // The SIGNAL() text is stored as bytes so that one test body can spy on a different signal
        // in each row. A misspelt signature is noticed only when the spy is created.
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("argument");
        QTest::newRow("call") << int(ContactMenu::Call) << anna << QByteArray(SIGNAL(callRequest(QString))) << anna;
        QTest::newRow("profile") << int(ContactMenu::ViewProfile) << anna
                                 << QByteArray(SIGNAL(viewProfileRequest(QString))) << anna;
        QTest::newRow("message") << int(ContactMenu::InstantMessage) << bob
                                 << QByteArray(SIGNAL(showChatRequest(QString))) << bob;
        // The two phone-book signals carry the normalized telephone number, while the three rows
        // above pass the JID on unchanged.
        QTest::newRow("existing contact") << int(ContactMenu::AddToExistingContact) << unknownNumber
                                          << QByteArray(SIGNAL(addToContact(QString)))
                                          << PhoneNumber::normalized(QStringLiteral("+4915550001"));
        QTest::newRow("phone book") << int(ContactMenu::AddToPhoneBook) << unknownNumber
                                    << QByteArray(SIGNAL(saveToPhoneBook(QString)))
                                    << PhoneNumber::normalized(QStringLiteral("+4915550001"));
    }

    void passingActions()
    {
        QFETCH(int, action);
        QFETCH(QString, jid);
        QFETCH(QByteArray, signal);
        QFETCH(QString, argument);
        QSignalSpy passed(m_page.get(), signal.constData());
        act(action, jid);
        // Exactly one emission is expected, so an action connected twice would fail here. Together
        // with the two checks at the end this shows that the page leaves the work to its listener:
        // it asks nothing and changes nothing.
        QCOMPARE(passed.count(), 1);
        QCOMPARE(passed.at(0).at(0).toString(), argument);
        QVERIFY(!shownBox());
        QVERIFY(operations(m_engine).isEmpty());
    }

    void unknownActionsDoNothing()
    {
        // The slot takes a plain int, so numbers that belong to no handled action can reach it. A
        // large value and zero are tried, and neither may open a box or touch the engine.
        act(0x20000, anna);
        act(0, anna);
        QVERIFY(!shownBox());
        QVERIFY(operations(m_engine).isEmpty());
    }

    void addingToContactsSendsARequest_data()
    {
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("operation");
        QTest::newRow("person") << fay << QStringLiteral("sendSubscription");
        // A group goes into the roster, outside the favourites.
        QTest::newRow("group") << theirGroup << QStringLiteral("updateRosterItems");
    }

    void addingToContactsSendsARequest()
    {
        QFETCH(QString, jid);
        QFETCH(QString, operation);
        act(ContactMenu::AddToContacts, jid);
        // The whole list is compared, so the person must lead to a subscription alone and the
        // group to a roster update alone. QTRY allows for the operation being recorded after the
        // slot has returned.
        QTRY_COMPARE(operations(m_engine), QStringList{operation});
        QVERIFY(recordedArguments(m_engine, operation).contains(jid));
    }

    // Each destructive action acts only on its confirming button; Cancel leaves all as it was.
    void confirmations_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("confirmName");
        QTest::addColumn<QString>("confirmText");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<bool>("closesTheChat");
        // What the engine's record of the last operation names, and what it must leave out.
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QString>("leftOut");
        QTest::newRow("delete chat")
            << int(ContactMenu::RemoveFromHistory) << bob << bob
            << QStringLiteral("Entire chat is going to be deleted from your history.\nOther participants are still "
                              "going to see those messages.")
            << "deleteButton" << "Delete chat" << QStringList{"deleteEvents"} << true << QStringList{bob}
            << QString();
        QTest::newRow("leave chat")
            << int(ContactMenu::LeaveChat) << theirGroup << theirGroup
            << QStringLiteral("If you leave this chat, you will no longer be able to access the messages of this "
                              "chat.\nYou will also need to be invited back to join the chat")
            << "deleteButton" << "Leave chat" << QStringList{"changeConversation"} << true
            << QStringList{theirGroup, me} << QString();
        // The empty third value makes the test open the own group. The removal acts on the chat
        // that is shown, so the engine must be told to change the conversation, naming anna, and
        // the chat stays open.
        QTest::newRow("remove participant")
            << int(ContactMenu::RemoveFromConversation) << anna << QString()
            << QStringLiteral("Are you sure you want to remove this contact?") << "removeButton"
            << "Remove participant" << QStringList{"changeConversation"} << false << QStringList{anna}
            << QString();
        // The action is given the number, yet the record must contain book-entry-1, which proves
        // that the number was resolved to the entry. The name "Gus Book" must be absent, so
        // sending the entry back with its name still in it would fail.
        QTest::newRow("remove phone-book entry")
            << int(ContactMenu::RemoveFromPhoneBook) << bookNumber << bookNumber
            << QStringLiteral("Are you sure you want to remove this contact?") << "deleteButton" << "Delete contact"
            << QStringList{"updateAddressBookItem"} << true << QStringList{bookEntry} << QStringLiteral("Gus Book");
        // Her entry is keyed by her JID; she stays a user, and her chat stays open.
        QTest::newRow("remove a user from the phone book")
            << int(ContactMenu::RemoveFromPhoneBook) << hugo << hugo
            << QStringLiteral("Are you sure you want to remove this contact?") << "deleteButton"
            << "Delete contact" << QStringList{"updateAddressBookItem"} << false << QStringList{hugo}
            << QStringLiteral("Hugo Book");
    }

    void confirmations()
    {
        QFETCH(int, action);
        QFETCH(QString, jid);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        QFETCH(QString, confirmName);
        QFETCH(QString, confirmText);
        // This local hides the helper function of the same name, so the helper is called as
        // ::operations below. The global qualification reaches it although it sits in the unnamed
        // namespace.
        QFETCH(QStringList, operations);
        QFETCH(bool, closesTheChat);
        QFETCH(QStringList, named);
        QFETCH(QString, leftOut);
        // The own group is shown where the row names no chat.
        m_page->openConversation(shown.isEmpty() ? m_ownGroup : shown);
        // Remembered to prove that Cancel leaves the same chat open, and not merely some chat.
        const QString open = m_page->currentConversation();

        act(action, jid);
        // The box is deleted after it has been answered, at which point the QPointer turns null.
        // Waiting for !box therefore waits for the real end of the box, and a plain pointer would
        // be left dangling.
        QPointer<MessageBox> box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), text);
        QVERIFY(box->isModal());
        auto* confirming = box->findChild<QAbstractButton*>(confirmName);
        QVERIFY(confirming);
        QCOMPARE(confirming->text(), confirmText);
        QVERIFY(box->findChild<QAbstractButton*>(QStringLiteral("cancelButton")));
        box->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!box);
        QVERIFY(::operations(m_engine).isEmpty());
        QCOMPARE(m_page->currentConversation(), open);

        // Escape answers as Cancel does.
        act(action, jid);
        box = shownBox();
        QVERIFY(box);
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!box);
        QVERIFY(::operations(m_engine).isEmpty());

        // Third round, now confirmed. The two refused rounds before it left the record empty, so
        // everything found below comes from this one click.
        act(action, jid);
        box = shownBox();
        QVERIFY(box);
        box->findChild<QAbstractButton*>(confirmName)->click();
        QTRY_VERIFY(!box);
        QCOMPARE(::operations(m_engine), operations);
        QCOMPARE(m_page->currentConversation().isEmpty(), closesTheChat);
        // Taking the last element is possible because each row of the table lists at least one
        // operation.
        const QString recorded = recordedArguments(m_engine, operations.constLast());
        for (const QString& name : named)
            QVERIFY2(recorded.contains(name), qPrintable(recorded));
        if (!leftOut.isEmpty())
            QVERIFY2(!recorded.contains(leftOut), qPrintable(recorded));
    }

    // A running call or file transfer lengthens the question; confirming ends the call first.
    void runningActivitiesAreNamedAndEnded()
    {
        // The call has to be running before the question is asked, because the text is chosen by
        // what is going on in that chat.
        QVERIFY(startCallTo(bob));
        act(ContactMenu::RemoveFromHistory, bob);
        QPointer<MessageBox> box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Entire chat is going to be deleted from your history") + activitiesSuffix
                     + QStringLiteral("Other participants are still going to see those messages."));
        box->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
        QTRY_VERIFY(!box);
        const QStringList done = operations(m_engine);
        QVERIFY(done.contains(QStringLiteral("hangup")));
        // indexOf() gives -1 for a missing name. If the chat were never deleted, the comparison
        // would be 0 < -1 with the hangup in first place, so this line also proves that
        // deleteEvents was sent.
        QVERIFY(done.indexOf(QStringLiteral("hangup")) < done.indexOf(QStringLiteral("deleteEvents")));
    }

    void leavingWithACallNamesIt()
    {
        QVERIFY(startCallTo(m_ownGroup));
        act(ContactMenu::LeaveChat, m_ownGroup);
        QPointer<MessageBox> box = shownBox();
        QVERIFY(box);
        QVERIFY(box->text().contains(activitiesSuffix));
        box->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!box);
        // startCallTo() creates its call in the simulator and not through placeCall, so it adds
        // nothing to this list. An empty list thus means that Cancel neither hung up nor left the
        // group.
        QVERIFY(operations(m_engine).isEmpty());
    }

    // "Remove from history" on a telephone number removes its calls, after ending a running one.
    void removingTheCallsOfANumber()
    {
        QVERIFY(startCallTo(unknownNumber));
        // The signal has two overloads, one for a whole conversation and one for a single event,
        // so the spy names the parameter type. The same holds for the QOverload in the connection
        // that follows.
        QSignalSpy removals(m_page.get(), SIGNAL(removeCallFromHistoryRequest(talk::Conversation)));
        QStringList doneWhenAsked;
        // Takes a copy of the operations at the very moment the page asks for the removal. Looking
        // at the list afterwards could not tell whether the hangup came before the request or
        // after it.
        connect(m_page.get(), QOverload<talk::Conversation>::of(&ConversationsPage::removeCallFromHistoryRequest), this,
                [this, &doneWhenAsked] { doneWhenAsked = operations(m_engine); });
        act(ContactMenu::RemoveFromHistory, unknownNumber);
        QPointer<MessageBox> box = shownBox();
        QVERIFY(box);
        // Unlike the question for a chat with a person, this text stays the same although a call
        // is running.
        QCOMPARE(box->text(), QStringLiteral("All calls from this contact will be removed from your Chat history."));
        QCOMPARE(box->findChild<QAbstractButton*>(QStringLiteral("removeButton"))->text(), QStringLiteral("Remove"));
        box->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!box);
        QCOMPARE(removals.count(), 0);

        act(ContactMenu::RemoveFromHistory, unknownNumber);
        box = shownBox();
        QVERIFY(box);
        box->findChild<QAbstractButton*>(QStringLiteral("removeButton"))->click();
        QTRY_VERIFY(!box);
        QCOMPARE(removals.count(), 1);
        QCOMPARE(removals.at(0).at(0).value<talk::Conversation>().jid(), unknownNumber);
        QVERIFY(doneWhenAsked.contains(QStringLiteral("hangup")));
    }

    // A call-history row's menu removes that one call.
    void removingOneCall()
    {
        Row row(unknownNumber, QStringLiteral("call-event-7"));
        QSignalSpy removals(m_page.get(), SIGNAL(removeCallFromHistoryRequest(EventStorage::Event)));
        m_page->showContextMenu(QPoint(300, 200), row.index(), ContactMenu::CallHistoryMode, QRect());
        // Triggering an action may make the menu go away by itself, so it is held in a QPointer
        // and closed further down only if it still exists.
        QPointer<ContactMenu> menu = m_page->contactMenu();
        QVERIFY(menu && menu->menuAction(ContactMenu::RemoveCallFromHistory));
        menu->menuAction(ContactMenu::RemoveCallFromHistory)->trigger();
        QPointer<MessageBox> box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Are you sure you want to remove this call from history?"));
        QCOMPARE(box->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->text(), QStringLiteral("Delete call"));
        box->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
        QTRY_VERIFY(!box);
        QCOMPARE(removals.count(), 1);
        // The id comes from the row's EventIdRole, which shows that the page read the clicked row
        // and asks for that one event, not for all calls of the number.
        QCOMPARE(removals.at(0).at(0).value<EventStorage::Event>().id(), QStringLiteral("call-event-7"));
        if (menu)
            menu->close();

        // A row without an event id asks nothing.
        Row bare(unknownNumber, QString());
        // The menu still offers the action for such a row, and the test triggers it. Only the
        // missing id keeps the question from being asked.
        m_page->showContextMenu(QPoint(300, 200), bare.index(), ContactMenu::CallHistoryMode, QRect());
        QVERIFY(m_page->contactMenu());
        m_page->contactMenu()->menuAction(ContactMenu::RemoveCallFromHistory)->trigger();
        QVERIFY(!shownBox());
        m_page->contactMenu()->close();
    }

    // Empty JIDs, and groups where a person is meant, open nothing.
    void refusedInput_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("jid");
        // Nine slots are tried with an empty JID, and the loop below adds a group for three of
        // them, which makes twelve rows with names such as "blockContact group".
        for (const char* slot : {"deleteConversation", "leaveConversation", "removeFromConversation",
                                 "removeFromAddressBook", "removeFromContacts", "declineFriendRequest",
                                 "blockContact", "markAsSpamContact", "saveToContacts"})
            QTest::addRow("%s empty", slot) << QByteArray(slot) << QString();
        for (const char* slot : {"declineFriendRequest", "blockContact", "markAsSpamContact"})
            QTest::addRow("%s group", slot) << QByteArray(slot) << theirGroup;
    }

    void refusedInput()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, jid);
        // invokeMethod() returns false when there is no slot of that name and signature. A
        // misspelt name therefore fails here and cannot pass for a slot that politely did nothing.
        QVERIFY(QMetaObject::invokeMethod(m_page.get(), slot.constData(), Q_ARG(QString, jid)));
        QVERIFY(!shownBox());
        // QDialog is the widest type to ask for, so this rules out a dialog of whatever kind below
        // the page.
        QVERIFY(!shownDialog<QDialog>());
        QVERIFY(operations(m_engine).isEmpty());
    }

    // The dialogs act on their own JID once accepted, and only then.
    void dialogs_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("jid");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<int>("spamReports");
        const QStringList block{"updatePrivacyItems"};
        // For carl, whose request is still open, blocking first answers the request and then
        // updates the privacy list. The test compares the lists in order, so the two may not be
        // swapped.
        const QStringList refuseAndBlock{"sendSubscription", "updatePrivacyItems"};
        QTest::newRow("remove contact") << int(ContactMenu::RemoveFromContacts) << anna << false << true
                                        << QStringList{"updateRosterItems"} << 0;
        QTest::newRow("remove contact cancelled") << int(ContactMenu::RemoveFromContacts) << anna << false << false
                                                  << QStringList() << 0;
        QTest::newRow("block") << int(ContactMenu::BlockContact) << bob << false << true << block << 0;
        // The box in the block dialog adds a spam report to the block without changing the engine
        // operations. The spam action sends its report without any box, as the rows further down
        // show.
        QTest::newRow("block and report") << int(ContactMenu::BlockContact) << bob << true << true << block << 1;
        QTest::newRow("block an asker") << int(ContactMenu::BlockContact) << carl << false << true << refuseAndBlock
                                        << 0;
        // Ticks the box and then cancels, to show that the box alone neither blocks nor reports.
        QTest::newRow("block cancelled") << int(ContactMenu::BlockContact) << bob << true << false << QStringList()
                                         << 0;
        QTest::newRow("spam") << int(ContactMenu::MarkAsSpam) << bob << false << true << block << 1;
        QTest::newRow("spam of an asker") << int(ContactMenu::MarkAsSpam) << carl << false << true << refuseAndBlock
                                          << 1;
        QTest::newRow("spam cancelled") << int(ContactMenu::MarkAsSpam) << bob << false << false << QStringList()
                                        << 0;
    }

    void dialogs()
    {
        QFETCH(int, action);
        QFETCH(QString, jid);
        QFETCH(bool, tick);
        QFETCH(bool, accept);
        QFETCH(QStringList, operations);
        QFETCH(int, spamReports);
        m_page->openConversation(jid);
        act(action, jid);
        ContactActionDialog* dialog = shownDialog<ContactActionDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->jid(), jid);
        if (tick)
            dialog->findChild<QCheckBox*>()->setChecked(true);
        dialog->findChild<QAbstractButton*>(accept ? QStringLiteral("YesButton") : QStringLiteral("CancelButton"))
            ->click();
        // For a cancelled row the expected list is empty, so this passes at once and cannot notice
        // an operation that comes late.
        QTRY_COMPARE(::operations(m_engine), operations);
        // The contact's own chat was opened above. Accepting any of these dialogs closes it, and
        // cancelling leaves it open, so the flag for accepting doubles as the expected result.
        QCOMPARE(m_page->currentConversation().isEmpty(), accept);
        QTRY_COMPARE(NuvvTest::signInService().requestCount(spamReportPath), spamReports);
        if (spamReports) {
            const QJsonObject report =
                QJsonDocument::fromJson(NuvvTest::signInService().requests(spamReportPath).first().body).object();
            // The report names people by the node of their JID: for bob's JID the expected value
            // is "bob", without the domain.
            QCOMPARE(report.value("username").toString(), talk::jidNode(jid));
            const QJsonArray messages = report.value("messages").toArray();
            QCOMPARE(messages.size(), 1);
            const QJsonObject quoted = messages.at(0).toObject();
            QCOMPARE(quoted.value("author").toString(), talk::jidNode(jid));
            // The single quoted message is the same for bob, a friend, and for carl, who is
            // asking: type FriendRequest with an empty id.
            QCOMPARE(quoted.value("type").toString(), QStringLiteral("FriendRequest"));
            QVERIFY(quoted.value("id").toString().isEmpty());
        } else {
            // The count was zero already, so the check above passed immediately. The short wait
            // gives an unwanted report time to arrive before it is ruled out.
            QTest::qWait(100);
            QCOMPARE(NuvvTest::signInService().requestCount(spamReportPath), 0);
        }
    }

    // The request bar of the chat reaches the decline dialog; its box blocks as well.
    void decliningARequest_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QStringList>("operations");
        QTest::newRow("decline") << false << QStringList{"sendSubscription"};
        QTest::newRow("decline and block") << true << QStringList{"sendSubscription", "updatePrivacyItems"};
    }

    void decliningARequest()
    {
        QFETCH(bool, tick);
        QFETCH(QStringList, operations);
        // Sends the chat page's own signal as its request bar would, so the connection from the
        // chat page to the dialog is tested along with the dialog.
        emit m_page->chatPage()->declineFriendRequest(carl);
        auto* dialog = shownDialog<DeclineFriendRequestDialog>();
        QVERIFY(dialog);
        dialog->findChild<QCheckBox*>()->setChecked(tick);
        dialog->findChild<QAbstractButton*>(QStringLiteral("YesButton"))->click();
        // Without the tick only the refusal may be sent. With it the block follows the refusal, in
        // that order.
        QTRY_COMPARE(::operations(m_engine), operations);
        QVERIFY(recordedArguments(m_engine, "sendSubscription").contains(carl));
    }

    // Without the connection, block and spam only say so.
    void withoutConnection_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("says");
        QTest::newRow("block") << int(ContactMenu::BlockContact)
                               << QStringLiteral("You cannot block the contact at this moment due to no internet "
                                                 "connection.\n\nPlease make sure you have a stable connection and "
                                                 "try again.");
        QTest::newRow("spam") << int(ContactMenu::MarkAsSpam)
                              << QStringLiteral("You cannot mark as spam the contact at this moment due to no "
                                                "internet connection.\n\nPlease make sure you have a stable "
                                                "connection and try again.");
    }

    void withoutConnection()
    {
        QFETCH(int, action);
        QFETCH(QString, says);
        act(action, bob);
        ContactActionDialog* dialog = shownDialog<ContactActionDialog>();
        QVERIFY(dialog);
        // Only the block dialog has its box ticked. This way both rows would send a spam report if
        // the missing connection were ignored, and the zero count at the end means something for
        // each.
        if (auto* block = qobject_cast<BlockContactDialog*>(dialog))
            block->findChild<QCheckBox*>()->setChecked(true);
        // The state drops after the dialog has opened, so what is tested is the check made when
        // the user accepts, not one made when the dialog is opened.
        m_factory->sessionManager()->setSessionState(SessionManager::LoggedIn);
        dialog->findChild<QAbstractButton*>(QStringLiteral("YesButton"))->click();
        QTRY_VERIFY(shownBox());
        // The box's text holds only the application's name. The explanation is in the informative
        // text, which is why the two are compared separately.
        QCOMPARE(shownBox()->text(), QCoreApplication::applicationName());
        QCOMPARE(shownBox()->informativeText(), says);
        QTest::qWait(100);
        QVERIFY(operations(m_engine).isEmpty());
        QCOMPARE(NuvvTest::signInService().requestCount(spamReportPath), 0);
    }

    void failedSpamReportSaysSo()
    {
        // The request tries again a few times before it gives up.
        NuvvTest::signInService().script("POST", spamReportPath,
                                         QList<NuvvTest::TestAnswer>() << NuvvTest::TestAnswer::withStatus(500, "{}")
                                                                       << NuvvTest::TestAnswer::withStatus(500, "{}")
                                                                       << NuvvTest::TestAnswer::withStatus(500, "{}")
                                                                       << NuvvTest::TestAnswer::withStatus(500, "{}")
                                                                       << NuvvTest::TestAnswer::withStatus(500, "{}")
                                                                       << NuvvTest::TestAnswer::withStatus(500, "{}"));
        act(ContactMenu::MarkAsSpam, bob);
        ContactActionDialog* dialog = shownDialog<ContactActionDialog>();
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton*>(QStringLiteral("YesButton"))->click();
        // The box appears only after the last retry has failed, so this wait is much longer than
        // the usual one, even with the time scale set in initTestCase().
        QTRY_VERIFY_WITH_TIMEOUT(shownBox(), 30000);
        QCOMPARE(shownBox()->text(), QStringLiteral("Mark as spam"));
        QCOMPARE(shownBox()->informativeText(),
                 QStringLiteral("Sorry. We are unable to send your spam report at this time.\nPlease try again in a "
                                "few minutes."));
        // At least one request is demanded and no exact number, so the number of retries can
        // change without breaking this test.
        QVERIFY(NuvvTest::signInService().requestCount(spamReportPath) >= 1);
    }

    // A row's menu closes for any call; a participant's only for calls of the shown chat.
    void menusCloseForCalls()
    {
        Row row(anna);
        m_page->showContextMenu(QPoint(300, 200), row.index(), ContactMenu::ContactListMode, QRect());
        QPointer<ContactMenu> listMenu = m_page->contactMenu();
        QVERIFY(listMenu);
        // Fay has nothing to do with anna's row, which shows that a menu opened from a list closes
        // for a call with somebody else.
        QVERIFY(startCallTo(fay));
        QTRY_VERIFY(!listMenu);

        m_page->openConversation(bob);
        emit m_page->chatPage()->showParticipantMenu(QPoint(300, 200), anna, ContactMenu::ParticipantMode, QRect());
        QPointer<ContactMenu> participantMenu = m_page->contactMenu();
        QVERIFY(participantMenu);
        // The menu is about anna, but the chat shown is bob's. A call to her must leave the menu
        // open, because the chat decides and not the person in the menu.
        QVERIFY(startCallTo(anna));
        // That something does not happen can only be checked after giving it a moment to happen.
        QTest::qWait(50);
        QVERIFY(participantMenu);
        QVERIFY(startCallTo(bob));
        QTRY_VERIFY(!participantMenu);
    }

    // Only the owner of the shown group may remove its members.
    void removingParticipantsIsTheOwners_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("own group") << true;
        QTest::newRow("their group") << false;
    }

    void removingParticipantsIsTheOwners()
    {
        QFETCH(bool, own);
        m_page->openConversation(own ? m_ownGroup : theirGroup);
        emit m_page->chatPage()->showParticipantMenu(QPoint(300, 200), bob, ContactMenu::ParticipantMode, QRect());
        ContactMenu* menu = m_page->contactMenu();
        QVERIFY(menu);
        QAction* remove = menu->menuAction(ContactMenu::RemoveFromConversation);
        QVERIFY(remove);
        // The action exists in the menu either way and is merely disabled for a group of others.
        // Bob was put into theirGroup but not into the own one, so the result follows the
        // ownership of the shown group and not his membership.
        QCOMPARE(remove->isEnabled(), own);
        menu->close();
    }

    // The header's menu opens to the left of the click.
    void headerMenuOpensLeftOfTheClick()
    {
        m_page->openConversation(bob);
        const QPoint click(700, 100);
        emit m_page->chatPage()->showParticipantMenu(click, bob, ContactMenu::HeaderMode, QRect());
        ContactMenu* menu = m_page->contactMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // The menu's top right corner is meant to meet the click. With a menu 180 pixels wide and
        // a click at (700, 100), the menu starts at (520, 100).
        QCOMPARE(menu->geometry().topLeft(), QPoint(click.x() - menu->sizeHint().width(), click.y()));
        menu->close();
    }

    // Add-to-contacts and phone-book actions open their pop-up beside the row.
    void popups_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("jid");
        QTest::addColumn<QByteArray>("className");
        // The side on which the pop-up has its arrow tells where it stands: beside a row of a list
        // the arrow is on the left, and for a participant it is on top.
        QTest::addColumn<int>("arrow");
        QTest::newRow("request from a list") << int(ContactMenu::ContactListMode) << int(ContactMenu::AddToContacts)
                                             << fay << QByteArray("SendFriendRequestPopup")
                                             << int(PopupWindow::ArrowLeft);
        QTest::newRow("request from a participant")
            << int(ContactMenu::ParticipantMode) << int(ContactMenu::AddToContacts) << fay
            << QByteArray("SendFriendRequestPopup") << int(PopupWindow::ArrowTop);
        QTest::newRow("new entry from a list") << int(ContactMenu::ConversationListMode)
                                               << int(ContactMenu::AddToPhoneBook) << unknownNumber
                                               << QByteArray("SaveToPhoneBookDialog") << int(PopupWindow::ArrowLeft);
        QTest::newRow("existing entry from a participant")
            << int(ContactMenu::ParticipantMode) << int(ContactMenu::AddToExistingContact) << unknownNumber
            << QByteArray("AddToPhoneBookDialog") << int(PopupWindow::ArrowTop);
    }

    void popups()
    {
        QFETCH(int, context);
        QFETCH(int, action);
        QFETCH(QString, jid);
        QFETCH(QByteArray, className);
        QFETCH(int, arrow);
        const QRect rowRect(100, 150, 240, 56);
        Row row(jid);
        // Participant menus come in through the signal of the chat page and list menus through the
        // page's own method. Both receive the same rectangle of the row, which the pop-up is
        // placed by.
        if (context == ContactMenu::ParticipantMode)
            emit m_page->chatPage()->showParticipantMenu(QPoint(300, 200), jid, context, rowRect);
        else
            m_page->showContextMenu(QPoint(300, 200), row.index(), context, rowRect);
        QPointer<ContactMenu> menu = m_page->contactMenu();
        QVERIFY(menu);
        QVERIFY(menu->menuAction(action));
        menu->menuAction(action)->trigger();
        PopupWindow* popup = shownDialog<PopupWindow>();
        QVERIFY(popup);
        // shownDialog() accepts any kind of PopupWindow, so the exact class is compared by name.
        // This is what tells the dialog for a new entry from the one for an existing entry.
        QCOMPARE(QByteArray(popup->metaObject()->className()), className);
        QCOMPARE(int(popup->arrowPosition()), arrow);
        // Nobody keeps the pop-up after it is closed, so it has to delete itself. Without the
        // attribute each use would leave a hidden one behind as a child of the page.
        QVERIFY(popup->testAttribute(Qt::WA_DeleteOnClose));
        // Opening the pop-up sends nothing yet; that is left to its own button, as the next test
        // shows.
        QVERIFY(operations(m_engine).isEmpty());
        if (menu)
            menu->close();
    }

    void theRequestPopUpSendsTheTypedMessage()
    {
        Row row(fay);
        m_page->showContextMenu(QPoint(300, 200), row.index(), ContactMenu::ContactListMode, QRect(100, 150, 240, 56));
        m_page->contactMenu()->menuAction(ContactMenu::AddToContacts)->trigger();
        auto* popup = shownDialog<SendFriendRequestPopup>();
        QVERIFY(popup);
        // Typed key by key into the real editor, so the text goes the way of a user's input. The
        // apostrophe is not escaped in JSON, so the same literal can be searched for in the
        // record.
        QTest::keyClicks(popup->findChild<TextEdit*>(), QStringLiteral("It's Fay from the choir"));
        popup->findChild<QAbstractButton*>(QStringLiteral("sendFriendRequestButton"))->click();
        QTRY_COMPARE(operations(m_engine), QStringList{"sendSubscription"});
        QVERIFY(recordedArguments(m_engine, "sendSubscription").contains(QStringLiteral("It's Fay from the choir")));
    }

    // A phone-book dialog beside a row of the lists goes when the rows move.
    void phoneBookDialogClosesWhenTheListMoves()
    {
        Row row(unknownNumber);
        m_page->showContextMenu(QPoint(300, 200), row.index(), ContactMenu::ConversationListMode,
                                QRect(100, 150, 240, 56));
        m_page->contactMenu()->menuAction(ContactMenu::AddToPhoneBook)->trigger();
        QPointer<SaveToPhoneBookDialog> dialog = shownDialog<SaveToPhoneBookDialog>();
        QVERIFY(dialog);
        // Sends the model's signal by hand, with no row really moving: the dialog has to react to
        // the announcement alone. The QPointer then shows that it was deleted and not just hidden.
        emit m_page->activityView()->model()->layoutChanged();
        QTRY_VERIFY(!dialog);
    }

    void audioCallOpensTheChatThenCalls()
    {
        // An empty JID must not open a chat. It goes first, while no chat is open yet, so that the
        // check can tell.
        m_page->startAudioCall(QString());
        QVERIFY(m_page->currentConversation().isEmpty());
        m_page->startAudioCall(bob);
        QCOMPARE(m_page->currentConversation(), bob);
        QTRY_COMPARE(operations(m_engine).count(QStringLiteral("placeCall")), 1);
        const QString placed = recordedArguments(m_engine, "placeCall");
        // The JID is among the recorded arguments and the last argument is false, which is how
        // this test recognizes a call placed as an audio call.
        QVERIFY2(placed.contains(bob) && placed.endsWith(QLatin1String("false]")), qPrintable(placed));
    }

    // A pop-up beside a row of a list with a scroll bar opens right of the bar, not over it.
    void popUpsClearTheScrollBar_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("short list") << 2;
        QTest::newRow("long list") << 40;
    }

    void popUpsClearTheScrollBar()
    {
        QFETCH(int, rows);
        // The view does not take ownership of a model set on it, so the rows live in this
        // function. When they are destroyed before the page, the view falls back to an empty
        // model.
        QStandardItemModel guests;
        for (int i = 0; i < rows; ++i) {
            auto* item = new QStandardItem(QStringLiteral("Guest %1").arg(i));
            item->setData(QStringLiteral("guest%1").arg(i) + domain, AbstractConversationModel::IdRole);
            guests.appendRow(item);
        }
        // The contacts view is on the tab with index 1. It has to be the current tab, because a
        // scroll bar on a hidden tab never counts as visible.
        m_page->tabWidget()->setCurrentIndex(1);
        ConversationView* view = m_page->contactsView();
        view->setModel(&guests);
        QScrollBar* bar = view->verticalScrollBar();
        // Two rows fit into the view and forty do not. The view lays itself out with a delay, so
        // the state of the bar has to be waited for.
        QTRY_COMPARE(bar->isVisible(), rows > 2);
        const QModelIndex first = guests.index(0, 0);
        const QPoint click = view->viewport()->mapToGlobal(view->visualRect(first).center());
        emit view->contextMenuRequested(click, first);
        QVERIFY(m_page->contactMenu());
        m_page->contactMenu()->menuAction(ContactMenu::AddToContacts)->trigger();
        auto* popup = shownDialog<SendFriendRequestPopup>();
        QVERIFY(popup);
        QCOMPARE(popup->arrowPosition(), PopupWindow::ArrowLeft);
        const QWidget* edge = bar->isVisible() ? static_cast<QWidget*>(bar) : view->viewport();
        // The pop-up should start at the last pixel column of the edge. For a bar 12 pixels wide
        // that begins at x = 300 on the screen this is 300 + 11 = 311; without a bar the right
        // edge of the viewport takes its place.
        QCOMPARE(popup->x(), edge->mapToGlobal(QPoint(edge->width() - 1, 0)).x());
        popup->close();
    }

    void birthdayRowsAreMarkedSeenWhenOpened()
    {
        QStandardItemModel rows;
        // Anna gets row 0 with the birthday mark and bob row 1 without it, so the two clicks below
        // differ in nothing but that role.
        for (const QString& jid : {anna, bob}) {
            auto* item = new QStandardItem;
            item->setData(jid, AbstractConversationModel::IdRole);
            item->setData(jid == anna, AbstractConversationModel::BirthdayRole);
            rows.appendRow(item);
        }
        // The settings belong to the shared factory, so entries of an earlier test are cleared
        // before counting.
        m_factory->settings()->setBirthdaysSeenInActivity(QJsonObject());
        // Bob is clicked first: his chat opens but nothing is noted. With the order reversed,
        // anna's entry would already be there and the empty check could not be made.
        emit m_page->activityView()->itemClicked(rows.index(1, 0));
        QCOMPARE(m_page->currentConversation(), bob);
        QVERIFY(m_factory->settings()->birthdaysSeenInActivity().isEmpty());
        emit m_page->activityView()->itemClicked(rows.index(0, 0));
        QCOMPARE(m_page->currentConversation(), anna);
        const QJsonObject seen = m_factory->settings()->birthdaysSeenInActivity();
        QCOMPARE(seen.keys(), QStringList{anna});
    }

    // Removing or blocking the contact whose chat is open closes that chat and opens no other,
    // from either tab: the chats opened before it stay closed until the user picks one.
    void removingTheOpenChatsContactOpensNoOtherChat_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("action");
        QTest::newRow("contacts tab, remove") << 1 << int(ContactMenu::RemoveFromContacts);
        QTest::newRow("contacts tab, block") << 1 << int(ContactMenu::BlockContact);
        QTest::newRow("chats tab, remove") << 0 << int(ContactMenu::RemoveFromContacts);
        QTest::newRow("chats tab, block") << 0 << int(ContactMenu::BlockContact);
    }

    void removingTheOpenChatsContactOpensNoOtherChat()
    {
        QFETCH(int, tab);
        QFETCH(int, action);
        // The data rows share one roster, and each of them removes or blocks a friend. The number
        // gives every row new accounts: first1, second1 and third1 for the first row, first2 and
        // so on for the next.
        static int round = 0;
        ++round;
        const QStringList friends{QStringLiteral("first%1").arg(round) + domain,
                                  QStringLiteral("second%1").arg(round) + domain,
                                  QStringLiteral("third%1").arg(round) + domain};
        // The accounts are created before they are made friends, so that the roster entries refer
        // to people the simulated world knows.
        for (const QString& jid : friends)
            nuvv::sim::addAccount(jid, QStringLiteral("x"));
        NuvvTest::makeFriends(m_engine, friends);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(friends.begin(), friends.end(),
                                             [this](const QString& jid) { return talk()->isInRoster(jid); }),
                                 5000);
        m_page->tabWidget()->setCurrentIndex(tab);
        ConversationView* contacts = m_page->contactsView();
        auto* roster = static_cast<AbstractConversationModel*>(contacts->model());
        for (const QString& jid : friends) {
            // On the contacts tab the chats are opened with real mouse clicks, which also selects
            // rows in the list. That selection could move to a neighbour when a row goes away,
            // which is the case this test is after.
            if (tab == 1) {
                const QModelIndex row = roster->indexOf(jid);
                QVERIFY(row.isValid());
                // The row may lie outside the visible part of the list. Scrolling to it first
                // makes the rectangle used for the click fall within the viewport.
                contacts->scrollTo(row);
                QTest::mouseClick(contacts->viewport(), Qt::LeftButton, {}, contacts->visualRect(row).center());
            } else {
                m_page->openConversation(jid);
            }
            QCOMPARE(m_page->currentConversation(), jid);
        }
        // The second of the three friends is chosen and opened again, so when the contact goes
        // there are chats opened before it and neighbours in the list to fall back on, none of
        // which may open.
        const QString gone = friends.at(1);
        m_page->openConversation(gone);
        act(action, gone);
        ContactActionDialog* dialog = shownDialog<ContactActionDialog>();
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton*>(QStringLiteral("YesButton"))->click();
        // Blocking and removing end in different states, so each action waits for its own: the
        // block list for one, the missing roster entry for the other.
        QTRY_VERIFY_WITH_TIMEOUT(action == int(ContactMenu::BlockContact) ? talk()->isBlocked(gone)
                                                                          : !talk()->isInRoster(gone),
                                 5000);
        // The engine's answer comes and goes; nothing opens meanwhile.
        QTest::qWait(300);
        QCOMPARE(m_page->currentConversation(), QString());
        // An empty current conversation is not enough: the input bar must be gone as well, or the
        // user could still type with no chat open.
        QVERIFY(!m_page->chatPage()->inputBar()->isVisible());
    }

    // Checks only that the pictures could be saved, not what is in them. Each widget is waited for
    // or verified before it is captured, and the question about deleting is closed without an
    // answer, so bob's chat remains.
    void screenshots()
    {
        m_page->openConversation(bob);
        Row row(bob);
        m_page->showContextMenu(QPoint(200, 160), row.index(), ContactMenu::ContactListMode, QRect());
        QVERIFY(m_page->contactMenu());
        QTRY_VERIFY(m_page->contactMenu()->isVisible());
        QVERIFY(!NuvvTest::saveScreenshot(m_page->contactMenu(), QStringLiteral("contact-menu")).isEmpty());
        m_page->contactMenu()->close();

        act(ContactMenu::RemoveFromHistory, bob);
        QVERIFY(shownBox());
        QVERIFY(!NuvvTest::saveScreenshot(shownBox(), QStringLiteral("delete-chat-confirmation")).isEmpty());
        shownBox()->close();

        act(ContactMenu::BlockContact, bob);
        QVERIFY(shownDialog<BlockContactDialog>());
        QVERIFY(!NuvvTest::saveScreenshot(shownDialog<BlockContactDialog>(), QStringLiteral("block-contact-dialog"))
                     .isEmpty());
    }

private:
    // Declared before the page on purpose of order: members are destroyed in reverse, so the page
    // goes before the factory even when cleanup() has not released it.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ConversationsPage> m_page;
    // Not owned. Set once in initTestCase() and used by nearly every check through operations()
    // and recordedArguments().
    nuvv::ITalk* m_engine = nullptr;
    QString m_ownGroup;
    int m_calls = 0;
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the code generated
// by moc has to be included at the end, after the class is complete.
NUVV_TEST_MAIN(TestConversationsPageActions)
#include "tst_conversationspageactions.moc"
