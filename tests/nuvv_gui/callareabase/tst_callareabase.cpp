/*
 * Tests the call area base class through a small subclass, with calls, devices and engine answers
 * supplied by a simulated engine. A typical test makes a call with call(), hands its jid to the
 * area with setCall(), works the add-participant menu or the dial pad, and then looks at message
 * boxes and at the log of recorded engine calls. The application and its session are shared by all
 * tests, while the area is built anew for each. The engine log carries over between tests, so a
 * test either compares with an earlier count or clears the log first.
 */
#include "signedin.h"
#include "support/core/callscript.h"
#include "support/talk/engineaccount.h"
#include "testmain.h"
#include "toplevelwidgets.h"

#include "activity_v2/conversationview.h"
#include "activity_v2/createconversationpopup.h"
#include "chat_v2/abstractcallareawidget.h"
#include "paidcalls/dialpadwidget.h"
#include "phoneentry/phonelineedit.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/popupwindow.h"
#include "widgets/searchlineedit.h"

#include "nuvv/sim.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

using NuvvTest::CallScript;

namespace {

const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString londonNumber = QStringLiteral("+442079460000");

// The base with the expanded and full-screen flags of its own, as the two areas keep them.
class PlainCallArea : public AbstractCallAreaWidget
{
public:
    using AbstractCallAreaWidget::showAddParticipantMenu;

    // Public, so the tests can read the state without going through the overridden getters.
    bool expanded = false;
    bool fullScreen = false;

    void setCallAreaExpanded(bool on) override
    {
        // Stored before the signal goes out, so a listener that asks isCallAreaExpanded() gets the
        // new value.
        expanded = on;
        emit toggleChat(on);
    }
    bool isCallAreaExpanded() const override { return expanded; }
    void setFullScreenState(bool on) override
    {
        // Nothing else happens here: any expanding or closing of popups seen in the tests comes
        // from listeners to the signal.
        fullScreen = on;
        emit toggleFullScreen(on);
    }
    bool isFullScreenState() const override { return fullScreen; }
};

// Returns null when no box is visible and does not wait, so the caller must have let the box
// appear first.
MessageBox* shownBox()
{
    const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

void closeBoxes()
{
    for (MessageBox* box : NuvvTest::visibleTopLevels<MessageBox>())
        box->reject();
}

} // namespace

class TestCallAreaBase : public QObject
{
    Q_OBJECT

    std::unique_ptr<Factory> m_factory;
    // Members are destroyed in reverse order, so the area goes first, then the script, and the
    // application last.
    CallScript m_script;
    std::unique_ptr<PlainCallArea> m_area;
    // Not reset between tests, so call ids stay unique over the whole run.
    int m_callCount = 0;

    talk::MediaEngine* media() const { return m_factory->talk()->mediaEngine(); }

    // Makes a call with one remote party in the given state and waits until the media engine has a
    // wrapper for the jid. Returns null if the call could not be made or the wrapper was not ready
    // within 5 seconds, so callers wrap it in QVERIFY.
    nuvv::ICallInstance* call(const QString& jid, bool incoming, bool phone, nuvv::CALL_SESSION_STATE state)
    {
        nuvv::sim::CallSpec script;
        script.id = QStringLiteral("call-%1").arg(++m_callCount);
        script.remoteJid = jid;
        script.incoming = incoming;
        nuvv::ICallInstance* made = m_script.initiatedCall(script, media());
        if (!made)
            return nullptr;
        nuvv::sim::CallSessionSpec party;
        // The party id is derived from the call id: the third call made is "call-3" and its party
        // "call-3-party".
        party.id = script.id + QStringLiteral("-party");
        party.jid = jid;
        party.phone = phone;
        nuvv::ICallSession* session = nuvv::sim::addCallSession(made, party);
        nuvv::sim::setCallSessionState(session, state);
        // The wrapper follows the simulated engine with a delay. An active call must also be in
        // progress; for another state, such as ringing, the wrapper's existence is enough.
        const bool reached = QTest::qWaitFor(
            [this, jid, state] {
                const talk::CallInstance* wrapper = media()->callInstance(jid);
                return wrapper && (state != nuvv::CALL_SESSION_ACTIVE || wrapper->isInProgress());
            },
            5000);
        return reached ? made : nullptr;
    }

    // Replaces the device list of one kind with a single device or with none, then waits until the
    // media engine agrees. Without the wait a test could dial while the old device still counts as
    // usable.
    void setDevices(nuvv::MEDIA_DEVICE_TYPE kind, bool present)
    {
        QList<nuvv::sim::DeviceSpec> devices;
        if (present)
            devices << nuvv::sim::DeviceSpec{QStringLiteral("dev-%1").arg(kind), QStringLiteral("Device"), true, true};
        nuvv::sim::setDevices(kind, devices);
        const bool applied = QTest::qWaitFor(
            [this, kind, present] {
                // Any kind other than the microphone is checked against the speaker, so a further
                // kind would need its own branch.
                const talk::Device device =
                    kind == nuvv::MEDIA_DEVICE_MICROPHONE ? media()->microphoneDevice() : media()->speakerDevice();
                return device.isUsable() == present;
            },
            5000);
        QVERIFY(applied);
    }

    // Opens the add-participant menu, then its dial pad, and asks for a call to `number`.
    void dialFromTheMenu(const QString& number)
    {
        m_area->showAddParticipantMenu(QRect(200, 300, 28, 28));
        QVERIFY(m_area->addParticipantMenu());
        auto* callNumber = m_area->addParticipantMenu()->findChild<Button*>(QStringLiteral("callPhoneNumberButton"));
        QVERIFY(callNumber);
        callNumber->click();
        // Guarded pointer, because the popup is destroyed when the call request has been handled.
        QPointer<PopupWindow> popup = m_area->dialpadPopup();
        QVERIFY(popup);
        QCOMPARE(popup->objectName(), QStringLiteral("DialpadWidgetPopup"));
        // Opening the dial pad closes the menu, but the menu may go only after the event loop has
        // run.
        QTRY_VERIFY(!m_area->addParticipantMenu());
        auto* dialpad = popup->findChild<DialpadWidget*>();
        QVERIFY(dialpad);
        QCOMPARE(dialpad->mode(), DialpadWidget::PopupMode);
        // The signal is emitted directly instead of typing on the pad, so any string reaches the
        // area, even a malformed one like "12".
        emit dialpad->startCallRequest(number);
        // Whether the call is accepted or refused, the pad has to close; callers look for a
        // message box after this.
        QTRY_VERIFY(!popup);
    }

    // Counts since the log was last cleared, not since the test began.
    int engineCallCount(const QString& operation) const
    {
        return nuvv::sim::engineCalls(m_script.session(), operation).size();
    }

private slots:
    void initTestCase()
    {
        // Switched on before sign-in, so engine calls made while signing in are recorded as well.
        nuvv::sim::recordEngineCalls(true);
        // Set before the application is created, so that code reading it at start-up finds it.
        qputenv("ZUBB_TIME_SCALE", "25");
        m_factory = NuvvTest::signedInForCalls(me, m_script);
        QVERIFY(m_factory);
    }

    void init()
    {
        m_area = std::make_unique<PlainCallArea>();
        m_area->resize(600, 300);
        m_area->show();
    }

    void cleanup()
    {
        // Boxes are rejected while the area that may listen to them still exists; only then do the
        // area and the scripted calls go.
        closeBoxes();
        m_area.reset();
        m_script.reset();
        // Runs the event loop for a moment, so work queued by the teardown is done before the
        // devices change.
        QTest::qWait(50);
        // Some tests remove a device, and this also runs after a failed test, so the next one
        // starts with both.
        setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, true);
        setDevices(nuvv::MEDIA_DEVICE_SPEAKER, true);
    }

    void expandedStateFollowsTheConversation()
    {
        // The state is kept per conversation: anna is expanded, ben starts collapsed, and going
        // back to anna expands the area again. clear() collapses the area but remembers anna's
        // state, so the last setCall() finds it expanded.
        m_area->setCall(anna);
        QVERIFY(!m_area->expanded);
        m_area->setCallAreaExpanded(true);
        m_area->setCall(ben);
        QVERIFY2(!m_area->expanded, "a conversation seen first starts collapsed");
        m_area->setCall(anna);
        QVERIFY(m_area->expanded);
        m_area->clear();
        QVERIFY(m_area->conversationJid().isEmpty());
        QVERIFY(!m_area->expanded);
        m_area->setCall(anna);
        QVERIFY2(m_area->expanded, "clear() records the state too");
    }

    void clearAlwaysLeavesFullScreen()
    {
        m_area->setCall(anna);
        // Created after setCall(), so just the signals caused by clear() are counted.
        QSignalSpy fullScreen(m_area.get(), &AbstractCallAreaWidget::toggleFullScreen);
        // The area was not in full screen, yet the signal is expected once with false.
        m_area->clear();
        QCOMPARE(fullScreen.count(), 1);
        QCOMPARE(fullScreen.first().first().toBool(), false);
    }

    void fullScreenExpandsAndClosesThePopups()
    {
        m_area->setCall(anna);
        m_area->showAddParticipantMenu(QRect(200, 300, 28, 28));
        QPointer<PopupWindow> menu = m_area->addParticipantMenu();
        QVERIFY(menu && menu->isVisible());
        QSignalSpy chat(m_area.get(), &AbstractCallAreaWidget::toggleChat);
        m_area->setFullScreenState(true);
        QVERIFY(m_area->expanded);
        // Exactly one toggleChat shows that the area was expanded once and not toggled back and
        // forth.
        QCOMPARE(chat.count(), 1);
        QTRY_VERIFY(!menu);
        m_area->setFullScreenState(false);
        // Leaving full screen brings back the collapsed state from before it.
        QVERIFY(!m_area->expanded);
    }

    void addFromContactsOpensTheAddPeoplePopup()
    {
        m_area->setCall(anna);
        m_area->showAddParticipantMenu(QRect(200, 300, 28, 28));
        QPointer<PopupWindow> menu = m_area->addParticipantMenu();
        auto* fromContacts = menu->findChild<Button*>(QStringLiteral("addFromContactsButton"));
        QVERIFY(fromContacts);
        QCOMPARE(fromContacts->text(), QStringLiteral("Add from contacts list"));
        fromContacts->click();
        // The popup is there right after the click, while the menu may take some turns of the
        // event loop to go.
        QPointer<CreateConversationPopup> people = m_area->addPeoplePopup();
        QVERIFY(people && people->isVisible());
        QTRY_VERIFY(!menu);
        // Dropping the conversation must take the popup with it, since it would add people to a
        // call no longer shown.
        m_area->clear();
        QTRY_VERIFY(!people);
    }

    // From a call, a contact ticked by keyboard alone joins the group made of the call: the
    // count follows the tick, the topic takes the keyboard after Next and Return makes it.
    void addPeopleToTheCallByKeyboard()
    {
        NuvvTest::makeFriends(m_script.session(), {ben});
        // The popup is searched for ben below, so he has to be in the roster before it opens.
        QTRY_VERIFY(m_factory->talk()->isInRoster(ben));
        m_area->setCall(anna);
        m_area->showAddParticipantMenu(QRect(200, 300, 28, 28));
        m_area->addParticipantMenu()->findChild<Button*>(QStringLiteral("addFromContactsButton"))->click();
        QPointer<CreateConversationPopup> people = m_area->addPeoplePopup();
        QVERIFY(people && people->isVisible());
        auto* field = people->findChild<SearchLineEdit*>();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QTest::keyClicks(field, QStringLiteral("ben"));
        auto* list = people->findChildren<ConversationView*>().value(0);
        // The model is a tree: the search must leave one top-level row with one contact under it.
        // The row count is tested first, so index(0, 0) is asked for only when that row exists.
        QTRY_VERIFY(list->model()->rowCount() == 1 && list->model()->rowCount(list->model()->index(0, 0)) == 1);
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        // An index without a valid parent is the top-level row, which is not a contact; Down moves
        // to the contact below it.
        if (!list->currentIndex().parent().isValid())
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(people->selectedJids(), QSet<QString>{ben});
        // Ticking one contact gives 3, because the two parties already in the call are counted
        // too, though selectedJids() holds ben alone.
        QCOMPARE(people->findChild<QLabel*>(QStringLiteral("countLabel"))->text(), QStringLiteral("Participants: 3/50"));

        // Taken before the popup is confirmed, as the log may hold earlier calls of the same
        // operation.
        const int before = engineCallCount(QStringLiteral("createConversation"));
        people->findChild<Button*>(QStringLiteral("addPeopleButton"))->click();
        // The search field is reused for the topic, so the text typed next names the group instead
        // of filtering contacts.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        QTest::keyClicks(field, QStringLiteral("Call crew"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(engineCallCount(QStringLiteral("createConversation")), before + 1);
        // The arguments are flattened to JSON, so the check finds both jids wherever they sit in
        // the argument list.
        const QByteArray asked = QJsonDocument::fromVariant(
                                     nuvv::sim::engineCalls(m_script.session(), QStringLiteral("createConversation"))
                                         .last()
                                         .arguments)
                                     .toJson(QJsonDocument::Compact);
        QVERIFY2(asked.contains(anna.toUtf8()) && asked.contains(ben.toUtf8()), asked.constData());
        QTRY_VERIFY(!people);
    }

    void noMicrophoneRefusesAndStillClosesTheDialPad()
    {
        QVERIFY(call(anna, false, false, nuvv::CALL_SESSION_ACTIVE));
        m_area->setCall(anna);
        // Removed after the call has become active, so the refusal concerns the added number and
        // not the call itself.
        setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, false);
        const int before = engineCallCount(QStringLiteral("createConversation"));
        dialFromTheMenu(londonNumber);
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("No device found"));
        QCOMPARE(box->informativeText(), QStringLiteral("No microphone detected. Please ensure your microphone is "
                                                        "working properly in order to place a call."));
        // The refusal comes before the number is kept, unlike the speaker question, which stores
        // it while waiting for an answer.
        QVERIFY(m_area->telephoneNumber().isEmpty());
        QCOMPARE(engineCallCount(QStringLiteral("createConversation")), before);
    }

    void noSpeakerAsksFirst_data()
    {
        QTest::addColumn<bool>("callAnyway");
        QTest::newRow("call anyway") << true;
        QTest::newRow("escape") << false;
    }
    void noSpeakerAsksFirst()
    {
        QFETCH(bool, callAnyway);
        QVERIFY(call(anna, false, false, nuvv::CALL_SESSION_ACTIVE));
        m_area->setCall(anna);
        setDevices(nuvv::MEDIA_DEVICE_SPEAKER, false);
        QSignalSpy settings(m_area.get(), &AbstractCallAreaWidget::openSettings);
        // Cleared once the call is set up, so the counts below, 1 or 0, belong to the dialling
        // alone.
        nuvv::sim::clearEngineCalls(m_script.session());
        dialFromTheMenu(londonNumber);
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("No headphones"));
        // The number must survive while the question is open, as "Call anyway" uses it to place
        // the call.
        QCOMPARE(m_area->telephoneNumber(), londonNumber);
        auto* callButton = box->findChild<Button*>(QStringLiteral("callButton"));
        auto* settingsButton = box->findChild<Button*>(QStringLiteral("settingsButton"));
        QVERIFY(callButton && settingsButton);
        QCOMPARE(callButton->text(), QStringLiteral("Call anyway"));
        QCOMPARE(settingsButton->text(), QStringLiteral("Go to the settings"));
        // Guarded, since the wrapper could be destroyed while the call moves into the group.
        QPointer<talk::CallInstance> wrapper = media()->callInstance(anna);
        if (callAnyway) {
            callButton->click();
            const QList<nuvv::sim::EngineCall> created =
                nuvv::sim::engineCalls(m_script.session(), QStringLiteral("createConversation"));
            QCOMPARE(created.size(), 1);
            // A telephone takes part under a jid made of the number and the SIP domain, here
            // "+442079460000@" followed by the domain.
            const QString participant = londonNumber + QLatin1Char('@') + media()->sipDomain();
            const QString recorded =
                QString::fromUtf8(QJsonDocument::fromVariant(created.first().arguments).toJson(QJsonDocument::Compact));
            QVERIFY2(recorded.contains(participant), qPrintable(recorded));
            QVERIFY2(recorded.contains(anna), qPrintable(recorded));
            QCOMPARE(settings.count(), 0);
            // The engine takes the call into the new group with the telephone on the line.
            QTRY_VERIFY(wrapper && wrapper->session(participant).isValid());
            QVERIFY(wrapper->isConference());
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
            // Escape does not merely cancel: it leads to the settings, and no conversation is
            // created.
            QTRY_COMPARE(settings.count(), 1);
            QCOMPARE(engineCallCount(QStringLiteral("createConversation")), 0);
        }
    }

    void aRefusedConferenceWarns()
    {
        QVERIFY(call(anna, false, false, nuvv::CALL_SESSION_ACTIVE));
        m_area->setCall(anna);
        // Has to come before dialling, because it changes how the engine answers the next group
        // request.
        nuvv::sim::answerNextGroupOutsideDomain();
        dialFromTheMenu(londonNumber);
        MessageBox* box = shownBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Warning"));
        QCOMPARE(box->informativeText(), QStringLiteral("Error starting paid call"));
    }

    void aNumberThatDoesNotParseIsDropped()
    {
        QVERIFY(call(anna, false, false, nuvv::CALL_SESSION_ACTIVE));
        m_area->setCall(anna);
        const int before = engineCallCount(QStringLiteral("createConversation"));
        dialFromTheMenu(QStringLiteral("12"));
        // A number that cannot be parsed is dropped silently: the pad closes, but there is neither
        // a message box nor a new conversation.
        QVERIFY(!shownBox());
        QCOMPARE(engineCallCount(QStringLiteral("createConversation")), before);
    }

    void digitsGoOnlyIntoAnOutgoingPaidCallInProgress_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("phone");
        // The state travels as an int and is cast back to the enum when the call is made.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QList<int>>("sent");
        // Traced by character: '1' sends 1, '*' sends 10, '#' sends 11, '+' sends 0, and 'a' sends
        // nothing. The other rows each break one condition of this one (direction, state or
        // telephone) and expect no tones.
        QTest::newRow("paid call") << false << true << int(nuvv::CALL_SESSION_ACTIVE) << QStringLiteral("1*#+a")
                                   << QList<int>{1, 10, 11, 0};
        QTest::newRow("incoming") << true << true << int(nuvv::CALL_SESSION_ACTIVE) << QStringLiteral("1")
                                  << QList<int>{};
        QTest::newRow("not in progress") << false << true << int(nuvv::CALL_SESSION_RINGING_REMOTE)
                                         << QStringLiteral("1") << QList<int>{};
        QTest::newRow("no telephone") << false << false << int(nuvv::CALL_SESSION_ACTIVE) << QStringLiteral("1")
                                      << QList<int>{};
    }
    void digitsGoOnlyIntoAnOutgoingPaidCallInProgress()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, phone);
        QFETCH(int, state);
        QFETCH(QString, digits);
        QFETCH(QList<int>, sent);
        // For a paid call the telephone's jid is also the conversation, so the same string goes to
        // call() and setCall().
        const QString number = londonNumber + QLatin1Char('@') + media()->sipDomain();
        QVERIFY(call(number, incoming, phone, nuvv::CALL_SESSION_STATE(state)));
        m_area->setCall(number);
        m_area->showAddParticipantMenu(QRect(200, 300, 28, 28));
        m_area->addParticipantMenu()->findChild<Button*>(QStringLiteral("callPhoneNumberButton"))->click();
        auto* dialpad = m_area->dialpadPopup()->findChild<DialpadWidget*>();
        // Cleared after the pad has opened, so the log then holds just what the digits cause.
        nuvv::sim::clearEngineCalls(m_script.session());
        for (const QChar digit : digits)
            emit dialpad->digitPressed(digit);
        QList<int> dtmf;
        // The tone code is the last argument; comparing whole lists checks the order of the tones
        // as well as their values.
        for (const nuvv::sim::EngineCall& engineCall : nuvv::sim::engineCalls(m_script.session(), QStringLiteral("sendDtmf")))
            dtmf << engineCall.arguments.last().toInt();
        QCOMPARE(dtmf, sent);
    }
};

NUVV_TEST_MAIN(TestCallAreaBase)
#include "tst_callareabase.moc"
