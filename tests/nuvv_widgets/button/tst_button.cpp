/*
 * Puts Button widgets through their states, sizes and input handling, and judges the outcome by
 * getters, signal counts and colours sampled from a grabbed image. Each test builds its own
 * buttons, so the style installed at the start is the one thing they share. Hover and focus-out
 * events are sent straight to the widget, while clicks and keys go through QtTest. Tests with a
 * table configure a button from each row and run the same checks on it.
 */
#include "grabhelpers.h"
#include "testmain.h"
#include "widgets/applicationstyle.h"
#include "widgets/button.h"

#include <QLinearGradient>
#include <QSignalSpy>

#include <cmath>

using namespace GrabHelpers;

namespace {

// The event is delivered synchronously with an old position of (-1, -1), so the stack object
// outlives its use and the real mouse pointer plays no part. Callers pass HoverEnter for the first
// contact and rely on the HoverMove default afterwards.
void hover(Button* button, const QPoint& pos, QEvent::Type type = QEvent::HoverMove)
{
    QHoverEvent event(type, pos, QPoint(-1, -1));
    QCoreApplication::sendEvent(button, &event);
}

} // namespace

class TestButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    }

    void coloursPerStateAndPreset_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::newRow("green") << 2 << "normal" << QColor("#74c31a") << QColor("#74c31a") << QColor(Qt::white);
        QTest::newRow("green hovered") << 2 << "hover" << QColor("#4d8211") << QColor("#74c31a") << QColor(Qt::white);
        QTest::newRow("green disabled") << 2 << "disabled" << QColor("#4d8211") << QColor("#4d8211") << QColor("#d2d2d2");
        QTest::newRow("yellow pressed") << 0 << "down" << QColor("#f7ca6b") << QColor("#f7ca6b") << QColor(Qt::black);
        QTest::newRow("grey") << 4 << "normal" << QColor("#c4c9d3") << QColor("#f9f9f9") << QColor(Qt::black);
        QTest::newRow("grey checked") << 4 << "checked" << QColor("#c4c9d3") << QColor("#d2d2d2") << QColor(Qt::black);
        // Hover beats checked for the fill: a checked grey button goes from #d2d2d2 back to the
        // #f9f9f9 of the unchecked one while the pointer is over it.
        QTest::newRow("grey checked hovered") << 4 << "checked hover" << QColor("#c4c9d3") << QColor("#f9f9f9")
                                              << QColor(Qt::black);
        QTest::newRow("pink checked disabled") << 1 << "checked disabled" << QColor("#f70080") << QColor("#f70080")
                                               << QColor(Qt::white);
        QTest::newRow("purple hovered") << 6 << "hover" << QColor("#ce64ff") << QColor("#7c3d99") << QColor(Qt::white);
        QTest::newRow("blue disabled") << 5 << "disabled" << QColor("#3c80a1") << QColor("#3c80a1") << QColor("#d2d2d2");
        QTest::newRow("red pressed") << 3 << "down" << QColor("#992634") << QColor("#992634") << QColor(Qt::white);
    }

    void coloursPerStateAndPreset()
    {
        QFETCH(int, preset);
        QFETCH(QString, state);
        QFETCH(QColor, border);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        Button button(QStringLiteral("MMMMMM"), Button::ColorType(preset));
        button.resize(140, 30);
        button.show();
        // Substring matches let one row combine states, as in "checked hover". setCheckable has to
        // come first, because setChecked does nothing on a button that is not checkable.
        if (state.contains(QLatin1String("checked"))) {
            button.setCheckable(true);
            button.setChecked(true);
        }
        if (state.contains(QLatin1String("hover")))
            hover(&button, QPoint(70, 15), QEvent::HoverEnter);
        if (state.contains(QLatin1String("disabled")))
            button.setEnabled(false);
        if (state == QLatin1String("down"))
            button.setDown(true);
        const QImage image = grab(&button);
        // The border is read at the middle of the top edge, clear of the rounded corners, and the
        // fill at x = 5, left of the text. Glyph edges are blended, so the text is judged by a
        // count of near-matching pixels instead of by one point.
        QVERIFY(sameColor(pixel(image, 70, 0), border));
        QVERIFY(sameColor(pixel(image, 5, 15), background));
        QVERIFY(countColor(image, text, QRect(20, 5, 100, 20), 8) > 10);
    }

    void gradientOfNormalWinsOverAHoverColour()
    {
        Button button(QStringLiteral("x"));
        button.resize(100, 30);
        button.show();
        // Both stops have the same colour, so the sampled value does not depend on where along the
        // gradient the point lies.
        QLinearGradient gradient(0, 0, 0, 30);
        gradient.setColorAt(0, QColor("#123456"));
        gradient.setColorAt(1, QColor("#123456"));
        button.setBackgroundGradient(Button::Normal, gradient);
        button.setBackgroundColor(Button::Hover, Qt::red);
        hover(&button, QPoint(50, 15), QEvent::HoverEnter);
        // Proves the hover took effect; without this the pixel check would also pass on a button
        // still in its normal state.
        QCOMPARE(button.paintState(), Button::Hover);
        QVERIFY(sameColor(pixel(grab(&button), 5, 15), QColor("#123456")));
    }

    // With no text the button measures "XXXX", adds 22 to the width and 12 to the height, and
    // rounds up; sizeHint then enforces a floor of 75 by 23. A text of 30.4 by 15 gives a minimum
    // of 53 by 27 and a hint of 75 by 27.
    void sizeHints()
    {
        Button empty;
        QFontMetricsF metrics(empty.font());
        const QSizeF text = metrics.size(Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("XXXX"));
        const QSize minimum(int(std::ceil(text.width() + 20 + 2)), int(std::ceil(text.height() + 10 + 2)));
        QCOMPARE(empty.minimumSizeHint(), minimum);
        QCOMPARE(empty.sizeHint(), minimum.expandedTo(QSize(75, 23)));

        Button withMenu(QStringLiteral("Call"));
        const int plain = withMenu.minimumSizeHint().width();
        withMenu.setMenuArrowVisible(true);
        QCOMPARE(withMenu.minimumSizeHint().width(), plain + 32 + 4);
    }

    void clicksFollowTheRoundedShape_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("clicked");
        QTest::newRow("centre") << 5 << QPoint(50, 15) << true;
        // With radius 5 the corner arc is centred on (5, 5). The point (1, 1) lies 4 away on both
        // axes, about 5.66 in all, so it falls outside the shape; (99, 29) mirrors this around
        // (95, 25).
        QTest::newRow("corner outside the radius") << 5 << QPoint(1, 1) << false;
        QTest::newRow("far corner outside the radius") << 5 << QPoint(99, 29) << false;
        QTest::newRow("corner of a square button") << 0 << QPoint(1, 1) << true;
    }

    void clicksFollowTheRoundedShape()
    {
        QFETCH(int, radius);
        QFETCH(QPoint, pos);
        QFETCH(bool, clicked);
        Button button(QStringLiteral("Go"));
        button.setRadius(radius);
        button.resize(100, 30);
        button.show();
        QSignalSpy spy(&button, &Button::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, pos);
        QCOMPARE(spy.count(), clicked ? 1 : 0);
    }

    void dropDownZoneReportsItsOwnClicks_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    // The drop-down zone is a 16-wide strip at the trailing edge: it starts at 120 - 16 = 104, or
    // at 0 when the layout is mirrored. A click there emits menuClicked in place of clicked.
    void dropDownZoneReportsItsOwnClicks()
    {
        QFETCH(bool, rightToLeft);
        Button button(QStringLiteral("Call"), Button::Green);
        button.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        button.setMenuArrowVisible(true);
        button.resize(120, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QRectF zone = button.menuZone();
        QCOMPARE(zone, rightToLeft ? QRectF(0, 0, 16, 30) : QRectF(104, 0, 16, 30));

        QSignalSpy clicked(&button, &Button::clicked);
        QSignalSpy menu(&button, &Button::menuClicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, zone.center().toPoint());
        QCOMPARE(clicked.count(), 0);
        // Only a lower bound is asserted for this click. It also guards first() below, which needs
        // a non-empty list.
        QVERIFY(menu.count() >= 1);
        const QRect global = menu.first().first().toRect();
        QCOMPARE(global, QRect(button.mapToGlobal(zone.topLeft().toPoint()), QSize(16, 30)));
        QVERIFY(!button.isDown());

        // Pressed on the main part and released over the zone opens the drop-down.
        menu.clear();
        const QPoint main = rightToLeft ? QPoint(80, 15) : QPoint(40, 15);
        QTest::mousePress(&button, Qt::LeftButton, {}, main);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, zone.center().toPoint());
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(menu.count(), 1);

        QTest::mouseClick(&button, Qt::LeftButton, {}, main);
        QCOMPARE(clicked.count(), 1);
    }

    void handCursorOnlyOverTheShape()
    {
        Button button(QStringLiteral("Link"));
        button.setHandCursorEnabled(true);
        button.resize(100, 30);
        button.show();
        hover(&button, QPoint(1, 1), QEvent::HoverEnter);
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
        hover(&button, QPoint(50, 15));
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button.paintState(), Button::Hover);
        // Losing focus drops the hand cursor and the hover state although no leave event arrives.
        // The event is sent directly, so the button need not have had focus.
        QFocusEvent focusOut(QEvent::FocusOut);
        QCoreApplication::sendEvent(&button, &focusOut);
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(button.paintState(), Button::Normal);
    }

    // The icon belongs in the left half for left to right and in the right half for the mirrored
    // layout. Comparing the halves with each other avoids depending on an exact icon position.
    void iconStandsBeforeTheText()
    {
        QPixmap red(16, 16);
        red.fill(Qt::red);
        for (bool rightToLeft : {false, true}) {
            Button button(QIcon(red), Button::Grey);
            button.setText(QStringLiteral("MMMM"));
            button.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            button.resize(160, 30);
            const QImage image = grab(&button);
            const int leftRed = countColor(image, Qt::red, QRect(0, 0, 80, 30));
            const int rightRed = countColor(image, Qt::red, QRect(80, 0, 80, 30));
            QVERIFY2(rightToLeft ? rightRed > leftRed : leftRed > rightRed, rightToLeft ? "rtl" : "ltr");
        }
    }

    // Tab to a button marks it with a ring of its text colour inside the edge; the mark goes
    // with the focus, and focus given by the mouse shows none.
    void keyboardFocusShows()
    {
        // The buttons are children of the window, which deletes them. Focus and Tab handling need
        // an active window, hence the wait before the first check.
        QWidget window;
        auto* first = new Button(QStringLiteral("First"), Button::Green, &window);
        auto* second = new Button(QStringLiteral("Second"), Button::Green, &window);
        first->setGeometry(0, 0, 140, 30);
        second->setGeometry(0, 40, 140, 30);
        window.resize(140, 70);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Light pixels on the green panel in a band along the top edge, above the text.
        const auto ringPixels = [](Button* button) {
            const QImage image = grab(button);
            int light = 0;
            for (int y = 2; y < 6; ++y) {
                // The red channel separates the two: the panel #74c31a has 116 and white has 255,
                // so 180 lies between them.
                for (int x = 4; x < image.width() - 4; ++x)
                    light += image.pixelColor(x, y).red() > 180 ? 1 : 0;
            }
            return light;
        };
        first->setFocus(Qt::MouseFocusReason);
        const int plain = ringPixels(second);
        QCOMPARE(ringPixels(first), plain);

        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(second->hasFocus());
        QVERIFY2(ringPixels(second) > plain + 20, qPrintable(QString::number(ringPixels(second))));

        QTest::mouseClick(first, Qt::LeftButton);
        QVERIFY(first->hasFocus());
        QCOMPARE(ringPixels(second), plain);
        QCOMPARE(ringPixels(first), plain);
    }

    // 99 matches no preset, so the border colours start out invalid and painting has to cope with
    // that. Colours set afterwards still take effect, as the red top edge shows.
    void unknownPresetPaintsWithoutColours()
    {
        Button button(Button::ColorType(99));
        QVERIFY(!button.borderColor(Button::Normal).isValid());
        QVERIFY(!button.borderColor(Button::Hover).isValid());
        button.resize(80, 30);
        const QImage image = grab(&button);
        QCOMPARE(image.size(), QSize(80, 30));
        button.setBorderColor(Qt::red);
        button.setBackgroundColor(Qt::blue);
        QVERIFY(sameColor(pixel(grab(&button), 40, 0), Qt::red));
    }
};

NUVV_TEST_MAIN(TestButton)
#include "tst_button.moc"
