#include "testmain.h"

#include "signedin.h"
#include "support/devservice/devclientprocess.h"
#include "support/devservice/devserviceprocess.h"

#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/chatmessagesview.h"
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "models/chatmessagesmodel.h"
#include "storage/messageevent.h"
#include "widgets/textedit.h"

#include <QTemporaryDir>

#include <memory>

using DevClientProcess::alice;

// The page signed in in-process as bob against the development service, talking with
// alice's development client.
class TestConversationPageDev : public QObject
{
    Q_OBJECT

    // Whether alice's client wrote a line of the event with these fields.
    bool aliceWrote(const QString& event, const QJsonObject& fields)
    {
        const JsonLineProcess::Match match = DevClientProcess::eventLine(event, fields);
        for (const QJsonObject& line : m_alice->lines()) {
            if (match(line))
                return true;
        }
        return false;
    }

    bool timelineShows(const QString& text) const
    {
        ChatMessagesView* view = m_page->chatView(alice);
        if (!view)
            return false;
        ChatMessagesModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const EventStorage::Event event = model->eventAt(model->index(row, 0));
            if (event.type() == 1 && EventStorage::MessageEvent(event).body() == text)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_service.start({QStringLiteral("--data"), m_folder.filePath(QStringLiteral("service")),
                                 QStringLiteral("--port"), QStringLiteral("0")}));
        m_alice = DevClientProcess::start(m_folder.filePath(QStringLiteral("alice")), m_service,
                                          QStringLiteral("alice"), QStringLiteral("alice-demo"));
        QVERIFY(m_alice);
        QVERIFY(!m_alice->waitFor(DevClientProcess::state(QStringLiteral("Connected"))).isEmpty());
        // Message rows are written for the open chat.
        m_alice->send(DevClientProcess::command(
            {{QStringLiteral("command"), QStringLiteral("open")}, {QStringLiteral("conversation"), DevClientProcess::bob}}));
        QCOMPARE(m_alice->waitFor(DevClientProcess::answerTo(QStringLiteral("open"))).value(QStringLiteral("done")).toString(),
                 QStringLiteral("open"));

        qputenv("ZUBB_SERVICE_URL", m_service.origin().toString().toUtf8());
        qputenv("ZUBB_ENGINE_SOCKET", m_service.started().value(QStringLiteral("socket")).toString().toUtf8());
        m_factory = NuvvTest::initializedFactory();
        QVERIFY(m_factory);
        SessionManager* session = m_factory->sessionManager();
        session->setUsername(QStringLiteral("bob"));
        session->setPassword(QStringLiteral("bob-demo"));
        session->startConnectionMonitoring();
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 60000);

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
        if (m_alice)
            m_alice->send(DevClientProcess::command({{QStringLiteral("command"), QStringLiteral("quit")}}));
        m_alice.reset();
        m_factory.reset();
        m_service.stop();
    }

    void returnSendsAMessageToTheDevClient()
    {
        m_page->setCurrentConversation(alice);
        // Until the roster names alice a friend, the input bar takes no text.
        QTRY_VERIFY_WITH_TIMEOUT(m_page->inputBar()->isEnabled(), 30000);
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        const QString text = QStringLiteral("Hello alice from the page");
        QTest::keyClicks(m_page->inputBar()->textEdit(), text);
        QTest::keyClick(m_page->inputBar()->textEdit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(aliceWrote(QStringLiteral("message"),
                                            {{QStringLiteral("text"), text}, {QStringLiteral("incoming"), true}}),
                                 30000);
    }

    void theDevClientsMessageShowsInTheTimeline()
    {
        m_page->setCurrentConversation(alice);
        const QString text = QStringLiteral("Hello bob from the dev client");
        m_alice->send(DevClientProcess::command({{QStringLiteral("command"), QStringLiteral("send")},
                                                 {QStringLiteral("to"), DevClientProcess::bob},
                                                 {QStringLiteral("text"), text}}));
        QTRY_VERIFY_WITH_TIMEOUT(timelineShows(text), 30000);
    }

private:
    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    std::unique_ptr<JsonLineProcess> m_alice;
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ConversationPageConentWidget> m_page;
};

NUVV_TEST_MAIN(TestConversationPageDev)
#include "tst_conversationpagedev.moc"
