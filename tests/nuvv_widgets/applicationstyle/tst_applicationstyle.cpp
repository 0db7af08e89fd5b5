/*
 * Checks what ApplicationStyle paints, measures and computes, mostly by rendering into images and
 * then counting or sampling pixels of expected colours. One style instance, installed on the
 * application before the first test, is shared by the tests through m_style. They reach it by two
 * routes: direct calls with hand-built style options, often without a widget, and grabs of real
 * widgets that pick the style up from the application. Qt Test runs the private slots in
 * declaration order, which the image plug-in check relies on, and a slot ending in _data fills the
 * rows for the test of the same name.
 */
#include "grabhelpers.h"
#include "testmain.h"
#include "widgets/applicationstyle.h"
#include "widgets/menu.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStyleOption>
#include <QTabBar>


using namespace GrabHelpers;

// Recognised by the style through its class name.
class TabBar : public QTabBar
{
    Q_OBJECT

public:
    using QTabBar::QTabBar;
};

class TestApplicationStyle : public QObject
{
    Q_OBJECT

private:
    // QApplication::setStyle takes ownership of the style, so the fixture must not delete it. The
    // QPointer becomes null if the application destroys the style first.
    QPointer<ApplicationStyle> m_style;

    // Paints one primitive with a null widget, so the result depends on the option alone. The
    // background starts transparent, which lets callers treat any pixel with alpha as painted by
    // the style. State_Enabled is always added, so callers pass only the state they are testing.
    QImage drawPrimitive(QStyle::PrimitiveElement element, QStyle::State state, QSize size = QSize(16, 16))
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QStyleOption option;
        option.rect = QRect(QPoint(), size);
        option.state = state | QStyle::State_Enabled;
        QPainter painter(&image);
        m_style->drawPrimitive(element, &option, &painter, nullptr);
        return image;
    }

    // Renders a real bar 200 pixels wide, so a range of 0..200 maps one unit to one pixel. The
    // text is hidden because its glyphs would cover fill and groove pixels that the tests count.
    QImage grabProgressBar(int minimum, int maximum, int value)
    {
        QProgressBar bar;
        bar.setTextVisible(false);
        bar.setRange(minimum, maximum);
        bar.setValue(value);
        bar.resize(200, 10);
        return grab(&bar);
    }

    // The image-format plug-ins mapped into this process.
    static bool imagePluginsLoaded()
    {
        // Linux lists every file mapped into the process here, and Qt keeps its image-format
        // plug-ins in a directory named imageformats. If the file can't be opened the answer is
        // false, the same as when none is mapped.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    }

private slots:
    // Qt Test calls this before any test, so widgets created later without a style of their own
    // are drawn by m_style.
    void initTestCase()
    {
        m_style = new ApplicationStyle(QStringLiteral("Fusion"));
        QApplication::setStyle(m_style);
        QVERIFY(QApplication::style() == m_style);
    }

    // Runs first: whatever drew a PNG earlier in the process would have loaded them already.
    void menuBarLoadsNoImagePlugins()
    {
        // Establishes the starting state, so that a failure of the second check can only come from
        // what the menu bar did in between.
        QVERIFY(!imagePluginsLoaded());
        QMenuBar bar;
        bar.addMenu(QStringLiteral("File"));
        bar.show();
        // Without this wait the last check could run before the window system has shown the bar,
        // when its drawing may not have happened yet.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!imagePluginsLoaded());
    }

    // The icon is requested twice for the same bar, with only the layout direction changed. No
    // option is passed, so the widget is what tells the style the direction.
    void menuBarExtensionPointsWithTheText()
    {
        QMenuBar bar;
        const QImage leftToRight =
            m_style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &bar).pixmap(16, 16).toImage();
        bar.setLayoutDirection(Qt::RightToLeft);
        const QImage rightToLeft =
            m_style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, &bar).pixmap(16, 16).toImage();
        // The chevrons' tips sit on the middle row, at the side the text runs to.
        const auto tips = [](const QImage& image) {
            // Columns are added from left to right, so last() is the rightmost opaque pixel of the
            // middle row and first() the leftmost.
            QList<int> columns;
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, image.height() / 2)) > 128)
                    columns.append(x);
            }
            return columns;
        };
        const QList<int> forward = tips(leftToRight);
        const QList<int> backward = tips(rightToLeft);
        // Must come before the next two checks, since first() and last() may not be called on an
        // empty list.
        QVERIFY(!forward.isEmpty() && !backward.isEmpty());
        // In an image 16 pixels wide the tip must lie in column 10 or beyond, as 16 * 2 / 3 is 10.
        // Mirrored, it must lie in column 5 or before.
        QVERIFY(forward.last() >= leftToRight.width() * 2 / 3);
        QVERIFY(backward.first() <= rightToLeft.width() / 3);
    }

    void checkBoxIndicator_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("green");
        QTest::newRow("checked") << int(QStyle::State_On) << true;
        QTest::newRow("unchecked") << int(QStyle::State_Off) << false;
        QTest::newRow("partially checked looks unchecked") << int(QStyle::State_NoChange) << false;
    }

    void checkBoxIndicator()
    {
        QFETCH(int, state);
        QFETCH(bool, green);
        // The check box of a widget and the one in an item view must look alike, so both go
        // through the same checks.
        for (auto element : {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorItemViewItemCheck}) {
            const QImage image = drawPrimitive(element, QStyle::State(state));
            const QColor fill = green ? QColor("#74c31a") : QColor("#e9e9e9");
            QVERIFY(countColor(image, fill) > 100);
            // The expected border is derived from the fill: darker(130) divides the brightness by
            // 1.3, so the grey #e9e9e9 (233) gives about 179.
            QVERIFY(countColor(image, fill.darker(130)) > 20); // the border
            // Compares two booleans, so it works both ways: a checked box needs some green, and
            // the other states may not have a single green pixel.
            QCOMPARE(countColor(image, QColor("#74c31a")) > 0, green);
            QCOMPARE(countColor(image, Qt::black, QRect(), 40) > 5, green); // the tick
        }
    }

    // Covers the path through QCheckBox's own painting, where the widget builds the option. The
    // same box is grabbed in both states, so the green must vanish when it is unchecked.
    void checkedCheckBoxWidget()
    {
        QCheckBox box;
        box.setChecked(true);
        box.resize(20, 20);
        const QImage checked = grab(&box);
        QVERIFY(countColor(checked, QColor("#74c31a")) > 100);
        QVERIFY(countColor(checked, Qt::black, QRect(), 40) > 5);
        box.setChecked(false);
        const QImage unchecked = grab(&box);
        QCOMPARE(countColor(unchecked, QColor("#74c31a")), 0);
        QVERIFY(countColor(unchecked, QColor("#e9e9e9")) > 100);
    }

    void radioButtonIndicator()
    {
        const QImage on = drawPrimitive(QStyle::PE_IndicatorRadioButton, QStyle::State_On);
        // Centre (8, 8): outer circle of radius 7.5, black dot of radius 7.5 / 2.32.
        QVERIFY(sameColor(pixel(on, 8, 8), Qt::black));
        // The dot's radius is about 3.2, so points 5 to the right and 5 above the centre fall
        // between the dot and the outer edge, where the fill shows.
        QVERIFY(sameColor(pixel(on, 8 + 5, 8), QColor("#74c31a")));
        QVERIFY(sameColor(pixel(on, 8, 8 - 5), QColor("#74c31a")));
        // The corner is about 11 pixels from the centre, outside the circle, so it must keep the
        // transparent background set by drawPrimitive.
        QCOMPARE(pixel(on, 0, 0).alpha(), 0);
        const QImage off = drawPrimitive(QStyle::PE_IndicatorRadioButton, QStyle::State_Off);
        QVERIFY(sameColor(pixel(off, 8, 8), QColor("#e9e9e9")));
        QCOMPARE(countColor(off, Qt::black, QRect(), 40), 0);
    }

    void lineEditFrame()
    {
        QLineEdit edit;
        // Base is fixed to white because the expected frame colour is derived from it: 255 / 1.3
        // gives a grey of about 196, whatever the default palette holds.
        QPalette palette = edit.palette();
        palette.setColor(QPalette::Base, Qt::white);
        edit.setPalette(palette);
        edit.resize(120, 30);
        const QColor normalFrame = QColor(Qt::white).darker(130);

        // The outline of a 120 by 30 widget is 296 pixels long, so a threshold of 100 leaves room
        // for blended or rounded parts.
        QVERIFY(countColor(grab(&edit), normalFrame, QRect(), 6) > 100);

        edit.setProperty("nuvv_flat", true);
        const QImage flat = grab(&edit);
        QCOMPARE(countColor(flat, normalFrame, QRect(), 6), 0);
        QCOMPARE(countColor(flat, Qt::red, QRect(), 6), 0);

        // Flat mode is switched off again so that the frame colour property is tested on its own.
        edit.setProperty("nuvv_flat", false);
        edit.setProperty("nuvv_frame_color", QColor(Qt::red));
        const QImage red = grab(&edit);
        QVERIFY(countColor(red, Qt::red, QRect(), 6) > 100);
        QCOMPARE(countColor(red, normalFrame, QRect(), 6), 0);

        // An invalid colour must count as no override and bring back the frame derived from the
        // palette.
        edit.setProperty("nuvv_frame_color", QColor());
        QVERIFY(countColor(grab(&edit), normalFrame, QRect(), 6) > 100);
    }

    // The custom layout applies to a Menu and also to a plain QMenu carrying the nuvv_custom_menu
    // property. A QMenu with neither serves as the control.
    void customMenuItemHeights()
    {
        QMenu plain;
        QMenu marked;
        marked.setProperty("nuvv_custom_menu", true);
        Menu menu;
        // The cast gives both list elements the type QMenu*, without which the braced list has no
        // single type to deduce.
        for (QMenu* m : {static_cast<QMenu*>(&menu), &marked}) {
            QAction* open = m->addAction(QStringLiteral("Open"));
            QAction* separator = m->addSeparator();
            // The tab separates the label from the shortcut text, and an item with a shortcut must
            // be as high as one without.
            QAction* close = m->addAction(QStringLiteral("Close\tCtrl+W"));
            QCOMPARE(m->actionGeometry(open).height(), 28);
            QCOMPARE(m->actionGeometry(separator).height(), 1);
            QCOMPARE(m->actionGeometry(close).height(), 28);
            QCOMPARE(m_style->pixelMetric(QStyle::PM_MenuVMargin, nullptr, m), 8);
            QCOMPARE(m_style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, m), 2);
            QCOMPARE(m_style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, m), 0);
        }
        QAction* plainSeparator = plain.addSeparator();
        QVERIFY(plain.actionGeometry(plainSeparator).height() != 1);
        // Comparing with the base style instead of a fixed number shows that unmarked menus are
        // passed through unchanged.
        QCOMPARE(m_style->pixelMetric(QStyle::PM_MenuVMargin, nullptr, &plain),
                 m_style->baseStyle()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, &plain));
    }

    void menuShortcutIsRightAlignedAndDarker_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one tab") << QStringLiteral("Open\tCtrl+O");
        // Here the label is "A\tB" and the shortcut "Ctrl+O", so an earlier tab stays part of the
        // label.
        QTest::newRow("split at the last tab") << QStringLiteral("A\tB\tCtrl+O");
    }

    // Red text on white makes the two parts countable: the label keeps the pure red 255, while the
    // shortcut, at darker(150), drops to 170. The 300 pixel minimum width keeps the 80 pixel left
    // area and the 100 pixel right area from overlapping.
    void menuShortcutIsRightAlignedAndDarker()
    {
        QFETCH(QString, text);
        Menu menu;
        QPalette palette = menu.palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        menu.setPalette(palette);
        menu.setMinimumWidth(300);
        QAction* action = menu.addAction(text);
        // Polishing has to precede sizeHint, so that the size is measured with the final style and
        // font. The resize in turn precedes actionGeometry, which depends on the menu's width.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QRect item = menu.actionGeometry(action);
        const QImage image = grab(&menu);
        const QRect left(item.left(), item.top(), 80, item.height());
        const QRect right(item.right() - 100, item.top(), 100, item.height());
        QVERIFY(countColor(image, QColor(255, 0, 0), left, 10) > 0);
        QCOMPARE(countColor(image, QColor(255, 0, 0), right, 10), 0);
        QVERIFY(countColor(image, QColor(255, 0, 0).darker(150), right, 10) > 0);
    }

    // A value of 50 in 0..200 on a 200 pixel bar should give 50 green and 150 groove pixels. The
    // middle row is counted because the rounded ends take least from it, and the 2 pixel tolerance
    // absorbs blended edges.
    void progressBarFillsAQuarter()
    {
        const QImage image = grabProgressBar(0, 200, 50);
        const int middle = image.height() / 2;
        const int green = countColor(image, QColor("#74C31A"), QRect(0, middle, image.width(), 1));
        const int groove = countColor(image, QColor("#D8D8D8"), QRect(0, middle, image.width(), 1));
        QVERIFY2(qAbs(green - 50) <= 2, qPrintable(QString::number(green)));
        QVERIFY2(qAbs(groove - 150) <= 2, qPrintable(QString::number(groove)));
        // Fully rounded ends: the corner pixels stay clear of the groove colour.
        QVERIFY(!sameColor(pixel(image, 0, 0), QColor("#D8D8D8")));
        QVERIFY(!sameColor(pixel(image, 199, 0), QColor("#D8D8D8")));
    }

    // In both rows maximum - minimum is 0, so a fraction of the range would mean dividing by zero.
    // The 5..5 row shows that the rule isn't tied to Qt's busy range of 0..0.
    void progressBarWithEmptyRangeHasNoFill_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("busy 0..0") << 0 << 0;
        QTest::newRow("5..5") << 5 << 5;
    }

    void progressBarWithEmptyRangeHasNoFill()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QStyleOptionProgressBar option;
        option.rect = QRect(0, 0, 100, 10);
        option.minimum = minimum;
        option.maximum = maximum;
        // Progress equal to the maximum would normally mean a full bar, so an absent fill can only
        // be due to the empty range.
        option.progress = maximum;
        QImage image(100, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_style->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, nullptr);
        // Painting is ended explicitly so that the image is complete and no longer in use by the
        // painter when its pixels are read.
        painter.end();
        QCOMPARE(countColor(image, QColor("#74C31A")), 0);
        QCOMPARE(countColor(grabProgressBar(minimum, maximum, minimum), QColor("#74C31A")), 0);
    }

    void progressBeyondTheRangeStaysInside()
    {
        QStyleOptionProgressBar option;
        option.rect = QRect(0, 0, 100, 10);
        option.minimum = 0;
        option.maximum = 10;
        option.progress = 40;
        // Progress 40 of 10 would be 400 pixels wide if taken literally. The image is 20 pixels
        // wider than the option's rectangle, so that any paint past its right edge lands where it
        // can be counted.
        QImage image(120, 10, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_style->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, nullptr);
        painter.end();
        QCOMPARE(countColor(image, QColor("#74C31A"), QRect(100, 0, 20, 10)), 0);
        // The bar must still be full: at least 98 of 100 pixels in row 5, with 2 allowed for the
        // rounded ends.
        QVERIFY(countColor(image, QColor("#74C31A"), QRect(0, 5, 100, 1)) >= 98);
    }

    void thinSplitterHandleIsAFlatStrip()
    {
        QStyleOption option;
        option.rect = QRect(0, 0, 2, 40);
        // A horizontal splitter places its panes side by side, so its handle is a tall strip, here
        // 2 by 40.
        option.state = QStyle::State_Horizontal;
        QImage image(2, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_style->drawControl(QStyle::CE_Splitter, &option, &painter, nullptr);
        painter.end();
        // 80 is 2 * 40, so every pixel of the strip must have this colour, with no grip or
        // shading.
        QCOMPARE(countColor(image, QColor("#D8D8D8"), QRect(), 0), 80);
    }

    void metrics_data()
    {
        QTest::addColumn<int>("metric");
        QTest::addColumn<int>("expected");
        QTest::newRow("message box icon") << int(QStyle::PM_MessageBoxIconSize) << 48;
        QTest::newRow("slider control thickness") << int(QStyle::PM_SliderControlThickness) << 4;
        QTest::newRow("slider tick offset") << int(QStyle::PM_SliderTickmarkOffset) << 0;
        QTest::newRow("scroll bar slider min") << int(QStyle::PM_ScrollBarSliderMin) << 10;
        QTest::newRow("slider thickness") << int(QStyle::PM_SliderThickness) << 18;
        QTest::newRow("slider length") << int(QStyle::PM_SliderLength) << 18;
        QTest::newRow("splitter") << int(QStyle::PM_SplitterWidth) << 6;
        QTest::newRow("indicator width") << int(QStyle::PM_IndicatorWidth) << 16;
        QTest::newRow("indicator height") << int(QStyle::PM_IndicatorHeight) << 16;
    }

    void metrics()
    {
        QFETCH(int, metric);
        QFETCH(int, expected);
        // Neither option nor widget is given, so these values have to hold without any context.
        QCOMPARE(m_style->pixelMetric(QStyle::PixelMetric(metric)), expected);
    }

    void smallIconSizeOfMenuBars()
    {
        QMenuBar bar;
        QWidget other;
        QCOMPARE(m_style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &bar), 19);
        // The enlarged size is meant for menu bars only; another widget must get whatever the base
        // style reports.
        QCOMPARE(m_style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &other),
                 m_style->baseStyle()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &other));
    }

    void tabBarTabsAreFortyHigh()
    {
        // Q_OBJECT gives the subclass its own name in the meta-object, which is how it differs
        // from the plain QTabBar below. The two titles differ in length to show that the height
        // doesn't depend on the text.
        TabBar tabs;
        tabs.addTab(QStringLiteral("Short"));
        tabs.addTab(QStringLiteral("A much longer title"));
        QCOMPARE(tabs.tabRect(0).height(), 40);
        QCOMPARE(tabs.tabRect(1).height(), 40);
        QTabBar plain;
        plain.addTab(QStringLiteral("Short"));
        QVERIFY(plain.tabRect(0).height() != 40);
    }

    void messageBoxIcons_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QColor>("mark");
        QTest::newRow("information") << int(QStyle::SP_MessageBoxInformation) << QColor("#61C2F2");
        QTest::newRow("warning") << int(QStyle::SP_MessageBoxWarning) << QColor("#FFD351");
        QTest::newRow("critical") << int(QStyle::SP_MessageBoxCritical) << QColor("#E63917");
        QTest::newRow("question") << int(QStyle::SP_MessageBoxQuestion) << QColor("#61C2F2");
    }

    void messageBoxIcons()
    {
        QFETCH(int, icon);
        QFETCH(QColor, mark);
        // 48 matches the message box icon size expected in metrics_data.
        const QImage image = m_style->standardIcon(QStyle::StandardPixmap(icon)).pixmap(48, 48).toImage();
        QCOMPARE(image.size(), QSize(48, 48));
        QVERIFY(countColor(image, mark) > 100);
        QVERIFY(countColor(image, QColor("#DCDCDC")) > 50);
        // Icons outside the message box set must still resolve to something, so the style may not
        // return empty results for the ones it doesn't draw itself.
        QVERIFY(!m_style->standardIcon(QStyle::SP_DialogOkButton).isNull());
        QVERIFY(!m_style->standardPixmap(QStyle::SP_TitleBarCloseButton).isNull());
    }

    void contrastColor_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("dark scheme") << QColor("#31353F") << QColor("#31353F").lighter(150);
        QTest::newRow("light scheme") << QColor("#E9EEE8") << QColor("#E9EEE8").darker(200);
        // lighter() multiplies the brightness, and zero stays zero, so black has no lighter
        // variant. By contrast #31353F goes from 63 to about 94, and the light #E9EEE8 is halved
        // from 238 to 119.
        QTest::newRow("black stays black") << QColor(Qt::black) << QColor(Qt::black);
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::white).darker(200);
    }

    void contrastColor()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, expected);
        QPalette palette;
        palette.setColor(QPalette::Window, window);
        QCOMPARE(ApplicationStyle::contrastColor(palette), expected);
    }

    // The drawing calls pass simply by returning, since some style code may look at the widget for
    // properties or its class. The image is never filled because its pixels are never read.
    void nullWidgetsAreAccepted()
    {
        QImage image(40, 40, QImage::Format_ARGB32);
        QPainter painter(&image);
        QStyleOptionMenuItem item;
        item.rect = QRect(0, 0, 40, 28);
        QStyleOptionFrame frame;
        frame.rect = image.rect();
        for (auto element : {QStyle::PE_FrameLineEdit, QStyle::PE_PanelMenu})
            m_style->drawPrimitive(element, &frame, &painter, nullptr);
        m_style->drawControl(QStyle::CE_MenuItem, &item, &painter, nullptr);
        // The option is a menu item, not a combo box option, so the style also has to cope with an
        // option type that doesn't fit the element. The CT_TabBarTab call below does the same.
        m_style->drawControl(QStyle::CE_ComboBoxLabel, &item, &painter, nullptr);
        m_style->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, nullptr);
        QVERIFY(m_style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(10, 10), nullptr).isValid());
        QVERIFY(m_style->sizeFromContents(QStyle::CT_TabBarTab, &item, QSize(10, 10), nullptr).isValid());
    }
};

// The classes with Q_OBJECT are defined in a .cpp file, so the moc output has to be included after
// them.
NUVV_TEST_MAIN(TestApplicationStyle)
#include "tst_applicationstyle.moc"
