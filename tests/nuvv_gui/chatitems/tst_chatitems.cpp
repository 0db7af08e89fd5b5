/*
 * Checks which graphics item a chat row gets and what that item shows for a given event. Rows
 * described as small structs become events, which the shared factory's talk object announces
 * through its eventsInserted signal. The model of the running test picks them up, and one
 * container per model row builds and fills its item from that row's index. The factory lives for
 * the whole run, while the model is made anew for each test and dropped before the factory goes.
 * Apart from the last test, which lays its rows out in a page and saves a screenshot, the
 * containers are examined without a scene.
 */
#include "screenshots.h"
#include "signedin.h"
#include "support/gui/graphicsscenefixture.h"
#include "testmain.h"

#include "chat_v2/graphicsitems/chatitemcontainergraphicswidget.h"
#include "chat_v2/graphicsitems/chatitemtypes.h"
#include "chat_v2/graphicsitems/chatmessageitemgraphicswidget.h"
#include "chat_v2/graphicsitems/chatsystemitemgraphicswidget.h"
#include "graphics/graphicsbubble.h"
#include "graphics/graphicsbutton.h"
#include "graphics/graphicspixmap.h"
#include "graphics/graphicssimpletext.h"
#include "graphics/graphicstext.h"
#include "models/chatmessagesmodel.h"
#include "storage/cloudfileevent.h"
#include "storage/conversationrenameevent.h"
#include "storage/messageevent.h"
#include "storage/stickerevent.h"
#include "talk/talk.h"
#include "textmarkup/emoticonanimationdriver.h"
#include "util/clock.h"

#include <QGraphicsLinearLayout>
#include <QGraphicsTextItem>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <memory>

using EventStorage::Event;
using Container = ChatItemContainerGraphicsWidget;

namespace {

const QString me = QStringLiteral("me@talk.zubbapp.example");
const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QDateTime base(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

// One row of a timeline to be: who wrote it, how many days back, and what it is.
struct Row
{
    QString author;
    // Added to the base date, so 0 is the day the test clock stands on and -1 the day before it.
    int day = 0;
    enum Kind { Text, Notice, Removed, Edited, Failed } kind = Text;
};

// The number sets the time, the id and the text, so rows numbered in list order are also in time
// order. Number 2 with day -1 gives id "e2" at 09:02 UTC on 13 December.
Event eventFor(const Row& row, int number)
{
    const QDateTime at = base.addDays(row.day).addSecs(60 * number);
    Event event;
    if (row.kind == Row::Notice) {
        EventStorage::ConversationRenameEvent rename;
        rename.setName(QStringLiteral("Renamed %1").arg(number));
        event = rename;
    } else {
        EventStorage::MessageEvent message;
        // A removed message is an empty body together with the modified flag. An edited one has
        // the same flag but keeps its body, so the body alone tells the two apart.
        message.setBody(row.kind == Row::Removed ? QString() : QStringLiteral("<b>message %1</b>").arg(number));
        message.setWasModified(row.kind == Row::Removed || row.kind == Row::Edited);
        event = message;
    }
    event.setId(QStringLiteral("e%1").arg(number));
    event.setConversationId(anna);
    event.setAuthorId(row.author);
    event.setTimestamp(at);
    // Set for notices too, since the id, author, time and status belong to the common event and
    // not to one kind of it.
    event.setDeliveryStatus(row.kind == Row::Failed ? Event::NotDelivered : Event::Settled);
    return event;
}

} // namespace

// Lets QList<Row> travel through the test data columns and QFETCH. It has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Row)

class TestChatItems : public QObject
{
    Q_OBJECT

private:
    // Declared before the model, which is given the factory's talk and accounts controller, so
    // that even by member order the model is destroyed first.
    std::unique_ptr<Factory> m_factory;
    std::unique_ptr<ChatMessagesModel> m_model;
    EmoticonAnimationDriver m_driver{nullptr, nullptr};

    // A model showing the rows, oldest first, and one filled container per row.
    std::vector<std::unique_ptr<Container>> show(const QList<Row>& rows)
    {
        QList<Event> events;
        for (int i = 0; i < rows.size(); ++i)
            events.append(eventFor(rows.at(i), i));
        // Sends the rows as one batch by emitting the talk's own signal, so nothing has to come
        // from a service. The conversation has to be the one that init() set on the model.
        emit m_factory->talk()->eventsInserted(anna, events);
        std::vector<std::unique_ptr<Container>> containers;
        // Counts the model's rows rather than the list passed in, so a caller that relies on one
        // container per row has to compare the sizes itself.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            containers.push_back(std::make_unique<Container>(&m_driver));
            containers.back()->setModelIndex(m_model->index(row));
        }
        return containers;
    }

    // Gives null when the container has no item or its item does not derive from the base chat
    // item, so a row of uncertain kind needs a check before use.
    static BaseChatItemGraphicsWidget* frame(const std::unique_ptr<Container>& container)
    {
        return qobject_cast<BaseChatItemGraphicsWidget*>(container->item());
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy can only record the item pointer that itemCreated carries if its type is
        // registered; refillKeepsTheItemAndANewTypeRebuildsIt reads it back.
        qRegisterMetaType<AbstractChatItemGraphicsWidget*>();
        // Stands at 10:00 UTC on the base day, an hour after row 0, so the few rows a test makes
        // for day 0 lie in the past but on the current day.
        Clock::setForTest(base.addSecs(3600));
        m_factory = NuvvTest::signedInFactory(me);
        QVERIFY(m_factory);
    }

    void init()
    {
        m_model = std::make_unique<ChatMessagesModel>(m_factory->talk(), m_factory->accountsController());
        m_model->setConversationId(anna);
    }

    void cleanup() { m_model.reset(); }
    void cleanupTestCase() { m_factory.reset(); }

    void factoryBuildsTheItemOfTheEventType_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("itemType");
        QTest::newRow("text") << 1 << int(ChatItemTypes::Message);
        QTest::newRow("typing") << 2 << int(ChatItemTypes::State);
        QTest::newRow("group change") << 3 << int(ChatItemTypes::System);
        QTest::newRow("friend request") << 5 << int(ChatItemTypes::System);
        QTest::newRow("call") << 7 << int(ChatItemTypes::System);
        QTest::newRow("rename") << 8 << int(ChatItemTypes::System);
        QTest::newRow("seen") << 11 << int(ChatItemTypes::Seen);
        // A record type without an item of its own is expected to end up as a system notice.
        QTest::newRow("unknown") << 13 << int(ChatItemTypes::System);
        QTest::newRow("screenshot") << 15 << int(ChatItemTypes::System);
        QTest::newRow("group picture") << 16 << int(ChatItemTypes::System);
        QTest::newRow("system message") << 33 << int(ChatItemTypes::System);
        QTest::newRow("shared contact") << 4 << int(ChatItemTypes::SharedContact);
        QTest::newRow("peer-to-peer file") << 6 << int(ChatItemTypes::PeerToPeerFile);
        QTest::newRow("location") << 9 << int(ChatItemTypes::GeoLocation);
        QTest::newRow("cloud file") << 12 << int(ChatItemTypes::CloudFile);
        QTest::newRow("sticker") << 14 << int(ChatItemTypes::Sticker);
    }

    void factoryBuildsTheItemOfTheEventType()
    {
        QFETCH(int, record);
        QFETCH(int, itemType);
        Container container(&m_driver);
        Event event = Event::create(record);
        // Records 2 and 11 are taken from their own event classes instead of create(). The type
        // comparison below confirms that the event really has the requested record before its item
        // is judged.
        if (record == 2)
            event = EventStorage::ChatStateEvent();
        if (record == 11)
            event = EventStorage::SeenEvent();
        QCOMPARE(event.type(), record);
        // The item is also a child of the container. Being declared later, this pointer deletes it
        // first, and the item then leaves its parent, so the container does not delete it again.
        std::unique_ptr<AbstractChatItemGraphicsWidget> item(container.createItem(event));
        QCOMPARE(item->type(), itemType);
        QCOMPARE(item->parentItem(), &container);
    }

    // A voice message is a cloud file event and a GIF a sticker event, so the event class is not
    // enough: the MIME type and the sticker type decide.
    void factoryTellsVoiceMessagesAndGifsApart()
    {
        Container container(&m_driver);
        EventStorage::CloudFileEvent voice;
        voice.setMimeType(EventStorage::CloudFileEvent::voiceMessageMimeType());
        std::unique_ptr<AbstractChatItemGraphicsWidget> voiceItem(container.createItem(voice));
        QCOMPARE(voiceItem->type(), int(ChatItemTypes::VoiceMessage));
        EventStorage::StickerEvent gif;
        gif.setStickerType(EventStorage::StickerEvent::Gif);
        std::unique_ptr<AbstractChatItemGraphicsWidget> gifItem(container.createItem(gif));
        QCOMPARE(gifItem->type(), int(ChatItemTypes::Gif));
    }

    void outsideRowsLeaveTheContainerEmpty()
    {
        // Neither an invalid row nor another model's row has an event to show.
        QStandardItemModel other(3, 1);
        Container container(&m_driver);
        container.setModelIndex(QModelIndex());
        container.setModelIndex(other.index(1, 0));
        QVERIFY(!container.item());
        QCOMPARE(container.type(), int(ChatItemTypes::Container));
    }

    // The three lists run in parallel, one entry per row: whether row n shows the day label and
    // whether it shows the avatar.
    void groupingShowsDayAndHeaderOnlyWhereTheyChange_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QList<bool>>("days");
        QTest::addColumn<QList<bool>>("headers");
        const Row annaToday{anna, 0};
        const Row meToday{me, 0};
        const Row notice{anna, 0, Row::Notice};
        QTest::newRow("one author")
            << QList<Row>{annaToday, annaToday, annaToday} << QList<bool>{true, false, false}
            << QList<bool>{true, false, false};
        QTest::newRow("authors alternate")
            << QList<Row>{annaToday, meToday, annaToday} << QList<bool>{true, false, false}
            << QList<bool>{true, true, true};
        // The author stays the same, yet the second row needs its header again because a new day
        // starts above it.
        QTest::newRow("new day") << QList<Row>{{anna, -1}, annaToday} << QList<bool>{true, true}
                                 << QList<bool>{true, true};
        // The notice has no header itself but breaks the group: the third row shows one although
        // the last message was also Anna's.
        QTest::newRow("after a notice") << QList<Row>{annaToday, notice, annaToday}
                                        << QList<bool>{true, false, false} << QList<bool>{true, false, true};
    }

    void groupingShowsDayAndHeaderOnlyWhereTheyChange()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(QList<bool>, days);
        QFETCH(QList<bool>, headers);
        const auto containers = show(rows);
        // Ends the test on a mismatch, before the loop indexes the containers and the expected
        // lists by row.
        QCOMPARE(int(containers.size()), rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            BaseChatItemGraphicsWidget* item = frame(containers.at(row));
            QVERIFY(item);
            // Works without a scene, because a graphics item's isVisible() reports whether it was
            // hidden, not whether it is on a screen.
            QCOMPARE(item->dayLabel()->isVisible(), days.at(row));
            QCOMPARE(item->avatar()->isVisible(), headers.at(row));
            // One-to-one chats never name the author.
            QVERIFY(!item->nameLabel()->isVisible());
        }
    }

    void noticeIsTransparentAndNeverSelectable()
    {
        const auto containers = show({{anna, 0, Row::Notice}});
        auto* notice = qobject_cast<ChatSystemItemGraphicsWidget*>(containers.front()->item());
        QVERIFY(notice);
        // Notices have a bubble style of their own; resendShowsForOwnUndeliveredMessagesOnly
        // expects 1 for an own message and 0 for a received one.
        QCOMPARE(notice->bubble()->bubbleStyle(), 2);
        QVERIFY(!notice->avatar()->isVisible());
        QVERIFY(!notice->resendButton()->isVisible());
        QCOMPARE(notice->noticeWidget()->textItem()->textInteractionFlags(), Qt::NoTextInteraction);
        QVERIFY(!(notice->noticeWidget()->flags() & QGraphicsItem::ItemIsFocusable));
        QCOMPARE(notice->noticeWidget()->textItem()->toPlainText(),
                 m_model->index(0).data(ChatMessagesModel::TextRole).toString());
    }

    void resendShowsForOwnUndeliveredMessagesOnly()
    {
        // Each of the last two rows drops one condition: the second failed but is not mine, the
        // third is mine but was delivered.
        const auto containers = show({{me, 0, Row::Failed}, {anna, 0, Row::Failed}, {me, 0}});
        QVERIFY(frame(containers.at(0))->resendButton()->isVisible());
        QVERIFY(!frame(containers.at(1))->resendButton()->isVisible());
        QVERIFY(!frame(containers.at(2))->resendButton()->isVisible());
        QCOMPARE(frame(containers.at(0))->bubble()->bubbleStyle(), 1);
        QCOMPARE(frame(containers.at(1))->bubble()->bubbleStyle(), 0);

        // Listens on the item rather than the button, so the count proves that the item passes the
        // click on.
        QSignalSpy resend(containers.at(0)->item(), &AbstractChatItemGraphicsWidget::resendButtonClicked);
        emit frame(containers.at(0))->resendButton()->clicked();
        QCOMPARE(resend.count(), 1);
    }

    void messageMarksEditedAndRemovedText()
    {
        const auto containers = show({{anna, 0}, {anna, 0, Row::Edited}, {anna, 0, Row::Removed}});
        QList<ChatMessageItemGraphicsWidget*> items;
        for (const auto& container : containers)
            items.append(qobject_cast<ChatMessageItemGraphicsWidget*>(container->item()));
        // The casts above give null for any other item type, and the checks below use the pointers
        // directly.
        QVERIFY(!items.contains(nullptr));

        QVERIFY(!items.at(0)->mark()->isVisible());
        // Markup shows as typed.
        QCOMPARE(items.at(0)->textWidget()->textItem()->toPlainText(), QStringLiteral("<b>message 0</b>"));
        QVERIFY(items.at(1)->mark()->isVisible());
        // A pixmap's size is in device pixels, so the mark of 15 by 15 measures 30 by 30 at a
        // pixel ratio of 2.
        QCOMPARE(items.at(1)->mark()->pixmap().size(), QSize(15, 15) * items.at(1)->mark()->pixmap().devicePixelRatio());
        QVERIFY(items.at(2)->mark()->isVisible());
        QCOMPARE(items.at(2)->textWidget()->textItem()->defaultTextColor(), QColor(Qt::gray));
        // The event's body is empty here, so the text shown has to come from the model's text
        // role.
        QCOMPARE(items.at(2)->textWidget()->textItem()->toPlainText(),
                 m_model->index(2).data(ChatMessagesModel::TextRole).toString());
        QVERIFY(items.at(1)->mark()->pixmap().toImage() != items.at(2)->mark()->pixmap().toImage());
    }

    void refillKeepsTheItemAndANewTypeRebuildsIt()
    {
        const auto containers = show({{anna, 0}, {anna, 0}, {anna, 0, Row::Notice}});
        Container& container = *containers.front();
        // Turns null by itself when the item is deleted, which lets the test see the deletion
        // without touching freed memory.
        QPointer<AbstractChatItemGraphicsWidget> first = container.item();
        QSignalSpy created(&container, &Container::itemCreated);

        container.setModelIndex(m_model->index(1));
        QCOMPARE(container.item(), first.data());
        QCOMPARE(created.count(), 0);

        container.setModelIndex(m_model->index(2));
        // No event loop runs in between, so this holds only if the old item is deleted at once;
        // after deleteLater() it would still exist.
        QVERIFY(!first);
        QCOMPARE(container.item()->type(), int(ChatItemTypes::System));
        QCOMPARE(created.count(), 1);
        QCOMPARE(created.at(0).at(0).value<AbstractChatItemGraphicsWidget*>(), container.item());
        // The new item has to replace the old one in the layout, not join it.
        QCOMPARE(static_cast<QGraphicsLinearLayout*>(container.layout())->count(), 1);

        // A row the model no longer resolves falls back to a text item, not a crash.
        container.setModelIndex(QModelIndex());
        // Differs from a container that never had an item, which stays empty, as
        // outsideRowsLeaveTheContainerEmpty checks.
        QCOMPARE(container.item()->type(), int(ChatItemTypes::Message));
    }

    void messageWithoutDriverShowsPlainText()
    {
        // Called for the model rows it creates; the item under test is a separate one, filled
        // directly from the index and its event.
        const auto containers = show({{anna, 0}});
        ChatMessageItemGraphicsWidget item(nullptr);
        item.setModelIndex(m_model->index(0), m_model->eventAt(m_model->index(0)));
        QVERIFY(!item.textWidget()->highlighter());
        QCOMPARE(item.textWidget()->textItem()->toPlainText(), QStringLiteral("<b>message 0</b>"));
    }

    void rowsDrawInAScene()
    {
        const auto containers = show({{anna, -1}, {anna, 0}, {anna, 0, Row::Edited}, {me, 0},
                                      {me, 0, Row::Failed}, {anna, 0, Row::Notice}, {anna, 0, Row::Removed}});
        // Declared after the containers, so the fixture and its scene are destroyed while the
        // containers still exist.
        NuvvTest::GraphicsSceneFixture fixture(QSize(420, 520));
        QVERIFY(fixture.exposed);
        auto* column = new QGraphicsLinearLayout(Qt::Vertical);
        auto* page = new QGraphicsWidget;
        for (const auto& container : containers)
            column->addItem(container.get());
        // Makes the page the owner of the layout and the parent of the containers in it, although
        // the unique pointers go on owning them too.
        page->setLayout(column);
        fixture.scene.addItem(page);
        page->resize(420, page->effectiveSizeHint(Qt::PreferredSize).height());
        // Gives the event loop time to lay out and paint the rows before the picture is taken.
        QTest::qWait(50);
        QVERIFY(!NuvvTest::saveScreenshot(&fixture.view, QStringLiteral("chat-items")).isEmpty());
        // Take the rows back before the page deletes them.
        for (const auto& container : containers) {
            // Leaves the layout first, then the page, then the scene. After removeItem() the scene
            // no longer owns the container, so only its unique pointer deletes it.
            column->removeItem(container.get());
            container->setParentItem(nullptr);
            fixture.scene.removeItem(container.get());
        }
    }
};

NUVV_TEST_MAIN(TestChatItems)
#include "tst_chatitems.moc"
