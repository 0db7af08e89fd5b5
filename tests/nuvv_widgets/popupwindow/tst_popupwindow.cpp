/*
 * Checks where a pop-up lands beside its anchor, which side its arrow takes, and how keys and
 * clicks reach or close it. The geometry is tested in two ways: the static placement() is fed
 * invented screens, from a table of worked cases and from a sweep of anchors, and real windows are
 * opened with showAt() and compared with the primary screen's area, which initTestCase() stores in
 * m_screen. The keyboard and click tests open their pop-up through openFor(), then send events to
 * the pop-up and look at the focus widget or at the pop-up's visibility.
 */
#include "testmain.h"
#include "widgets/applicationstyle.h"
#include "widgets/popupwindow.h"

#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

using Arrow = PopupWindow::ArrowPosition;
// Lets the enum travel through QVariant as a column of the test table. The macro has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(PopupWindow::ArrowPosition)

namespace {

// A 1920x1080 screen, the same at scale 2 (logical size), and a second screen right of a
// first one, with a panel along its top.
const QRect fullHd(0, 0, 1920, 1080);
const QRect fullHdAt2x(0, 0, 960, 540);
// Starts at (1920, 30), so code that takes 0 for the left or top edge fails here. right() is 3839
// and bottom() 1079, as QRect counts the last pixel inside.
const QRect secondScreen(1920, 30, 1920, 1050);
// The group pop-up: 900x760 pixels at scale 2.
const QSize groupPopup(450, 380);

} // namespace

class TestPopupWindow : public QObject
{
    Q_OBJECT

private:
    // Set once in initTestCase() and only read afterwards.
    QRect m_screen;

    // Opens the pop-up under an anchor, leaving the keyboard with `focusWidget`.
    static void openFor(PopupWindow& popup, QWidget* focusWidget)
    {
        popup.setCentralWidget(new QLabel(QStringLiteral("results")));
        popup.setFocusWidget(focusWidget);
        popup.resize(200, 100);
        // The pop-up is 200x100, so a click at (50, 50) in its coordinates is inside and one at
        // (300, 300) outside.
        popup.showAt(QRect(50, 50, 100, 20));
    }

private slots:
    void initTestCase()
    {
        // QApplication takes ownership of the style.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        // Turns on debug messages of this category. nullCentralWidgetIsRefused() expects a debug
        // message, and ignoreMessage() fails a test whose message never arrives.
        QLoggingCategory::setFilterRules(QStringLiteral("widgets.debug=true"));
        m_screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    void flipsAboveNearTheScreenBottom()
    {
        PopupWindow popup;
        popup.resize(200, 150);
        // Only about 10 pixels remain below this anchor, far less than the height of 150.
        const QRect anchor(100, m_screen.bottom() - 30, 40, 20);
        popup.showAt(anchor);
        QCOMPARE(popup.arrowPosition(), PopupWindow::ArrowBottom);
        QCOMPARE(popup.y(), anchor.y() - 150);
        // The 8 pixels for the arrow are taken from inside the window's height, on the side that
        // faces the anchor.
        QCOMPARE(popup.layout()->contentsMargins(), QMargins(0, 0, 0, 8));
    }

    void staysBelowWhenThereIsRoom()
    {
        PopupWindow popup;
        popup.resize(200, 150);
        const QRect anchor(300, 100, 40, 20);
        popup.showAt(anchor);
        QCOMPARE(popup.arrowPosition(), PopupWindow::ArrowTop);
        // Centred under the anchor: x = 300 - 80 = 220, y = 100 + 20 = 120.
        QCOMPARE(popup.pos(), QPoint(300 + (40 - 200) / 2, 120));
        // -1 stands for an arrow in the middle of its side; a pop-up that was not pushed keeps it.
        QCOMPARE(popup.arrowOffset(), -1);
    }

    void clampsAtTheRightEdge()
    {
        PopupWindow popup;
        popup.resize(200, 150);
        const QRect anchor(m_screen.right() - 30, 100, 20, 20);
        popup.showAt(anchor);
        // Centred, the pop-up would start at right() - 120 and leave the screen, so it is pushed
        // back to right() - 200. Its last column is then right() - 1.
        const int x = m_screen.right() - 200;
        QCOMPARE(popup.x(), x);
        // Measured from the pop-up's left edge to the anchor's middle: (right() - 20) - (right() -
        // 200) = 180.
        QCOMPARE(popup.arrowOffset(), anchor.left() + anchor.width() / 2 - x);
    }

    // Each arrow side near each edge of the screen: on the arrow's side when it fits, else
    // flipped, and pushed along or across to stay inside; the arrow still points at the anchor.
    void placement_data()
    {
        // The first five columns are the input of placement(), the last three its expected result.
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<Arrow>("arrow");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<Arrow>("placedArrow");
        QTest::addColumn<int>("placedOffset");
        const Arrow top = PopupWindow::ArrowTop;
        const Arrow bottom = PopupWindow::ArrowBottom;
        const Arrow left = PopupWindow::ArrowLeft;
        const Arrow right = PopupWindow::ArrowRight;
        const Arrow none = PopupWindow::NoArrow;
        const QSize size = groupPopup;
        // x = 900 + 20 - 225 = 695 centres the pop-up on the anchor; y = 10 + 20 is the first row
        // below it.
        QTest::newRow("top arrow, top edge") << fullHd << size << QRect(900, 10, 40, 20) << top << -1
                                             << QPoint(695, 30) << top << -1;
        // Below, it would need rows up to 1070 + 380, beyond 1079, so it goes above: 1050 - 380 =
        // 670.
        QTest::newRow("top arrow, bottom edge: flips above") << fullHd << size << QRect(900, 1050, 40, 20) << top << -1
                                                             << QPoint(695, 670) << bottom << -1;
        // Centring gives x = 15 - 225 = -210, pushed to 0. The arrow then moves to the anchor's
        // middle, at 15.
        QTest::newRow("top arrow, left edge") << fullHd << size << QRect(5, 500, 20, 20) << top << -1
                                              << QPoint(0, 520) << top << 15;
        // The largest x is 1919 - 450 = 1469, and the anchor's middle at 1910 puts the arrow at
        // 441.
        QTest::newRow("top arrow, right edge") << fullHd << size << QRect(1900, 500, 20, 20) << top << -1
                                               << QPoint(1469, 520) << top << 441;
        QTest::newRow("bottom arrow, top edge: flips below") << fullHd << size << QRect(900, 10, 40, 20) << bottom
                                                             << -1 << QPoint(695, 30) << top << -1;
        QTest::newRow("bottom arrow, bottom edge") << fullHd << size << QRect(900, 1050, 40, 20) << bottom << -1
                                                   << QPoint(695, 670) << bottom << -1;
        // A left arrow means a pop-up to the right of its anchor. Flipped, it ends where the
        // anchor begins: 1900 - 450 = 1450.
        QTest::newRow("left arrow, right edge: flips left") << fullHd << size << QRect(1900, 500, 20, 20) << left
                                                            << -1 << QPoint(1450, 320) << right << -1;
        // Sideways the pop-up starts on the anchor's last column, right() = 119, not one pixel
        // after it as it does below an anchor.
        QTest::newRow("left arrow, top edge") << fullHd << size << QRect(100, 5, 20, 20) << left << -1
                                              << QPoint(119, 0) << left << 15;
        QTest::newRow("right arrow, left edge: flips right") << fullHd << size << QRect(5, 500, 20, 20) << right
                                                             << -1 << QPoint(24, 320) << left << -1;
        // y is limited to 1079 - 380 = 699, and the arrow points at the anchor's middle: 1070 -
        // 699 = 371.
        QTest::newRow("right arrow, bottom edge") << fullHd << size << QRect(1000, 1060, 20, 20) << right << -1
                                                  << QPoint(550, 699) << right << 371;
        // Without an arrow the pop-up lines up with the anchor's left edge and prefers the space
        // above; here only the space below is large enough.
        QTest::newRow("no arrow, top edge: goes below") << fullHd << size << QRect(100, 10, 20, 20) << none << -1
                                                        << QPoint(100, 30) << none << -1;
        QTest::newRow("no arrow, right edge") << fullHd << size << QRect(1800, 500, 20, 20) << none << -1
                                              << QPoint(1469, 120) << none << -1;
        // With a given offset the pop-up starts at the anchor's left edge, 1900. The push to 1469
        // moves it by 431, which is added to the offset: 30 + 431 = 461, so the arrow stays at x =
        // 1930.
        QTest::newRow("explicit offset, right edge") << fullHd << size << QRect(1900, 100, 20, 20) << top << 30
                                                     << QPoint(1469, 120) << top << 461;
        // At scale 2 neither side has room: the side with more, then inside the screen.
        QTest::newRow("2x, more room below") << fullHdAt2x << size << QRect(300, 238, 30, 30) << top << -1
                                             << QPoint(90, 159) << top << -1;
        // 300 rows above against about 210 below: it goes above, where 300 - 380 = -80 is raised
        // to 0.
        QTest::newRow("2x, more room above") << fullHdAt2x << size << QRect(300, 300, 30, 30) << top << -1
                                             << QPoint(90, 0) << bottom << -1;
        // Only 40 rows lie above, while 70 + 380 = 450 fits below, so the arrow changes to the
        // top.
        QTest::newRow("2x, bottom arrow near the top") << fullHdAt2x << size << QRect(600, 40, 30, 30) << bottom << -1
                                                       << QPoint(390, 70) << top << -1;
        QTest::newRow("2x, right edge") << fullHdAt2x << size << QRect(940, 100, 20, 20) << top << -1
                                        << QPoint(509, 120) << top << 441;
        QTest::newRow("taller than the screen: its top shows") << fullHdAt2x << QSize(450, 760)
                                                               << QRect(300, 100, 30, 30) << top << -1 << QPoint(90, 0)
                                                               << top << -1;
        // There is no room for 380 rows above y = 40, so it flips to 60. x is held at the screen's
        // left edge, 1920, not at 0.
        QTest::newRow("second screen, under its panel") << secondScreen << size << QRect(1925, 40, 20, 20) << bottom
                                                        << -1 << QPoint(1920, 60) << top << 15;
    }

    void placement()
    {
        QFETCH(QRect, screen);
        QFETCH(QSize, size);
        QFETCH(QRect, anchor);
        QFETCH(Arrow, arrow);
        QFETCH(int, offset);
        QFETCH(QPoint, position);
        QFETCH(Arrow, placedArrow);
        QFETCH(int, placedOffset);
        const PopupWindow::Placement placed = PopupWindow::placement(anchor, size, screen, arrow, offset);
        QCOMPARE(placed.position, position);
        QCOMPARE(placed.arrowPosition, placedArrow);
        QCOMPARE(placed.arrowOffset, placedOffset);
    }

    // Wherever the anchor lies, the pop-up stays inside the screen, and it takes the arrow's
    // side whenever it fits there.
    void placementStaysInside_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1x") << fullHd << groupPopup;
        QTest::newRow("2x") << fullHdAt2x << groupPopup;
        QTest::newRow("second screen") << secondScreen << QSize(200, 150);
    }

    void placementStaysInside()
    {
        QFETCH(QRect, screen);
        QFETCH(QSize, size);
        // Walks the enum by number, so it relies on NoArrow being the lowest value and ArrowBottom
        // the highest of the sides.
        for (int arrow = PopupWindow::NoArrow; arrow <= PopupWindow::ArrowBottom; ++arrow) {
            for (int offset : {-1, 30}) {
                for (int x = screen.left(); x + 20 <= screen.right(); x += 37) {
                    for (int y = screen.top(); y + 20 <= screen.bottom(); y += 37) {
                        const QRect anchor(x, y, 20, 20);
                        const auto side = Arrow(arrow);
                        const PopupWindow::Placement placed =
                            PopupWindow::placement(anchor, size, screen, side, offset);
                        const QRect popup(placed.position, size);
                        // The sweep is a single table row per screen, so the message has to name
                        // the failing combination.
                        const QByteArray where = QStringLiteral("arrow %1 offset %2 anchor %3,%4 at %5,%6")
                                                     .arg(arrow)
                                                     .arg(offset)
                                                     .arg(x)
                                                     .arg(y)
                                                     .arg(popup.x())
                                                     .arg(popup.y())
                                                     .toLatin1();
                        // Right and bottom are compared with < because the last column and row
                        // stay free: 1469 + 449 = 1918 on the 1920-wide screen. This can hold only
                        // for sizes smaller than the screen.
                        QVERIFY2(popup.left() >= screen.left() && popup.top() >= screen.top()
                                     && popup.right() < screen.right() && popup.bottom() < screen.bottom(),
                                 where.constData());
                        // On the 1x screen an anchor at y = 666 fits (666 + 20 + 380 = 1066), the
                        // next one at 703 does not (1103).
                        const bool fitsBelow = anchor.bottom() + 1 + size.height() <= screen.bottom();
                        // No + 1 here, because a pop-up to the right starts on anchor.right()
                        // itself.
                        const bool fitsRight = anchor.right() + size.width() <= screen.right();
                        if (side == PopupWindow::ArrowTop && fitsBelow)
                            QVERIFY2(popup.top() == anchor.bottom() + 1, where.constData());
                        if (side == PopupWindow::ArrowLeft && fitsRight)
                            QVERIFY2(popup.left() == anchor.right(), where.constData());
                    }
                }
            }
        }
    }

    // The window itself: flipped where its side has less room, and placed again from the side
    // asked for once it is smaller.
    void replacedFromTheSideAskedFor()
    {
        PopupWindow popup;
        // At three quarters of the screen's height it fits neither above nor below an anchor near
        // the middle. The anchor lies a little under the centre, so there is more room above.
        popup.setFixedSize(m_screen.width() / 2, m_screen.height() * 3 / 4);
        const QRect anchor(m_screen.center().x(), m_screen.center().y() + 40, 20, 20);
        popup.showAt(anchor);
        QVERIFY(m_screen.contains(popup.geometry()));
        QCOMPARE(popup.arrowPosition(), PopupWindow::ArrowBottom);
        QCOMPARE(popup.layout()->contentsMargins(), QMargins(0, 0, 0, 8));
        popup.setFixedSize(200, 100);
        popup.updatePosition();
        // The flip must not replace the side that was asked for: updatePosition() starts from the
        // top arrow again, and 100 rows now fit below.
        QCOMPARE(popup.arrowPosition(), PopupWindow::ArrowTop);
        QCOMPARE(popup.pos(), QPoint(anchor.x() + (20 - 200) / 2, anchor.bottom() + 1));
        QCOMPARE(popup.arrowOffset(), -1);
    }

    void invalidAnchorCentresOnTheParent()
    {
        QWidget parent;
        parent.setGeometry(100, 100, 400, 300);
        parent.show();
        PopupWindow popup(&parent);
        popup.resize(200, 100);
        // A default QRect is invalid, so there is no anchor to point at.
        popup.showAt(QRect());
        QCOMPARE(popup.geometry().center(), QRect(parent.mapToGlobal(QPoint(0, 0)), parent.size()).center());
    }

    void nullCentralWidgetIsRefused()
    {
        PopupWindow popup;
        auto* label = new QLabel(QStringLiteral("content"));
        popup.setCentralWidget(label);
        // Has to be announced before the call that logs it.
        QTest::ignoreMessage(QtDebugMsg, "Cannot add null widget");
        popup.setCentralWidget(nullptr);
        // The refused call leaves the earlier widget in place.
        QCOMPARE(popup.centralWidget(), label);
    }

    void keysGoToTheFocusWidgetAndCancelCloses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier.
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::newRow("alt+f4") << int(Qt::Key_F4) << int(Qt::AltModifier);
    }

    void keysGoToTheFocusWidgetAndCancelCloses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QLineEdit edit;
        edit.show();
        // Declared after the edit, so the pop-up is destroyed before the widget it was given.
        PopupWindow popup;
        openFor(popup, &edit);
        // The keys are sent to the pop-up, so text in the edit shows that they were passed on.
        QTest::keyClicks(&popup, QStringLiteral("ab"));
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QVERIFY(popup.isVisible());
        QTest::keyClick(&popup, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!popup.isVisible());
    }

    // A focus widget that lends its focus to a proxy (a bar around its text input) types
    // there, and the pop-up stays open.
    void keysGoThroughTheFocusWidgetsProxy()
    {
        QWidget bar;
        auto* edit = new QLineEdit(&bar);
        bar.setFocusProxy(edit);
        bar.show();
        bar.setFocus();
        PopupWindow popup;
        // The pop-up is given the bar, not the edit, so the keys arrive only if the focus proxy is
        // followed.
        openFor(popup, &bar);
        QTest::keyClicks(&popup, QStringLiteral("abc"));
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QVERIFY(popup.isVisible());
        // An editing key without text has to be passed on as well, and does not count as cancel.
        QTest::keyClick(&popup, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("ab"));
    }

    void outsideClickCloses()
    {
        QLineEdit edit;
        PopupWindow popup;
        openFor(popup, &edit);
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(popup.isVisible());
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(300, 300));
        QVERIFY(!popup.isVisible());
    }

    void topArrowTakesTheTitleColour()
    {
        PopupWindow popup;
        popup.setArrowPosition(PopupWindow::ArrowTop);
        popup.resize(200, 100);
        popup.setTitle(QStringLiteral("Title"));
        // The anchor is as wide as the pop-up, so a centred arrow lies at column 100 of the
        // picture.
        popup.showAt(QRect(300, 100, 200, 20));
        QImage image = popup.grab().toImage();
        const QColor title = QColor(Qt::white).darker(130);
        // Row 7 lies in the arrow, above the title bar, and has to match the title's darker shade
        // of white.
        QCOMPARE(image.pixelColor(100, 7).rgba(), title.rgba());
        // With the title bar hidden the arrow turns plain white, which takes a second grab to see.
        popup.titleBar()->hide();
        image = popup.grab().toImage();
        QCOMPARE(image.pixelColor(100, 7).rgba(), QColor(Qt::white).rgba());
    }
};

NUVV_TEST_MAIN(TestPopupWindow)
#include "tst_popupwindow.moc"
