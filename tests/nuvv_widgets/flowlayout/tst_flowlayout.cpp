#include "testmain.h"
#include "widgets/flowlayout.h"

#include <QPointer>
#include <QSpacerItem>
#include <QVector>
#include <QWidget>

#include <memory>

namespace {

struct Fixture {
    std::unique_ptr<QWidget> container = std::make_unique<QWidget>();
    FlowLayout* layout = new FlowLayout(container.get());
    QList<QWidget*> items;

    explicit Fixture(const QList<QSize>& sizes, int spacing = 12, QMargins margins = {})
    {
        layout->setContentsMargins(margins);
        layout->setSpacing(spacing);
        for (const QSize& size : sizes) {
            auto* item = new QWidget;
            item->setFixedSize(size);
            layout->addWidget(item);
            items.append(item);
        }
        // Children count as hidden until their window is shown.
        container->show();
    }

    QList<QRect> layOut(int width)
    {
        layout->setGeometry(QRect(0, 0, width, 1000));
        QList<QRect> rects;
        for (QWidget* item : items)
            rects.append(item->geometry());
        return rects;
    }
};

QList<QSize> sizes(int count, QSize size = QSize(100, 50))
{
    return QVector<QSize>(count, size).toList();
}

} // namespace

Q_DECLARE_METATYPE(QMargins)

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void geometry_data()
    {
        QTest::addColumn<QList<QSize>>("itemSizes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<QList<QRect>>("expected");

        // 100 + 12 + 100 + 12 + 100 = 324 of 336: one row moved right by (12 + 336 - 336) / 2.
        QTest::newRow("three fit, centred")
            << sizes(3) << 336 << QMargins() << QList<QRect>{{6, 0, 100, 50}, {118, 0, 100, 50}, {230, 0, 100, 50}};
        QTest::newRow("fourth wraps, centred alone")
            << sizes(4) << 336 << QMargins()
            << QList<QRect>{{6, 0, 100, 50}, {118, 0, 100, 50}, {230, 0, 100, 50}, {118, 62, 100, 50}};
        QTest::newRow("exact fit") << sizes(3) << 324 << QMargins()
                                   << QList<QRect>{{0, 0, 100, 50}, {112, 0, 100, 50}, {224, 0, 100, 50}};
        QTest::newRow("one pixel short wraps")
            << sizes(3) << 323 << QMargins()
            << QList<QRect>{{55, 0, 100, 50}, {167, 0, 100, 50}, {111, 62, 100, 50}};
        QTest::newRow("margins shift everything")
            << sizes(4) << 356 << QMargins(10, 5, 10, 5)
            << QList<QRect>{{16, 5, 100, 50}, {128, 5, 100, 50}, {240, 5, 100, 50}, {128, 67, 100, 50}};
        QTest::newRow("row as high as its tallest item")
            << QList<QSize>{{100, 30}, {100, 80}, {100, 20}, {100, 10}} << 336 << QMargins()
            << QList<QRect>{{6, 0, 100, 30}, {118, 0, 100, 80}, {230, 0, 100, 20}, {118, 92, 100, 10}};
    }

    void geometry()
    {
        QFETCH(QList<QSize>, itemSizes);
        QFETCH(int, width);
        QFETCH(QMargins, margins);
        QFETCH(QList<QRect>, expected);

        Fixture fixture(itemSizes, 12, margins);
        QCOMPARE(fixture.layOut(width), expected);
    }

    void wideItemStaysAloneInItsRow()
    {
        // A row ends only after it has some height. A spacer shows the layout's own placement:
        // centred, overflowing both sides (a widget there is kept at the left edge by Qt).
        Fixture fixture(sizes(0));
        auto* wide = new QSpacerItem(400, 40);
        fixture.layout->addItem(wide);
        auto* next = new QWidget;
        next->setFixedSize(100, 50);
        fixture.layout->addWidget(next);
        fixture.items.append(next);
        next->show();
        QCOMPARE(fixture.layOut(336), QList<QRect>{QRect(118, 52, 100, 50)});
        QCOMPARE(wide->geometry(), QRect(-32, 0, 400, 40));
    }

    void rowsNotCentred()
    {
        Fixture fixture(sizes(4));
        fixture.layout->setRowsCentred(false);
        QCOMPARE(fixture.layOut(336),
                 (QList<QRect>{{0, 0, 100, 50}, {112, 0, 100, 50}, {224, 0, 100, 50}, {0, 62, 100, 50}}));
    }

    void hiddenWidgetsTakeNoPlace()
    {
        Fixture fixture(sizes(4));
        fixture.items.at(1)->hide();
        const QList<QRect> rects = fixture.layOut(336);
        QCOMPARE(rects.at(0), QRect(6, 0, 100, 50));
        QCOMPARE(rects.at(2), QRect(118, 0, 100, 50));
        QCOMPARE(rects.at(3), QRect(230, 0, 100, 50));
    }

    void spacerItemsTakePlace()
    {
        Fixture fixture(sizes(1));
        fixture.layout->addItem(new QSpacerItem(30, 10));
        auto* last = new QWidget;
        last->setFixedSize(100, 50);
        fixture.layout->addWidget(last);
        fixture.items.append(last);
        last->show();
        // 100 + 12 + 30 + 12 + 100 = 254 wide, centred in 1000.
        QCOMPARE(fixture.layOut(1000), (QList<QRect>{{373, 0, 100, 50}, {527, 0, 100, 50}}));
    }

    void heightForWidth_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("height");

        QTest::newRow("empty: top and bottom margins") << 0 << 300 << QMargins(3, 7, 3, 9) << 16;
        QTest::newRow("empty without margins") << 0 << 300 << QMargins() << 0;
        QTest::newRow("one row") << 3 << 336 << QMargins() << 50;
        QTest::newRow("two rows") << 3 << 300 << QMargins() << 112;
        QTest::newRow("one per row") << 3 << 150 << QMargins() << 174;
        QTest::newRow("margins count") << 3 << 356 << QMargins(10, 4, 10, 6) << 60;
        QTest::newRow("narrower than an item") << 2 << 50 << QMargins() << 112;
    }

    void heightForWidth()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(QMargins, margins);
        QFETCH(int, height);

        Fixture fixture(sizes(count), 12, margins);
        QVERIFY(fixture.layout->hasHeightForWidth());
        const QList<QRect> before = fixture.layOut(1000);
        QCOMPARE(fixture.layout->heightForWidth(width), height);
        // Asking moves nothing.
        for (int i = 0; i < count; ++i)
            QCOMPARE(fixture.items.at(i)->geometry(), before.at(i));
    }

    void containerFollowsHeightForWidth()
    {
        Fixture fixture(sizes(3));
        QCOMPARE(fixture.container->heightForWidth(336), 50);
        QCOMPARE(fixture.container->heightForWidth(300), 112);
    }

    void setSpacing()
    {
        Fixture fixture(sizes(3), 12);
        fixture.layOut(336);
        QCOMPARE(fixture.layout->horizontalSpacing(), 12);
        QCOMPARE(fixture.layout->verticalSpacing(), 12);

        // The same value lays nothing out again.
        fixture.items.at(0)->move(500, 500);
        fixture.layout->setSpacing(12);
        QCOMPARE(fixture.items.at(0)->pos(), QPoint(500, 500));

        // A new value places the items again inside the current geometry.
        fixture.layout->setSpacing(20);
        QCOMPARE(fixture.layout->horizontalSpacing(), 20);
        QCOMPARE(fixture.layout->verticalSpacing(), 20);
        QCOMPARE(fixture.items.at(0)->geometry(), QRect(58, 0, 100, 50));
        QCOMPARE(fixture.items.at(2)->geometry(), QRect(118, 70, 100, 50));
    }

    void sizeHintIsTheLargestMinimum()
    {
        Fixture fixture({{100, 30}, {60, 80}}, 12, QMargins(4, 5, 6, 7));
        QCOMPARE(fixture.layout->minimumSize(), QSize(110, 92));
        QCOMPARE(fixture.layout->sizeHint(), QSize(110, 92));
        QCOMPARE(fixture.layout->expandingDirections(), Qt::Orientations());

        Fixture empty(sizes(0), 12, QMargins(4, 5, 6, 7));
        QCOMPARE(empty.layout->minimumSize(), QSize(10, 12));
    }

    void itemsAreOwned()
    {
        Fixture fixture(sizes(2));
        QCOMPARE(fixture.layout->count(), 2);
        QVERIFY(!fixture.layout->itemAt(2));
        QVERIFY(!fixture.layout->itemAt(-1));
        QVERIFY(!fixture.layout->takeAt(2));
        QVERIFY(!fixture.layout->takeAt(-1));

        std::unique_ptr<QLayoutItem> taken(fixture.layout->takeAt(0));
        QCOMPARE(taken->widget(), fixture.items.at(0));
        QCOMPARE(fixture.layout->count(), 1);
        QCOMPARE(fixture.layout->itemAt(0)->widget(), fixture.items.at(1));

        // Deleting the layout deletes its items but not the widgets, which belong to the container.
        QPointer<QWidget> widget = fixture.items.at(1);
        delete fixture.layout;
        QVERIFY(widget);
    }
};

NUVV_TEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
