/*
 * Drives the emoticon picker as a shown window and checks its tabs, batched rows, cell sizes, tool
 * tips, hover animation and clicks. A test that needs certain recent emoticons sets them in the
 * catalogue before showPicker() builds the picker on it. chooseCategory() and scrollToBottom()
 * then act through the picker's buttons and scroll bar, and the outcome is read from the view's
 * model and its cell widgets. Catalogue and picker are members that live for one test.
 */
#include "testmain.h"

#include "screenshots.h"

#include "chat_v2/emoticonitemwidget.h"
#include "chat_v2/emoticonview.h"
#include "chat_v2/emoticonwidget.h"
#include "chat_v2/lazyemoticonmodel.h"

#include "emoticoncontroller.h"

#include "widgets/roundedrecteffect.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QMovie>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using EmoticonV2::Category;

namespace {

// What the cell paints behind its picture: the rounded frame fills it with the colour of the
// cell's background role, which a cell inside the view's viewport takes from the viewport (Base).
QColor background(QWidget* cell)
{
    // A cell without this effect gives an invalid colour, which equals none of the expected ones,
    // so the comparison fails instead of crashing.
    auto* frame = qobject_cast<RoundedRectEffect*>(cell->graphicsEffect());
    return frame ? frame->palette().color(frame->backgroundRole()) : QColor();
}

// An emoticon of the generated catalogue without an animation, and one with.
const QString smile = QStringLiteral(":)");
const QString evil = QStringLiteral("(evil)");

// Null both for a row without a widget and for a widget of another type.
EmoticonItemWidget* itemWidget(EmoticonView* view, int row)
{
    return qobject_cast<EmoticonItemWidget*>(view->indexWidget(view->model()->index(row, 0)));
}

// Searches the rows fetched so far and gives -1 when the key is not among them. A key in a later
// batch is not found until the view has scrolled that far.
int rowOf(EmoticonView* view, const QString& key)
{
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->index(row, 0).data(LazyEmoticonModel::KeyRole).toString() == key)
            return row;
    }
    return -1;
}

} // namespace

class TestEmoticonWidget : public QObject
{
    Q_OBJECT

    // The shown picker, laid out as in its pop-up: a grid of fewer than 70 cells at a time.
    EmoticonWidget* showPicker()
    {
        m_picker = std::make_unique<EmoticonWidget>(m_catalogue.get(), nullptr);
        m_picker->resize(m_picker->sizeHint().width(), 260);
        m_picker->show();
        // Geometry and scroll range are read right after this, so a window that is not exposed
        // gives null and fails the caller's check.
        if (!QTest::qWaitForWindowExposed(m_picker.get()))
            return nullptr;
        return m_picker.get();
    }

    void scrollToBottom()
    {
        // The maximum covers the rows loaded now. Reaching it brings the next batch, which moves
        // the maximum further down, so one call advances by one batch.
        QScrollBar* bar = m_picker->view()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }

    void chooseCategory(Category category)
    {
        // A category's number is also the id of its button in the group.
        QTest::mouseClick(m_picker->categoryButtons()->button(int(category)), Qt::LeftButton);
    }

    // Recent then holds exactly these keys.
    void setRecents(const QStringList& keys)
    {
        m_catalogue->replaceCategoryEmoticons(Category::Recent, keys);
    }

private slots:
    void init()
    {
        m_catalogue = std::make_unique<EmoticonController>(QStringLiteral("en"), nullptr);
    }

    void cleanup()
    {
        // The picker works on the catalogue, so it goes first. The opposite order is a case of its
        // own in nothingHappensOnceTheCatalogueIsGone().
        m_picker.reset();
        m_catalogue.reset();
    }

    void opensOnRecentWithTenTabs()
    {
        setRecents({smile, evil});
        QVERIFY(showPicker());
        QCOMPARE(m_picker->categoryButtons()->buttons().size(), 10);
        QCOMPARE(m_picker->categoryButtons()->checkedId(), int(Category::Recent));
        QCOMPARE(m_picker->categoryButtons()->button(int(Category::Flags))->objectName(), QString("ButtonFlags"));
        QCOMPARE(m_picker->view()->model(), m_picker->model(Category::Recent));
        QCOMPARE(m_picker->view()->model()->rowCount(), 2);
        QVERIFY(!NuvvTest::saveScreenshot(m_picker.get(), QStringLiteral("emoticon-picker-recent")).isEmpty());
        chooseCategory(Category::People);
        QVERIFY(!NuvvTest::saveScreenshot(m_picker.get(), QStringLiteral("emoticon-picker-people")).isEmpty());
    }

    void emptyRecentShowsAnEmptyGrid()
    {
        setRecents({});
        QVERIFY(showPicker());
        QCOMPARE(m_picker->categoryButtons()->checkedId(), int(Category::Recent));
        QCOMPARE(m_picker->view()->model()->rowCount(), 0);
        chooseCategory(Category::Emoticons);
        QVERIFY(m_picker->view()->model()->rowCount() > 0);
    }

    void rowsComeInBatchesWhileScrolling()
    {
        const QStringList people = m_catalogue->emoticonsOfCategory(Category::People);
        // Guards the numbers below: 150 keys come as batches of 70, 70 and 10.
        QVERIFY(people.size() >= 150);
        setRecents(people.mid(0, 150));
        QVERIFY(showPicker());
        QAbstractItemModel* model = m_picker->view()->model();
        QCOMPARE(model->rowCount(), 70);
        scrollToBottom();
        QCOMPARE(model->rowCount(), 140);
        scrollToBottom();
        QCOMPARE(model->rowCount(), 150);
        QVERIFY(!model->canFetchMore(QModelIndex()));
        // One more scroll with nothing left to fetch must not add rows.
        scrollToBottom();
        QCOMPARE(model->rowCount(), 150);
        // Every row shows its own cell widget.
        QVERIFY(itemWidget(m_picker->view(), 149));
        QCOMPARE(itemWidget(m_picker->view(), 149)->animatedImagePath(),
                 EmoticonController::animatedImagePath(m_catalogue->emoticon(people.at(149))));
    }

    void switchingBackStartsAgainAtTheTop()
    {
        const QStringList people = m_catalogue->emoticonsOfCategory(Category::People);
        setRecents(people.mid(0, 150));
        QVERIFY(showPicker());
        scrollToBottom();
        // Two batches are in before the switch, so finding 70 rows after coming back proves a
        // fresh start and not a kept list.
        QCOMPARE(m_picker->view()->model()->rowCount(), 140);

        chooseCategory(Category::Nature);
        QCOMPARE(m_picker->view()->model(), m_picker->model(Category::Nature));
        // The left category was emptied, not kept, and nothing fetched into it meanwhile.
        QCOMPARE(m_picker->model(Category::Recent)->rowCount(), 0);

        chooseCategory(Category::Recent);
        QCOMPARE(m_picker->view()->model()->rowCount(), 70);
        QCOMPARE(m_picker->view()->verticalScrollBar()->value(), 0);
        QCOMPARE(m_picker->model(Category::Nature)->rowCount(), 0);
    }

    void cellSizeFollowsTheCategory_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("side");
        // The same key measures 34 in its own tab and 42 among the recent ones, so the size
        // depends on the category shown and not on the emoticon.
        QTest::newRow("text emoticon in its own tab") << int(Category::Emoticons) << smile << 34;
        QTest::newRow("text emoticon among the recent ones") << int(Category::Recent) << smile << 42;
        // No key: the first emoji of the catalogue, known only once it is loaded.
        QTest::newRow("emoji") << int(Category::People) << QString() << 42;
    }

    void cellSizeFollowsTheCategory()
    {
        QFETCH(int, category);
        QFETCH(QString, key);
        QFETCH(int, side);
        // The data function runs before init(), so this is the first place where the catalogue can
        // be asked.
        if (key.isEmpty())
            key = m_catalogue->emoticonsOfCategory(Category::People).first();
        // Done for each data row, though only the one that looks in Recent needs it.
        setRecents({key});
        QVERIFY(showPicker());
        chooseCategory(Category(category));
        const int row = rowOf(m_picker->view(), key);
        QVERIFY(row >= 0);
        const QModelIndex index = m_picker->view()->model()->index(row, 0);
        QCOMPARE(m_picker->view()->visualRect(index).size(), QSize(side, side));
        // The cell widget has to cover exactly the rectangle the view keeps for its row.
        QCOMPARE(itemWidget(m_picker->view(), row)->geometry(), m_picker->view()->visualRect(index));
    }

    void toolTipsNameTheEmoticon()
    {
        QVERIFY(showPicker());
        chooseCategory(Category::Emoticons);
        const int row = rowOf(m_picker->view(), smile);
        QVERIFY(row >= 0);
        const EmoticonInfo info = m_catalogue->emoticon(smile);
        QCOMPARE(itemWidget(m_picker->view(), row)->label()->toolTip(), info.name + QStringLiteral(": ") + smile);
    }

    void hoverAnimatesOnlyWhatHasAnAnimation()
    {
        // The checks below rest on the two keys differing in this point, so it is made sure of
        // first.
        QVERIFY(EmoticonController::animatedImagePath(m_catalogue->emoticon(smile)).isEmpty());
        QVERIFY(!EmoticonController::animatedImagePath(m_catalogue->emoticon(evil)).isEmpty());
        setRecents({smile, evil});
        QVERIFY(showPicker());
        EmoticonItemWidget* still = itemWidget(m_picker->view(), 0);
        EmoticonItemWidget* animated = itemWidget(m_picker->view(), 1);
        QVERIFY(still && animated);

        // The events are sent straight to the cells, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(still, &enter);
        QVERIFY(!still->label()->pixmap(Qt::ReturnByValue).isNull());
        // A still cell keeps its pixmap and leaves the picker's movie alone.
        QVERIFY(!still->label()->movie());
        QCOMPARE(m_picker->movie()->state(), QMovie::NotRunning);
        QCOMPARE(background(still), QColor(Qt::lightGray));
        QCOMPARE(still->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(still, &leave);
        QCOMPARE(background(still), QColor(Qt::white));

        QCoreApplication::sendEvent(animated, &enter);
        // The picker's one movie is lent to the hovered label and set to that cell's file. On
        // leaving, the label must get its still picture back, because a QLabel shows either a
        // movie or a pixmap.
        QCOMPARE(animated->label()->movie(), m_picker->movie());
        QCOMPARE(m_picker->movie()->fileName(), animated->animatedImagePath());
        QCOMPARE(m_picker->movie()->state(), QMovie::Running);
        QCoreApplication::sendEvent(animated, &leave);
        QCOMPARE(m_picker->movie()->state(), QMovie::NotRunning);
        QVERIFY(!animated->label()->movie());
        QVERIFY(!animated->label()->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(animated->cursor().shape(), Qt::ArrowCursor);
    }

    void clickingACellReportsItsKey()
    {
        setRecents({smile, evil});
        QVERIFY(showPicker());
        QSignalSpy selected(m_picker.get(), &EmoticonWidget::emoticonSelected);
        // Row 1 is the second of the recent keys, since they keep the order given.
        EmoticonItemWidget* cell = itemWidget(m_picker->view(), 1);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), evil);
    }

    void nothingHappensOnceTheCatalogueIsGone()
    {
        setRecents(m_catalogue->emoticonsOfCategory(Category::People).mid(0, 150));
        QVERIFY(showPicker());
        m_catalogue.reset();
        // Without a catalogue the click must not switch models, and the scroll below must leave
        // the first batch of 70 as it is.
        chooseCategory(Category::Nature);
        QCOMPARE(m_picker->view()->model(), m_picker->model(Category::Recent));
        scrollToBottom();
        QCOMPARE(m_picker->view()->model()->rowCount(), 70);
    }

private:
    std::unique_ptr<EmoticonController> m_catalogue;
    std::unique_ptr<EmoticonWidget> m_picker;
};

NUVV_TEST_MAIN(TestEmoticonWidget)
#include "tst_emoticonwidget.moc"
