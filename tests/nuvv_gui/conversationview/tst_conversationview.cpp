/*
 * Drives a ConversationView and its ConversationItemDelegate in an exposed window with simulated
 * mouse, keyboard and scroll bar input, then checks the resulting signals, selection, cursor and
 * row counts. A test works on the plain m_model or on a model backed by the simulated service, and
 * makeView() joins view, delegate and model. Clicks and moves go to the viewport at points that
 * centreOf() takes from the delegate's own layout, so they follow the layout if it changes. The
 * simulated service starts once and is shared by the whole run, while m_model is new for each test
 * function and data row. What a test changes in the service therefore stays for the tests after
 * it.
 */
#include "screenshots.h"
#include "support/core/phonecontact.h"
#include "support/core/searchfixture.h"
#include "support/gui/rowfixture.h"
#include "support/gui/simulatedrows.h"
#include "testmain.h"

#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "models/rosteritemmodel.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>

using Delegate = ConversationItemDelegate;
using NuvvTest::ConversationRole;

using NuvvTest::SimulatedRows;

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without the suffix, which then runs once for each
// row, with init() and cleanup() around each run.
class TestConversationView : public QObject
{
    Q_OBJECT

private:
    // Declared before the model and the view, so that it is destroyed after them: a view may still
    // show a model that belongs to the simulation.
    std::unique_ptr<SimulatedRows> m_sim;
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<ConversationView> m_view;
    // Not owned here. The view deletes it, so the pointer is good only until the view is reset or
    // is given another delegate.
    Delegate* m_delegate = nullptr;

    void makeView(int mask) { makeView(mask, m_model.get()); }
    // The delegate gets its mask before the view is given the model, so the first layout already
    // has the right parts. A failed QVERIFY here leaves only this helper: the test is marked as
    // failed, but the caller goes on.
    void makeView(int mask, QAbstractItemModel* model)
    {
        m_view = std::make_unique<ConversationView>();
        m_delegate = new Delegate;
        m_delegate->partMask = mask;
        m_view->setItemDelegate(m_delegate);
        m_view->setEmptyListText(QStringLiteral("No chat history"));
        m_view->resize(320, 400);
        m_view->setModel(model);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    // Sections are the top-level items and conversations are their children. The section must
    // exist, as its item is used without a check.
    QStandardItem* row(int section, int index) const { return m_model->item(section)->child(index); }
    // Gives a point in viewport coordinates, since visualRect() does, so events for it must go to
    // the viewport and not to the view. It needs makeView() first and a row that is laid out. A
    // part that the delegate did not lay out yields a default entry, and the point then means
    // nothing.
    QPoint centreOf(const QModelIndex& index, int part) const
    {
        QStyleOptionViewItem option;
        option.rect = m_view->visualRect(index);
        return m_delegate->layoutParts(option, index).value(part).rect.center().toPoint();
    }

private slots:
    void initTestCase()
    {
        // The simulated world is cleared before the rows are started, as they are built in it.
        nuvv::sim::resetWorld();
        m_sim = std::make_unique<SimulatedRows>();
        QVERIFY(m_sim->start());
    }
    void cleanupTestCase() { m_sim.reset(); }
    void init() { m_model = std::make_unique<QStandardItemModel>(); }
    void cleanup()
    {
        // The view goes before its model, so it does not have to react to the model being
        // destroyed under it.
        m_view.reset();
        m_model.reset();
    }

    void delegateBelongsToView()
    {
        makeView(1775);
        QCOMPARE(m_delegate->parent(), m_view.get());
        // QPointer turns null when its object is destroyed. No event loop runs before the check,
        // so it passes only if the view deletes the old delegate within setItemDelegate() and does
        // not defer it.
        QPointer<Delegate> first(m_delegate);
        m_view->setItemDelegate(new Delegate);
        QVERIFY(first.isNull());
    }

    // The placeholder depends on the model having no rows at all, whether they go one by one or
    // several at once. The view is made on an empty model, so each change reaches it through the
    // model's signals.
    void placeholderFollowsRows()
    {
        makeView(1775);
        QVERIFY(m_view->isEmptyListShown());
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {NuvvTest::fullRow("a"), NuvvTest::fullRow("b")});
        QVERIFY(!m_view->isEmptyListShown());
        NuvvTest::addSection(m_model.get(), QStringLiteral("Groups"), {NuvvTest::fullRow("g")});
        // A child row going while others remain keeps the list.
        m_model->item(0)->removeRow(0);
        QVERIFY(!m_view->isEmptyListShown());
        // Takes the whole Chats section with its remaining row "b". Groups moves up to row 0,
        // which is why the same call below removes the last section.
        m_model->removeRow(0);
        QVERIFY(!m_view->isEmptyListShown());
        m_model->removeRow(0);
        QVERIFY(m_view->isEmptyListShown());
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {NuvvTest::fullRow("a")});
        NuvvTest::addSection(m_model.get(), QStringLiteral("Groups"), {NuvvTest::fullRow("g")});
        // Both sections leave in a single removal, so the view gets one signal for two rows and
        // must not count signals.
        m_model->removeRows(0, 2);
        QVERIFY(m_view->isEmptyListShown());
        QCOMPARE(m_view->emptyListText(), QStringLiteral("No chat history"));
    }

    // Sections open by themselves, also rows added later and after a reset.
    void sectionsAreExpanded()
    {
        makeView(1775);
        QStandardItem* chats = NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {NuvvTest::fullRow("a")});
        QVERIFY(m_view->isExpanded(chats->index()));
        chats->appendRow(NuvvTest::fullRow("b"));
        // A row inside a collapsed section has an empty rectangle of height 0, so the full height
        // of 48 proves that the added row is laid out.
        QVERIFY(m_view->visualRect(chats->child(1)->index()).height() == 48);
        m_model->clear();
        NuvvTest::addSection(m_model.get(), QStringLiteral("Again"), {NuvvTest::fullRow("c")});
        // This model is filled before the view sees it. No insert signal reaches the view, so
        // setModel() itself has to expand the sections already there.
        auto other = std::make_unique<QStandardItemModel>();
        NuvvTest::addSection(other.get(), QStringLiteral("Set"), {NuvvTest::fullRow("d")});
        m_view->setModel(other.get());
        QVERIFY(m_view->isExpanded(other->index(0, 0)));
        QVERIFY(!m_view->isEmptyListShown());
        // The local model dies when the function returns, before cleanup() drops the view, so the
        // view is moved off it first.
        m_view->setModel(m_model.get());
    }

    // The model moves the current conversation to the top: it stays current and the view
    // does not scroll to it.
    void currentRowSurvivesMove()
    {
        QList<QStandardItem*> rows;
        // Thirty rows of 48 pixels make 1440, well over the view's height of 400. The scroll value
        // of 300 used below stays in range even while one row is taken out.
        for (int i = 0; i < 30; ++i)
            rows.append(NuvvTest::fullRow(QStringLiteral("c%1").arg(i)));
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), rows);
        makeView(1775);
        m_view->setCurrentIndex(row(0, 20)->index());
        m_view->verticalScrollBar()->setValue(300);
        // To the view this is a removal followed by an insertion, not a move. Indexes to the old
        // row do not follow it, so the check below finds the conversation by its id.
        QList<QStandardItem*> taken = m_model->item(0)->takeRow(20);
        m_model->item(0)->insertRow(0, taken);
        QCOMPARE(m_view->currentIndex().data(ConversationRole::IdRole).toString(), QStringLiteral("c20"));
        QCOMPARE(m_view->currentIndex().row(), 0);
        QCOMPARE(m_view->verticalScrollBar()->value(), 300);
    }

    // Qt's item views jump to a row that matches typed letters. The second row is named "Bert" so
    // that a search by name would have something to hit.
    void typingSelectsNothing()
    {
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {NuvvTest::fullRow("a"), NuvvTest::fullRow("b")});
        m_model->item(0)->child(1)->setData(QStringLiteral("Bert"), ConversationRole::NameRole);
        makeView(1775);
        m_view->setFocus();
        // Taken after setFocus(), because gaining the focus can itself set a current row. Only a
        // change caused by the typing counts.
        const QModelIndex before = m_view->currentIndex();
        QTest::keyClicks(m_view.get(), QStringLiteral("Bert"));
        QCOMPARE(m_view->currentIndex(), before);
        QVERIFY(!m_view->selectionModel()->isSelected(m_model->item(0)->child(1)->index()));
    }

    void contextMenuOnRowsOnly()
    {
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {NuvvTest::fullRow("a")});
        makeView(1775);
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        QSignalSpy menu(m_view.get(), &ConversationView::contextMenuRequested);
        const QRect rowRect = m_view->visualRect(row(0, 0)->index());
        // Emits the signal directly instead of sending a right click, so only the view's step from
        // a position to a row is tested. The position is in viewport coordinates.
        emit m_view->customContextMenuRequested(rowRect.center());
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(1).value<QModelIndex>(), row(0, 0)->index());
        // A point 100 pixels below the only row has no index, so the view must not pass the
        // request on and the count stays at 1.
        emit m_view->customContextMenuRequested(QPoint(10, rowRect.bottom() + 100));
        QCOMPARE(menu.count(), 1);
    }

    // Pressing the avatar clicks it without selecting the row; elsewhere the row is clicked.
    void avatarAndRowClicks()
    {
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {NuvvTest::fullRow("anna@talk.zubbapp.example")});
        makeView(1775);
        QSignalSpy avatar(m_view.get(), &ConversationView::avatarClicked);
        QSignalSpy item(m_view.get(), &ConversationView::itemClicked);
        const QModelIndex index = row(0, 0)->index();
        // The avatar and the row report through different signals, and one click must raise only
        // one of them. Both spies are checked, so a click that reached both would fail here.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(index, Delegate::AvatarPart));
        QCOMPARE(avatar.count(), 1);
        QCOMPARE(item.count(), 0);
        QVERIFY(!m_view->selectionModel()->isSelected(index));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(index, Delegate::NamePart));
        QCOMPARE(item.count(), 1);
        // The right button on the same spot leaves the count at 1: only the left button opens a
        // row.
        QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, centreOf(index, Delegate::NamePart));
        QCOMPARE(item.count(), 1);
        // A section header is no row to open.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(m_model->index(0, 0)).center());
        QCOMPARE(item.count(), 1);
    }

    // The cross of a birthday today (from the simulated service) closes it; the rest of
    // the row opens it.
    void birthdayCross()
    {
        makeView(1775, m_sim->conversations());
        const QModelIndex birthday = m_sim->row(SimulatedRows::carl, ConversationModel::BirthdaysSection);
        // Stops here if the birthday is missing. An invalid index would give an empty rectangle,
        // and the clicks below would land on some unrelated spot.
        QVERIFY(birthday.isValid());
        QSignalSpy closed(m_view.get(), &ConversationView::birthdayCloseButtonClicked);
        QSignalSpy item(m_view.get(), &ConversationView::itemClicked);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(birthday, Delegate::CloseButtonPart));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).value<QModelIndex>(), birthday);
        QCOMPARE(item.count(), 0);
        // The same index is used again, so the click on the cross must only have reported the wish
        // to close and left the row in the model.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(birthday, Delegate::DetailsPart));
        QCOMPARE(item.count(), 1);
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("conversation-list-1775"));
    }

    // In a pick list a click anywhere but the avatar toggles the check state.
    void checkBoxList()
    {
        NuvvTest::addSection(m_model.get(), QStringLiteral("People"), {NuvvTest::fullRow("a"), NuvvTest::fullRow("b")});
        makeView(262);
        QSignalSpy checked(m_delegate, &Delegate::checkBoxClicked);
        const QModelIndex index = row(0, 0)->index();
        // The state goes from unchecked to checked by the name, back to unchecked by the box, and
        // stays there after the click on the avatar. The row must not start out checked, or the
        // first comparison fails.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(index, Delegate::NamePart));
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(index, Delegate::CheckBoxPart));
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, centreOf(index, Delegate::AvatarPart));
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Two toggles give two signals, so checkBoxClicked is also raised for the click on the
        // name and not just for one on the box.
        QCOMPARE(checked.count(), 2);
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("people-picker-262"));
    }

    // Hovering a link of a client-built line reports it and its end; an unmarked line
    // with the same text reports nothing, and a click there opens the row.
    void linkHoverPairs_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::newRow("marked") << true;
        QTest::newRow("unmarked") << false;
    }
    void linkHoverPairs()
    {
        QFETCH(bool, marked);
        QStandardItem* request = NuvvTest::fullRow("anna@talk.zubbapp.example");
        request->setData(QStringLiteral("<a href=\"zubb://accept\">Accept</a>"), ConversationRole::DetailsRole);
        request->setData(marked, ConversationRole::HtmlDetailsRole);
        NuvvTest::addSection(m_model.get(), QStringLiteral("Requests"), {request});
        makeView(1775);
        QSignalSpy hovered(m_delegate, &Delegate::linkHovered);
        QSignalSpy linkClicked(m_delegate, &Delegate::linkClicked);
        QSignalSpy item(m_view.get(), &ConversationView::itemClicked);
        QStyleOptionViewItem option;
        option.rect = m_view->visualRect(request->index());
        const QRectF second = m_delegate->layoutParts(option, request->index()).value(Delegate::DetailsPart).rect;
        // Six pixels in from the left edge and half way down the details, which falls on the link
        // text at the start of the line.
        const QPoint onLink = (second.topLeft() + QPointF(6, second.height() / 2)).toPoint();
        // The order matters: onto the link, off it to the name, then a click back on the link. The
        // click sends a press and a release without a move, so it must add no third hover report.
        QTest::mouseMove(m_view->viewport(), onLink);
        QTest::mouseMove(m_view->viewport(), centreOf(request->index(), Delegate::NamePart));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, onLink);
        if (marked) {
            QCOMPARE(hovered.count(), 2);
            QCOMPARE(hovered.at(0).at(1).toString(), QStringLiteral("zubb://accept"));
            QCOMPARE(hovered.at(1).at(1).toString(), QString());
            QCOMPARE(linkClicked.count(), 1);
            QCOMPARE(item.count(), 0);
        } else {
            // Without the mark the same markup is plain text, so the click falls through to the
            // row.
            QCOMPARE(hovered.count(), 0);
            QCOMPARE(linkClicked.count(), 0);
            QCOMPARE(item.count(), 1);
        }
    }

    // Wheel scrolling under a resting mouse gives the arriving row's avatar the hover.
    void hoverFollowsScrolling()
    {
        QList<QStandardItem*> rows;
        for (int i = 0; i < 30; ++i)
            rows.append(NuvvTest::fullRow(QStringLiteral("u%1@talk.zubbapp.example").arg(i)));
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), rows);
        makeView(1775);
        QSignalSpy entered(m_delegate, &Delegate::avatarEntered);
        // Worked out before scrolling and not changed after, as it stands for the resting mouse.
        const QPoint avatar = centreOf(row(0, 2)->index(), Delegate::AvatarPart);
        QTest::mouseMove(m_view->viewport(), avatar);
        QCOMPARE(entered.count(), 1);
        QCOMPARE(m_view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        // Three rows of 48 pixels are 144, so row 5 comes to where row 2 was. No mouse event is
        // sent, and the second avatarEntered has to come from the scrolling alone.
        m_view->verticalScrollBar()->setValue(48 * 3);
        QCOMPARE(entered.count(), 2);
        QCOMPARE(entered.at(1).at(0).value<QModelIndex>(), row(0, 5)->index());
    }

    // The hand shows over the avatars of service users, also of a phone-book number
    // that belongs to one; never over groups, unknown numbers, or with the cursor off.
    void avatarCursor_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("cursorEnabled");
        QTest::addColumn<bool>("hand");
        QTest::newRow("service user") << QStringLiteral("anna@talk.zubbapp.example") << true << true;
        QTest::newRow("cursor off") << QStringLiteral("anna@talk.zubbapp.example") << false << false;
        QTest::newRow("group") << QStringLiteral("g1@conference.talk.zubbapp.example") << true << false;
        QTest::newRow("number of a service user") << QStringLiteral("4930777@talk.zubbapp.example") << true << true;
        QTest::newRow("unknown number") << QStringLiteral("4930999@talk.zubbapp.example") << true << false;
        QTest::newRow("no id") << QString() << true << false;
    }
    void avatarCursor()
    {
        QFETCH(QString, id);
        QFETCH(bool, cursorEnabled);
        QFETCH(bool, hand);
        const QString erin = QStringLiteral("erin@talk.zubbapp.example");
        // The address book belongs to the shared factory and keeps the entry between data rows.
        // The first run adds the number for erin, and later runs find it and skip the update.
        if (m_sim->factory()->phoneInfoForNumber(QStringLiteral("4930777")).id() != erin) {
            m_sim->factory()->talk()->updateAddressBookItem(NuvvTest::contactWithPhone(erin, QStringLiteral("4930777")));
            // The update takes effect some time after the call, so the lookup is polled. Without
            // the wait, the row for 4930777 could be tested before the number leads to a user.
            QTRY_COMPARE(m_sim->factory()->phoneInfoForNumber(QStringLiteral("4930777")).id(), erin);
        }
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {NuvvTest::fullRow(id), NuvvTest::fullRow("b")});
        makeView(1775);
        m_view->setAvatarCursorEnabled(cursorEnabled);
        QTest::mouseMove(m_view->viewport(), centreOf(row(0, 0)->index(), Delegate::AvatarPart));
        QCOMPARE(m_view->viewport()->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Leaving the avatar takes the hand away.
        QTest::mouseMove(m_view->viewport(), centreOf(row(0, 0)->index(), Delegate::NamePart));
        QCOMPARE(m_view->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    // A row going away under the mouse: the next moves and paints go on without it.
    void rowRemovedWhileHovered()
    {
        QStandardItem* link = NuvvTest::fullRow("anna@talk.zubbapp.example");
        link->setData(QStringLiteral("<a href=\"zubb://x\">x</a>"), ConversationRole::DetailsRole);
        link->setData(true, ConversationRole::HtmlDetailsRole);
        NuvvTest::addSection(m_model.get(), QStringLiteral("Chats"), {link, NuvvTest::fullRow("b")});
        makeView(1775);
        QSignalSpy exited(m_delegate, &Delegate::avatarExited);
        QSignalSpy entered(m_delegate, &Delegate::avatarEntered);
        QTest::mouseMove(m_view->viewport(), centreOf(link->index(), Delegate::AvatarPart));
        // The model owns its items and deletes this one here, so link must not be used from now
        // on.
        m_model->item(0)->removeRow(0);
        // The row that moved up under the resting mouse takes the hover; the gone one
        // is never reported again.
        QTest::mouseMove(m_view->viewport(), QPoint(150, 5));
        // One entry for the first row and one for "b". The single exit comes from moving off the
        // avatar of "b", as the removed row gets none.
        QCOMPARE(entered.count(), 2);
        QCOMPARE(exited.count(), 1);
        QCOMPARE(exited.at(0).at(0).value<QModelIndex>().data(ConversationRole::IdRole).toString(), QStringLiteral("b"));
        // Renders the view into a pixmap that is thrown away. The point is that painting runs with
        // the hovered row gone.
        m_view->grab();
    }

    // A fresh conversation list is at the end of its empty range: the view asks for the
    // first page itself, and the chats of the signed-in account show.
    void conversationListAsksForItsFirstPage()
    {
        ConversationModel chats(m_sim->factory()->talk(), m_sim->factory()->accountsController(),
                                m_sim->factory()->statusController(), m_sim->factory()->birthdayController());
        // Gives the event loop time for a load that should not happen. The check after it shows
        // that the model fetches nothing before a view is attached.
        QTest::qWait(50);
        QVERIFY(!chats.findSectionItem(ConversationModel::ChatsSection));
        makeView(1775, &chats);
        QTRY_VERIFY(chats.item(SimulatedRows::anna, ConversationModel::ChatsSection));
        QVERIFY(!m_view->isEmptyListShown());
        // The model is a local and is destroyed on return, before cleanup() runs, so the view is
        // dropped here.
        m_view.reset();
    }

    // A roster of 95 comes forty rows at a time, each page only once the list is
    // scrolled to its end: laying rows out or showing the view loads nothing more.
    void rosterPagesAtTheScrollEnd()
    {
        RosterItemModel roster(m_sim->factory()->talk(), m_sim->factory()->accountsController(), m_sim->factory()->statusController());
        QList<NuvvTest::RosterEntry> entries;
        // The ids run from contact00 to contact94. The zero padding keeps text order equal to
        // number order, where contact10 would otherwise sort before contact9.
        for (int i = 0; i < 95; ++i)
            entries.append({QStringLiteral("contact%1@talk.zubbapp.example").arg(i, 2, 10, QLatin1Char('0'))});
        NuvvTest::receiveRoster(NuvvTest::newestEngineSession(), entries, 2000);
        makeView(63, &roster);
        // The section is missing until the first contacts arrive, which counts as 0 and lets the
        // polling below start early.
        const auto friends = [&roster] {
            const QStandardItem* section = roster.findSectionItem(RosterItemModel::FriendsSection);
            return section ? section->rowCount() : 0;
        };
        QTRY_COMPARE(friends(), 40);
        QScrollBar* bar = m_view->verticalScrollBar();
        m_view->resize(320, 500);
        // One step short of the end, after a resize that forces a new layout. Neither may load a
        // page, so the count must still be 40 after the wait.
        bar->setValue(bar->maximum() - 1);
        QTest::qWait(50);
        QCOMPARE(friends(), 40);
        // The second page brings 40 more, making 80, and the last brings the 15 that are left,
        // making 95.
        for (const int expected : {80, 95}) {
            // The maximum is read again on each pass, because every page loaded makes the range
            // longer.
            bar->setValue(bar->maximum());
            QTRY_COMPARE(friends(), expected);
            // The polling above ends as soon as the count is right. The extra wait catches a
            // further page that loads without a scroll.
            QTest::qWait(50);
            QCOMPARE(friends(), expected);
        }
        // At the end with nothing left to load, the count must stay the same.
        bar->setValue(bar->maximum());
        QTest::qWait(50);
        QCOMPARE(friends(), 95);
        const QModelIndex last = roster.findSectionItem(RosterItemModel::FriendsSection)->child(94)->index();
        QCOMPARE(m_view->visualRect(last).height(), 48);
        NuvvTest::saveScreenshot(m_view.get(), QStringLiteral("contact-list-63"));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output has to be included below. Without it,
// linking fails for lack of the meta-object code.
NUVV_TEST_MAIN(TestConversationView)
#include "tst_conversationview.moc"
