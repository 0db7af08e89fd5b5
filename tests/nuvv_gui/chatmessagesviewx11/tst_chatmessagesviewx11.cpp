#include "screenshots.h"
#include "signedin.h"
#include "support/talk/engineaccount.h"
#include "support/talk/engineroundtrip.h"
#include "testmain.h"

#include "activity_v2/conversationview.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatseenitemgraphicswidget.h"
#include "chat_v2/seenbymodel.h"
#include "chat_v2/seenbypopup.h"
#include "factory.h"
#include "graphics/graphicssimpletext.h"
#include "models/chatmessagesmodel.h"
#include "talk/talk.h"

#include "nuvv/sim.h"
#include "sim/jid.h"

#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString annaPassword = QStringLiteral("anna-secret");

} // namespace

// Read marking and the seen-by pop-up need a real window manager's idea of the active
// window and of the mouse cursor.
class TestChatMessagesViewX11 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<NuvvTest::EngineAccount> m_anna;
    std::unique_ptr<ChatMessagesView> m_view;
    nuvv::ITalk* m_ownSession = nullptr;
    int m_sent = 0;

    talk::Talk* talk() const { return m_factory->talk(); }
    QScrollBar* bar() const { return m_view->verticalScrollBar(); }

    // Anna writes; the row shows in the timeline.
    bool annaWrites()
    {
        const int rows = m_view->model()->rowCount();
        ++m_sent;
        m_anna->sendText(me, QStringLiteral("x%1").arg(m_sent), QStringLiteral("message %1").arg(m_sent));
        return QTest::qWaitFor([&] { return m_view->model()->rowCount() > rows; }, 5000);
    }

    // Without a window manager the server takes a focus request only with a time no older
    // than its last focus change: the pointer moves over the view first, so that the client
    // asks with the time of that motion.
    bool activateView()
    {
        QCursor::setPos(m_view->mapToGlobal(QPoint(5, 5)));
        QTest::qWait(50);
        m_view->raise();
        m_view->activateWindow();
        return QTest::qWaitForWindowActive(m_view.get(), 2000);
    }

    // The pointer onto the seen row's label, with the view active as the user's would be.
    ChatSeenItemGraphicsWidget* hoverTheSeenLabel()
    {
        ChatMessagesModel* model = m_view->model();
        ChatItemContainerGraphicsWidget* container = m_view->containerAt(model->rowCount() - 1);
        auto* seen = container ? qobject_cast<ChatSeenItemGraphicsWidget*>(container->item()) : nullptr;
        if (!seen || !activateView())
            return nullptr;
        const QRectF label = seen->seenLabel()->sceneBoundingRect();
        QCursor::setPos(m_view->viewport()->mapToGlobal(m_view->mapFromScene(label.center())));
        return seen;
    }

    int readMarks() const
    {
        return nuvv::sim::engineCalls(m_ownSession, QStringLiteral("markConversationRead")).size();
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_ownSession = NuvvTest::newestEngineSession();
        nuvv::sim::addAccount(anna, annaPassword);
        nuvv::sim::addContacts(me, anna);
        m_anna = std::make_unique<NuvvTest::EngineAccount>();
        QCOMPARE(m_anna->signIn(anna, annaPassword), int(nuvv::NUVV_TALK_ERROR_NONE));

        m_view = std::make_unique<ChatMessagesView>(talk(), anna, m_factory->sessionManager(),
                                                    m_factory->emoticonController());
        // As the chat page does right after creating the view.
        m_view->fetchMore();
        m_view->resize(420, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        for (int i = 0; i < 20; ++i)
            QVERIFY(annaWrites());
    }

    void cleanupTestCase()
    {
        m_view.reset();
        m_anna.reset();
        m_factory.reset();
    }

    void readMarkingNeedsTheActiveWindowAVisibleViewAndTheBottom_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("aboveBottom");
        QTest::addColumn<bool>("marked");
        QTest::newRow("at the bottom") << true << true << 0 << true;
        QTest::newRow("2 pixels up") << true << true << 2 << true;
        QTest::newRow("3 pixels up") << true << true << 3 << false;
        QTest::newRow("another window active") << false << true << 0 << false;
        QTest::newRow("hidden") << true << false << 0 << false;
    }

    void readMarkingNeedsTheActiveWindowAVisibleViewAndTheBottom()
    {
        QFETCH(bool, active);
        QFETCH(bool, visible);
        QFETCH(int, aboveBottom);
        QFETCH(bool, marked);
        QWidget other;
        other.resize(100, 100);
        other.show();
        if (active) {
            m_view->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        } else {
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        // The view placed first: a message that comes into a view that may read is read as
        // it comes, one that may not stays unread.
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        bar()->setValue(bar()->maximum() - aboveBottom);
        if (!visible)
            m_view->hide();
        const int before = readMarks();
        QVERIFY(annaWrites());
        m_view->markConversationSeen();
        QTest::qWait(200);
        QCOMPARE(readMarks() > before, marked);
        if (!visible) {
            m_view->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        }
        bar()->setValue(bar()->maximum());
    }

    // A message into the chat shown at its bottom is read there, also when the engine counts
    // it only after the row showed: the conversation ends with nothing unread, and so does
    // the count of unread conversations.
    void aMessageIntoTheShownChatLeavesNothingUnread()
    {
        QVERIFY(activateView());
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        QSignalSpy updated(talk(), &talk::Talk::conversationUpdated);
        QVERIFY(annaWrites());
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(updated.cbegin(), updated.cend(),
                                             [](const QList<QVariant>& arguments) {
                                                 return arguments.at(0).value<talk::Conversation>().unreadCount() > 0;
                                             }),
                                 5000);
        QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(anna).unreadCount(), 0u, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(talk()->unreadConversationsCount(), quint64(0), 5000);
    }

    // A message that came while another window was active is read once the user comes back
    // to the view at its bottom; scrolled up, it stays unread until the view reaches the
    // bottom.
    void aMessageFromTheBackgroundIsReadOnTheWayBack_data()
    {
        QTest::addColumn<int>("aboveBottom");
        QTest::addColumn<bool>("readOnActivation");
        QTest::newRow("at the bottom") << 0 << true;
        QTest::newRow("scrolled up") << 100 << false;
    }

    void aMessageFromTheBackgroundIsReadOnTheWayBack()
    {
        QFETCH(int, aboveBottom);
        QFETCH(bool, readOnActivation);
        QVERIFY(activateView());
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        QVERIFY(bar()->maximum() > aboveBottom);
        bar()->setValue(bar()->maximum() - aboveBottom);
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(annaWrites());
        QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(anna).unreadCount(), 1u, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(talk()->unreadConversationsCount(), quint64(1), 5000);

        QVERIFY(activateView());
        if (readOnActivation) {
            QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(anna).unreadCount(), 0u, 5000);
        } else {
            // A mark-read sent on activation has come back after a round trip.
            QCoreApplication::processEvents();
            QVERIFY(NuvvTest::passRoundTrips({m_ownSession}));
            QCOMPARE(talk()->conversation(anna).unreadCount(), 1u);
            bar()->setValue(bar()->maximum());
            QTRY_COMPARE_WITH_TIMEOUT(talk()->conversation(anna).unreadCount(), 0u, 5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(talk()->unreadConversationsCount(), quint64(0), 5000);
    }

    // The pop-up opens over the seen row and stays open while the mouse moves into it.
    void theSeenByPopUpStaysOpenWhileTheMouseMovesIntoIt()
    {
        QVERIFY(activateView());
        QCursor::setPos(m_view->mapToGlobal(QPoint(5, 5)));
        m_anna->talk()->markConversationRead(nuvv::sim::jid(me).get());
        ChatMessagesModel* model = m_view->model();
        QTRY_COMPARE_WITH_TIMEOUT(model->index(model->rowCount() - 1).data(ChatMessagesModel::TypeRole).toInt(), 11,
                                  5000);
        QTRY_COMPARE(bar()->value(), bar()->maximum());
        QVERIFY(hoverTheSeenLabel());
        SeenByPopup* popup = m_view->seenByPopup();
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
        QCOMPARE(popup->model()->readerCount(), 1);
        QCOMPARE(popup->view()->height(), 49);
        QVERIFY(!NuvvTest::saveScreenshot(popup, QStringLiteral("seen-by-popup")).isEmpty());

        // Into the pop-up: it stays; out of it: it closes.
        QCursor::setPos(popup->frameGeometry().center());
        QTest::qWait(200);
        QVERIFY(popup->isVisible());
        QCursor::setPos(m_view->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 5000);
    }

    void leavingTheSeenRowIntoTheTimelineClosesThePopUp()
    {
        // Away first, so that coming back onto the label is a new hover.
        QCursor::setPos(m_view->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->seenByPopup()->isVisible(), 5000);
        QVERIFY(hoverTheSeenLabel());
        SeenByPopup* popup = m_view->seenByPopup();
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
        QCursor::setPos(m_view->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 5000);
    }
};

NUVV_TEST_MAIN(TestChatMessagesViewX11)
#include "tst_chatmessagesviewx11.moc"
