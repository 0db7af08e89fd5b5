/*
 * Checks the frame of a home screen card: title bar, icon, unread badge, dismiss button and
 * exchangeable content. Each test builds its own card, so nothing carries over and their order is
 * free. Parts are looked up by object name, and the badge is compared with a picture drawn by the
 * same painter class, so names, size and font here have to match those the card uses.
 */
#include "testmain.h"

#include "screenshots.h"

#include "home/homescreenitemwidget.h"

#include "avatar/badgepainter.h"
#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>

namespace {

QLabel* badgeOf(HomeScreenItemWidget* card)
{
    return card->findChild<QLabel*>(QStringLiteral("badgeLabel"));
}

Button* dismissOf(HomeScreenItemWidget* card)
{
    return card->findChild<Button*>(QStringLiteral("dismissButton"));
}

QWidget* barOf(HomeScreenItemWidget* card)
{
    return card->findChild<QWidget*>(QStringLiteral("titleBar"));
}

// Draws the picture a card should show for the count. The count is unsigned, so negative ones
// can't be compared this way and are checked as text instead.
QImage badgeImage(quint64 count)
{
    BadgePainter badge(22, Fonts::normal7());
    badge.setCount(count);
    return badge.pixmap(badge.size()).toImage();
}

} // namespace

class TestHomeScreenItem : public QObject
{
    Q_OBJECT

private slots:
    void newCardShowsOnlyItsBar()
    {
        HomeScreenItemWidget card;
        card.resize(336, 260);
        // Shown first because children of a hidden window are never visible, and the checks for
        // hidden parts would pass without proving anything.
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(barOf(&card)->isVisible());
        QCOMPARE(barOf(&card)->height(), 35);
        QVERIFY(!card.findChild<QLabel*>(QStringLiteral("iconLabel"))->isVisible());
        QVERIFY(card.findChild<ElidedLabel*>(QStringLiteral("titleLabel"))->text().isEmpty());
        QVERIFY(!badgeOf(&card)->isVisible());
        QVERIFY(!dismissOf(&card)->isVisible());
        // Looks at direct children only: icon, title, badge and button sit inside the bar, so
        // anything else found here would be stray content. The message names it.
        for (QWidget* child : card.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(child == barOf(&card), qPrintable(child->objectName()));
    }

    void iconShowsOnlyWhenSet()
    {
        HomeScreenItemWidget card;
        card.show();
        auto* icon = card.findChild<QLabel*>(QStringLiteral("iconLabel"));
        QPixmap red(16, 16);
        red.fill(Qt::red);
        card.setIcon(QIcon(red));
        QVERIFY(icon->isVisible());
        QCOMPARE(icon->size(), QSize(16, 16));
        // A null icon hides the label again, so no empty gap is left before the title.
        card.setIcon(QIcon());
        QVERIFY(!icon->isVisible());
    }

    void unreadCountShowsBadgeAndDismiss_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("shown");
        QTest::newRow("three") << qint64(3) << true;
        QTest::newRow("zero") << qint64(0) << false;
        // Only zero hides the badge; a negative count is still shown.
        QTest::newRow("negative") << qint64(-2) << true;
        QTest::newRow("large") << qint64(12345) << true;
    }

    void unreadCountShowsBadgeAndDismiss()
    {
        QFETCH(qint64, count);
        QFETCH(bool, shown);
        HomeScreenItemWidget card;
        card.resize(336, 260);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Starts from a visible badge, so that the zero row tests hiding and not just the initial
        // state, and the others test replacing an earlier count.
        card.setUnreadCount(7);
        card.setUnreadCount(count);
        QCOMPARE(badgeOf(&card)->isVisible(), shown);
        QCOMPARE(dismissOf(&card)->isVisible(), shown);
        if (!shown)
            return;
        // Logical size whatever the screen's pixel ratio.
        QCOMPARE(badgeOf(&card)->height(), 22);
        if (count < 0) {
            // Drawn by the frame with its sign, not as a huge unsigned number.
            QCOMPARE(badgeOf(&card)->text(), QString::number(count));
            QVERIFY(badgeOf(&card)->pixmap(Qt::ReturnByValue).isNull());
            QVERIFY(badgeOf(&card)->width() >= 22);
            // Taken as unsigned, -2 would be 18446744073709551614. The bound uses just the first
            // 14 of those 20 digits, and the badge must be narrower even than that.
            QVERIFY(badgeOf(&card)->width() < badgeImage(Q_UINT64_C(18446744073709)).width());
            return;
        }
        QVERIFY(badgeOf(&card)->text().isEmpty());
        const QImage expected = badgeImage(quint64(count));
        // The image is measured in device pixels and the label in logical ones: at a pixel ratio
        // of 2, a height of 44 divided by 2 gives the expected 22.
        QCOMPARE(badgeOf(&card)->size(), expected.size() / expected.devicePixelRatio());
        QCOMPARE(badgeOf(&card)->pixmap(Qt::ReturnByValue).toImage(), expected);
    }

    void dismissEmitsOnceAndKeepsTheCount()
    {
        HomeScreenItemWidget card;
        card.resize(336, 260);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.setUnreadCount(3);
        QSignalSpy dismissed(&card, &HomeScreenItemWidget::unreadBadgeClicked);
        QSignalSpy barPressed(&card, &HomeScreenItemWidget::titleBarClicked);
        QTest::mouseClick(dismissOf(&card), Qt::LeftButton);
        QCOMPARE(dismissed.count(), 1);
        // The button lies within the bar, yet its click must not count as a press on the bar too.
        QCOMPARE(barPressed.count(), 0);
        // The frame only reports the click; the count stays until setUnreadCount is called again.
        QVERIFY(badgeOf(&card)->isVisible());
        // The badge takes no clicks.
        QTest::mouseClick(badgeOf(&card), Qt::LeftButton);
        QCOMPARE(dismissed.count(), 1);
    }

    void secondContentReplacesTheFirst()
    {
        HomeScreenItemWidget card;
        card.show();
        // The guarded pointer turns null when the label is destroyed, which lets the test see the
        // moment of deletion.
        QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
        card.setContentWidget(first);
        QCOMPARE(first->parentWidget(), &card);
        QTRY_VERIFY(first->isVisible());

        // Setting the same widget again must not schedule it for deletion. Deferred deletions are
        // carried out right away by the next line, so a wrong one would show here.
        card.setContentWidget(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);
        QVERIFY(first->isVisible());

        auto* second = new QLabel(QStringLiteral("second"));
        card.setContentWidget(second);
        // The replaced widget is hidden at once but destroyed only through a deferred delete, so
        // code still running in it can finish.
        QVERIFY(first);
        QVERIFY(first->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QTRY_VERIFY(second->isVisible());
    }

    void pressOnBarIsReportedAndPassedOn()
    {
        HomeScreenItemWidget card;
        card.setTitle(QStringLiteral("Earnings History"));
        card.resize(336, 260);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QSignalSpy pressed(&card, &HomeScreenItemWidget::titleBarClicked);
        // The point is near the right end of the 336 wide card, so the whole bar has to react, not
        // just the title. The signal comes with the press, and the release adds none.
        QTest::mousePress(barOf(&card), Qt::LeftButton, {}, QPoint(330, 10));
        QCOMPARE(pressed.count(), 1);
        QTest::mouseRelease(barOf(&card), Qt::LeftButton, {}, QPoint(330, 10));
        QCOMPARE(pressed.count(), 1);

        // The filter does not swallow the press.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton, {});
        // Calling the filter directly reveals its return value: false lets the bar handle the
        // event as well. A right-button press is reported too, hence the count of 2.
        QVERIFY(!card.eventFilter(barOf(&card), &press));
        QCOMPARE(pressed.count(), 2);
        // Presses elsewhere are not the bar's.
        QVERIFY(!card.eventFilter(&card, &press));
        QCOMPARE(pressed.count(), 2);
    }

    void screenshot()
    {
        HomeScreenItemWidget card;
        card.setTitle(QStringLiteral("Notifications with a rather long title that must be cut"));
        card.setIcon(QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/home_16x16.svg")));
        // The card becomes the label's parent and so deletes it.
        card.setContentWidget(new QLabel(QStringLiteral("  Content")));
        card.resize(336, 260);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.setUnreadCount(3);
        QVERIFY(!NuvvTest::saveScreenshot(&card, QStringLiteral("home-card-frame")).isEmpty());
    }
};

NUVV_TEST_MAIN(TestHomeScreenItem)
#include "tst_homescreenitem.moc"
