/*
 * Plays an incoming video call end to end: the service and the calling client run as processes of
 * their own, while the called user's conversation page lives inside the test. Setup starts the
 * service, then the caller, then signs in and shows the page. The test steers the caller with JSON
 * commands and reads the call area through its controller. Teardown runs the other way round,
 * because the page uses the factory's objects and both clients talk to the service.
 */
#include "testmain.h"

#include "devclientprocess.h"
#include "devserviceprocess.h"
#include "screenshots.h"
#include "signedin.h"

#include "chat_v2/callwidget.h"
#include "chat_v2/singlecallareawidget.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "singlecallareacontroller.h"
#include "talk/mediaengine.h"

#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>

#include <memory>

using DevClientProcess::alice;
using DevClientProcess::bob;

// The conversation page signed in in-process as bob against the development service;
// alice's development client calls him.
class TestCallAreaDev : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Port 0 lets the system pick a free port, so the address has to be read back from the
        // running process.
        QVERIFY(m_service.start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                 QStringLiteral("--port"), QStringLiteral("0")}));
        m_alice = DevClientProcess::start(m_folder.filePath(QStringLiteral("alice")), m_service,
                                          QStringLiteral("alice"), QStringLiteral("alice-demo"));
        QVERIFY(m_alice);
        QVERIFY(!m_alice->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty());

        // The address and socket are known only once the service has started, and both go into the
        // environment before the factory is made.
        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        qputenv("ZUBB_ENGINE_SOCKET", m_service.started().value(QStringLiteral("socket")).toString().toUtf8());
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        SessionManager* session = m_factory->sessionManager();
        session->setUsername(QStringLiteral("bob"));
        session->setPassword(QStringLiteral("bob-demo"));
        session->startConnectionMonitoring();
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 60000);
        m_factory->mediaEngine()->loadSettings();

        m_page = std::make_unique<ConversationPageConentWidget>(m_factory->talk(), nullptr);
        m_page->setAccountsController(m_factory->accountsController());
        m_page->setStatusController(m_factory->statusController());
        m_page->setSessionManager(session);
        m_page->resize(800, 600);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void cleanupTestCase()
    {
        m_page.reset();
        // The pointer is null when initTestCase stopped before the caller was started.
        if (m_alice)
            m_alice->send(DevClientProcess::command({{QStringLiteral("command"), QStringLiteral("quit")}}));
        m_alice.reset();
        m_factory.reset();
        m_service.stop();
    }

    void aCallFromTheDevClientShowsTheSingleArea()
    {
        m_page->setCurrentConversation(alice);
        m_alice->send(DevClientProcess::command({{QStringLiteral("command"), QStringLiteral("call")},
                                                 {QStringLiteral("to"), bob},
                                                 {QStringLiteral("video"), true}}));
        CallWidget* callWidget = m_page->callWidget();
        QTRY_VERIFY_WITH_TIMEOUT(callWidget->isVisible() && callWidget->conversationJid() == alice, 30000);
        QCOMPARE(callWidget->currentIndex(), int(CallWidget::SingleCallPage));
        SingleCallAreaWidget* area = callWidget->singleCallArea();
        // The QML root object can be searched only after the view has loaded, hence the wait for
        // Ready before findChild below.
        QTRY_VERIFY(area->view() && area->view()->status() == QQuickWidget::Ready);
        QTRY_VERIFY(area->controller()->isIncoming());
        QQuickItem* answer = area->view()->rootObject()->findChild<QQuickItem*>(QStringLiteral("videoAnswerButton"));
        QVERIFY(answer && answer->isVisible());
        // The area sits above the chat.
        QVERIFY(callWidget->mapTo(m_page.get(), QPoint(0, 0)).y() < m_page->height() / 2);

        // Answers through the controller instead of a click; the button was only checked for being
        // there.
        area->controller()->accept(true);
        QTRY_VERIFY_WITH_TIMEOUT(area->controller()->isInProgress(), 30000);
        // The caller must report the running call too, so a state change on this side alone does
        // not pass.
        QVERIFY(!m_alice->waitFor(DevClientProcess::eventLine(QStringLiteral("call"),
                                                              {{QStringLiteral("state"), QStringLiteral("InProgress")}}))
                     .isEmpty());
        // Lets the event loop run half a second so that the running call is painted before the
        // picture is taken.
        QTest::qWait(500);
        QVERIFY(!NuvvTest::saveScreenshot(m_page.get(), QStringLiteral("call-area-dev-client")).isEmpty());
        area->controller()->endCall();
        QTRY_VERIFY_WITH_TIMEOUT(!callWidget->isVisible() || callWidget->conversationJid().isEmpty(), 30000);
    }

private:
    // Members are destroyed from the last to the first, so the folder outlives the processes that
    // keep their data in it.
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ConversationPageConentWidget> m_page;
};

NUVV_TEST_MAIN(TestCallAreaDev)
#include "tst_callareadev.moc"
