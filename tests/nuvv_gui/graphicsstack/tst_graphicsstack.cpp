/*
 * Checks a container that shows one of its pages at a time. Pages of known size are added, then
 * switched by index or pointer, while a spy counts currentChanged and the tests read visibility
 * and size. The first page added becomes current by itself. Requests that name no other page of
 * the stack change nothing and send no signal.
 */
#include "graphics/graphicsstack.h"
#include "testmain.h"

#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

namespace {

// The fixed size makes the stack's own size predictable. The page has no parent until addWidget()
// takes it.
GraphicsWidget* page(const QSizeF& size)
{
    auto* widget = new GraphicsWidget;
    widget->setFixedSize(size);
    return widget;
}

} // namespace

class TestGraphicsStack : public QObject
{
    Q_OBJECT

private slots:
    void firstPageIsCurrent()
    {
        StackedGraphicsWidget stack;
        QSignalSpy changed(&stack, &StackedGraphicsWidget::currentChanged);
        // -1 stands for an empty stack.
        QCOMPARE(stack.currentIndex(), -1);
        auto* first = page({50, 20});
        auto* second = page({120, 40});
        QCOMPARE(stack.addWidget(first), 0);
        QCOMPARE(stack.addWidget(second), 1);
        // The first page is made current and announced. Adding the second leaves the current page
        // alone and is silent.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), 0);
        QCOMPARE(stack.currentWidget(), first);
        QVERIFY(first->isVisible());
        QVERIFY(!second->isVisible());
        // As a child item the page is deleted together with the stack, so the test does not delete
        // it.
        QCOMPARE(first->parentItem(), &stack);
    }

    void refusedPages()
    {
        StackedGraphicsWidget stack;
        auto* first = page({50, 20});
        QCOMPARE(stack.addWidget(first), 0);
        QSignalSpy changed(&stack, &StackedGraphicsWidget::currentChanged);
        QCOMPARE(stack.addWidget(nullptr), -1);
        // A page already in the stack is refused with -1. Its existing index is not returned.
        QCOMPARE(stack.addWidget(first), -1);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(changed.count(), 0);
    }

    void switchingThatChangesNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("beyond the pages") << 5;
        QTest::newRow("negative") << -1;
        QTest::newRow("the current one") << 0;
    }

    void switchingThatChangesNothing()
    {
        QFETCH(int, index);
        StackedGraphicsWidget stack;
        auto* first = page({50, 20});
        stack.addWidget(first);
        stack.addWidget(page({120, 40}));
        QSignalSpy changed(&stack, &StackedGraphicsWidget::currentChanged);
        stack.setCurrentIndex(index);
        // A widget that was not added has no index here, so asking for it must leave the current
        // page as it is, just like a null pointer.
        GraphicsWidget stranger;
        stack.setCurrentWidget(&stranger);
        stack.setCurrentWidget(nullptr);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(stack.currentIndex(), 0);
        QVERIFY(first->isVisible());
    }

    void switchingHidesTheOldPageFirstAndTakesTheNewSize()
    {
        QGraphicsScene scene;
        auto* stack = new StackedGraphicsWidget;
        scene.addItem(stack);
        auto* first = page({50, 20});
        auto* second = page({120, 40});
        stack->addWidget(first);
        stack->addWidget(second);
        // The stack takes the size of its current page, not of its largest: 50 x 20 although the
        // other page is 120 x 40.
        stack->adjustSize();
        QCOMPARE(stack->size(), QSizeF(50, 20));

        QStringList order;
        // Connected after both pages were added, so the list records just the switch and not the
        // hiding of the second page on its arrival.
        connect(first, &QGraphicsObject::visibleChanged, this, [&] { order << QStringLiteral("first") ; });
        connect(second, &QGraphicsObject::visibleChanged, this, [&] { order << QStringLiteral("second"); });
        QSignalSpy changed(stack, &StackedGraphicsWidget::currentChanged);
        stack->setCurrentWidget(second);
        // The old page is hidden before the new one appears, so two pages are not visible together
        // during the switch.
        QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), 1);
        QVERIFY(!first->isVisible());
        QVERIFY(second->isVisible());
        stack->adjustSize();
        QCOMPARE(stack->size(), QSizeF(120, 40));
    }
};

NUVV_TEST_MAIN(TestGraphicsStack)
#include "tst_graphicsstack.moc"
