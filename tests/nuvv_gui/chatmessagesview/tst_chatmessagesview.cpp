#include "screenshots.h"
#include "signedin.h"
#include "support/gui/timelinefixture.h"
#include "support/talk/engineaccount.h"
#include "testmain.h"

#include "activity_v2/conversationview.h"
#include "activity_v2/sendfriendrequestpopup.h"
#include "chat_v2/chatcontextmenu.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"
#include "chat_v2/graphicsitems/basestickeritemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatmessageitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatseenitemgraphicswidget.h"
#include "chat_v2/seenbymodel.h"
#include "chat_v2/seenbypopup.h"
#include "factory.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicsmovie.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicstext.h"
#include "models/chatmessagesmodel.h"
#include "models/chatmessagesselectionmodel.h"
#include "sessionmanager.h"
#include "storage/cloudfileevent.h"
#include "storage/seenevent.h"
#include "storage/stickerevent.h"
#include "talk/talk.h"
#include "util/clock.h"

#include "nuvv/sim.h"
#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/list.h"
#include "sim/rosteritem.h"
#include "sim/seen.h"
#include "sim/seenby.h"

#include <QLabel>
#include <QScopeGuard>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsTextItem>
#include <QMimeData>
#include <QMovie>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

using EventStorage::Event;
using NuvvTest::TimelineRow;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QString annaPassword = QStringLiteral("anna-secret");
const QDateTime start(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

QList<TimelineRow> texts(int count, const QString& author = anna)
{
    QList<TimelineRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({author, QStringLiteral("line %1 of the timeline").arg(i)});
    return rows;
}

// A received sticker of the suite's animated set, whose picture is 100 by 100 pixels.
Event animatedSticker(int number)
{
    EventStorage::StickerEvent sticker;
    sticker.setCategoryId(10);
    sticker.setStickerId(0);
    sticker.setId(QStringLiteral("s%1").arg(number));
    sticker.setConversationId(anna);
    sticker.setAuthorId(anna);
    sticker.setTimestamp(start.addSecs(number));
    sticker.setDeliveryStatus(Event::Settled);
    return sticker;
}

// Counts the timer events the watched object receives.
class TimerEventCounter : public QObject
{
public:
    explicit TimerEventCounter(QObject* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace

Q_DECLARE_METATYPE(TimelineRow)

class TestChatMessagesView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ChatMessagesView> m_view;
    nuvv::ITalk* m_ownSession = nullptr;

    talk::Talk* talk() const { return m_factory->talk(); }
    ChatMessagesModel* model() const { return m_view->model(); }
    QScrollBar* bar() const { return m_view->verticalScrollBar(); }

    // Newest first, as the engine lists events: the model takes the batch in as one block
    // rather than row by row at the top, where each row would answer a page asked for.
    void feed(const QList<TimelineRow>& rows, int firstNumber = 0)
    {
        QList<Event> events = NuvvTest::timelineEvents(anna, rows, start, firstNumber);
        std::reverse(events.begin(), events.end());
        emit talk()->eventsInserted(anna, events);
    }

    // The menu of row 0 shows the actions marked in `visible`, in the menu's order.
    void checkMenuOfFirstRow(const QList<bool>& visible)
    {
        m_view->showContextMenu(model()->index(0), m_view->mapToGlobal(QPoint(20, 20)));
        auto* menu = m_view->findChild<ChatContextMenu*>();
        QVERIFY(menu);
        for (int action = ChatContextMenu::Copy; action <= ChatContextMenu::DeleteForAll; ++action)
            QVERIFY2(menu->action(ChatContextMenu::Action(action))->isVisible() == visible.at(action),
                     qPrintable(menu->action(ChatContextMenu::Action(action))->text()));
        menu->close();
    }

    // The button of that object name among the item's children, at any depth.
    static QGraphicsItem* findButton(QGraphicsItem* item, const QString& name)
    {
        for (QGraphicsItem* child : item->childItems()) {
            const QGraphicsObject* object = child->toGraphicsObject();
            if (object && object->objectName() == name)
                return child;
            if (QGraphicsItem* found = findButton(child, name))
                return found;
        }
        return nullptr;
    }

    bool showView(const QSize& size = QSize(420, 300))
    {
        m_view->resize(size);
        m_view->show();
        return QTest::qWaitForWindowExposed(m_view.get());
    }

    // The rows holding their message item, in sight or not.
    int filledRows() const
    {
        const QList<QGraphicsItem*> items = m_view->scene()->items();
        return int(std::count_if(items.cbegin(), items.cend(),
                                 [](const QGraphicsItem* item) { return item->type() == ChatItemTypes::Message; }));
    }

    int filledInSight() const
    {
        const QList<QGraphicsItem*> items = m_view->items(m_view->viewport()->rect());
        return int(std::count_if(items.cbegin(), items.cend(),
                                 [](const QGraphicsItem* item) { return item->type() == ChatItemTypes::Message; }));
    }

    // The sticker items in the scene (or in sight), in sight or not.
    QList<BaseStickerItemGraphicsWidget*> stickerItems(bool inSight = false) const
    {
        const QList<QGraphicsItem*> items =
            inSight ? m_view->items(m_view->viewport()->rect()) : m_view->scene()->items();
        QList<BaseStickerItemGraphicsWidget*> stickers;
        for (QGraphicsItem* item : items) {
            if (auto* sticker = qobject_cast<BaseStickerItemGraphicsWidget*>(item->toGraphicsObject()))
                stickers.append(sticker);
        }
        return stickers;
    }

    int playingStickers() const
    {
        const QList<BaseStickerItemGraphicsWidget*> stickers = stickerItems();
        return int(std::count_if(stickers.cbegin(), stickers.cend(), [](BaseStickerItemGraphicsWidget* sticker) {
            return sticker->movie() && sticker->movie()->state() == QMovie::Running;
        }));
    }

    bool onlyStickersNearTheSightAreKept() const
    {
        return stickerItems().size() <= stickerItems(true).size() + ChatMessagesView::keptRowsAround;
    }

    BaseStickerItemGraphicsWidget* stickerOf(int row) const
    {
        ChatItemContainerGraphicsWidget* container = m_view->containerAt(row);
        return container ? qobject_cast<BaseStickerItemGraphicsWidget*>(container->item()) : nullptr;
    }

    TextGraphicsWidget* textOf(int row) const
    {
        ChatItemContainerGraphicsWidget* container = m_view->containerAt(row);
        auto* item = container ? qobject_cast<ChatMessageItemGraphicsWidget*>(container->item()) : nullptr;
        return item ? item->textWidget() : nullptr;
    }

    // The viewport point over character `position` of the row's text.
    QPoint pointInText(int row, int position) const
    {
        TextGraphicsWidget* text = textOf(row);
        QTextDocument* document = text->textItem()->document();
        const QTextBlock block = document->findBlock(position);
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        const QPointF inItem(line.cursorToX(position - block.position()) + 1, line.y() + line.height() / 2);
        const QPointF scene = text->textItem()->mapToScene(inItem + block.layout()->position());
        return m_view->mapFromScene(scene);
    }

    void checkLayoutInvariant()
    {
        const int rows = model()->rowCount();
        const QRectF shown = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
        qreal bottom = 0;
        for (int row = 0; row < rows; ++row) {
            ChatItemContainerGraphicsWidget* container = m_view->containerAt(row);
            QVERIFY2(container, qPrintable(QStringLiteral("row %1 has no container").arg(row)));
            QCOMPARE(container->x(), 0.0);
            if (row > 0) {
                ChatItemContainerGraphicsWidget* previous = m_view->containerAt(row - 1);
                // A row laid out is followed right after its height; one never laid out
                // stands at an estimated height.
                if (previous->size().width() > 0)
                    QCOMPARE(container->scenePos().y(),
                             previous->scenePos().y() + previous->effectiveSizeHint(Qt::PreferredSize).height());
                else
                    QVERIFY(container->scenePos().y() > previous->scenePos().y());
                // Rows are laid out as they come into sight.
                if (shown.intersects(QRectF(0, previous->scenePos().y(), shown.width(),
                                            container->scenePos().y() - previous->scenePos().y())))
                    QCOMPARE(previous->size().width(), qreal(m_view->viewport()->width()));
            } else {
                QCOMPARE(container->scenePos().y(), 0.0);
            }
            bottom = container->sceneBoundingRect().bottom();
        }
        const QRectF sceneRect = m_view->scene()->sceneRect();
        QCOMPARE(sceneRect.width(), qreal(m_view->viewport()->width()));
        // Room for the last row at its height, or at an estimated one while it is out of sight.
        const ChatItemContainerGraphicsWidget* lastRow = rows > 0 ? m_view->containerAt(rows - 1) : nullptr;
        if (!lastRow || lastRow->size().width() > 0)
            QCOMPARE(sceneRect.height(), qreal(int(m_view->scene()->itemsBoundingRect().height()) + 10));
        else
            QVERIFY(sceneRect.height() > lastRow->scenePos().y() + 10);
        QVERIFY(sceneRect.height() >= bottom);
    }

private slots:
    void initTestCase()
    {
        nuvv::sim::recordEngineCalls(true);
        // The device's clock and the service's agree.
        Clock::setForTest(start.addSecs(3600));
        nuvv::sim::setClock(start.addSecs(3600));
        // The suite's sticker catalogue holds one animated sticker, which the shipped one does not show.
        QVERIFY(NuvvTest::storeSettings([](Settings& settings) { settings.setLanguage(QStringLiteral("yy")); }));
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
        m_ownSession = NuvvTest::newestEngineSession();
        nuvv::sim::addAccount(anna, annaPassword);
        // Anna is a friend, so that her chat is not restricted.
        nuvv::sim::addContacts(me, anna);
        QTRY_COMPARE_WITH_TIMEOUT(talk()->rosterItem(anna).subscriptionState(), 3, 5000);
    }

    void init()
    {
        m_view = std::make_unique<ChatMessagesView>(talk(), anna, m_factory->sessionManager(),
                                                    m_factory->emoticonController());
    }

    void cleanup() { m_view.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    void anEmptyTimelineIsTenPixelsHigh()
    {
        QVERIFY(showView());
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(m_view->scene()->sceneRect(), QRectF(0, 0, m_view->viewport()->width(), 10));
    }

    void rowsStackWithoutGapsAndFollowResizes()
    {
        QVERIFY(showView());
        QList<TimelineRow> rows = texts(25);
        const int last = rows.size() - 1;
        rows[last].body = QStringLiteral("a longer message that fits on one line in a wide timeline only");
        feed(rows);
        QCOMPARE(model()->rowCount(), 25);
        checkLayoutInvariant();
        QVERIFY(m_view->isAtBottom());
        QCOMPARE(bar()->value(), bar()->maximum());
        const qreal wideHeight = m_view->containerAt(last)->size().height();

        // Narrower: the text in sight wraps at the new width, its row grows to hold it.
        m_view->resize(240, 300);
        QTest::qWait(20);
        checkLayoutInvariant();
        QVERIFY(m_view->isAtBottom());
        QCOMPARE(bar()->value(), bar()->maximum());
        TextGraphicsWidget* text = textOf(last);
        QVERIFY(text->size().width() < 240);
        QCOMPARE(text->textItem()->textWidth(), text->size().width());
        QCOMPARE(text->size().height(), text->textItem()->boundingRect().height());
        QVERIFY2(m_view->containerAt(last)->size().height() > wideHeight,
                 qPrintable(QStringLiteral("%1 high at 240, %2 at 420")
                                .arg(m_view->containerAt(last)->size().height())
                                .arg(wideHeight)));
    }

    // Widened, rows shrink and following the bottom brings rows into sight that were laid
    // out at the former width; each row in sight takes the new width.
    void rowsBroughtIntoSightByAResizeTakeTheNewWidth()
    {
        QVERIFY(showView(QSize(120, 300)));
        QList<TimelineRow> rows = texts(12);
        rows.append({anna, QStringLiteral("Team lake"), TimelineRow::Notice});
        rows.append(texts(3));
        feed(rows);
        m_view->resize(420, 300);
        QTest::qWait(20);
        checkLayoutInvariant();
        QVERIFY(m_view->isAtBottom());
        QCOMPARE(bar()->value(), bar()->maximum());
    }

    void eachEventTypeGetsItsItem_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("itemType");
        QTest::newRow("text") << 1 << int(ChatItemTypes::Message);
        QTest::newRow("rename") << 8 << int(ChatItemTypes::System);
        QTest::newRow("call") << 7 << int(ChatItemTypes::System);
        QTest::newRow("shared contact") << 4 << int(ChatItemTypes::SharedContact);
        QTest::newRow("peer-to-peer file") << 6 << int(ChatItemTypes::PeerToPeerFile);
        QTest::newRow("location") << 9 << int(ChatItemTypes::GeoLocation);
        QTest::newRow("cloud file") << 12 << int(ChatItemTypes::CloudFile);
        QTest::newRow("sticker") << 14 << int(ChatItemTypes::Sticker);
        // Bad input: no crash and no request; what the model keeps shows somehow.
        for (int record : {0, 10, 34, 999})
            QTest::addRow("bad record %d", record) << record << -1;
    }

    void eachEventTypeGetsItsItem()
    {
        QFETCH(int, record);
        QFETCH(int, itemType);
        QVERIFY(showView());
        Event event = Event::create(record);
        event.setId(QStringLiteral("r1"));
        event.setConversationId(anna);
        event.setAuthorId(anna);
        event.setTimestamp(start);
        event.setDeliveryStatus(Event::Settled);
        QSignalSpy profile(m_view.get(), &ChatMessagesView::viewProfileRequested);
        emit talk()->eventsInserted(anna, {event});
        if (itemType < 0) {
            for (int row = 0; row < model()->rowCount(); ++row)
                QVERIFY(m_view->containerAt(row));
            checkLayoutInvariant();
            return;
        }
        QCOMPARE(model()->rowCount(), 1);
        ChatItemContainerGraphicsWidget* container = m_view->containerAt(0);
        QVERIFY(container && container->item());
        QCOMPARE(container->item()->type(), itemType);
        // Wired: the avatar asks for the author's profile.
        emit container->item()->avatarClicked();
        QCOMPARE(profile.count(), 1);
        QCOMPARE(profile.first().first().toString(), anna);
    }

    void aRefillKeepsTheItemANewTypeRebuildsAndRewiresIt()
    {
        QVERIFY(showView());
        feed(texts(2));
        ChatItemContainerGraphicsWidget* container = m_view->containerAt(1);
        AbstractChatItemGraphicsWidget* first = container->item();
        // Same type: the item is refilled in place.
        Event edited = NuvvTest::timelineEvent(anna, {anna, QStringLiteral("changed"), TimelineRow::Edited}, 1, start);
        emit talk()->eventsInserted(anna, {edited});
        QCOMPARE(container->item(), first);
        QCOMPARE(textOf(1)->textItem()->toPlainText(), QStringLiteral("changed"));

        // A new item for the row (as a new event type brings) is wired like the first one.
        QSignalSpy resend(m_view.get(), &ChatMessagesView::resendMessageRequested);
        AbstractChatItemGraphicsWidget* rebuilt = container->createItem(Event::create(8));
        emit container->itemCreated(rebuilt);
        emit rebuilt->resendButtonClicked();
        QCOMPARE(resend.count(), 1);
        QCOMPARE(resend.first().first().value<Event>().id(), QStringLiteral("t1"));
        delete rebuilt;
    }

    // A row out of sight that grows or shrinks on a refill moves the rows below it, and the
    // scene's bottom, by as much.
    void aRefillOutOfSightMovesTheRowsBelow_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("grows") << QStringLiteral("one\ntwo\nthree\nfour\nfive");
        QTest::newRow("shrinks") << QStringLiteral("x");
    }

    void aRefillOutOfSightMovesTheRowsBelow()
    {
        QFETCH(QString, body);
        QVERIFY(showView());
        QList<TimelineRow> rows = texts(30);
        rows[0].body = QStringLiteral("first\nof\nthree lines");
        feed(rows);
        QCOMPARE(bar()->value(), bar()->maximum());
        // Laid out once, as a row scrolled past is.
        bar()->setValue(bar()->minimum());
        bar()->setValue(bar()->maximum());
        ChatItemContainerGraphicsWidget* first = m_view->containerAt(0);
        QCOMPARE(first->size().width(), qreal(m_view->viewport()->width()));
        const qreal before = m_view->containerAt(1)->scenePos().y();
        const qreal sceneBefore = m_view->scene()->sceneRect().height();
        Event edited = NuvvTest::timelineEvent(anna, {anna, body, TimelineRow::Edited}, 0, start);
        emit talk()->eventsInserted(anna, {edited});
        QCOMPARE(textOf(0)->textItem()->toPlainText(), body);
        const qreal moved = m_view->containerAt(1)->scenePos().y() - before;
        QVERIFY(moved != 0);
        QCOMPARE(m_view->containerAt(1)->scenePos().y(), first->scenePos().y() + first->size().height());
        QVERIFY(qAbs(m_view->scene()->sceneRect().height() - sceneBefore - moved) <= 1);
        checkLayoutInvariant();
    }

    // Only the rows in sight are laid out; the others stand at an estimated height until they
    // come into sight. Scrolling up, the rows read keep their place on the screen while the
    // rows coming in above take their own heights.
    void rowsOutOfSightWaitAtAnEstimatedHeight()
    {
        QVERIFY(showView());
        QList<TimelineRow> rows = texts(200);
        for (int row = 0; row < rows.size(); row += 3)
            rows[row].body = QStringLiteral("a message\nof three\nlines");
        feed(rows);
        QCOMPARE(bar()->value(), bar()->maximum());
        const qreal width = m_view->viewport()->width();
        QCOMPARE(m_view->containerAt(0)->size().width(), 0.0);
        QCOMPARE(m_view->containerAt(199)->size().width(), width);
        checkLayoutInvariant();

        const int step = bar()->singleStep() * 3;
        // Above 50 pixels no older page is asked for.
        for (int steps = 0; bar()->value() > 50 + step && steps < 1000; ++steps) {
            const QRectF shown = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
            int read = model()->rowCount() - 1;
            while (m_view->containerAt(read)->scenePos().y() > shown.bottom() - 20)
                --read;
            ChatItemContainerGraphicsWidget* container = m_view->containerAt(read);
            const int before = m_view->mapFromScene(container->scenePos()).y();
            bar()->setValue(bar()->value() - step);
            QVERIFY2(qAbs(m_view->mapFromScene(container->scenePos()).y() - before - step) <= 1,
                     qPrintable(QStringLiteral("row %1 moved from %2 to %3")
                                    .arg(read)
                                    .arg(before)
                                    .arg(m_view->mapFromScene(container->scenePos()).y())));
        }
        QVERIFY(bar()->value() <= 50 + step);
        checkLayoutInvariant();
    }

    // Rows keep their grouping while nothing near them changes; a change next to a row
    // groups it again, in sight or not.
    void aRowRegroupsWhenTheRowAboveChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("headerBefore");
        QTest::addColumn<bool>("headerAfter");
        QTest::newRow("own message removed between") << QStringLiteral("remove") << true << false;
        QTest::newRow("own message inserted between") << QStringLiteral("insert") << false << true;
        QTest::newRow("own message moved between") << QStringLiteral("move") << false << true;
    }

    void aRowRegroupsWhenTheRowAboveChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, headerBefore);
        QFETCH(bool, headerAfter);
        QVERIFY(showView());
        // Rows 0 and 2 are Anna's, row 1 is hers or mine; an own message after them may move up.
        QList<TimelineRow> rows = texts(3);
        if (change == QLatin1String("remove"))
            rows[1].author = me;
        if (change == QLatin1String("move"))
            rows.append({me, QStringLiteral("mine")});
        feed(rows);
        ChatItemContainerGraphicsWidget* watched = m_view->containerAt(2);
        const auto header = [watched] {
            auto* frame = qobject_cast<BaseChatItemGraphicsWidget*>(watched->item());
            return frame && frame->avatar()->isVisible();
        };
        QCOMPARE(header(), headerBefore);

        if (change == QLatin1String("remove")) {
            emit talk()->eventsDeleted(anna, {model()->eventAt(model()->index(1))});
        } else if (change == QLatin1String("insert")) {
            // Half a minute after row 1, so that it stands between rows 1 and 2.
            Event own = NuvvTest::timelineEvent(anna, {me, QStringLiteral("mine")}, 1, start.addSecs(30));
            own.setId(QStringLiteral("between"));
            emit talk()->eventsInserted(anna, {own});
        } else {
            // Row 3 takes a time half a minute after row 1's.
            emit talk()->eventsInserted(
                anna, {NuvvTest::timelineEvent(anna, {me, QStringLiteral("mine")}, 3, start.addSecs(-90))});
        }
        QTest::qWait(20);
        QCOMPARE(m_view->containerAt(model()->rowCount() - 1), watched);
        QCOMPARE(header(), headerAfter);
        checkLayoutInvariant();
    }

    // Day labels are worked out once per row; they move on when the day does.
    void dayLabelsMoveOnAtMidnight()
    {
        QVERIFY(showView());
        feed(texts(3));
        auto* frame = qobject_cast<BaseChatItemGraphicsWidget*>(m_view->containerAt(0)->item());
        QVERIFY(frame);
        const QString today = frame->dayLabel()->text();
        QCOMPARE(today, model()->index(0).data(ChatMessagesModel::DayLabelRole).toString());

        Clock::setForTest(start.addDays(1).addSecs(3600));
        const QString yesterday = model()->index(0).data(ChatMessagesModel::DayLabelRole).toString();
        QVERIFY(yesterday != today);
        // Any layout pass, here the one of a resize, brings the new label.
        m_view->resize(m_view->width() - 10, m_view->height());
        QTest::qWait(20);
        Clock::setForTest(start.addSecs(3600));
        QCOMPARE(frame->dayLabel()->text(), yesterday);
    }

    void markupShowsAsTyped()
    {
        QVERIFY(showView());
        feed({{anna, QStringLiteral("<b>bold?</b> &amp; <a href=\"x\">no</a>")}});
        QCOMPARE(textOf(0)->textItem()->toPlainText(), QStringLiteral("<b>bold?</b> &amp; <a href=\"x\">no</a>"));
    }

    void scrolledUpOnlyOwnMessagesFollowTheBottom_data()
    {
        QTest::addColumn<TimelineRow>("row");
        QTest::addColumn<bool>("follows");
        QTest::newRow("incoming") << TimelineRow{anna, QStringLiteral("hi")} << false;
        QTest::newRow("own") << TimelineRow{me, QStringLiteral("hi")} << true;
        QTest::newRow("notice") << TimelineRow{anna, QStringLiteral("Team"), TimelineRow::Notice} << false;
    }

    void scrolledUpOnlyOwnMessagesFollowTheBottom()
    {
        QFETCH(TimelineRow, row);
        QFETCH(bool, follows);
        QVERIFY(showView());
        feed(texts(30));
        // Reading older messages, well away from the top so that no page is asked for.
        bar()->setValue(bar()->maximum() / 2);
        QVERIFY(!m_view->isAtBottom());
        const int value = bar()->value();
        feed({row}, 40);
        checkLayoutInvariant();
        if (follows) {
            QVERIFY(m_view->isAtBottom());
            QCOMPARE(bar()->value(), bar()->maximum());
        } else {
            QCOMPARE(bar()->value(), value);
            QVERIFY(!m_view->isAtBottom());
        }
    }

    void atTheBottomEveryRowKeepsTheBottom()
    {
        QVERIFY(showView());
        feed(texts(30));
        feed(texts(1), 40);
        QCOMPARE(bar()->value(), bar()->maximum());
    }

    // One page is asked for within 50 pixels of the top; the former first row then stands
    // at the top of the viewport.
    void olderHistoryKeepsTheFormerFirstRowAtTheTop()
    {
        m_view.reset();
        NuvvTest::EngineAccount peer;
        QCOMPARE(peer.signIn(anna, annaPassword), int(nuvv::NUVV_TALK_ERROR_NONE));
        // Her roster holds me too: the service refuses what one who is not a friend sends.
        NuvvTest::makeFriends(peer.talk(), {me});
        QSignalSpy arrived(talk(), &talk::Talk::eventsInserted);
        for (int i = 0; i < 60; ++i) {
            nuvv::sim::setClock(start.addSecs(-3600 + 30 * i));
            peer.sendText(me, QStringLiteral("h%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("older line %1").arg(i));
        }
        nuvv::sim::resetClock();
        QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 60, 20000);

        const auto requests = [this] {
            return nuvv::sim::engineCalls(m_ownSession, QStringLiteral("fetchEvents")).size();
        };
        init();
        // As the chat page does right after creating the view.
        m_view->fetchMore();
        QVERIFY(showView());
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), ChatMessagesModel::pageSize, 5000);
        QTRY_VERIFY(model()->canFetchMore(QModelIndex()));
        QVERIFY(m_view->isAtBottom());
        ChatItemContainerGraphicsWidget* formerFirst = m_view->containerAt(0);
        ChatItemContainerGraphicsWidget* newest = m_view->containerAt(model()->rowCount() - 1);
        const qreal newestTop = newest->scenePos().y();
        // The rows already shown move down together, not one by one.
        QSignalSpy newestMoved(newest, &QGraphicsWidget::geometryChanged);
        const int asked = requests();

        bar()->setValue(60);
        QCOMPARE(requests(), asked);
        bar()->setValue(50);
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 60, 5000);
        QCOMPARE(requests(), asked + 1);
        QCOMPARE(m_view->containerAt(20), formerFirst);
        QCOMPARE(bar()->value(), int(std::floor(formerFirst->scenePos().y())));
        QVERIFY(newest->scenePos().y() > newestTop);
        QCOMPARE(newestMoved.count(), 0);
        checkLayoutInvariant();
    }

    // A chat opened while the service holds its answer back says that its history loads,
    // until the answer comes.
    void aChatWaitingForItsHistorySaysSo()
    {
        m_view.reset();
        nuvv::sim::setServicePaused(true);
        auto resume = qScopeGuard([] { nuvv::sim::setServicePaused(false); });
        init();
        m_view->fetchMore();
        QVERIFY(showView());
        const auto* note = m_view->findChild<QLabel*>(QStringLiteral("loadingHistoryNote"));
        QVERIFY(note);
        QVERIFY(model()->isFetching());
        QVERIFY(note->isVisible());
        QVERIFY(!note->text().isEmpty());

        resume.dismiss();
        nuvv::sim::setServicePaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(!model()->isFetching(), 5000);
        QVERIFY(!note->isVisible());
    }

    // The anchor goes with its row: a page arriving after the row left moves nothing.
    void theAnchorRowRemovedBeforeThePageIsHarmless()
    {
        QVERIFY(showView());
        feed(texts(30));
        bar()->setValue(bar()->maximum() / 2);
        ChatItemContainerGraphicsWidget* first = m_view->containerAt(0);
        QVERIFY(first);
        // The view remembers row 0 when it asks; here the row leaves before any page.
        QMetaObject::invokeMethod(m_view.get(), [this] { m_view->fetchMore(); });
        emit talk()->eventsDeleted(anna, {model()->eventAt(model()->index(0))});
        QCOMPARE(model()->rowCount(), 29);
        QTest::qWait(20);
        feed(texts(2), 100);
        QCOMPARE(model()->rowCount(), 31);
        for (int row = 0; row < model()->rowCount(); ++row)
            QVERIFY(m_view->containerAt(row));
    }

    // A long batch is not filled in the step that brings it: the rows in sight are filled
    // at once, those near them a few at a time between frames, and each reads as its event.
    // Rows far from the sight are let go, and filled again as the sight comes back to them.
    void aLongBatchIsFilledBetweenFrames()
    {
        QVERIFY(showView());
        feed(texts(400));
        const int filledAtOnce = filledRows();
        QVERIFY(filledInSight() > 0);
        QVERIFY2(filledAtOnce < 400, qPrintable(QString::number(filledAtOnce)));
        QCoreApplication::processEvents();
        QVERIFY(filledRows() < 400);
        // At the bottom: the rows in sight and those kept above them.
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(), filledInSight() + ChatMessagesView::keptRowsAround, 20000);
        bar()->setValue(0);
        QCOMPARE(textOf(0)->textItem()->toPlainText(), QStringLiteral("line 0 of the timeline"));
        QVERIFY(filledInSight() > 0);
        // At the top, the rows of the bottom are let go.
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(), filledInSight() + ChatMessagesView::keptRowsAround, 20000);
        bar()->setValue(bar()->maximum());
        QCOMPARE(textOf(399)->textItem()->toPlainText(), QStringLiteral("line 399 of the timeline"));
        checkLayoutInvariant();
    }

    // A page of rows other than messages (here shared locations) is made as messages are:
    // the rows in sight at once, the others between frames as far as rows are kept, and no
    // more in one step. Unlike messages they are not let go once made.
    void aPageOfOtherRowsMakesOnlyTheRowsNearTheSightAtOnce()
    {
        QVERIFY(showView());
        const auto madeRows = [this] {
            const QList<QGraphicsItem*> items = m_view->scene()->items();
            return int(std::count_if(items.cbegin(), items.cend(), [](const QGraphicsItem* item) {
                return item->type() == ChatItemTypes::GeoLocation;
            }));
        };
        QList<Event> events;
        for (int i = 0; i < 200; ++i) {
            Event event = Event::create(9);
            event.setId(QStringLiteral("place-%1").arg(i));
            event.setConversationId(anna);
            event.setAuthorId(anna);
            event.setTimestamp(start.addSecs(i));
            event.setDeliveryStatus(Event::Settled);
            events << event;
        }
        emit talk()->eventsInserted(anna, events);
        QCOMPARE(model()->rowCount(), 200);
        const int atOnce = madeRows();
        QVERIFY(atOnce > 0);
        QVERIFY2(atOnce <= 20, qPrintable(QString::number(atOnce)));
        QTRY_VERIFY_WITH_TIMEOUT(madeRows() > atOnce, 20000);
        QVERIFY(madeRows() < 200);

        bar()->setValue(0);
        QTRY_VERIFY(m_view->containerAt(0)->item());
        QCOMPARE(m_view->containerAt(0)->item()->type(), int(ChatItemTypes::GeoLocation));
        const int afterTheTop = madeRows();
        bar()->setValue(bar()->maximum());
        QTest::qWait(400);
        QVERIFY(madeRows() >= afterTheTop);
        checkLayoutInvariant();
    }

    // Once the rows near the sight are filled and those far away let go, the view rests: no
    // fill turn comes again on every pass of the event loop.
    void aFilledViewAtRestTakesNoFurtherTurns()
    {
        QVERIFY(showView());
        feed(texts(400));
        bar()->setValue(0);
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(), filledInSight() + ChatMessagesView::keptRowsAround, 20000);
        TimerEventCounter turns(m_view.get());
        QTest::qWait(300);
        QVERIFY2(turns.count < 10, qPrintable(QString::number(turns.count)));
    }

    // Messages coming in without pause into a chat at its bottom: the view follows them, which
    // is no scrolling of the user's, so the rows that pass out of the kept range are let go as
    // they come rather than once the messages stop.
    void messagesComingInWithoutPauseKeepOnlyTheRowsNearTheSight()
    {
        QVERIFY(showView());
        feed(texts(60));
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(), filledInSight() + ChatMessagesView::keptRowsAround, 20000);
        int mostKeptOutOfSight = 0;
        for (int i = 0; i < 200; ++i) {
            feed({{anna, QStringLiteral("arriving %1").arg(i)}}, 1000 + i);
            QCoreApplication::processEvents();
            mostKeptOutOfSight = std::max(mostKeptOutOfSight, filledRows() - filledInSight());
        }
        QVERIFY(m_view->isAtBottom());
        // The row that just left the sight may wait for the next turn.
        QVERIFY2(mostKeptOutOfSight <= ChatMessagesView::keptRowsAround + 1,
                 qPrintable(QString::number(mostKeptOutOfSight)));
        QCOMPARE(textOf(model()->rowCount() - 1)->textItem()->toPlainText(), QStringLiteral("arriving 199"));
        checkLayoutInvariant();
    }

    // Scrolling up through a long chat without ever resting keeps only the rows near the sight
    // filled, not every row it passed.
    void aLongScrollWithoutRestKeepsOnlyTheRowsNearTheSight()
    {
        QVERIFY(showView());
        feed(texts(300));
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(), filledInSight() + ChatMessagesView::keptRowsAround, 20000);
        int mostOutOfSight = 0;
        while (bar()->value() > 0) {
            bar()->setValue(bar()->value() - bar()->pageStep() / 2);
            QCoreApplication::processEvents();
            mostOutOfSight = std::max(mostOutOfSight, filledRows() - filledInSight());
        }
        QVERIFY2(mostOutOfSight <= 4 * ChatMessagesView::keptRowsAround, qPrintable(QString::number(mostOutOfSight)));
        checkLayoutInvariant();
    }

    // Sticker rows follow the sight as text rows do: of 300 animated stickers arriving at the
    // bottom only those near the sight keep their item and movie. An old one brought back
    // shows its first frame at its size rather than play its arrival again, and one arriving
    // far from the sight plays once it comes near.
    void stickersFarFromTheSightHoldNoMovie()
    {
        QVERIFY(showView());
        for (int i = 0; i < 300; ++i) {
            emit talk()->eventsInserted(anna, {animatedSticker(i)});
            QCoreApplication::processEvents();
        }
        QVERIFY(m_view->isAtBottom());
        QTRY_VERIFY_WITH_TIMEOUT(onlyStickersNearTheSightAreKept(), 20000);
        BaseStickerItemGraphicsWidget* newest = stickerOf(299);
        QVERIFY(newest && newest->movie());
        QCOMPARE(newest->movie()->state(), QMovie::Running);
        QCOMPARE(newest->movieWidget()->size(), QSizeF(100, 100));

        bar()->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(onlyStickersNearTheSightAreKept(), 20000);
        BaseStickerItemGraphicsWidget* oldest = stickerOf(0);
        QVERIFY(oldest && oldest->movie() && oldest->playButton());
        QCOMPARE(oldest->movie()->state(), QMovie::NotRunning);
        QVERIFY(!oldest->playButton()->isChecked());
        QVERIFY(!oldest->movieWidget()->frame().isNull());
        QCOMPARE(oldest->movieWidget()->size(), QSizeF(100, 100));
        // Far rows are let go over as many fill turns as their time takes.
        QTRY_COMPARE_WITH_TIMEOUT(playingStickers(), 0, 20000);

        emit talk()->eventsInserted(anna, {animatedSticker(300)});
        QCOMPARE(model()->rowCount(), 301);
        QCoreApplication::processEvents();
        QCOMPARE(playingStickers(), 0);
        bar()->setValue(bar()->maximum());
        QTRY_VERIFY(stickerOf(300) && stickerOf(300)->movie()->state() == QMovie::Running);
        QTRY_VERIFY_WITH_TIMEOUT(onlyStickersNearTheSightAreKept(), 20000);
        checkLayoutInvariant();
    }

    // While the view scrolls, a frame is the rows coming into sight: the fill of the rows out
    // of sight waits until the view rests, then goes on.
    void rowsOutOfSightWaitUntilTheScrollingRests()
    {
        QVERIFY(showView());
        // The containers of the scene, hidden ones too, that `holds`.
        const auto count = [this](auto holds) {
            const QList<QGraphicsItem*> items = m_view->scene()->items();
            return int(std::count_if(items.cbegin(), items.cend(), [&](QGraphicsItem* item) {
                return item->type() == ChatItemTypes::Container
                    && holds(static_cast<ChatItemContainerGraphicsWidget*>(item));
            }));
        };
        // Coming into sight lays a row out; a fill turn only fills it.
        const auto laidOut = [](ChatItemContainerGraphicsWidget* row) { return row->size().width() > 0; };
        const auto filledOnly = [](ChatItemContainerGraphicsWidget* row) {
            return row->item() && row->size().width() <= 0;
        };
        feed(texts(400));
        QElapsedTimer scrolling;
        scrolling.start();
        for (int step = 0; scrolling.elapsed() < 400; ++step) {
            bar()->setValue(bar()->value() + (step % 2 == 0 ? -1 : 1));
            QCoreApplication::processEvents();
        }
        QCOMPARE(count(filledOnly), 0);
        QVERIFY(count(laidOut) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(), filledInSight() + ChatMessagesView::keptRowsAround, 20000);
        QVERIFY(count(filledOnly) > 0);
        checkLayoutInvariant();
    }

    // Rows that come and go while a long batch is being filled (an older page at the top, a
    // row deleted below it) leave every container on its own event: the rows near the sight
    // end filled, every row reads its own text, stacked without gaps.
    void rowsThatComeAndGoWhileFillingKeepTheirEvents()
    {
        QVERIFY(showView());
        const auto numbered = [](const QString& name, int count) {
            QList<TimelineRow> rows;
            for (int i = 0; i < count; ++i)
                rows.append({anna, QStringLiteral("%1 %2").arg(name).arg(i)});
            return rows;
        };
        feed(numbered(QStringLiteral("row"), 400));
        QCoreApplication::processEvents();
        feed(numbered(QStringLiteral("older"), 100), -100);
        QCOMPARE(model()->rowCount(), 500);
        QCoreApplication::processEvents();
        emit talk()->eventsDeleted(anna, {model()->eventAt(model()->index(250))});
        QCOMPARE(model()->rowCount(), 499);
        QTRY_COMPARE_WITH_TIMEOUT(filledRows(), filledInSight() + ChatMessagesView::keptRowsAround, 20000);
        for (int row = 0; row < model()->rowCount(); ++row) {
            const int number = model()->eventAt(model()->index(row)).id().mid(1).toInt();
            const QString expected = number < 0 ? QStringLiteral("older %1").arg(number + 100)
                                                : QStringLiteral("row %1").arg(number);
            QVERIFY(textOf(row));
            QCOMPARE(textOf(row)->textItem()->toPlainText(), expected);
        }
        checkLayoutInvariant();
    }

    // A row selected while it stood empty shows its selection once it is filled.
    void aRowSelectedBeforeItIsFilledShowsTheSelection()
    {
        QVERIFY(showView());
        feed(texts(400));
        model()->selectionModel()->selectRow(0, 0, 0, 4);
        QVERIFY(textOf(0));
        QCOMPARE(textOf(0)->textCursor().selectedText(), QStringLiteral("line"));
    }

    void manyRowsChangedAtOnceRelayTheVisibleOnes()
    {
        QVERIFY(showView());
        feed(texts(10));
        const QString before = textOf(2)->textItem()->toPlainText();
        emit model()->dataChanged(model()->index(0), model()->index(9));
        emit model()->dataChanged(QModelIndex(), QModelIndex());
        QCOMPARE(textOf(2)->textItem()->toPlainText(), before);
        QCOMPARE(m_view->containerAt(9)->item()->type(), int(ChatItemTypes::Message));
    }

    void droppedUrlsBecomeFilesWithAnEntryForEachUrl()
    {
        // The drop as the drag-and-drop machinery delivers it to the view.
        struct DropTarget : ChatMessagesView
        {
            using ChatMessagesView::ChatMessagesView;
            using ChatMessagesView::dropEvent;
        };
        DropTarget view(talk(), anna, m_factory->sessionManager(), m_factory->emoticonController());
        QSignalSpy files(&view, &ChatMessagesView::sendFilesRequested);
        QMimeData withUrls;
        withUrls.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl(QStringLiteral("https://example.com/b"))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &withUrls, Qt::LeftButton, Qt::NoModifier);
        view.dropEvent(&drop);
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.first().at(0).toStringList(), (QStringList{QStringLiteral("/tmp/a.txt"), QString()}));
        QCOMPARE(files.first().at(1).toLongLong(), 0);
        QCOMPARE(files.first().at(2).toBool(), false);
        QVERIFY(drop.isAccepted());

        QMimeData plain;
        plain.setText(QStringLiteral("just text"));
        QDropEvent textDrop(QPointF(10, 10), Qt::CopyAction, &plain, Qt::LeftButton, Qt::NoModifier);
        view.dropEvent(&textDrop);
        QCOMPARE(files.count(), 1);
    }

    // Tail of the first, the whole middle and the head of the last, joined by "\r".
    void aDragAcrossThreeMessagesCopiesTailWholeAndHead()
    {
        QVERIFY(showView(QSize(420, 400)));
        feed({{anna, QStringLiteral("alpha beta")}, {anna, QStringLiteral("gamma delta")},
              {anna, QStringLiteral("epsilon zeta")}});
        QTest::qWait(20);
        const QPoint from = pointInText(0, 6);
        const QPoint to = pointInText(2, 7);
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(m_view->viewport(), pointInText(1, 3));
        QMouseEvent move(QEvent::MouseMove, to, m_view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &move);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(model()->selectionModel()->selectedIndexes().size(), 3);

        QApplication::clipboard()->clear();
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->setFocus();
        QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta\rgamma delta\repsilon"));

        for (auto modifier : {Qt::ShiftModifier, Qt::AltModifier}) {
            QApplication::clipboard()->clear();
            QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier | modifier);
            const QStringList quoted = QApplication::clipboard()->text().split(QLatin1Char('\r'));
            QCOMPARE(quoted.size(), 3);
            QVERIFY2(quoted.first().endsWith(QStringLiteral(": beta")), qPrintable(quoted.first()));
            QVERIFY(quoted.last().endsWith(QStringLiteral(": epsilon")));
        }

        // A press inside the only selected message keeps it; anywhere else clears it.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointInText(1, 2));
        QVERIFY(model()->selectionModel()->selectedIndexes().isEmpty());
    }

    // A drag from the first message to the fourth, the pointer jumping from the second to
    // the fourth as a quick hand does: each shows selected as much as Ctrl+C copies of it.
    void aDragAcrossFourMessagesShowsWhatItCopies()
    {
        QVERIFY(showView(QSize(420, 500)));
        feed({{anna, QStringLiteral("alpha beta")}, {anna, QStringLiteral("gamma delta")},
              {anna, QStringLiteral("epsilon zeta")}, {anna, QStringLiteral("eta theta")}});
        QTest::qWait(20);
        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointInText(0, 6));
        for (const QPoint& at : {pointInText(1, 3), pointInText(3, 3)}) {
            QMouseEvent move(QEvent::MouseMove, at, m_view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(m_view->viewport(), &move);
        }
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointInText(3, 3));

        const QStringList shown{textOf(0)->textCursor().selectedText(), textOf(1)->textCursor().selectedText(),
                                textOf(2)->textCursor().selectedText(), textOf(3)->textCursor().selectedText()};
        QCOMPARE(shown, (QStringList{"beta", "gamma delta", "epsilon zeta", "eta"}));
        QApplication::clipboard()->clear();
        m_view->copySelection(false);
        QCOMPARE(QApplication::clipboard()->text(), shown.join(QLatin1Char('\r')));
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("timeline-drag-over-four"));
    }

    // A peer's text past 5,000 characters shows cut with "…": laying out all of it would hold
    // the window. Copy takes the whole text, and so does a selection that reaches the cut.
    void aLongTextShowsCutAndCopiesWhole()
    {
        QVERIFY(showView());
        QString whole;
        for (int word = 0; whole.size() < 12000; ++word)
            whole += QStringLiteral("word%1 ").arg(word);
        feed({{anna, whole}});
        QTest::qWait(20);
        TextGraphicsWidget* text = textOf(0);
        QVERIFY(text);
        const QString shown = text->textItem()->document()->toPlainText();
        QCOMPARE(shown.size(), 5000);
        QCOMPARE(shown, whole.left(4999) + QChar(0x2026));

        m_view->showContextMenu(model()->index(0), m_view->mapToGlobal(QPoint(20, 20)));
        auto* menu = m_view->findChild<ChatContextMenu*>();
        QVERIFY(menu);
        model()->selectionModel()->clearSelection();
        QApplication::clipboard()->clear();
        menu->action(ChatContextMenu::Copy)->trigger();
        menu->close();
        QCOMPARE(QApplication::clipboard()->text(), whole);

        model()->selectionModel()->selectRow(0, 0, 6, shown.size());
        QApplication::clipboard()->clear();
        m_view->copySelection(false);
        QCOMPARE(QApplication::clipboard()->text(), whole.mid(6));
    }

    void nothingToCopyLeavesTheClipboard()
    {
        QVERIFY(showView());
        feed(texts(2));
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        m_view->copySelection(false);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    void autoScrollStepsFasterFurtherOut_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("interval");
        QTest::newRow("just outside") << 0 << 100;
        QTest::newRow("7") << 7 << 100;
        QTest::newRow("14") << 14 << 25;
        QTest::newRow("70") << 70 << 1;
        QTest::newRow("71") << 71 << 0;
        QTest::newRow("far") << 500 << 0;
    }

    void autoScrollStepsFasterFurtherOut()
    {
        QFETCH(int, distance);
        QFETCH(int, interval);
        QCOMPARE(ChatMessagesView::autoScrollInterval(distance), interval);
    }

    void aMatchIsCentredAndPaintedYellow()
    {
        QVERIFY(showView());
        QList<TimelineRow> rows = texts(40);
        rows[5].body = QStringLiteral("where is the needle here");
        feed(rows);
        m_view->setSearchText(QStringLiteral("needle"));
        ChatItemContainerGraphicsWidget* container = m_view->containerAt(5);
        const QRectF shown = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
        QVERIFY(shown.contains(container->sceneBoundingRect().center().x(), container->sceneBoundingRect().center().y()));
        QVERIFY(qAbs(shown.center().y() - container->sceneBoundingRect().center().y()) < 2);
        const QTextBlock block = textOf(5)->textItem()->document()->firstBlock();
        bool painted = false;
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            painted |= range.format.background().color() == QColor(QStringLiteral("#ffea00")) && range.length == 6;
        QVERIFY(painted);

        // An empty search scrolls back to the bottom.
        m_view->setSearchText(QString());
        QTRY_COMPARE(bar()->value(), bar()->maximum());
    }

    void theEditStatePicksTheNewestEditableOwnMessage_data()
    {
        QTest::addColumn<QList<TimelineRow>>("rows");
        QTest::addColumn<int>("edited");
        const TimelineRow mine{me, QStringLiteral("mine")};
        const TimelineRow theirs{anna, QStringLiteral("theirs")};
        const TimelineRow pending{me, QStringLiteral("pending"), TimelineRow::Pending};
        QTest::newRow("newest own") << QList<TimelineRow>{mine, theirs, mine, theirs} << 2;
        QTest::newRow("pending skipped") << QList<TimelineRow>{mine, pending} << 0;
        QTest::newRow("only row 0") << QList<TimelineRow>{mine} << 0;
        QTest::newRow("none") << QList<TimelineRow>{theirs, pending} << -1;
    }

    void theEditStatePicksTheNewestEditableOwnMessage()
    {
        QFETCH(QList<TimelineRow>, rows);
        QFETCH(int, edited);
        QVERIFY(showView());
        feed(rows);
        QSignalSpy requested(m_view.get(), &ChatMessagesView::editMessageRequested);
        m_view->setViewState(ChatMessagesView::Edit);
        QCOMPARE(m_view->viewState(), int(ChatMessagesView::Edit));
        if (edited < 0) {
            QCOMPARE(requested.count(), 0);
            return;
        }
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().value<Event>().id(), QStringLiteral("t%1").arg(edited));
        auto* item = qobject_cast<ChatMessageItemGraphicsWidget*>(m_view->containerAt(edited)->item());
        QVERIFY(item->bubble()->isHighlighted());
        m_view->setViewState(ChatMessagesView::Normal);
        QVERIFY(!item->bubble()->isHighlighted());
    }

    void theMenuShowsWhatTheRowAllows_data()
    {
        QTest::addColumn<TimelineRow>("row");
        QTest::addColumn<bool>("selectionState");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QList<bool>>("visible"); // copy, quoted, search, edit, delete mine, delete all
        const TimelineRow mine{me, QStringLiteral("mine")};
        const TimelineRow theirs{anna, QStringLiteral("theirs")};
        const TimelineRow pending{me, QStringLiteral("pending"), TimelineRow::Pending};
        const TimelineRow notice{anna, QStringLiteral("Team"), TimelineRow::Notice};
        QTest::newRow("own message") << mine << false << false
                                     << QList<bool>{true, true, true, true, true, true};
        QTest::newRow("incoming") << theirs << false << false
                                  << QList<bool>{true, true, true, false, true, false};
        QTest::newRow("pending") << pending << false << false
                                 << QList<bool>{true, true, true, false, false, false};
        QTest::newRow("selection state") << mine << true << false
                                         << QList<bool>{true, true, true, true, false, false};
        QTest::newRow("notice") << notice << false << false
                                << QList<bool>{false, false, true, false, true, false};
        QTest::newRow("blocked contact") << mine << false << true
                                         << QList<bool>{true, true, true, false, false, false};
    }

    void theMenuShowsWhatTheRowAllows()
    {
        QFETCH(TimelineRow, row);
        QFETCH(bool, selectionState);
        QFETCH(bool, blocked);
        QFETCH(QList<bool>, visible);
        QVERIFY(showView());
        if (blocked) {
            talk()->sendContactBlockUpdate(anna, true);
            QTRY_VERIFY_WITH_TIMEOUT(talk()->isBlocked(anna), 5000);
        }
        feed({row});
        if (selectionState)
            m_view->setViewState(ChatMessagesView::Selection);
        checkMenuOfFirstRow(visible);
        if (blocked) {
            talk()->sendContactBlockUpdate(anna, false);
            QTRY_VERIFY_WITH_TIMEOUT(!talk()->isBlocked(anna), 5000);
        }
    }

    // Every kind of row the user may have sent or received, delivered: texts (also with
    // emoticons, which are texts) offer copying, editing when own, and deleting for all when
    // own; stickers, GIFs and files offer search and deleting from the own chat.
    void eachKindOfRowOffersItsActions_data()
    {
        QTest::addColumn<Event>("row");
        QTest::addColumn<QList<bool>>("visible"); // copy, quoted, search, edit, delete mine, delete all
        const auto delivered = [](Event event, const QString& author) {
            event.setId(QStringLiteral("k0"));
            event.setConversationId(anna);
            event.setAuthorId(author);
            event.setTimestamp(start);
            event.setDeliveryStatus(Event::Settled);
            return event;
        };
        EventStorage::MessageEvent text;
        text.setBody(QStringLiteral("See you there"));
        EventStorage::MessageEvent emoticons;
        emoticons.setBody(QStringLiteral("See you :) (sun)"));
        EventStorage::StickerEvent sticker;
        sticker.setCategoryId(0);
        sticker.setStickerId(1);
        EventStorage::StickerEvent gif;
        gif.setStickerType(EventStorage::StickerEvent::Gif);
        gif.setGifId(QStringLiteral("g1"));
        gif.setLoSize(QSize(80, 60));
        EventStorage::CloudFileEvent file;
        file.setName(QStringLiteral("plan.pdf"));
        file.setSize(2048);
        const QList<bool> ownText{true, true, true, true, true, true};
        const QList<bool> ownContent{false, false, true, false, true, false};
        QTest::newRow("own text") << delivered(text, me) << ownText;
        QTest::newRow("own text with emoticons") << delivered(emoticons, me) << ownText;
        QTest::newRow("own sticker") << delivered(sticker, me) << ownContent;
        QTest::newRow("own GIF") << delivered(gif, me) << ownContent;
        QTest::newRow("own file") << delivered(file, me) << ownContent;
        QTest::newRow("received text") << delivered(text, anna) << QList<bool>{true, true, true, false, true, false};
    }

    void eachKindOfRowOffersItsActions()
    {
        QFETCH(Event, row);
        QFETCH(QList<bool>, visible);
        QVERIFY(showView());
        emit talk()->eventsInserted(anna, {row});
        QCOMPARE(model()->rowCount(), 1);
        checkMenuOfFirstRow(visible);
    }

    // An offer that came while another chat was shown waits in its own chat, with Accept
    // and Decline, once that chat is shown.
    void anOfferFromAChatNotShownWaitsThere()
    {
        QVERIFY(showView());
        m_view->setConversation(QStringLiteral("nobody-else@talk.zubbapp.example"));
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("offer.bin"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(2048, 'x')) == 2048);
        file.close();
        nuvv::IFileShareSession* share = nuvv::sim::offerFile(m_ownSession, anna + QStringLiteral("/desk"), source);
        QVERIFY(share);
        QCOMPARE(model()->rowCount(), 0);

        m_view->setConversation(anna);
        // The offer joins once the pages reach back to its time.
        do {
            m_view->fetchMore();
            QTRY_VERIFY(!model()->isFetching());
        } while (model()->canFetchMore(QModelIndex()));
        int row = model()->rowCount() - 1;
        while (row >= 0 && model()->index(row).data(ChatMessagesModel::TypeRole).toInt() != 6)
            --row;
        QVERIFY(row >= 0);
        QTRY_VERIFY(m_view->containerAt(row) && m_view->containerAt(row)->item());
        AbstractChatItemGraphicsWidget* offer = m_view->containerAt(row)->item();
        QCOMPARE(offer->type(), int(ChatItemTypes::PeerToPeerFile));
        for (const QString& name : {QStringLiteral("AcceptButton"), QStringLiteral("DeclineButton")}) {
            QGraphicsItem* button = findButton(offer, name);
            QVERIFY2(button && button->isVisibleTo(offer), qPrintable(name));
        }
        nuvv::sim::endFileShare(share, nuvv::FILE_SHARING_CANCELED);
    }

    void theMenuWaitsForTheServiceInStatesZeroToTwo_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("not reachable") << int(SessionManager::NotReachable) << false;
        QTest::newRow("checking") << int(SessionManager::CheckingReachability) << false;
        QTest::newRow("reconnecting") << int(SessionManager::ReconnectingToJabber) << false;
        QTest::newRow("connected") << int(SessionManager::Connected) << true;
    }

    void theMenuWaitsForTheServiceInStatesZeroToTwo()
    {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        QVERIFY(showView());
        feed(texts(1));
        SessionManager* session = m_factory->sessionManager();
        const SessionManager::SessionState before = session->sessionState();
        session->setSessionState(SessionManager::SessionState(state));
        m_view->showContextMenu(model()->index(0), m_view->mapToGlobal(QPoint(20, 20)));
        auto* menu = m_view->findChild<ChatContextMenu*>();
        QVERIFY(menu);
        QCOMPARE(menu->isEnabled(), enabled);
        session->setSessionState(state == SessionManager::Connected ? SessionManager::NotReachable
                                                                    : SessionManager::Connected);
        QCOMPARE(menu->isEnabled(), state == SessionManager::Connected ? false : true);
        session->setSessionState(before);
        menu->close();
    }

    void deleteForAllSendsAnEditedEmptyBody()
    {
        QVERIFY(showView());
        feed({{me, QStringLiteral("regret")}});
        QSignalSpy shown(talk(), &talk::Talk::eventsInserted);
        m_view->showContextMenu(model()->index(0), m_view->mapToGlobal(QPoint(20, 20)));
        auto* menu = m_view->findChild<ChatContextMenu*>();
        QVERIFY(menu);
        menu->action(ChatContextMenu::DeleteForAll)->trigger();
        QTRY_VERIFY(!shown.isEmpty());
        const EventStorage::MessageEvent sent(shown.first().at(1).value<QList<Event>>().first());
        QCOMPARE(sent.id(), QStringLiteral("t0"));
        QVERIFY(sent.body().isEmpty());
        QVERIFY(sent.wasModified());
        menu->close();
    }

    void theSeenByListIsEarliestFirstAndAtMostFiveRowsHigh_data()
    {
        QTest::addColumn<int>("readers");
        QTest::addColumn<int>("height");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 49;
        QTest::newRow("three") << 3 << 145;
        QTest::newRow("seven") << 7 << 241;
    }

    void theSeenByListIsEarliestFirstAndAtMostFiveRowsHigh()
    {
        QFETCH(int, readers);
        QFETCH(int, height);
        nuvv::sim::Seen seen;
        // Listed latest first; shown earliest first.
        for (int i = readers - 1; i >= 0; --i) {
            const QString jid = QStringLiteral("reader%1@talk.zubbapp.example").arg(i);
            seen.seenByList()->append(new nuvv::sim::SeenBy(nuvv::sim::jid(jid).get(),
                                                            nuvv::sim::time(start.addSecs(-60 * (readers - i))).get()));
        }
        SeenByPopup popup;
        popup.setSeenEvent(EventStorage::SeenEvent(&seen));
        QCOMPARE(popup.view()->height(), height);
        QCOMPARE(popup.model()->readerCount(), readers);
        const QModelIndex header = popup.model()->index(0, 0);
        QDateTime previous;
        for (int row = 0; row < readers; ++row) {
            const QDateTime at = popup.model()->index(row, 0, header).data(SeenByModel::SortKeyRole).toDateTime();
            QVERIFY(!previous.isValid() || previous < at);
            previous = at;
        }
    }

    void theSeenByTimeIsTimeWeekdayOrShortDate_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("text");
        const QDateTime now = Clock::nowUtc();
        const QLocale system = QLocale::system();
        QString timeFormat = system.timeFormat(QLocale::ShortFormat);
        timeFormat.remove(QStringLiteral(":ss"));
        QTest::newRow("today") << 0 << system.toString(now.addSecs(-600).toLocalTime().time(), timeFormat);
        const QLocale locale = m_factory->locale();
        QTest::newRow("two days ago") << 2 << locale.toString(now.addDays(-2).toLocalTime().date(), QStringLiteral("ddd"));
        QTest::newRow("two weeks ago") << 14 << locale.toString(now.addDays(-14).toLocalTime().date(),
                                                                 QLocale::ShortFormat);
    }

    void theSeenByTimeIsTimeWeekdayOrShortDate()
    {
        QFETCH(int, daysAgo);
        QFETCH(QString, text);
        nuvv::sim::Seen seen;
        const QDateTime at = daysAgo == 0 ? Clock::nowUtc().addSecs(-600) : Clock::nowUtc().addDays(-daysAgo);
        seen.seenByList()->append(
            new nuvv::sim::SeenBy(nuvv::sim::jid(anna).get(), nuvv::sim::time(at).get()));
        SeenByPopup popup;
        popup.setSeenEvent(EventStorage::SeenEvent(&seen));
        const QModelIndex header = popup.model()->index(0, 0);
        QCOMPARE(popup.model()->index(0, 0, header).data(SeenByModel::TimeRole).toString(), text);
    }

    // The seen item is built inside a row that is already in the scene; its text still
    // reports the mouse coming and going.
    void theSeenTextOfARowAlreadyInTheSceneReportsHover()
    {
        QGraphicsScene scene;
        auto* container = new ChatItemContainerGraphicsWidget(nullptr);
        scene.addItem(container);
        auto* seen = new ChatSeenItemGraphicsWidget(container);
        QSignalSpy entered(seen, &ChatSeenItemGraphicsWidget::seenHoverEnter);
        QSignalSpy left(seen, &ChatSeenItemGraphicsWidget::seenHoverLeave);
        QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
        scene.sendEvent(seen->seenLabel(), &enter);
        QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
        scene.sendEvent(seen->seenLabel(), &leave);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(left.count(), 1);
    }

    // A timeline opens without its pop-ups; each comes once, when first asked for, with the
    // seen row it tells of.
    void popUpsAreBuiltOnFirstUse()
    {
        const auto seenPopUps = [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::count_if(windows.cbegin(), windows.cend(),
                                 [](QWidget* window) { return qobject_cast<SeenByPopup*>(window) != nullptr; });
        };
        QVERIFY(showView());
        feed(texts(3));
        QCOMPARE(seenPopUps(), 0);
        QVERIFY(m_view->findChildren<SendFriendRequestPopup*>().isEmpty());

        SeenByPopup* popup = m_view->seenByPopup();
        QCOMPARE(m_view->seenByPopup(), popup);
        QCOMPARE(seenPopUps(), 1);
        QVERIFY(m_view->friendRequestPopup());
        QCOMPARE(m_view->findChildren<SendFriendRequestPopup*>().size(), 1);
    }

    void aResetWithThePopUpsOpenClosesThem()
    {
        QVERIFY(showView());
        feed(texts(3));
        m_view->seenByPopup()->show();
        model()->clear();
        QVERIFY(!m_view->seenByPopup()->isVisible());
        QCOMPARE(m_view->scene()->sceneRect().height(), 10.0);
        QCOMPARE(m_view->viewState(), int(ChatMessagesView::Normal));
    }

    void screenshots()
    {
        QVERIFY(showView(QSize(460, 560)));
        QList<TimelineRow> rows{{anna, QStringLiteral("Good morning! See https://zubbapp.example/plan :)")},
                                {anna, QStringLiteral("Lunch at noon?")},
                                {me, QStringLiteral("Sure, see you there (y)")},
                                {me, QStringLiteral("Fixed the typo"), TimelineRow::Edited},
                                {anna, QStringLiteral("Team"), TimelineRow::Notice},
                                {anna, QString(), TimelineRow::Removed},
                                {me, QStringLiteral("Long line that wraps across the bubble because it keeps going "
                                                    "and going for a while")}};
        feed(rows);
        QTest::qWait(50);
        QVERIFY(!NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("chat-timeline")).isEmpty());

        QTest::mousePress(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointInText(1, 0));
        QMouseEvent move(QEvent::MouseMove, pointInText(2, 8), m_view->viewport()->mapToGlobal(pointInText(2, 8)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &move);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, pointInText(2, 8));
        m_view->setViewState(ChatMessagesView::Selection);
        QTest::qWait(50);
        QVERIFY(!NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("chat-timeline-selection")).isEmpty());
    }
};


NUVV_TEST_MAIN(TestChatMessagesView)
#include "tst_chatmessagesview.moc"
