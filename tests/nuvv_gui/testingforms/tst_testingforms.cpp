/*
 * Operates two tester forms the way a user would: it fills spin boxes found by object name, clicks
 * buttons and watches the signals that come out. The first form sends two values in one signal,
 * the second sends earnings, network and duration values in separate signals. One test connects
 * the second form to a real AnimatedScene and checks the resulting coins, texts and durations.
 * Forms delete themselves when closed, so a test either closes its form and waits for that, or
 * owns it through a scoped pointer and never closes it.
 */
#include "testmain.h"

#include "screenshots.h"

#include "earnings/animatedscene.h"
#include "earnings/testingdoinggoodwidget.h"
#include "earnings/testingearningsnetworkwidget.h"
#include "graphics/graphicscombinedtextitem.h"

#include <QDoubleSpinBox>
#include <QGraphicsItemGroup>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

namespace {

// Searches the whole widget tree by type and object name together, so an object of the right name
// but another type counts as missing. The warning then tells which name failed, as the callers use
// the result directly.
template<typename T>
T* child(QWidget* form, const QString& name)
{
    T* found = form->findChild<T*>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// Clicking is synchronous, so connected slots have run when this returns. If the button is missing
// nothing is sent, and the checks after the call are what fail.
void click(QWidget* form, const QString& name)
{
    if (QPushButton* button = child<QPushButton>(form, name))
        button->click();
}

// Stacks of a coin pile: one z-value per digit place.
int stackCount(const QGraphicsItemGroup* pile)
{
    // A set keeps each z-value once, so coins at 1, 1 and 2 count as two stacks. Exact comparison
    // of the floating-point values works as long as coins of one stack are given the same z.
    QSet<qreal> places;
    const QList<QGraphicsItem*> coins = pile->childItems();
    for (const QGraphicsItem* coin : coins)
        places.insert(coin->zValue());
    return places.size();
}

} // namespace

class TestTestingForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The window title is expected to match this name, so it is set before the first form is
        // built.
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
    }

    void doGoodFormOpensAtZero()
    {
        // Created without a parent and without an owning pointer, because closing the form at the
        // end of the test deletes it.
        auto* form = new TestingDoingGoodWidget;
        QVERIFY(!form->parent());
        QCOMPARE(form->windowTitle(), QStringLiteral("ZubbAppBeta"));
        QCOMPARE(child<QSpinBox>(form, "daily")->value(), 0);
        QCOMPARE(child<QSpinBox>(form, "highScore")->value(), 0);
        QCOMPARE(child<QSpinBox>(form, "daily")->minimum(), -1);
        QSignalSpy values(form, &TestingDoingGoodWidget::newValues);
        // Two different values make swapped arguments visible in the signal.
        child<QSpinBox>(form, "daily")->setValue(3);
        child<QSpinBox>(form, "highScore")->setValue(7);
        const QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
        // This button is found by its label, so changing the text breaks the test.
        const auto setValues = std::find_if(buttons.begin(), buttons.end(),
                                            [](QPushButton* b) { return b->text() == QStringLiteral("Set Values"); });
        QVERIFY(setValues != buttons.end());
        (*setValues)->click();
        QCOMPARE(values.count(), 1);
        // Both numbers travel in one signal, the daily value first.
        QCOMPARE(values.first(), (QVariantList{3, 7}));
        form->show();
        QVERIFY(!NuvvTest::saveScreenshot(form, QStringLiteral("testing-do-good-form")).isEmpty());
        QPointer<TestingDoingGoodWidget> guard(form);
        form->close();
        // The deletion happens once the event loop runs again, so the guard is polled instead of
        // being checked right after close().
        QTRY_VERIFY(guard.isNull());
    }

    void earningsFormOpensCleared()
    {
        // The scoped pointer deletes the form at the end, so this test must not close it, which
        // would delete it a second time.
        QScopedPointer<TestingEarningsNetworkWidget> form(new TestingEarningsNetworkWidget);
        QCOMPARE(child<QDoubleSpinBox>(form.data(), "earningsTotal")->value(), 0.0);
        QCOMPARE(child<QSpinBox>(form.data(), "earningsTotalPrecision")->value(), 2);
        // The cleared state is not all zeros: the deltas start at values that produce something to
        // see when sent.
        QCOMPARE(child<QDoubleSpinBox>(form.data(), "earningsDelta")->value(), 999999.9999);
        QCOMPARE(child<QSpinBox>(form.data(), "earningsDeltaPrecision")->value(), 4);
        QCOMPARE(child<QSpinBox>(form.data(), "networkTotal")->value(), 0);
        QCOMPARE(child<QSpinBox>(form.data(), "networkTotalPrecision")->value(), 0);
        QCOMPARE(child<QSpinBox>(form.data(), "networkDelta")->value(), 1);
        QCOMPARE(child<QSpinBox>(form.data(), "networkDeltaPrecision")->value(), 0);
        QCOMPARE(child<QSpinBox>(form.data(), "animationDuration")->value(), 1000);
        QCOMPARE(child<QSpinBox>(form.data(), "minimizeDuration")->value(), 300);
        // A double spin box rounds to its number of decimals. With Qt's default of two,
        // 999999.9999 would turn into 1000000.00.
        QCOMPARE(child<QDoubleSpinBox>(form.data(), "earningsDelta")->decimals(), 16);
        QCOMPARE(child<QDoubleSpinBox>(form.data(), "earningsDelta")->minimum(), -1.0);
        // The upper limit is the largest 32-bit int, so the whole positive range can be entered.
        QCOMPARE(child<QSpinBox>(form.data(), "networkDelta")->maximum(), 2147483647);
        form->show();
        QVERIFY(!NuvvTest::saveScreenshot(form.data(), QStringLiteral("testing-earnings-form")).isEmpty());
    }

    // "Set All" sends the four rows in order and never the durations; "Clear All" puts
    // them back, but not the durations.
    void setAllAndClearAll()
    {
        QScopedPointer<TestingEarningsNetworkWidget> form(new TestingEarningsNetworkWidget);
        QStringList order;
        // All signals append to one list, which reveals their order relative to each other;
        // separate spies would give just a count for each.
        connect(form.data(), &TestingEarningsNetworkWidget::newEarningsTotal, this, [&] { order << "earningsTotal"; });
        connect(form.data(), &TestingEarningsNetworkWidget::newEarningsDelta, this, [&] { order << "earningsDelta"; });
        connect(form.data(), &TestingEarningsNetworkWidget::newNetworkTotal, this, [&] { order << "networkTotal"; });
        connect(form.data(), &TestingEarningsNetworkWidget::newNetworkDelta, this, [&] { order << "networkDelta"; });
        connect(form.data(), &TestingEarningsNetworkWidget::newAnimationDurations, this, [&] { order << "durations"; });
        QSignalSpy delta(form.data(), &TestingEarningsNetworkWidget::newEarningsDelta);
        QSignalSpy network(form.data(), &TestingEarningsNetworkWidget::newNetworkTotal);
        child<QSpinBox>(form.data(), "networkTotal")->setValue(42);
        child<QSpinBox>(form.data(), "networkTotalPrecision")->setValue(3);
        // Changed so that a reset by "Clear All" would be noticed below, where 5 is still
        // expected.
        child<QSpinBox>(form.data(), "animationDuration")->setValue(5);
        click(form.data(), "allSet");
        QCOMPARE(order, (QStringList{"earningsTotal", "earningsDelta", "networkTotal", "networkDelta"}));
        // Each row sends its value together with its precision, here the untouched defaults
        // 999999.9999 and 4.
        QCOMPARE(delta.first(), (QVariantList{999999.9999, 4}));
        QCOMPARE(network.first(), (QVariantList{42, 3}));

        click(form.data(), "allClear");
        QCOMPARE(child<QSpinBox>(form.data(), "networkTotal")->value(), 0);
        QCOMPARE(child<QSpinBox>(form.data(), "animationDuration")->value(), 5);
        // Emptied so that the next comparison sees nothing but what the durations button sends.
        order.clear();
        QSignalSpy durations(form.data(), &TestingEarningsNetworkWidget::newAnimationDurations);
        click(form.data(), "durationsSet");
        QCOMPARE(order, QStringList{"durations"});
        // The first number is the edited animation duration, the second the untouched default for
        // minimizing.
        QCOMPARE(durations.first(), (QVariantList{5, 300}));
        click(form.data(), "durationsClear");
        QCOMPARE(child<QSpinBox>(form.data(), "animationDuration")->value(), 1000);
    }

    // A precision of 9 reaches the scene: the coins use it, the texts stop at 4. A network
    // delta of -1 takes the people away and keeps the last delta.
    void drivesTheScene()
    {
        QScopedPointer<TestingEarningsNetworkWidget> form(new TestingEarningsNetworkWidget);
        // Declared after the form and therefore destroyed before it, which also drops the
        // connections that lead into the scene.
        AnimatedScene scene;
        scene.setSceneWidth(320);
        connect(form.data(), &TestingEarningsNetworkWidget::newEarningsTotal, &scene, &AnimatedScene::setEarningsTotal);
        connect(form.data(), &TestingEarningsNetworkWidget::newEarningsDelta, &scene, &AnimatedScene::setEarningsDelta);
        connect(form.data(), &TestingEarningsNetworkWidget::newNetworkTotal, &scene, &AnimatedScene::setNetworkTotal);
        connect(form.data(), &TestingEarningsNetworkWidget::newNetworkDelta, &scene, &AnimatedScene::setNetworkDelta);
        // The form reports both durations in one signal while the scene has a setter for each, so
        // a lambda splits them. Using the scene as context ends the connection with it.
        connect(form.data(), &TestingEarningsNetworkWidget::newAnimationDurations, &scene, [&](int animation, int minimize) {
            scene.setAnimationDuration(animation);
            scene.setMinimizeDuration(minimize);
        });

        click(form.data(), "earningsDeltaSet");
        // The default delta 999999.9999 at precision 4 has six digits before the point and four
        // after it, all nines, which makes ten stacks.
        QCOMPARE(stackCount(scene.coinPile()), 10);
        child<QSpinBox>(form.data(), "earningsDeltaPrecision")->setValue(9);
        click(form.data(), "earningsDeltaSet");
        QCOMPARE(scene.earningsBubble()->precision(), 4);
        // The amount is split between two texts: the first ends after two decimals and the second
        // holds the remaining two.
        QCOMPARE(scene.earningsBubble()->firstText(), QStringLiteral("+999,999.99"));
        QCOMPARE(scene.earningsBubble()->secondText(), QStringLiteral("99"));
        // Six decimals at precision 9: "999999999900" keeps its last ten, eight non-zero.
        QCOMPARE(stackCount(scene.coinPile()), 8);

        click(form.data(), "networkDeltaSet");
        // The default network delta of 1 is enough to bring up the people, which gives the -1
        // below something to hide.
        QVERIFY(scene.peoplePile()->isVisible());
        QCOMPARE(scene.networkDelta(), 1);
        child<QSpinBox>(form.data(), "networkDelta")->setValue(-1);
        click(form.data(), "networkDeltaSet");
        QVERIFY(!scene.peoplePile()->isVisible());
        QCOMPARE(scene.networkDelta(), 1);

        // A spin box clamps values to its range, so the -1 that reaches the scene also shows that
        // the form allows it. The scene has to store both -1 and 0 unchanged.
        child<QSpinBox>(form.data(), "animationDuration")->setValue(-1);
        child<QSpinBox>(form.data(), "minimizeDuration")->setValue(0);
        click(form.data(), "durationsSet");
        QCOMPARE(scene.animationDuration(), -1);
        QCOMPARE(scene.minimizeDuration(), 0);
    }

    void closingDeletes()
    {
        // QPointer does not own the form. It turns null when the object is destroyed, which is how
        // the deletion caused by close() is noticed.
        QPointer<TestingEarningsNetworkWidget> form(new TestingEarningsNetworkWidget);
        form->show();
        form->close();
        QTRY_VERIFY(form.isNull());
    }
};

NUVV_TEST_MAIN(TestTestingForms)
#include "tst_testingforms.moc"
