/*
 * Drives the area that shows a call with one person, on top of a simulated call engine. A typical
 * test scripts a call, shows it with showCall, then compares three things: the controller's state,
 * the scene's items found by name, and the calls recorded in the engine. One signed-in factory and
 * one call script serve the whole suite, while init builds a fresh area for each test and cleanup
 * takes it down before the script. Changes that pass through the engine or the scene's layout are
 * mostly polled; those that follow directly from a call are compared at once.
 */
#include "hostiletexts.h"
#include "logcapture.h"
#include "screenshots.h"
#include "signedin.h"
#include "support/core/callscript.h"
#include "support/gui/quickscene.h"
#include "support/talk/callmember.h"
#include "testmain.h"

#include "chat_v2/callwidget.h"
#include "chat_v2/singlecallareawidget.h"
#include "accountscontroller.h"
#include "backend/account.h"
#include "singlecallareacontroller.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "widgets/popupwindow.h"

#include "nuvv/sim.h"
#include "util/textsanitizing.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMetaProperty>
#include <QProcess>
#include <QScopeGuard>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWindow>

#include <dlfcn.h>

#include <limits>
#include <memory>

using NuvvTest::CallMember;
using NuvvTest::CallScript;

namespace {

// Set in the copy of the suite that runs on a GUI library with no media module beside it.
const char withoutMediaModule[] = "NUVV_TEST_WITHOUT_MEDIA_MODULE";

const QString me = QStringLiteral("olga@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString ben = QStringLiteral("ben@talk.zubbapp.example");
const QString resources = QStringLiteral("qrc:/nuvv_gui/chat_v2/resources/");

qint64 stampOf(const QString& url)
{
    return url.section(QStringLiteral("&ts="), 1).toLongLong();
}

} // namespace

// The helpers stand outside the slots section on purpose of QtTest's rule that private slots are
// run as tests; initTestCase, init, cleanup and the functions ending in _data are called by their
// special names instead.
class TestSingleCallArea : public QObject
{
    Q_OBJECT

    std::unique_ptr<Factory> m_factory;
    // Declared after m_factory and before m_area, so destruction runs area, script, factory, with
    // the area going before the script as in cleanup.
    CallScript m_script;
    std::unique_ptr<SingleCallAreaWidget> m_area;
    // Runs on through the whole suite, so the call ids "single-1", "single-2" and so on do not
    // repeat from one test to the next.
    int m_callCount = 0;
    // Raised before each use: the first answer carries 1001 and each later one a higher version.
    quint64 m_accountsVersion = 1000;

    // Anna's first name becomes `name`, as the service gives it.
    void nameAnna(const QString& name)
    {
        Backend::Account account(anna);
        account.setFirstName(name);
        m_factory->accountsController()->onRequestedAccountsReceived({{anna, account}}, ++m_accountsVersion);
        // An empty name makes the display name fall back to the address, so the wait is then for
        // "anna". That is how a test takes back the name it gave.
        QTRY_VERIFY(m_factory->conversationDisplayName(anna).startsWith(name.isEmpty() ? QStringLiteral("anna") : name));
    }

    talk::MediaEngine* media() const { return m_factory->talk()->mediaEngine(); }
    SingleCallAreaController* controller() const { return m_area->controller(); }

    QQuickWidget* quickView() const { return NuvvTest::quickWidget(m_area->view()); }

    // Finds an item anywhere below the root by its object name. The result is null while no scene
    // is loaded or when no item has that name.
    QQuickItem* item(const QString& name) const
    {
        QQuickItem* root = quickView() ? quickView()->rootObject() : nullptr;
        return root ? root->findChild<QQuickItem*>(name) : nullptr;
    }
    // A missing scene or item counts as not shown. QQuickItem::isVisible also takes the parents
    // into account, so a button inside a hidden bar is not shown either.
    bool shown(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // The item has to exist, as the pointer is used unchecked; callers ask only about items of a
    // loaded scene.
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    // Sends a real mouse click to the view at the item's centre, so the scene itself decides who
    // receives it: a button of 40 by 40 at (100, 300) is clicked at (120, 320), and an item lying
    // over it would take the click.
    void click(const QString& name)
    {
        QQuickItem* button = item(name);
        QVERIFY2(button && button->isVisible(), qPrintable(name));
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(quickView(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    // A call to or from anna, initiated; with a party in `state` unless it is CALL_SESSION_NONE.
    nuvv::ICallInstance* call(bool incoming, nuvv::CALL_SESSION_STATE state, bool video = false,
                              const QString& jid = anna)
    {
        // The result may be null when the call could not be made, so callers check it before they
        // show the area.
        nuvv::sim::CallSpec script;
        script.id = QStringLiteral("single-%1").arg(++m_callCount);
        script.remoteJid = jid;
        script.incoming = incoming;
        script.video = video;
        nuvv::ICallInstance* made = m_script.initiatedCall(script, media());
        // Without a party the call stays merely initiated, which is how the tests get an incoming
        // call that still waits for its answer.
        if (made && state != nuvv::CALL_SESSION_NONE)
            CallScript::party(made, script.id + QStringLiteral("-party"), jid, state);
        return made;
    }

    // The area shows anna's call in a running scene.
    void showCall()
    {
        m_area->setCall(anna);
        QVERIFY(m_area->view());
        // The root object exists only once the scene has loaded, and the item lookups depend on
        // it.
        QTRY_COMPARE(quickView()->status(), QQuickWidget::Ready);
    }

    // How far the middle block of the bottom bar (add participant to resume, those shown)
    // lies from the bar's centre.
    qreal middleBlockOffset() const
    {
        // Both limits start beyond any real position, so the first visible button sets them.
        // lowest() is needed for the right one, because min() of a floating-point type is the
        // smallest positive value.
        qreal left = std::numeric_limits<qreal>::max();
        qreal right = std::numeric_limits<qreal>::lowest();
        for (const char* name : {"addParticipantButton", "fullScreenButton", "cameraButton", "chatButton",
                                 "microphoneButton", "resumeButton"}) {
            const QQuickItem* button = item(QLatin1String(name));
            if (!button || !button->isVisible())
                continue;
            const QPointF at = button->mapToScene(QPointF(0, 0));
            left = qMin(left, at.x());
            right = qMax(right, at.x() + button->width());
        }
        // Buttons from 200 to 440 in a scene 640 wide give 320 - 320 = 0; from 210 to 450 they
        // give 10, too far right. With no button shown the two limits cancel out and the result is
        // minus half the width, so a check for centring fails as it should.
        return (left + right) / 2 - quickView()->rootObject()->width() / 2;
    }

    // Replaces the simulated list of cameras, an empty list meaning none, and waits until the
    // media engine has noticed. A call shown afterwards then starts from the right camera state.
    void setCameraPresent(bool present)
    {
        QList<nuvv::sim::DeviceSpec> cameras;
        if (present)
            cameras << nuvv::sim::DeviceSpec{QStringLiteral("cam"), QStringLiteral("Camera"), true, true};
        nuvv::sim::setDevices(nuvv::MEDIA_DEVICE_CAMERA, cameras);
        QTRY_COMPARE_WITH_TIMEOUT(media()->videoCaptureDevice().isUsable(), present, 5000);
    }

private slots:
    void initTestCase()
    {
        // Switched on before the sign-in, so the session's calls are recorded from its start.
        nuvv::sim::recordEngineCalls(true);
        qputenv("ZUBB_TIME_SCALE", "25");
        m_factory = NuvvTest::signedInForCalls(me, m_script);
        QVERIFY(m_factory);
        nuvv::sim::addAccount(anna, QStringLiteral("anna-secret"));
        // A private session is between friends.
        nuvv::sim::addContacts(me, anna);
    }

    void init()
    {
        // A new area brings a new controller, so no flag set by the previous test is carried over.
        m_area = std::make_unique<SingleCallAreaWidget>();
        m_area->resize(640, 360);
        m_area->show();
        // The clicks and the visible scene need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
    }

    void cleanup()
    {
        // The area goes first, so that nothing still follows the calls while the script takes them
        // down. In tests that have already reset it this does nothing. The short wait lets queued
        // events and deferred deletions run, and the camera returns because some tests take it
        // away.
        m_area.reset();
        m_script.reset();
        QTest::qWait(50);
        setCameraPresent(true);
    }

    void withoutACallEveryStateIsFalse()
    {
        SingleCallAreaController* fresh = controller();
        QCOMPARE(fresh->callDuration(), QString());
        const QMetaObject& meta = SingleCallAreaController::staticMetaObject;
        // Goes through the controller's own properties by its meta-object, starting at
        // propertyOffset to leave out inherited ones, so a bool property added later is covered as
        // well. It returns the name of the first one that is true, which then appears in the
        // failure, or an empty string. Properties with the four named notify signals are exempt,
        // since they may be true without a call.
        const auto everyStateFalse = [](const QObject* object) {
            for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
                const QMetaProperty property = meta.property(i);
                const QByteArray notify = property.notifySignal().name();
                if (property.type() == QVariant::Bool && notify != "callPopupVisibilityChanged" &&
                    notify != "camAvailableChanged" && notify != "micAvailableChanged" &&
                    notify != "addPeopleButtonVisibleChanged" && property.read(object).toBool())
                    return QString::fromLatin1(property.name());
            }
            return QString();
        };
        QCOMPARE(everyStateFalse(fresh), QString());

        // Started before the scene loads, so warnings from bindings that find no call to read from
        // are caught as well.
        NuvvTest::LogCapture log;
        m_area->setCall(anna);
        QCOMPARE(quickView()->status(), QQuickWidget::Ready);
        QCOMPARE(quickView()->rootContext()->contextProperty(QStringLiteral("qml_callAreaController"))
                     .value<QObject*>(),
                 controller());
        QCOMPARE(everyStateFalse(fresh), QString());
        QCOMPARE(text(QStringLiteral("durationText")), QString());
        m_area->clear();
        // After clear() the duration reads as zero, unlike the empty text of a controller that has
        // not yet been given a conversation.
        QCOMPARE(controller()->callDuration(), QStringLiteral("00:00:00"));
        // The view itself stays; only its scene is unloaded.
        QVERIFY(quickView()->source().isEmpty());
        for (const QString& message : log.messages())
            QVERIFY2(!message.startsWith(QLatin1String("critical:")) && !message.startsWith(QLatin1String("warning:")),
                     qPrintable(message));
    }

    void flagsAndSizesSignalOnlyWhenTheyChange()
    {
        QSignalSpy expanded(controller(), &SingleCallAreaController::callAreaExpanded);
        controller()->setCallAreaExpanded(true);
        controller()->setCallAreaExpanded(true);
        QCOMPARE(expanded.count(), 1);

        QSignalSpy frameSize(controller(), &SingleCallAreaController::localFrameSizeChanged);
        // Called by name through the meta-object, which reaches slots that are not public too.
        // invokeMethod returns false when no slot matches, so a renamed slot fails here. Within
        // one thread the call is direct, and the count can be compared at once.
        QVERIFY(QMetaObject::invokeMethod(controller(), "updateLocalFrameSize", Q_ARG(QSize, QSize(320, 240))));
        QVERIFY(QMetaObject::invokeMethod(controller(), "updateLocalFrameSize", Q_ARG(QSize, QSize(320, 240))));
        QCOMPARE(frameSize.count(), 1);
        QCOMPARE(controller()->localFrameSize(), QSize(320, 240));
    }

    void presenceRefreshesTheAvatar()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_RINGING_REMOTE));
        showCall();
        QSignalSpy avatar(controller(), &SingleCallAreaController::participantAvatarPixmapChanged);
        // The same list, an address with its resource, is used for both signals: as an avatar
        // change it matches nothing and the count stays 0, as a status change it counts for anna
        // and gives 1. The bare address then matches as an avatar change and gives 2.
        const QStringList withResource{anna + QStringLiteral("/desk")};
        QVERIFY(QMetaObject::invokeMethod(controller(), "avatarsChanged", Q_ARG(QStringList, withResource)));
        QCOMPARE(avatar.count(), 0);
        QVERIFY(QMetaObject::invokeMethod(controller(), "statusesChanged", Q_ARG(QStringList, withResource)));
        QCOMPARE(avatar.count(), 1);
        QVERIFY(QMetaObject::invokeMethod(controller(), "avatarsChanged", Q_ARG(QStringList, QStringList{anna})));
        QCOMPARE(avatar.count(), 2);

        // Every read names a later picture, whichever of the two sizes.
        const QString small = controller()->participantAvatarPixmap();
        const QString big = controller()->participantAvatarPixmapBig();
        QVERIFY(small.startsWith(QStringLiteral("image://avatar/size=32&jid=") + anna + QStringLiteral("&ts=")));
        QVERIFY(big.startsWith(QStringLiteral("image://avatar/size=64&jid=") + anna +
                               QStringLiteral("&isPreseceHidden=true&ts=")));
        // Read in the order small, big, small, the stamps must rise each time. A changed address
        // makes QML ask the image provider again, where an unchanged one could be served from its
        // cache.
        QVERIFY(stampOf(big) > stampOf(small));
        QVERIFY(stampOf(controller()->participantAvatarPixmap()) > stampOf(big));
    }

    void theSameJidReloadsNothing()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_RINGING_REMOTE));
        showCall();
        // Loading a scene again passes through status changes, so a count of 0 means that the
        // loaded scene was left alone.
        QSignalSpy reloaded(quickView(), &QQuickWidget::statusChanged);
        m_area->setCall(anna);
        QCOMPARE(reloaded.count(), 0);
        // Ben's call is made before the area switches to him, so there is a call to show.
        QVERIFY(call(false, nuvv::CALL_SESSION_RINGING_REMOTE, false, ben));
        m_area->setCall(ben);
        QVERIFY(reloaded.count() > 0);
        QCOMPARE(controller()->jid(), ben);
    }

    // The call moved to a group made from it: the conversation's next call is shown, not
    // the one that went on in the group.
    void theNextCallAfterOneMovedToAGroup()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE));
        showCall();
        // Ties anna's running call to the group's address, after which it no longer counts as the
        // conversation's own call.
        media()->updatedConferenceJid(QStringLiteral("team@conference.talk.zubbapp.example"), anna, false);
        nuvv::ICallInstance* next = call(true, nuvv::CALL_SESSION_NONE);
        QVERIFY(next);
        // The address is the one already shown, for which setCall normally reloads nothing. Here
        // it still has to take up the new call.
        m_area->setCall(anna);
        QTRY_COMPARE(quickView()->status(), QQuickWidget::Ready);
        QVERIFY(controller()->followsCurrentCall());
        // The next call's changes reach the scene.
        QSignalSpy changed(controller(), &SingleCallAreaController::stateChanged);
        // The party is added to the next call only, so a state change seen by the spy proves that
        // the controller listens to that call and not to the old one.
        CallScript::party(next, QStringLiteral("next-party"), anna, nuvv::CALL_SESSION_RINGING);
        QVERIFY(changed.count() > 0);
    }

    void anIncomingCallOffersAnswers_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::newRow("camera") << true;
        QTest::newRow("no camera") << false;
    }
    void anIncomingCallOffersAnswers()
    {
        QFETCH(bool, camera);
        setCameraPresent(camera);
        // Made without a party, so the call is still waiting when the area shows it.
        nuvv::ICallInstance* incoming = call(true, nuvv::CALL_SESSION_NONE);
        QVERIFY(incoming);
        showCall();
        QTRY_VERIFY(controller()->isInitiating());
        QVERIFY(controller()->isIncoming());
        QVERIFY(shown(QStringLiteral("audioAnswerButton")));
        // The video answer and the camera button exclude each other: with a camera the call can be
        // answered with video, without one the camera button keeps its place.
        QCOMPARE(shown(QStringLiteral("videoAnswerButton")), camera);
        QCOMPARE(shown(QStringLiteral("cameraButton")), !camera);
        // Emptied just before the click, so the list read below holds only what the click caused.
        nuvv::sim::clearEngineCalls(m_script.session());
        click(camera ? QStringLiteral("videoAnswerButton") : QStringLiteral("audioAnswerButton"));
        const QList<nuvv::sim::EngineCall> accepted = nuvv::sim::engineCalls(m_script.session(), QStringLiteral("accept"));
        QCOMPARE(accepted.size(), 1);
        // The last argument of the recorded accept tells whether video was asked for: true after
        // the video answer, false after the audio answer.
        QCOMPARE(accepted.first().arguments.last().toBool(), camera);

        // Once the call runs the answer buttons give way to the camera button.
        CallScript::party(incoming, QStringLiteral("answered-party"), anna, nuvv::CALL_SESSION_ACTIVE);
        QTRY_VERIFY(controller()->isInProgress());
        QVERIFY(!shown(QStringLiteral("audioAnswerButton")));
        QVERIFY(!shown(QStringLiteral("videoAnswerButton")));
        QVERIFY(shown(QStringLiteral("cameraButton")));
    }

    // Ben calls through the service: the call waits here for an answer, which the area's
    // own button gives, and both sides talk.
    void aRoutedCallIsAnsweredFromTheArea()
    {
        setCameraPresent(true);
        // Ben gets an account and a media engine of his own, so both ends of the call are real
        // clients of the simulated service.
        CallMember caller(ben, QStringLiteral("ben-secret"));
        QVERIFY(caller.signedIn);
        // Only a friend rings.
        nuvv::sim::addContacts(me, ben);
        nuvv::sim::setPeerMediaRouting(true);
        // Routing applies to the whole simulation. The guard switches it off even when a check
        // below returns early, so the other tests keep their scripted calls.
        const auto routingOff = qScopeGuard([] { nuvv::sim::setPeerMediaRouting(false); });
        QVERIFY(caller.account.talk()->mediaEngine()->placeCall(nuvv::sim::jid(me).get(), true));
        // The call reaches this side through the service, so each end is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(media()->callInstance(ben), 5000);
        QTRY_VERIFY(caller.call);

        m_area->setCall(ben);
        QTRY_COMPARE(quickView()->status(), QQuickWidget::Ready);
        QVERIFY(controller()->isIncoming());
        QVERIFY(controller()->isInitiating());
        // An incoming call that waits for its answer counts as initiating and not as ringing,
        // although the text below reads "Calling..." just as for an outgoing call.
        QVERIFY(!controller()->isRinging());
        QVERIFY(shown(QStringLiteral("audioAnswerButton")));
        QVERIFY(shown(QStringLiteral("videoAnswerButton")));
        QVERIFY(!shown(QStringLiteral("cameraButton")));
        QCOMPARE(text(QStringLiteral("durationText")), QStringLiteral("Calling..."));

        click(QStringLiteral("audioAnswerButton"));
        QTRY_VERIFY_WITH_TIMEOUT(controller()->isInProgress(), 5000);
        QVERIFY(!shown(QStringLiteral("audioAnswerButton")));
        QVERIFY(shown(QStringLiteral("cameraButton")));
        // Answered without the camera: the button shows the own video muted.
        QVERIFY(controller()->isVideoMuted());
        QVERIFY(item(QStringLiteral("cameraButton"))->property("checked").toBool());
        nuvv::IList* live = nullptr;
        QVERIFY(caller.call->sessions(&live));
        // The list handed out by sessions() has to be released by the caller; the guard does so on
        // each way out of the test.
        const auto callerParty = qScopeGuard([live] { live->release(); });
        QCOMPARE(live->count(), 1);
        QTRY_COMPARE(static_cast<nuvv::ICallSession*>(live->at(0))->state(), nuvv::CALL_SESSION_ACTIVE);
        // The area lets go of the call before ben hangs up, and the last check waits until the
        // media engine has dropped it.
        m_area->clear();
        caller.call->hangup(0);
        QTRY_VERIFY_WITH_TIMEOUT(!media()->callInstance(ben), 5000);
    }

    void theMiddleButtonsStayCentred_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("width");
        QTest::newRow("incoming, both answers") << true << true << 640;
        QTest::newRow("incoming, audio answer only") << true << false << 640;
        QTest::newRow("in progress") << false << true << 640;
        // A width of 777 has its centre at 388.5, where whole-pixel positions can miss by half a
        // point. The allowed offset of 1 leaves room for that.
        QTest::newRow("in progress, odd width") << false << true << 777;
    }
    void theMiddleButtonsStayCentred()
    {
        QFETCH(bool, incoming);
        QFETCH(bool, camera);
        QFETCH(int, width);
        setCameraPresent(camera);
        m_area->resize(width, 360);
        // An incoming call stays without a party and so keeps its answer buttons; an outgoing one
        // gets an active party and is in progress.
        QVERIFY(call(incoming, incoming ? nuvv::CALL_SESSION_NONE : nuvv::CALL_SESSION_ACTIVE));
        showCall();
        QTRY_VERIFY(incoming ? controller()->isInitiating() : controller()->isInProgress());
        QCOMPARE(shown(QStringLiteral("audioAnswerButton")), incoming);
        // The root item takes the new width some time after the widget's resize, and the offset
        // means nothing until then.
        QTRY_COMPARE(quickView()->rootObject()->width(), qreal(width));
        QTRY_VERIFY2(qAbs(middleBlockOffset()) <= 1, qPrintable(QString::number(middleBlockOffset())));
    }

    void aPrivateSessionHidesTheAddButton()
    {
        // The private session is up before the call is shown, so the add button has to be hidden
        // from the start.
        talk::Talk* talk = m_factory->talk();
        QSignalSpy added(talk, &talk::Talk::privateSessionAdded);
        QSignalSpy removed(talk, &talk::Talk::privateSessionRemoved);
        talk->requestPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE));
        showCall();
        QVERIFY(!controller()->isAddPeopleButtonVisible());
        QVERIFY(!shown(QStringLiteral("addParticipantButton")));
        QVERIFY(shown(QStringLiteral("fullScreenButton")));
        // The block closes up round its centre.
        QTRY_VERIFY2(qAbs(middleBlockOffset()) <= 1, qPrintable(QString::number(middleBlockOffset())));

        // Ended within the test as well, because the talk object is shared by the whole suite.
        talk->endPrivateSession(anna);
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 5000);
        // Another conversation without one offers the button again.
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE, false, ben));
        // Ben has no private session, so the button's return shows that its state belongs to the
        // conversation and not to the area.
        m_area->setCall(ben);
        QVERIFY(controller()->isAddPeopleButtonVisible());
        QTRY_VERIFY(shown(QStringLiteral("addParticipantButton")));
    }

    void focusAndResumeAreOpposites()
    {
        // Without a call both are false. They are opposites only while there is a call to be
        // focused or resumed.
        QVERIFY(!controller()->isFocused());
        QVERIFY(!controller()->canResume());
        nuvv::ICallInstance* made = call(false, nuvv::CALL_SESSION_ACTIVE);
        QVERIFY(made);
        showCall();
        QVERIFY(controller()->isFocused());
        QVERIFY(!controller()->canResume());
        // Takes the focus away in the engine; the controller must have both values right as soon
        // as this returns.
        nuvv::sim::setCallFocused(made, false);
        QVERIFY(!controller()->isFocused());
        QVERIFY(controller()->canResume());
    }

    void callingUntilInProgress()
    {
        nuvv::ICallInstance* made = call(false, nuvv::CALL_SESSION_RINGING_REMOTE);
        QVERIFY(made);
        showCall();
        QTRY_VERIFY(controller()->isRinging());
        QCOMPARE(text(QStringLiteral("durationText")), QStringLiteral("Calling..."));
        QVERIFY(shown(QStringLiteral("ringingAnimation")));
        QVERIFY(!shown(QStringLiteral("audioAnswerButton")));
        // Another device of anna's answers.
        nuvv::sim::CallSessionSpec script;
        // This second party becomes active while the first is still ringing. One active party is
        // enough to put the call in progress.
        script.id = QStringLiteral("active-party");
        script.jid = anna + QStringLiteral("/phone");
        nuvv::sim::setCallSessionState(nuvv::sim::addCallSession(made, script), nuvv::CALL_SESSION_ACTIVE);
        QTRY_VERIFY(controller()->isInProgress());
        // Only the beginning is compared, as the seconds run on while the test waits.
        QTRY_VERIFY(text(QStringLiteral("durationText")).startsWith(QStringLiteral("00:00:")));
        QCOMPARE(text(QStringLiteral("durationText")), controller()->callDuration());
        QVERIFY(!shown(QStringLiteral("ringingAnimation")));
    }

    void remoteHoldDisablesCameraAndMicrophone()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_REMOTE_HOLD));
        showCall();
        QTRY_VERIFY(controller()->isRemoteOnHold());
        QVERIFY(!item(QStringLiteral("cameraButton"))->isEnabled());
        QVERIFY(!item(QStringLiteral("microphoneButton"))->isEnabled());
        // The disabled button must also pick its inactive icon, not merely stop reacting to
        // clicks.
        QCOMPARE(item(QStringLiteral("microphoneButton"))->property("iconSource").toUrl().toString(),
                 resources + QStringLiteral("microphone_inactive.svg"));
        QVERIFY(shown(QStringLiteral("holdLabel")));
        QCOMPARE(text(QStringLiteral("holdText")), QStringLiteral("Call is on hold."));
        // The hold label takes the place of the duration.
        QVERIFY(!shown(QStringLiteral("durationLabel")));
    }

    // However narrow the call area (a large scale factor leaves it a few hundred points), the
    // hold label stays whole inside the bar: the centring gives way, then the label's words
    // take two lines; where there is room it is one line and the buttons stay centred.
    void theHoldLabelStaysWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("wide") << 640 << true;
        QTest::newRow("half a screen at scale 2") << 380 << false;
        QTest::newRow("narrowest") << 330 << false;
    }
    void theHoldLabelStaysWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        m_area->resize(width, 360);
        QVERIFY(call(false, nuvv::CALL_SESSION_REMOTE_HOLD));
        showCall();
        QTRY_VERIFY(controller()->isRemoteOnHold());
        QTRY_COMPARE(quickView()->rootObject()->width(), qreal(width));
        QTRY_VERIFY(shown(QStringLiteral("holdLabel")));
        const QQuickItem* label = item(QStringLiteral("holdLabel"));
        const QQuickItem* words = item(QStringLiteral("holdText"));
        // The label must lie within the area's width and contain the middle of its words. The
        // painted text may be at most half a point wider than its item, to allow for rounding, and
        // no taller than the label, so neither cut-off nor overflowing words pass.
        const auto whole = [&] {
            const QRectF inScene(label->mapToScene(QPointF(0, 0)), QSizeF(label->width(), label->height()));
            const QRectF textInScene(words->mapToScene(QPointF(0, 0)), QSizeF(words->width(), words->height()));
            return inScene.right() <= width && inScene.left() >= 0 && label->contains(label->mapFromScene(textInScene.center()))
                && words->property("contentWidth").toReal() <= words->width() + 0.5
                && words->property("contentHeight").toReal() <= label->height();
        };
        QTRY_VERIFY(whole());
        // Both narrow widths must really wrap, so a single line counts as a failure there.
        QCOMPARE(words->property("lineCount").toInt() == 1, oneLine);
        const QQuickItem* microphone = item(QStringLiteral("microphoneButton"));
        // The microphone button's right edge may touch the label's left edge but not run into it.
        QVERIFY(microphone->mapToScene(QPointF(microphone->width(), 0)).x() <= label->mapToScene(QPointF(0, 0)).x());
        if (oneLine)
            QTRY_VERIFY2(qAbs(middleBlockOffset()) <= 1, qPrintable(QString::number(middleBlockOffset())));
    }

    void theTopBarShowsOnlyInFullScreen()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE));
        showCall();
        QVERIFY(!shown(QStringLiteral("topBar")));
        // The click is followed the whole way: from the button in the scene through the controller
        // to the widget's signal, whose first argument carries the new state.
        QSignalSpy fullScreen(m_area.get(), &AbstractCallAreaWidget::toggleFullScreen);
        click(QStringLiteral("fullScreenButton"));
        QCOMPARE(fullScreen.count(), 1);
        QVERIFY(fullScreen.first().first().toBool());
        QVERIFY(m_area->isCallAreaExpanded());
        QVERIFY(shown(QStringLiteral("topBar")));
        // The expected text goes through isolatedName as well, since the bar shows the name in
        // that form.
        QCOMPARE(text(QStringLiteral("topBarName")), Util::isolatedName(m_factory->conversationDisplayName(anna)));
        // Leaving full screen from outside must also uncheck the button, otherwise the next click
        // would ask for the wrong state.
        m_area->setFullScreenState(false);
        QVERIFY(!shown(QStringLiteral("topBar")));
        QVERIFY(!item(QStringLiteral("fullScreenButton"))->property("checked").toBool());
    }

    void noVideoWhileThePopupShows()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE, true));
        showCall();
        QTRY_VERIFY(controller()->isInProgress());
        QTRY_VERIFY(shown(QStringLiteral("remoteVideo")));
        QTRY_VERIFY(shown(QStringLiteral("localVideo")));
        QVERIFY(!shown(QStringLiteral("placeholder")));
        // The call keeps its video; only the area stops showing it and falls back to the
        // placeholder with the avatar.
        m_area->setCallPopupVisible(true);
        QVERIFY(!shown(QStringLiteral("remoteVideo")));
        QVERIFY(!shown(QStringLiteral("localVideo")));
        QVERIFY(shown(QStringLiteral("placeholder")));
        QVERIFY(shown(QStringLiteral("bigAvatar")));
    }

    // Dragged to a corner, the local picture keeps its relative place when the area grows;
    // at the left or top edge (ratio 0) it simply stays there.
    void aDraggedPictureKeepsItsRelativePlace_data()
    {
        QTest::addColumn<int>("direction");
        QTest::newRow("lower-right limit") << 1;
        QTest::newRow("upper-left limit") << -1;
    }
    void aDraggedPictureKeepsItsRelativePlace()
    {
        QFETCH(int, direction);
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE, true));
        showCall();
        QQuickItem* local = item(QStringLiteral("localVideo"));
        QTRY_VERIFY(local && local->isVisible() && local->width() > 0);
        QQuickItem* root = quickView()->rootObject();
        const QPoint from = local->mapToScene(QPointF(local->width() / 2, local->height() / 2)).toPoint();
        QTest::mousePress(quickView(), Qt::LeftButton, Qt::NoModifier, from);
        QPoint at = from;
        for (int step = 0; step < 12; ++step) {
            // Twelve steps move the pointer by 720 and 480, more than the whole area of 640 by
            // 360, so the picture reaches its limit wherever the drag began.
            at += QPoint(60, 40) * direction;
            // Built by hand to say that the left button is held during the move, which is what
            // makes it a drag. The wait after it gives the scene time to handle each step.
            QMouseEvent move(QEvent::MouseMove, at, quickView()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(quickView(), &move);
            QTest::qWait(10);
        }
        QTest::mouseRelease(quickView(), Qt::LeftButton, Qt::NoModifier, at);
        // The lower-right limit lies over the bottom bar's top edge.
        if (direction > 0) {
            QCOMPARE(local->x(), root->width() - local->width());
            QCOMPARE(local->y(), root->height() - local->height() - 40);
        } else {
            QCOMPARE(local->x(), 0.0);
            QCOMPARE(local->y(), 0.0);
        }
        const qreal xRatio = local->x() / root->width();
        const qreal yRatio = local->y() / root->height();

        m_area->resize(960, 540);
        QTRY_COMPARE(root->width(), 960.0);
        QTRY_COMPARE(root->height(), 540.0);
        // A picture of 160 by 90 stops at x = 480 in a width of 640, a ratio of 0.75, and moves to
        // 720 in a width of 960, below the limit of 800. Its y of 230 in a height of 360 becomes
        // 345 in 540, below the limit of 410. The qMin covers a picture that would otherwise leave
        // the area.
        QVERIFY(qAbs(local->x() - qMin(xRatio * 960, 960 - local->width())) < 1.0);
        QVERIFY(qAbs(local->y() - qMin(yRatio * 540, 540 - local->height() - 40)) < 1.0);
        QVERIFY(local->x() + local->width() <= 960);
    }

    void clicksReachTheCall()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE, true));
        showCall();
        QTRY_VERIFY(controller()->isInProgress());
        // Making the call has left its own entries in the record, so it is emptied before the
        // clicks are counted.
        nuvv::sim::clearEngineCalls(m_script.session());
        click(QStringLiteral("microphoneButton"));
        QTRY_VERIFY(controller()->isMuted());
        QVERIFY(item(QStringLiteral("microphoneButton"))->property("checked").toBool());
        click(QStringLiteral("cameraButton"));
        QTRY_VERIFY(controller()->isVideoMuted());
        // The chat button concerns the window around the area, so it is answered by a signal of
        // the widget and not by a call to the engine.
        QSignalSpy chat(m_area.get(), &AbstractCallAreaWidget::toggleChat);
        click(QStringLiteral("chatButton"));
        QCOMPARE(chat.count(), 1);
        QVERIFY(chat.first().first().toBool());
        click(QStringLiteral("hangUpButton"));
        // One click must reach the engine exactly once; a button wired twice would be counted
        // here.
        QCOMPARE(nuvv::sim::engineCalls(m_script.session(), QStringLiteral("setMuted")).size(), 1);
        QCOMPARE(nuvv::sim::engineCalls(m_script.session(), QStringLiteral("setVideoMuted")).size(), 1);
        QCOMPARE(nuvv::sim::engineCalls(m_script.session(), QStringLiteral("hangup")).size(), 1);
    }

    void theAddButtonOpensTheMenuAtItsPlace()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE));
        showCall();
        QVERIFY(shown(QStringLiteral("addParticipantButton")));
        click(QStringLiteral("addParticipantButton"));
        QVERIFY(m_area->addParticipantMenu());
        QVERIFY(m_area->addParticipantMenu()->isVisible());
        // Clearing while the menu is still open must work as well.
        m_area->clear();
        QVERIFY(!controller()->isFullScreenState());
    }

    void theRoundButtonPicksItsIcon_data()
    {
        // The mouse column names what the pointer does, empty for nothing. The icon column names
        // the expected property without its "icon" prefix, an empty value standing for no icon at
        // all.
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withCheckedIcon");
        QTest::addColumn<QString>("mouse");
        QTest::addColumn<QString>("icon");
        QTest::newRow("normal") << false << true << true << QString() << "icon";
        QTest::newRow("checked") << true << true << true << QString() << "checked";
        QTest::newRow("checked without its icon") << true << true << false << QString() << "";
        QTest::newRow("hovered") << false << true << true << "hover" << "hover";
        QTest::newRow("checked and hovered") << true << true << true << "hover" << "checkedHover";
        QTest::newRow("pressed") << false << true << true << "press" << "pressed";
        QTest::newRow("disabled") << false << false << true << QString() << "disabled";
        QTest::newRow("checked and disabled") << true << false << true << QString() << "checkedDisabled";
    }
    void theRoundButtonPicksItsIcon()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(bool, withCheckedIcon);
        QFETCH(QString, mouse);
        QFETCH(QString, icon);
        QQuickView view;
        // The button is loaded without the call area around it, so its choice of icon depends only
        // on the properties set here.
        view.setSource(QUrl(QStringLiteral("qrc:///nuvv_gui/chat_v2/qml/components/RoundButton.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        QQuickItem* button = view.rootObject();
        // Each property gets an address that ends in its own name, so the address the button picks
        // tells which property it came from. Only the addresses are compared.
        for (const char* name : {"icon", "iconHover", "iconPressed", "iconDisabled", "iconCheckedHover",
                                 "iconCheckedPressed", "iconCheckedDisabled"})
            button->setProperty(name, QUrl(QStringLiteral("qrc:/") + QLatin1String(name)));
        // Left unset in one row to show that a checked button without this icon shows none and
        // does not fall back to the normal one.
        if (withCheckedIcon)
            button->setProperty("iconChecked", QUrl(QStringLiteral("qrc:/iconChecked")));
        button->setProperty("radius", 28);
        button->setProperty("checkable", true);
        button->setProperty("checked", checked);
        button->setProperty("enabled", enabled);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (mouse == QLatin1String("hover")) {
            // Two positions, so that the pointer is seen to move; a pointer already resting at the
            // target might bring no hover event.
            QTest::mouseMove(&view, QPoint(2, 2));
            QTest::mouseMove(&view, QPoint(14, 14));
            QTRY_VERIFY(button->property("hovered").toBool());
        } else if (mouse == QLatin1String("press")) {
            QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(14, 14));
            QTRY_VERIFY(button->property("pressed").toBool());
        }
        // "checkedHover" becomes "qrc:/iconCheckedHover", "icon" itself becomes "qrc:/icon", and
        // an empty name stays empty.
        const QString expected =
            icon.isEmpty() ? QString() : QStringLiteral("qrc:/icon") + (icon == QLatin1String("icon") ? QString() :
                                                                         icon.left(1).toUpper() + icon.mid(1));
        QCOMPARE(button->property("iconSource").toUrl().toString(), expected);
        // Every press needs its release, or the button would still count as held when the next row
        // begins.
        if (mouse == QLatin1String("press"))
            QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(14, 14));
    }

    void aDestroyedCallLeavesTheScene()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE));
        showCall();
        talk::CallInstance* wrapper = media()->callInstance(anna);
        QVERIFY(wrapper);
        // The engine repeats itself at times.
        emit wrapper->callDestroyed(anna, wrapper->id());
        // The first signal has already emptied the controller, so the repeated one meets an area
        // without a call and must leave it that way.
        emit wrapper->callDestroyed(anna, wrapper->id());
        QVERIFY(controller()->jid().isEmpty());
        QCOMPARE(controller()->callDuration(), QStringLiteral("00:00:00"));
        QVERIFY(!controller()->isInProgress());
    }

    void deletingTheAreaMidCallLeavesNoController()
    {
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE, true));
        showCall();
        // Watches the view beyond the life of the area that showed it.
        QPointer<QQuickWidget> view = quickView();
        m_area.reset();
        // The view outlives the area until the event loop deletes it. In that time its scene must
        // no longer reach the controller or the avatar provider, so both are checked before the
        // wait for the view's end.
        QVERIFY(view);
        QCOMPARE(view->rootContext()->contextProperty(QStringLiteral("qml_callAreaController")).value<QObject*>(),
                 nullptr);
        QVERIFY(!view->engine()->imageProvider(QStringLiteral("avatar")));
        QTRY_VERIFY(!view);
    }

    // The call widget follows its window: full screen there puts the area in full screen.
    void aFullScreenWindowPutsTheAreaInFullScreen()
    {
        // The area made by init is not needed here and would follow the same calls beside the one
        // inside the widget.
        m_area.reset();
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE));
        // Ben's call gives the widget a second conversation to switch to, as the window's state is
        // looked at when a call is set.
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE, false, ben));
        CallWidget widget;
        widget.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy fullScreen(&widget, &CallWidget::toggleFullScreen);
        widget.setCall(anna);
        QVERIFY(widget.isFullScreenState());
        QVERIFY(widget.isCallAreaExpanded());
        QCOMPARE(fullScreen.count(), 1);
        QVERIFY(fullScreen.first().first().toBool());

        widget.showNormal();
        // The window system applies the new state later. Setting ben's call before that would
        // still find a full screen window.
        QTRY_VERIFY(widget.windowHandle()->windowState() != Qt::WindowFullScreen);
        widget.setCall(ben);
        QVERIFY(!widget.isFullScreenState());
        // Entering and leaving each send the signal once.
        QCOMPARE(fullScreen.count(), 2);
    }

    void aVideoCallInTheCallWidget()
    {
        m_area.reset();
        QVERIFY(call(false, nuvv::CALL_SESSION_ACTIVE, true));
        CallWidget widget;
        widget.resize(720, 405);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.setCall(anna);
        SingleCallAreaWidget* area = widget.singleCallArea();
        QCOMPARE(widget.conversationJid(), anna);
        QTRY_VERIFY(area->controller()->isInProgress());
        QQuickWidget* view = NuvvTest::quickWidget(area->view());
        QQuickItem* remote = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("remoteVideo"));
        QTRY_VERIFY(remote && remote->isVisible());
        // Frames of the moving pattern have arrived.
        QTest::qWait(500);
        // The simulated picture moves, so two grabs 300 ms apart must differ. Equal ones would
        // mean that the frames stopped coming or that the scene no longer draws them.
        const QImage first = view->grabFramebuffer();
        QTest::qWait(300);
        const QImage second = view->grabFramebuffer();
        QVERIFY2(first != second, "the remote picture moves");
        QVERIFY(!NuvvTest::saveScreenshot(&widget, QStringLiteral("single-call-area-video")).isEmpty());
    }

    void aHostileNameShowsAsTyped_data()
    {
        NuvvTest::addHostileTextRows();
        QTest::newRow("tags and ampersand") << QStringLiteral("<b>Bob</b> & <i>Co</i>");
    }

    // The caller's chosen name is text in the scene: no markup, no picture fetched.
    void aHostileNameShowsAsTyped()
    {
        QFETCH(QString, text);
        // Set up before the name is given, so anna gets her plain name back even when a check
        // fails. The accounts are shared with the tests that follow.
        const auto unnamed = qScopeGuard([this] { nameAnna(QString()); });
        nameAnna(text);
        QVERIFY(call(true, nuvv::CALL_SESSION_ACTIVE));
        showCall();
        // The name stands in the top bar, which is visible only in full screen.
        m_area->setFullScreenState(true);
        QQuickItem* name = item(QStringLiteral("topBarName"));
        QVERIFY(name);
        // Isolated: a direction override or a line break in it turns or splits nothing around.
        const QString shown = Util::isolatedName(m_factory->conversationDisplayName(anna));
        QCOMPARE(name->property("text").toString(), shown);
        QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText));
        // Laid out as the characters typed, not as what markup would make of them.
        QTRY_VERIFY(name->isVisible());
        // Measures the typed characters, tags included, in the item's own font. Read as markup,
        // "<b>Bob</b>" would lose its tags and come out clearly narrower, far beyond the 2 points
        // allowed for rounding.
        const qreal typedWidth = QFontMetricsF(name->property("font").value<QFont>()).horizontalAdvance(shown);
        QVERIFY2(qAbs(name->property("contentWidth").toReal() - typedWidth) <= 2,
                 qPrintable(QStringLiteral("%1 wide, the typed text %2").arg(name->property("contentWidth").toReal()).arg(typedWidth)));
        if (QTest::currentDataTag() == QLatin1String("tags and ampersand")) {
            // The scene has drawn once its picture holds more than one colour.
            const auto drawn = [this] {
                // Compares every fourth pixel in both directions with the top left one. The fixed
                // format makes the pixel values comparable.
                const QImage frame = m_area->grab().toImage().convertToFormat(QImage::Format_RGB32);
                for (int y = 0; y < frame.height(); y += 4) {
                    for (int x = 0; x < frame.width(); x += 4) {
                        if (frame.pixel(x, y) != frame.pixel(0, 0))
                            return true;
                    }
                }
                return false;
            };
            QTRY_VERIFY(drawn());
            QVERIFY(!NuvvTest::saveScreenshot(m_area.get(), QStringLiteral("single-call-area-named-markup")).isEmpty());
        }
    }

    // A GUI library with no media module beside it, as a damaged installation leaves it: the
    // area says the call cannot be shown, and goes on. The suite runs itself on a copy of
    // the library in a folder of its own.
    void missingModuleShowsItsMessage()
    {
        // This branch runs in the second process, started below with the variable set. Without the
        // variable that process would start another one in turn.
        if (qEnvironmentVariableIsSet(withoutMediaModule)) {
            NuvvTest::LogCapture log;
            // The second round shows that clear() leaves the area usable and that the message does
            // not pile up: there must again be exactly one label.
            for (int round = 0; round < 2; ++round) {
                m_area->setCall(anna);
                QVERIFY(!m_area->view());
                const QList<QLabel*> messages = m_area->findChildren<QLabel*>(QStringLiteral("callAreaViewMissing"));
                QCOMPARE(messages.size(), 1);
                QTRY_VERIFY(messages.first()->isVisible());
                QVERIFY2(messages.first()->text().startsWith(QStringLiteral("The call cannot be shown")),
                         qPrintable(messages.first()->text()));
                m_area->clear();
            }
            QVERIFY(!NuvvTest::saveScreenshot(m_area.get(), QStringLiteral("single-call-area-module-missing")).isEmpty());
            // One log line for each round.
            QVERIFY(log.messages().filter(QStringLiteral("No call scene:")).size() == 2);
            return;
        }
        Dl_info info{};
        // dladdr names the file from which the widget's meta-object was loaded, and so the GUI
        // library this process really uses.
        QVERIFY(dladdr(reinterpret_cast<const void*>(&SingleCallAreaWidget::staticMetaObject), &info));
        const QString library = QFile::decodeName(info.dli_fname);
        // The media module has to lie beside the library in use; otherwise a copy without it would
        // be no different from the normal case.
        QVERIFY(QFileInfo::exists(QFileInfo(library).dir().filePath(QStringLiteral("libnuvv_media.so"))));
        QTemporaryDir folder;
        // Only the library is copied, so its new folder holds no media module.
        QVERIFY(QFile::copy(library, folder.filePath(QFileInfo(library).fileName())));

        QProcess suite;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(withoutMediaModule), QStringLiteral("1"));
        // The loader searches this folder ahead of the system's, so the second process picks up
        // the copied library.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), folder.path());
        suite.setProcessEnvironment(environment);
        suite.setProcessChannelMode(QProcess::MergedChannels);
        // A function's name on the command line makes QtTest run that one test only.
        suite.start(QCoreApplication::applicationFilePath(), {QStringLiteral("missingModuleShowsItsMessage")});
        QVERIFY(suite.waitForFinished(120000));
        const QByteArray output = suite.readAll();
        QVERIFY2(suite.exitStatus() == QProcess::NormalExit && suite.exitCode() == 0, output.constData());
        // The exit code alone is not enough, since a run in which the test was skipped also ends
        // with 0. The line in the output shows that it ran and passed.
        QVERIFY2(output.contains("PASS   : TestSingleCallArea::missingModuleShowsItsMessage"), output.constData());
    }
};

NUVV_TEST_MAIN(TestSingleCallArea)
#include "tst_singlecallarea.moc"
