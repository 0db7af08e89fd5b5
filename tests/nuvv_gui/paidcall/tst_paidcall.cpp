/*
 * Runs the paid-call widgets against a simulated call engine and a scripted sign-in service, and
 * checks what they show and what they ask of the engine. One signed-in factory and its engine
 * session serve all tests, while each test gets a new call area. Tests move a call along through
 * the simulator, and the change reaches the call wrapper and then the area through the event loop,
 * so most results are waited for. Calls still alive at the end of a test are listed in m_calls for
 * cleanup() to destroy. The last test breaks the shared connection, so new tests belong before it.
 */
#include "screenshots.h"
#include "support/gui/phoneworld.h"
#include "testmain.h"

#include "backend/account.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "graphics/graphicsbutton.h"
#include "models/countryinfolistmodel.h"
#include "nuvv/icallinstance.h"
#include "paidcalls/callinganimationwidget.h"
#include "paidcalls/dialpad.h"
#include "paidcalls/dialpadwidget.h"
#include "paidcalls/paidcallareawidget.h"
#include "paidcalls/paidcallchatareawidget.h"
#include "models/phonebooksearchlistmodel.h"
#include "phoneentry/searchresultdelegate.h"
#include "phoneentry/searchresultitemwidget.h"
#include "phoneentry/searchresultview.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "sessionmanager.h"
#include "storage/callevent.h"
#include "talk/callinstance.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/phoneinfo.h"
#include "util/formatting.h"
#include "util/logicalsize.h"
#include "walletcontroller.h"
#include "widgets/button.h"
#include "widgets/menu.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QCryptographicHash>
#include <QLabel>
#include <QSignalSpy>
#include <QSvgRenderer>

namespace {

const QString me = QStringLiteral("paid-me@talk.zubbapp.example");
const QString berlin = QStringLiteral("+4930123456");

// The account part of the path is the first eight hex digits of the MD5 hash of the signed-in
// address. It has to equal what the wallet code requests, or the scripted answer is never used and
// setBalance() times out.
QString balancePath()
{
    const QString id = QString::fromLatin1(QCryptographicHash::hash(me.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    return QStringLiteral("/v1/wallet/accounts/%1/balance").arg(id);
}

// One bit for each control, so a set of visible controls is a single number: Mute, HangUp and Pad
// together give 2 + 4 + 32 = 38.
enum Control { Accept = 1, Mute = 2, HangUp = 4, CallAgain = 8, Back = 16, Pad = 32 };

} // namespace

class TestPaidCall : public QObject
{
    Q_OBJECT

private:
    // Built once in initTestCase() and kept until cleanupTestCase(). Each area is given objects
    // that come from it, so the area has to be gone before the factory.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<PaidCallAreaWidget> m_area;
    nuvv::ITalk* m_session = nullptr;
    // Calls that cleanup() has to destroy. A test that destroys a call itself removes it with
    // takeLast() in the same step, so no call is destroyed twice.
    QList<nuvv::ICallInstance*> m_calls;

    talk::MediaEngine* media() const { return m_factory->mediaEngine(); }
    QString sipJid(const QString& number) const { return number + QLatin1Char('@') + media()->sipDomain(); }
    // The labels are told apart by their position among the area's direct children: 0 is the flag,
    // 1 the number, 2 the status. Adding or moving a label in the area shifts these indexes.
    QLabel* statusLabel() const { return m_area->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).at(2); }
    QLabel* flagLabel() const { return m_area->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).at(0); }
    QLabel* numberLabel() const { return m_area->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).at(1); }
    Button* button(const char* name) const { return m_area->findChild<Button*>(QLatin1String(name)); }
    Button* callAgain() const { return buttonWithText(tr("Call again")); }
    Button* back() const { return buttonWithText(tr("Back to keypad")); }
    // Finds a button by its exact text and returns null if there is none. Buttons without a
    // fitting object name are reached this way, so changing a caption in the area also changes
    // what the tests find.
    Button* buttonWithText(const QString& text) const
    {
        for (Button* button : m_area->findChildren<Button*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    // Returns what the session has recorded under this operation name since the last
    // clearEngineCalls(). Recording is switched on in initTestCase().
    QList<nuvv::sim::EngineCall> engineCalls(const QString& operation) const
    {
        return nuvv::sim::engineCalls(m_session, operation);
    }

    // Scripts the service's answer first and only then asks for the balance, so the request meets
    // the new figure. The amount is passed as text because it is pasted into the JSON body, where
    // the balance is a string.
    void setBalance(const char* amount)
    {
        NuvvTest::signInService().script(
            "GET", balancePath(),
            {NuvvTest::TestAnswer::withStatus(200, QByteArray("{\"walletBalance\": \"") + amount + "\"}")});
        m_factory->walletController()->requestBalance();
        // The figure itself, not the next answer: one asked for earlier (sign-in, a session
        // update) may come in first with what the service said then.
        QTRY_COMPARE_WITH_TIMEOUT(m_factory->walletController()->balance(), QByteArray(amount).toDouble(), 10000);
    }

    // A paid call to the number, its telephone party on the line before it starts as the
    // engine reports it.
    nuvv::ICallSession* scriptPaidCall(const QString& number, bool incoming, nuvv::CALL_SESSION_STATE state)
    {
        nuvv::sim::CallSpec callSetup;
        // The id comes from the number of listed calls, so it is unique only among those: two
        // calls at once are "paid-0" and "paid-1", while a call made after the first was taken off
        // the list is "paid-0" again.
        callSetup.id = QStringLiteral("paid-%1").arg(m_calls.size());
        callSetup.remoteJid = sipJid(number);
        callSetup.incoming = incoming;
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_session, callSetup);
        m_calls << call;
        nuvv::sim::CallSessionSpec party;
        party.id = callSetup.remoteJid;
        party.jid = callSetup.remoteJid;
        party.phone = true;
        // The party starts out ringing, on this side for an incoming call and on the far side for
        // an outgoing one.
        party.state = incoming ? nuvv::CALL_SESSION_RINGING : nuvv::CALL_SESSION_RINGING_REMOTE;
        nuvv::ICallSession* line = nuvv::sim::addCallSession(call, party);
        nuvv::sim::initiateCall(call);
        // The wanted state is set only after the call was initiated, so an answered call passes
        // through ringing as a real one does. If ringing is what the caller wants, no further
        // change is reported.
        if (state != party.state)
            nuvv::sim::setCallSessionState(line, state);
        return line;
    }
    // Looks the call up by its SIP address. The wrapper appears some time after the engine's call,
    // so tests wait for a result that is not null before they use it.
    talk::CallInstance* wrapperOf(const QString& number) const { return media()->callInstance(sipJid(number)); }

    // Adds up the bits of the controls on screen. isVisible() is also false for a child of a
    // hidden window, so the numbers mean something only while the area is shown. The two buttons
    // found by text must exist, as each pointer is used without a check.
    int visibleControls() const
    {
        int shown = 0;
        const QList<std::pair<QWidget*, int>> controls{
            {button("PaidCallBar_AcceptButton"), Accept}, {button("PaidCallBar_MuteMicButton"), Mute},
            {button("PaidCallBar_HangUpButton"), HangUp}, {callAgain(), CallAgain},
            {back(), Back},  {m_area->dialpadWidget(), Pad}};
        for (const auto& control : controls)
            shown |= control.first->isVisible() ? control.second : 0;
        return shown;
    }

private slots:
    void initTestCase()
    {
        // The simulated world is emptied and given one microphone before the sign-in, so the
        // session starts with a known device. Without a microphone a placed call is refused, as
        // refusedPlacementEndsAtOnce() shows.
        nuvv::sim::recordEngineCalls(true);
        nuvv::sim::resetWorld();
        nuvv::sim::setAudioOutputEnabled(false);
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE,
                              {{QStringLiteral("mic"), QStringLiteral("Microphone"), true, true}});
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        // Taken right after the sign-in, when the newest session is the one this factory has just
        // opened.
        m_session = NuvvTest::newestEngineSession();
        QVERIFY(NuvvTest::receivePhoneWorld(*m_factory));
    }

    void init()
    {
        m_area = std::make_unique<PaidCallAreaWidget>(m_factory->accountsController(), m_factory->sessionManager());
        m_area->resize(560, 760);
        m_area->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
        m_area->showCurrentCall();
        // Drops what earlier tests and the set-up have recorded, so a count of engine calls in a
        // test begins at zero.
        nuvv::sim::clearEngineCalls(m_session);
    }

    void cleanup()
    {
        // The calls end while the area still exists, and the wait below keeps a dying call from
        // being seen by the next test as an active one.
        for (nuvv::ICallInstance* call : qAsConst(m_calls))
            nuvv::sim::destroyCall(call);
        m_calls.clear();
        QTRY_VERIFY(!media()->hasActiveCalls());
        // Message boxes opened by the area are separate windows to which the tests keep no
        // pointer. One left open would be found by the next test that searches the top-level
        // widgets.
        for (QWidget* box : QApplication::topLevelWidgets()) {
            if (qobject_cast<MessageBox*>(box))
                box->close();
        }
        m_area.reset();
    }

    void cleanupTestCase() { m_factory.reset(); }

    // The rings' clock wakes the program only while rings show: hidden or still, it rests.
    void callingAnimationClockRunsOnlyWhileRingsShow()
    {
        // The animation sits on a page that is not shown yet, so the first check covers animating
        // switched on with nothing on screen.
        QWidget page;
        auto* animation = new CallingAnimationWidget(&page);
        auto* clock = animation->findChild<QSvgRenderer*>();
        // The renderer found inside the widget is the clock: an animated SVG announces each new
        // frame with repaintNeeded.
        QVERIFY(clock && clock->animated());
        QSignalSpy ticks(clock, &QSvgRenderer::repaintNeeded);
        // Waits up to 300 ms for one tick. A "no" always takes the whole 300 ms, while a "yes"
        // returns with the first tick.
        const auto running = [&ticks] {
            ticks.clear();
            return ticks.wait(300);
        };
        animation->setAnimating(true);
        QVERIFY(!running());
        page.show();
        QVERIFY(running());
        page.hide();
        QVERIFY(!running());
        page.show();
        animation->setAnimating(false);
        QVERIFY(!running());
        animation->setAnimating(true);
        QVERIFY(running());
        // Hides the widget itself, where the earlier step hid its parent; both have to stop the
        // clock.
        animation->hide();
        QVERIFY(!running());
    }

    void sipDomainIsTheServices()
    {
        // sipJid() builds every paid-call address on this domain, so the wrapper lookups and
        // scripted calls in the other tests rest on it too.
        QCOMPARE(media()->sipDomain(), QStringLiteral("sip.talk.zubbapp.example"));
        QVERIFY(talk::isServiceJid(sipJid(berlin)));
    }

    // No credit (none or owing) refuses all but toll-free numbers.
    void creditIsChecked_data()
    {
        QTest::addColumn<QByteArray>("balance");
        QTest::addColumn<bool>("placed");
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("owing") << QByteArray("-5") << false;
        QTest::newRow("credit") << QByteArray("5") << true;
    }

    void creditIsChecked()
    {
        QFETCH(QByteArray, balance);
        QFETCH(bool, placed);
        setBalance(balance.constData());
        // The number is given as a person may write it. The call is looked up below as
        // +4930123456, so spaces and brackets must be gone by the time the engine gets it.
        m_area->startCall(QStringLiteral("+49 (30) 123456"));
        const QList<nuvv::sim::EngineCall> calls = engineCalls(QStringLiteral("placeCall"));
        QCOMPARE(calls.size(), placed ? 1 : 0);
        if (placed) {
            QCOMPARE(calls.first().arguments.at(1).toBool(), false);
            QTRY_VERIFY(wrapperOf(berlin));
            // The area placed this call, so scriptPaidCall() did not list it; it is added here for
            // cleanup() to destroy.
            m_calls << wrapperOf(berlin)->engineCall();
        } else {
            bool found = false;
            // The box is still open when startCall() returns, so it can be searched for among the
            // top-level windows. The text alone is not enough: it must also be visible and carry
            // the right title.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* message = qobject_cast<MessageBox*>(widget);
                if (message && message->isVisible() && message->text() == tr("Insufficient Credit")) {
                    QCOMPARE(message->windowTitle(), tr("Paid call"));
                    found = true;
                }
            }
            QVERIFY(found);
        }
    }

    void emergencyNumbersAreRefused_data()
    {
        // The bare numbers are joined by variants with a plus sign, a space at the end and a space
        // inside, so "9 11" has to be recognised as 911.
        QTest::addColumn<QString>("number");
        for (const char* number : {"112", "911", "999", "+112", "112 ", "9 11"})
            QTest::newRow(number) << QString::fromLatin1(number);
    }

    void emergencyNumbersAreRefused()
    {
        QFETCH(QString, number);
        // With credit on the account the refusal cannot come from the balance check.
        setBalance("5");
        m_area->startCall(number);
        QCOMPARE(engineCalls(QStringLiteral("placeCall")).size(), 0);
        QCOMPARE(statusLabel()->text(), tr("Call failed... You can not call emergency number."));
        QVERIFY(statusLabel()->isVisible());
        // Only these three controls are looked at: an emergency number offers neither a second try
        // nor the keypad at this point.
        QCOMPARE(visibleControls() & (CallAgain | Back | Pad), 0);
    }

    void refusedPlacementEndsAtOnce()
    {
        setBalance("5");
        // An empty list takes the only microphone away. The wait makes sure that the media engine
        // has noticed before the call is placed.
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE, {});
        QTRY_VERIFY(!media()->microphoneDevice().isValid());
        m_area->startCall(berlin);
        // The microphone comes back before anything is compared. A failing QCOMPARE leaves the
        // function at once, and the tests after it would then have no device.
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_MICROPHONE,
                              {{QStringLiteral("mic"), QStringLiteral("Microphone"), true, true}});
        QTRY_VERIFY(media()->microphoneDevice().isValid());
        // The number is expected here as it was passed to startCall(), while endReasons() expects
        // it formatted.
        QCOMPARE(statusLabel()->text(), tr("Call with %1 has failed.").arg(berlin));
        QCOMPARE(visibleControls() & (CallAgain | Back | Pad), CallAgain | Back);
        QVERIFY(!m_area->findChild<CallingAnimationWidget*>()->isAnimating());
        NuvvTest::saveScreenshot(m_area.get(), QStringLiteral("paidcall-failed"));
    }

    // Each state shows its controls; a ringing call animates, an answered one shows the pad.
    void controlsFollowTheState_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("partyState");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<int>("controls");
        QTest::addColumn<QString>("status");
        const QString connecting = QStringLiteral("CONNECTING");
        // The masks follow from direction and state: only an incoming ringing call has Accept, and
        // an incoming one gets Mute once it is answered. An outgoing call can be muted while it
        // still rings.
        QTest::newRow("outgoing ringing") << false << int(nuvv::CALL_SESSION_RINGING_REMOTE) << true
                                          << (Mute | HangUp) << connecting;
        QTest::newRow("incoming ringing") << true << int(nuvv::CALL_SESSION_RINGING) << true << (Accept | HangUp)
                                          << connecting;
        QTest::newRow("outgoing answered") << false << int(nuvv::CALL_SESSION_ACTIVE) << true
                                           << (Mute | HangUp | Pad) << QStringLiteral("00:00");
        QTest::newRow("incoming answered") << true << int(nuvv::CALL_SESSION_ACTIVE) << true
                                           << (Mute | HangUp | Pad) << QStringLiteral("00:00");
        // The party is active here but the call has no focus. It shows neither the pad nor a
        // running time, and the status stays at CONNECTING.
        QTest::newRow("outgoing on hold") << false << int(nuvv::CALL_SESSION_ACTIVE) << false << (Mute | HangUp)
                                          << connecting;
    }

    void controlsFollowTheState()
    {
        QFETCH(bool, incoming);
        QFETCH(int, partyState);
        QFETCH(bool, focused);
        QFETCH(int, controls);
        QFETCH(QString, status);
        if (!focused) {
            // The engine leaves a call it did not focus on hold once it is answered.
            nuvv::ICallSession* line = scriptPaidCall(berlin, incoming, nuvv::CALL_SESSION_RINGING_REMOTE);
            // Focus is taken away while the call still rings, because it is the answer without
            // focus that puts the call on hold.
            nuvv::sim::setCallFocused(m_calls.last(), false);
            nuvv::sim::setCallSessionState(line, nuvv::CALL_SESSION_STATE(partyState));
        } else {
            scriptPaidCall(berlin, incoming, nuvv::CALL_SESSION_STATE(partyState));
        }
        QTRY_VERIFY(wrapperOf(berlin) && wrapperOf(berlin)->isPaidCall());
        QTRY_COMPARE(visibleControls(), controls);
        // The time of an answered call keeps running and may have passed 00:00 by now, so the
        // status is only required not to be empty. The other rows compare the exact text.
        if (status.startsWith(QLatin1String("00")))
            QVERIFY(!statusLabel()->text().isEmpty());
        else
            QCOMPARE(statusLabel()->text(), status);
        auto* animation = m_area->findChild<CallingAnimationWidget*>();
        // Only ringing animates. The call on hold does not, since its party is active as well.
        QCOMPARE(animation->isAnimating(), partyState != nuvv::CALL_SESSION_ACTIVE);
        // "Call again" may be hidden or disabled; it just must not be usable while a call exists.
        QVERIFY(!callAgain()->isEnabled() || !callAgain()->isVisible());
        const QPixmap flag = flagLabel()->pixmap(Qt::ReturnByValue);
        QVERIFY(!flag.isNull());
        QCOMPARE(Util::logicalSize(flag), QSize(40, 30));
        // One row is enough for a picture, so the other rows do not overwrite it.
        if (QTest::currentDataTag() == QByteArray("outgoing ringing"))
            NuvvTest::saveScreenshot(m_area.get(), QStringLiteral("paidcall-calling"));
    }

    // The engine's reasons as plain numbers, each with the sentence it must produce; %1 stands for
    // the called number. Reason 3 gets the general failure text that a refused placement shows
    // too.
    void endReasons_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("Call with %1 is finished.");
        QTest::newRow("1") << 1 << QStringLiteral("Call with %1 was declined.");
        QTest::newRow("2") << 2 << QStringLiteral("Call ended. %1 is busy.");
        QTest::newRow("5") << 5 << QStringLiteral("Call ended. %1 is not answering.");
        QTest::newRow("8") << 8 << QStringLiteral("Call failed. %1 is invalid number.");
        QTest::newRow("12") << 12 << QStringLiteral("Call ended. You don't have enough money to call to %1.");
        QTest::newRow("3") << 3 << QStringLiteral("Call with %1 has failed.");
    }

    void endReasons()
    {
        QFETCH(int, reason);
        QFETCH(QString, text);
        nuvv::ICallSession* line = scriptPaidCall(berlin, false, nuvv::CALL_SESSION_ACTIVE);
        QTRY_VERIFY(wrapperOf(berlin));
        // The hang-up carries the reason and has to come before the call is destroyed. takeLast()
        // removes the call from the list at the same time, so cleanup() leaves it alone.
        nuvv::sim::hangupCallSession(m_calls.last(), line, nuvv::HANGUP_REASON(reason));
        nuvv::sim::destroyCall(m_calls.takeLast());
        QTRY_COMPARE(statusLabel()->text(), text.arg(PhoneNumber(berlin).formatted()));
        QCOMPARE(visibleControls(), CallAgain | Back);
        // Waited for, because the button is enabled only when the media engine has no active call
        // left, which may be later than the status text.
        QTRY_VERIFY(callAgain()->isEnabled());
        if (reason == 0)
            NuvvTest::saveScreenshot(m_area.get(), QStringLiteral("paidcall-ended"));

        // "Back to keypad" returns to the pad and its number entry.
        QTest::mouseClick(back(), Qt::LeftButton);
        // The cast is needed because QCOMPARE wants both sides to have the same type, and Pad is
        // an enumerator.
        QCOMPARE(visibleControls(), int(Pad));
        QVERIFY(m_area->phoneLineEdit()->isVisible());
    }

    // Each paid call shows its own number and flag, also the second of two on one area.
    void eachCallShowsItsOwnNumber()
    {
        const QString vienna = QStringLiteral("+436641234567");
        const QList<std::pair<QString, QString>> calls{{berlin, QStringLiteral("DE")}, {vienna, QStringLiteral("AT")}};
        for (const auto& callee : calls) {
            nuvv::ICallSession* line = scriptPaidCall(callee.first, true, nuvv::CALL_SESSION_ACTIVE);
            QTRY_COMPARE(numberLabel()->text(), PhoneNumber(callee.first).formatted());
            // Compared as images, since QPixmap has no comparison of its own.
            const QImage flag = flagLabel()->pixmap(Qt::ReturnByValue).toImage();
            QCOMPARE(flag, CountryInfoListModel::flagPixmap(callee.second, 1).toImage());
            nuvv::sim::hangupCallSession(m_calls.last(), line, nuvv::HANGUP_REASON(0));
            nuvv::sim::destroyCall(m_calls.takeLast());
            // The second call starts only after the first has left the media engine, so the area
            // has to replace the number and flag of an ended call.
            QTRY_VERIFY(!media()->hasActiveCalls());
        }
    }

    // The mute button shows the bound call's state, not that of a call bound before.
    void muteFollowsOnlyTheBoundCall()
    {
        const QString vienna = QStringLiteral("+436641234567");
        scriptPaidCall(berlin, false, nuvv::CALL_SESSION_ACTIVE);
        QTRY_VERIFY(wrapperOf(berlin) && wrapperOf(berlin)->isInProgress());
        Button* mute = button("PaidCallBar_MuteMicButton");
        // The second call rings while the first is in progress. Once the number label shows
        // Vienna, the area is bound to the new call, although the first one still runs.
        scriptPaidCall(vienna, true, nuvv::CALL_SESSION_RINGING);
        QTRY_COMPARE(numberLabel()->text(), PhoneNumber(vienna).formatted());
        QVERIFY(!mute->isChecked());

        // The spy exists before setMuted() is called, so the change is caught whether it is
        // signalled at once or later; the next check allows for both. Only after that signal does
        // an unchecked button prove that the earlier call was ignored.
        QSignalSpy earlierMuted(wrapperOf(berlin), &talk::CallInstance::mutedChanged);
        wrapperOf(berlin)->setMuted(true);
        QVERIFY(!earlierMuted.isEmpty() || earlierMuted.wait(5000));
        QVERIFY(!mute->isChecked());
        wrapperOf(vienna)->setMuted(true);
        QTRY_VERIFY(mute->isChecked());
    }

    void incomingCallThatEndedShowsThePad()
    {
        nuvv::ICallSession* line = scriptPaidCall(berlin, true, nuvv::CALL_SESSION_RINGING);
        QTRY_COMPARE(visibleControls(), Accept | HangUp);
        // The caller gave up before an answer. Unlike an ended call in endReasons(), this leaves
        // no "Call again", only the pad.
        nuvv::sim::hangupCallSession(m_calls.last(), line, nuvv::HANGUP_CANCELED);
        nuvv::sim::destroyCall(m_calls.takeLast());
        QTRY_COMPARE(visibleControls(), int(Pad));
    }

    // Tones go only into an outgoing paid call in progress; '+' sends the tone of '0'.
    void dtmfOnlyIntoARunningOutgoingCall()
    {
        // Placed from the pad, so the area knows the number it called.
        setBalance("5");
        m_area->startCall(berlin);
        QCOMPARE(engineCalls(QStringLiteral("placeCall")).size(), 1);
        QTRY_VERIFY(wrapperOf(berlin));
        // The engine's call behind the wrapper is taken over and given a telephone party by hand.
        // scriptPaidCall() would make a second call that the area did not place.
        nuvv::ICallInstance* call = wrapperOf(berlin)->engineCall();
        QVERIFY(call);
        nuvv::sim::CallSessionSpec party;
        party.id = party.jid = sipJid(berlin);
        party.phone = true;
        party.state = nuvv::CALL_SESSION_RINGING_REMOTE;
        nuvv::ICallSession* line = nuvv::sim::addCallSession(call, party);
        nuvv::sim::initiateCall(call);
        QTRY_VERIFY(wrapperOf(berlin)->isPaidCall());
        // The far side is still ringing, so the key must not reach the engine.
        m_area->digitPressed(QLatin1Char('5'));
        QCOMPARE(engineCalls(QStringLiteral("sendDtmf")).size(), 0);

        nuvv::sim::setCallSessionState(line, nuvv::CALL_SESSION_ACTIVE);
        QTRY_VERIFY(wrapperOf(berlin)->isInProgress());
        QTRY_VERIFY(m_area->dialpadWidget()->isVisible());
        // Each key with the tone expected from it: '*' is 10, '#' is 11, a digit is its own value
        // and '+' counts as 0. The -1 for 'x' means that no tone may be sent.
        const QList<std::pair<QChar, int>> tones{{'*', 10}, {'#', 11}, {'+', 0}, {'7', 7}, {'x', -1}};
        for (const auto& tone : tones) {
            // Cleared for every key, so the count below belongs to this one press.
            nuvv::sim::clearEngineCalls(m_session);
            m_area->digitPressed(tone.first);
            const QList<nuvv::sim::EngineCall> sent = engineCalls(QStringLiteral("sendDtmf"));
            QCOMPARE(sent.size(), tone.second < 0 ? 0 : 1);
            if (tone.second >= 0)
                QCOMPARE(sent.first().arguments.first().toInt(), tone.second);
        }
        // A key of the pad sends its tone too.
        nuvv::sim::clearEngineCalls(m_session);
        DialPad* pad = m_area->dialpadWidget()->dialPad();
        // Until the pad has been laid out it has no width, and the key's place in the scene could
        // not be turned into a point to click.
        QTRY_VERIFY(pad->width() > 0);
        GraphicsButton* key = nullptr;
        // The keys are items in a graphics scene and not child widgets, so they are picked out of
        // the scene by object name.
        for (QGraphicsItem* item : pad->scene()->items()) {
            auto* button = qobject_cast<GraphicsButton*>(item->toGraphicsObject());
            if (button && button->objectName() == QLatin1String("dialpadNumberButton_8"))
                key = button;
        }
        QVERIFY(key);
        // A graphics view receives its mouse events on the viewport, so the click goes there, at
        // the key's centre mapped from scene to view coordinates.
        QTest::mouseClick(pad->viewport(), Qt::LeftButton, {}, pad->mapFromScene(key->sceneBoundingRect().center()));
        QTRY_COMPARE(engineCalls(QStringLiteral("sendDtmf")).size(), 1);
        // The number in the object name is not the digit on the key: the key ending in _8 sends
        // tone 9.
        QCOMPARE(engineCalls(QStringLiteral("sendDtmf")).first().arguments.first().toInt(), 9);
        NuvvTest::saveScreenshot(m_area.get(), QStringLiteral("paidcall-inprogress"));
        m_calls << call;
    }

    void callAgainWaitsForCallsAndTheSession()
    {
        scriptPaidCall(berlin, false, nuvv::CALL_SESSION_ACTIVE);
        QTRY_VERIFY(media()->hasActiveCalls());
        // While any call is active no second one may be started from here.
        QVERIFY(!callAgain()->isEnabled());
        nuvv::sim::destroyCall(m_calls.takeLast());
        QTRY_VERIFY(callAgain()->isEnabled());
        // The pad's own Call button must be usable again too, unless the number field holds three
        // digits or fewer, in which case it may stay disabled.
        QVERIFY(m_area->dialpadWidget()->dialPad()->callButton()->isEnabled()
                || PhoneNumber(m_area->phoneLineEdit()->numberLineEdit()->text()).digits().size() <= 3);
    }

    // A call that is no paid call leaves the area as it is.
    void unpaidCallIsIgnored()
    {
        // Neither the address nor the party marks this as a telephone call: the address is not on
        // the SIP domain and the party's phone flag is not set.
        nuvv::sim::CallSpec callSetup;
        callSetup.id = QStringLiteral("voice");
        callSetup.remoteJid = QStringLiteral("anna@talk.zubbapp.example");
        nuvv::ICallInstance* call = nuvv::sim::createCall(m_session, callSetup);
        m_calls << call;
        nuvv::sim::CallSessionSpec party;
        party.id = callSetup.remoteJid;
        party.jid = callSetup.remoteJid;
        party.state = nuvv::CALL_SESSION_RINGING_REMOTE;
        nuvv::sim::addCallSession(call, party);
        nuvv::sim::initiateCall(call);
        QTRY_VERIFY(media()->callInstance(callSetup.remoteJid));
        // The area's handler is called directly, so the test does not depend on whether the area
        // has already been told of the call.
        m_area->handleCallInitiated(callSetup.remoteJid);
        QCOMPARE(visibleControls(), int(Pad));
        m_area->digitPressed(QLatin1Char('1'));
        QCOMPARE(engineCalls(QStringLiteral("sendDtmf")).size(), 0);
    }

    // One number is called directly, two through the menu with the service's first; a
    // name that is itself a number shows no number line.
    void chatAreaNumbers()
    {
        PaidCallChatAreaWidget area;
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QSignalSpy requests(&area, &PaidCallChatAreaWidget::paidCallRequest);
        // The area's labels are picked by position: 0 is the name, 1 the number line, and
        // chatAreaHistoryEntry() uses 2 and 3 as well.
        QLabel* numberLine = area.findChildren<QLabel*>().at(1);

        talk::PhoneInfo one(QStringLiteral("p-one"));
        one.setJabberPhones(NuvvTest::addressBookEntry(QStringLiteral("p-one"), QStringLiteral("Anna"), {berlin}));
        area.setPhoneInfo(QStringLiteral("Anna"), one);
        QCOMPARE(area.numbers(), QStringList{berlin});
        QCOMPARE(numberLine->text(), PhoneNumber(berlin).formatted());
        QVERIFY(numberLine->isVisible());
        // With a single number there is nothing to choose, so one click sends the request with the
        // full SIP address.
        QTest::mouseClick(area.callButton(), Qt::LeftButton);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.takeFirst().at(0).toString(), sipJid(berlin));

        // Now the name is the number itself, and a second line would only show it twice.
        area.setPhoneInfo(berlin, one);
        QVERIFY(!numberLine->isVisible());

        talk::PhoneInfo two(QStringLiteral("p-two"));
        two.setJabberPhones(NuvvTest::addressBookEntry(QStringLiteral("p-two"), QStringLiteral("Bob"), {berlin}));
        Backend::Account account;
        Backend::Account::Phone office;
        // Stored without a plus sign, yet expected in the list as +12015550123. It also has to
        // come before the number from the address book, although it was set later.
        office.number = QStringLiteral("12015550123");
        office.type = Backend::Account::PhoneType::WORK;
        account.setPhones({office});
        two.setBackendPhones(account);
        area.setPhoneInfo(QStringLiteral("Bob"), two);
        QCOMPARE(area.numbers(), (QStringList{QStringLiteral("+12015550123"), berlin}));
        QVERIFY(!numberLine->isVisible());
        // The click must not send a request yet: with two numbers it only opens the menu, and the
        // chosen entry sends it.
        QTest::mouseClick(area.callButton(), Qt::LeftButton);
        QCOMPARE(requests.count(), 0);
        QTRY_VERIFY(area.numbersMenu()->isVisible());
        const QList<QAction*> entries = area.numbersMenu()->actions();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.first()->text().startsWith(QStringLiteral("+12015550123 (")));
        // The last entry is the address-book number, so the request must go to Berlin and not to
        // the number listed first.
        entries.last()->trigger();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.takeFirst().at(0).toString(), sipJid(berlin));
        area.numbersMenu()->close();

        // No numbers and no valid number: Call does nothing.
        PaidCallChatAreaWidget empty;
        QSignalSpy nothing(&empty, &PaidCallChatAreaWidget::paidCallRequest);
        empty.requestCall();
        QCOMPARE(nothing.count(), 0);
    }

    // A peer's name of 256 characters, where names show on one line, in a window 1,000
    // pixels wide on a screen of 1,024: the name is cut, the window keeps its width.
    void longNamesKeepTheWindowsWidth_data()
    {
        // The number picks the widget in the test below: 0 and 1 are the same widget filled from a
        // contact or from a past call, 2 is the header and 3 a search result.
        QTest::addColumn<int>("place");
        QTest::newRow("paid-call page") << 0;
        QTest::newRow("paid-call history entry") << 1;
        QTest::newRow("conversation header") << 2;
        QTest::newRow("phone search row") << 3;
    }
    void longNamesKeepTheWindowsWidth()
    {
        QFETCH(int, place);
        // "Carol " has six characters, so filling up with maxPeerNameLength - 6 letters gives a
        // name of exactly the greatest length. W is among the widest letters, which makes the name
        // as demanding as possible.
        const QString name = QStringLiteral("Carol ") + QString(Util::maxPeerNameLength - 6, QLatin1Char('W'));
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        window.resize(1000, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* shown = nullptr;
        if (place < 2) {
            auto* area = new PaidCallChatAreaWidget;
            layout->addWidget(area);
            if (place == 0) {
                talk::PhoneInfo info(QStringLiteral("p-carol"));
                info.setJabberPhones(NuvvTest::addressBookEntry(QStringLiteral("p-carol"), name, {berlin}));
                area->setPhoneInfo(name, info);
            } else {
                EventStorage::CallEvent event;
                event.setConversationId(sipJid(berlin));
                area->setCallEvent(name, event);
            }
            shown = area->findChildren<QLabel*>().first();
        } else if (place == 3) {
            // A result under the number field: the row keeps to the list's width, and the
            // number beside the name shows whole.
            auto* view = new SearchResultView;
            view->setItemDelegate(new SearchResultDelegate(view));
            auto* model = new QStandardItemModel(view);
            view->setModel(model);
            // Much narrower than the window, so the name cannot fit and the row has to cut it.
            view->setFixedWidth(380);
            layout->addWidget(view);
            auto* result = new QStandardItem(name);
            result->setData(QStringLiteral("+43 660 1000003"), PhoneBookSearchListModel::FormattedNumberRole);
            result->setData(QStringLiteral("from 4.9c/min"), PhoneBookSearchListModel::RateTextRole);
            model->appendRow(result);
            // The view creates the row's widget some time after the item is added; the events
            // processed next let its layout settle before widths are read.
            QTRY_VERIFY(view->findChild<SearchResultItemWidget*>());
            auto* row = view->findChild<SearchResultItemWidget*>();
            QCoreApplication::processEvents();
            QVERIFY2(row->width() <= view->viewport()->width(), qPrintable(QString::number(row->width())));
            // The name label is kept for the checks at the end. Every other label with text must
            // show it whole: elidedText() returns the text unchanged only if it fits into the
            // label's width.
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text() == name)
                    shown = label;
                else if (!label->text().isEmpty())
                    QCOMPARE(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->contentsRect().width()),
                             label->text());
            }
        } else {
            auto* header = new ContactInfoHeaderWidget;
            layout->addWidget(header);
            header->setTitle(name);
            header->setSubtitle(name);
            // Title and subtitle both hold the name, so the loop ends with the later match; either
            // must be able to shrink.
            for (QLabel* label : header->findChildren<QLabel*>()) {
                if (label->text() == name)
                    shown = label;
            }
        }
        QVERIFY(shown);
        // The label still holds the full name, so the shortening may happen only in what is drawn.
        QCOMPARE(shown->text(), name);
        QCoreApplication::processEvents();
        // A label that asks for the width of its whole text would raise the window's minimum width
        // and push the window wider. The minimum must fit the 1,024 pixel screen, and the window
        // must still have the 1,000 it was given.
        QVERIFY2(window.minimumSizeHint().width() <= 1024, qPrintable(QString::number(window.minimumSizeHint().width())));
        QCOMPARE(window.width(), 1000);
        QVERIFY(shown->width() < 1000);
    }

    void chatAreaHistoryEntry()
    {
        PaidCallChatAreaWidget area;
        EventStorage::CallEvent event;
        event.setConversationId(sipJid(berlin));
        event.setDuration(65000);
        event.setTimestamp(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        // The number serves as the name, as for a caller without a contact, so the separate number
        // line has to stay hidden.
        area.setCallEvent(berlin, event);
        area.show();
        const QList<QLabel*> labels = area.findChildren<QLabel*>();
        QVERIFY(!labels.at(1)->isVisible());
        QVERIFY(labels.at(2)->isVisible());
        QCOMPARE(labels.at(3)->text(), Util::formatDuration(65000));
        QSignalSpy requests(&area, &PaidCallChatAreaWidget::paidCallRequest);
        area.requestCall();
        QCOMPARE(requests.count(), 1);
        // No contact was set, so the number to call must come from the conversation id of the past
        // call.
        QCOMPARE(requests.first().at(0).toString(), sipJid(PhoneNumber(berlin).toE164()));
        // Clearing must hide both labels that belong to the history entry.
        area.clearDetails();
        QVERIFY(!labels.at(2)->isVisible());
        QVERIFY(!labels.at(3)->isVisible());
    }

    // Without a connected session "Call again" and the pad's Call wait; both come back
    // with the connection. Last, as it drops the shared session.
    void callAgainWaitsForTheConnection()
    {
        nuvv::ICallSession* line = scriptPaidCall(berlin, false, nuvv::CALL_SESSION_ACTIVE);
        QTRY_VERIFY(wrapperOf(berlin));
        nuvv::sim::hangupCallSession(m_calls.last(), line, nuvv::HANGUP_REASON(0));
        nuvv::sim::destroyCall(m_calls.takeLast());
        // The button has to be enabled first; only then does the later check show that the lost
        // connection disabled it.
        QTRY_VERIFY(callAgain()->isVisible() && callAgain()->isEnabled());

        SessionManager* session = m_factory->sessionManager();
        nuvv::sim::dropConnection(m_session, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY(session->sessionState() != SessionManager::Connected);
        // The button stays where it is and only becomes unusable, so the user does not lose the
        // way back to the number.
        QVERIFY(callAgain()->isVisible());
        QVERIFY(!callAgain()->isEnabled());
        QVERIFY(!m_area->dialpadWidget()->dialPad()->callButton()->isEnabled());

        // Nothing in the test asks for a new connection: the session has to come back by itself,
        // and gets up to 20 seconds for that. The button is then checked without waiting, so it
        // must be enabled as soon as the state reads Connected.
        QTRY_VERIFY_WITH_TIMEOUT(session->sessionState() == SessionManager::Connected, 20000);
        QVERIFY(callAgain()->isEnabled());
    }
};

NUVV_TEST_MAIN(TestPaidCall)
#include "tst_paidcall.moc"
