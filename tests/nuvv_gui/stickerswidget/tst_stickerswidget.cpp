#include "testmain.h"

#include "screenshots.h"

#include "chat_v2/stickersitemwidget.h"
#include "chat_v2/stickersview.h"
#include "chat_v2/stickerswidget.h"

#include "stickerscontroller.h"

#include "widgets/roundedrecteffect.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QMovie>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

using Category = StickersCategory::Category;

namespace {

// What the cell paints behind its picture: the rounded frame fills it with the colour of the
// cell's background role, which a cell inside the view's viewport takes from the viewport (Base).
QColor background(QWidget* cell)
{
    auto* frame = qobject_cast<RoundedRectEffect*>(cell->graphicsEffect());
    return frame ? frame->palette().color(frame->backgroundRole()) : QColor();
}

// The suite's catalogue: eleven visible categories of a tall and a wide picture each, the
// animated one with one GIF.
const QString testLanguage = QStringLiteral("yy");

StickersItemWidget* cell(StickersWidget* picker, int row)
{
    QAbstractItemModel* model = picker->view()->model();
    return qobject_cast<StickersItemWidget*>(picker->view()->indexWidget(model->index(row, 0)));
}

} // namespace

class TestStickersWidget : public QObject
{
    Q_OBJECT

    StickersWidget* showPicker(const QString& language)
    {
        m_catalogue = std::make_unique<StickersController>(language, nullptr);
        m_picker = std::make_unique<StickersWidget>(m_catalogue.get(), nullptr);
        m_picker->resize(m_picker->sizeHint().width(), 400);
        m_picker->show();
        return QTest::qWaitForWindowExposed(m_picker.get()) ? m_picker.get() : nullptr;
    }

    QAbstractButton* tabOf(Category category) const
    {
        return m_picker->findChild<QAbstractButton*>(
            QStringLiteral("StickersWidgetButton%0")
                .arg(QString::fromLatin1(QMetaEnum::fromType<Category>().valueToKey(int(category)))));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Sticker>();
    }

    void cleanup()
    {
        m_picker.reset();
        m_catalogue.reset();
    }

    void opensOnRecentWithTheCataloguesTabs()
    {
        QVERIFY(showPicker(QStringLiteral("en")));
        QCOMPARE(m_picker->categoryButtons()->buttons().size(), m_catalogue->categories().size());
        QCOMPARE(m_picker->categoryButtons()->checkedId(), 0);
        QVERIFY(tabOf(Category::Recent)->isChecked());
        QCOMPARE(m_picker->view()->model(), m_picker->model(-1));
        QCOMPARE(m_picker->view()->model()->rowCount(), 0);
        QTest::mouseClick(tabOf(Category::Cats), Qt::LeftButton);
        QCOMPARE(m_picker->view()->model()->rowCount(), m_catalogue->stickers(int(Category::Cats)).size());
        QCOMPARE(m_picker->view()->verticalScrollBar()->singleStep(), 40);
        QVERIFY(!NuvvTest::saveScreenshot(m_picker.get(), QStringLiteral("sticker-picker-cats")).isEmpty());
    }

    void eleventhTabOpensASecondRow()
    {
        QVERIFY(showPicker(testLanguage));
        QCOMPARE(m_catalogue->categories().size(), 12);
        auto* grid = qobject_cast<QGridLayout*>(m_picker->categoryButtons()->button(0)->parentWidget()->layout());
        QVERIFY(grid);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(m_picker->categoryButtons()->button(9)), &row, &column, &rowSpan,
                              &columnSpan);
        QCOMPARE(QPoint(column, row), QPoint(9, 0));
        grid->getItemPosition(grid->indexOf(m_picker->categoryButtons()->button(10)), &row, &column, &rowSpan,
                              &columnSpan);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));
        QCOMPARE(m_picker->categoryButtons()->button(10)->y(), 40);
        QVERIFY(!NuvvTest::saveScreenshot(m_picker.get(), QStringLiteral("sticker-picker-two-rows")).isEmpty());
    }

    void picturesFitTheirLongSide_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("tall");
        QTest::newRow("tall") << 0 << true;
        QTest::newRow("wide") << 1 << false;
    }

    void picturesFitTheirLongSide()
    {
        QFETCH(int, row);
        QFETCH(bool, tall);
        QVERIFY(showPicker(testLanguage));
        QTest::mouseClick(tabOf(Category::Cats), Qt::LeftButton);
        StickersItemWidget* item = cell(m_picker.get(), row);
        QVERIFY(item);
        const QPixmap picture = item->label()->pixmap(Qt::ReturnByValue);
        const qreal ratio = qApp->devicePixelRatio();
        const int longSide = tall ? picture.height() : picture.width();
        QCOMPARE(longSide, int(120 * ratio));
        QCOMPARE(picture.devicePixelRatio(), ratio);
        QCOMPARE(item->label()->size(), QSize(120, 120));
        QCOMPARE(item->size(), QSize(128, 128));
    }

    void hoverPlaysOnlyAnimatedStickers()
    {
        QVERIFY(showPicker(testLanguage));
        QTest::mouseClick(tabOf(Category::Cats), Qt::LeftButton);
        StickersItemWidget* still = cell(m_picker.get(), 0);
        const qint64 before = still->label()->pixmap(Qt::ReturnByValue).cacheKey();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(still, &enter);
        QCOMPARE(background(still), QColor(0xF0, 0xF0, 0xF0));
        QCOMPARE(still->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(still->label()->pixmap(Qt::ReturnByValue).cacheKey(), before);
        auto* movie = m_picker->findChild<QMovie*>();
        QVERIFY(movie);
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(still, &leave);
        QCOMPARE(background(still), QColor(Qt::white));

        QTest::mouseClick(tabOf(Category::Animated), Qt::LeftButton);
        StickersItemWidget* moving = cell(m_picker.get(), 0);
        QVERIFY(moving->isAnimated());
        QCoreApplication::sendEvent(moving, &enter);
        QCOMPARE(movie->state(), QMovie::Running);
        QTRY_VERIFY(movie->currentFrameNumber() > 0);
        QCOMPARE(moving->label()->pixmap(Qt::ReturnByValue).width(), int(120 * qApp->devicePixelRatio()));
        QCoreApplication::sendEvent(moving, &leave);
        QCOMPARE(movie->state(), QMovie::NotRunning);
    }

    void choosingRebuildsTheShownRecentTab()
    {
        QVERIFY(showPicker(testLanguage));
        QSignalSpy selected(m_picker.get(), &StickersWidget::stickerSelected);
        // The page's answer to a choice: the sticker becomes a recent one.
        connect(m_picker.get(), &StickersWidget::stickerSelected, m_catalogue.get(),
                [this](const Sticker& sticker) { m_catalogue->addRecentSticker(sticker); });
        QTest::mouseClick(tabOf(Category::Dogs), Qt::LeftButton);
        StickersItemWidget* wide = cell(m_picker.get(), 1);
        QTest::mouseClick(wide, Qt::LeftButton, {}, wide->rect().center());
        QCOMPARE(selected.count(), 1);
        const auto sticker = selected.at(0).at(0).value<Sticker>();
        QCOMPARE(sticker.categoryId, int(Category::Dogs));
        QCOMPARE(sticker.stickerId, 1);
        QCOMPARE(m_picker->model(-1)->rowCount(), 1);

        QTest::mouseClick(tabOf(Category::Recent), Qt::LeftButton);
        StickersItemWidget* recent = cell(m_picker.get(), 0);
        QVERIFY(recent);
        QTest::mouseClick(recent, Qt::LeftButton, {}, recent->rect().center());
        QCOMPARE(selected.count(), 2);
        QCOMPARE(m_picker->view()->model()->rowCount(), 1);
        QVERIFY(cell(m_picker.get(), 0));
        QCOMPARE(cell(m_picker.get(), 0)->label()->toolTip(), QStringLiteral("Wide dogs"));
    }

    void anUnknownStickerIsReportedEmpty()
    {
        QVERIFY(showPicker(testLanguage));
        QSignalSpy selected(m_picker.get(), &StickersWidget::stickerSelected);
        QTest::mouseClick(tabOf(Category::Gods), Qt::LeftButton);
        auto* model = qobject_cast<QStandardItemModel*>(m_picker->view()->model());
        model->item(0)->setData(99, StickersItemWidget::NumberRole);
        StickersItemWidget* item = cell(m_picker.get(), 0);
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        QCOMPARE(selected.count(), 1);
        const auto sticker = selected.at(0).at(0).value<Sticker>();
        QCOMPARE(sticker.categoryId, -1);
        QCOMPARE(sticker.stickerId, -1);
    }

private:
    std::unique_ptr<StickersController> m_catalogue;
    std::unique_ptr<StickersWidget> m_picker;
};

NUVV_TEST_MAIN(TestStickersWidget)
#include "tst_stickerswidget.moc"
