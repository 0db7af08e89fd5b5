/*
 * Tests how the application style lays out and paints combo boxes, scroll bars, sliders and spin
 * boxes. Some tests hand the style a filled-in option and a transparent image, with or without a
 * widget; others grab a real widget drawn through the installed style. Looks are switched by
 * dynamic properties on the widget, and results are judged by counting pixels or comparing
 * rectangles. Combo box pictures are cached, so the pixmap cache is emptied before each test to
 * keep the tests independent.
 */
#include "grabhelpers.h"
#include "testmain.h"
#include "widgets/applicationstyle.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>

using namespace GrabHelpers;

class TestComplexControls : public QObject
{
    Q_OBJECT

private:
    QPointer<ApplicationStyle> m_style;

    // Paints a combo box's complex control into a transparent image of its size.
    QImage paintCombo(QComboBox* combo, QStyle::State extraState = QStyle::State_None)
    {
        // initFrom copies the widget's rectangle, palette and state; what is specific to a combo
        // box has to be filled in by hand.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.subControls = QStyle::SC_All;
        option.state |= extraState;
        QImage image(combo->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, combo);
        return image;
    }

    // A null QRect contains no point, so passing QRect() counts all painted pixels. The images
    // start fully transparent, so alpha above 0 means something was drawn there.
    static int opaquePixelsOutside(const QImage& image, const QRect& allowed)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!allowed.contains(x, y) && image.pixelColor(x, y).alpha() > 0)
                    ++count;
        return count;
    }

private slots:
    void initTestCase()
    {
        m_style = new ApplicationStyle(QStringLiteral("Fusion"));
        QApplication::setStyle(m_style);
    }

    void init()
    {
        QPixmapCache::clear();
    }

    // The rectangle starts away from the origin to show that results are offset by it. Inside a
    // margin of 2, the arrow takes the last 16 pixels: the right limit is 10 + 120 - 2 = 128, so
    // it starts at 112, and the edit field gets 112 - 12 = 100.
    void comboBoxSubControls()
    {
        QStyleOptionComboBox option;
        option.rect = QRect(10, 20, 120, 30);
        QCOMPARE(m_style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxFrame), option.rect);
        QCOMPARE(m_style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxListBoxPopup), option.rect);
        QCOMPARE(m_style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField),
                 QRect(12, 22, 100, 26));
        QCOMPARE(m_style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow),
                 QRect(112, 22, 16, 26));
    }

    // The first call fills the cache with the plain look, and later calls must return that same
    // picture despite another palette or state. The order matters, since they are compared with
    // what the first one stored.
    void sameLookSharesOnePictureWhateverThePalette()
    {
        QComboBox first;
        QComboBox second;
        first.resize(120, 30);
        second.resize(120, 30);
        QPalette palette = second.palette();
        palette.setColor(QPalette::ButtonText, Qt::red);
        palette.setColor(QPalette::Button, Qt::blue);
        second.setPalette(palette);
        const QImage a = paintCombo(&first);
        QCOMPARE(paintCombo(&second), a);
        // Hover and focus are not part of the key once it is cached.
        QCOMPARE(paintCombo(&first, QStyle::State_MouseOver | QStyle::State_HasFocus), a);
        // An open list is another look.
        QVERIFY(paintCombo(&first, QStyle::State_On) != a);
    }

    // With both properties set, no pixel outside the arrow rectangle may be painted. The second
    // count keeps the test from passing on an image that is entirely empty.
    void plainFlatComboShowsOnlyItsArrow()
    {
        QComboBox combo;
        combo.resize(120, 30);
        combo.setProperty("nuvv_plain", true);
        combo.setProperty("nuvv_flat", true);
        const QImage image = paintCombo(&combo);
        QStyleOptionComboBox option;
        option.rect = QRect(QPoint(), combo.size());
        const QRect arrow = m_style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow);
        QCOMPARE(opaquePixelsOutside(image, arrow), 0);
        QVERIFY(opaquePixelsOutside(image, QRect()) > 10);
    }

    void disabledComboArrowIsEmbossed()
    {
        QComboBox combo;
        combo.resize(120, 30);
        combo.setProperty("nuvv_plain", true);
        combo.setProperty("nuvv_flat", true);
        // The plain flat look leaves only the arrow, so finding these two conspicuous colours
        // shows that the arrow itself is drawn with the Light and Mid colours of the disabled
        // palette group.
        QPalette palette = combo.palette();
        palette.setColor(QPalette::Disabled, QPalette::Light, Qt::yellow);
        palette.setColor(QPalette::Disabled, QPalette::Mid, Qt::magenta);
        combo.setPalette(palette);
        combo.setEnabled(false);
        const QImage image = paintCombo(&combo);
        QVERIFY(countColor(image, Qt::yellow, QRect(), 10) > 0);
        QVERIFY(countColor(image, Qt::magenta, QRect(), 10) > 5);
    }

    void editableComboFrames()
    {
        QComboBox combo;
        combo.setEditable(true);
        combo.resize(120, 30);
        QPalette palette = combo.palette();
        palette.setColor(QPalette::Base, Qt::white);
        combo.setPalette(palette);
        // Darkening white by 130 divides 255 by 1.3, about 196 per channel. The outline of a 120
        // by 30 box is 296 pixels long, so more than 100 matches indicate a frame and not stray
        // pixels.
        const QColor normalFrame = QColor(Qt::white).darker(130);
        QVERIFY(countColor(paintCombo(&combo), normalFrame, QRect(), 6) > 100);

        combo.setProperty("nuvv_flat", true);
        QCOMPARE(countColor(paintCombo(&combo), normalFrame, QRect(), 6), 0);

        combo.setProperty("nuvv_flat", false);
        combo.setProperty("nuvv_frame_color", QColor(Qt::red));
        const QImage red = paintCombo(&combo);
        QVERIFY(countColor(red, Qt::red, QRect(), 6) > 100);
        QCOMPARE(countColor(red, normalFrame, QRect(), 6), 0);
    }

    // Without a widget there are no dynamic properties to consult, and the style must still paint
    // from the option alone.
    void comboBoxWithoutWidget()
    {
        QStyleOptionComboBox option;
        option.rect = QRect(0, 0, 80, 24);
        option.subControls = QStyle::SC_All;
        option.state = QStyle::State_Enabled;
        QImage image(80, 24, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, nullptr);
        painter.end();
        QVERIFY(opaquePixelsOutside(image, QRect()) > 0);
    }

    void scrollBarColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("groove");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("outline");
        QTest::newRow("normal") << false << QColor("#eeeeee") << QColor("#cacaca") << QColor("#5c5e5b");
        QTest::newRow("dark") << true << QColor("#21242b") << QColor("#727784") << QColor("#535353");
    }

    void scrollBarColours()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, groove);
        QFETCH(QColor, fill);
        QFETCH(QColor, outline);
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(20);
        bar.resize(16, 200);
        bar.setProperty("nuvv_dark_theme", dark);
        const QImage image = grab(&bar);
        QVERIFY(countColor(image, groove) > 100);
        QVERIFY(countColor(image, fill) > 100);
        QVERIFY(countColor(image, outline, QRect(), 20) > 20);
    }

    // The dark look is chosen by a widget property, so a null widget has to fall back to the light
    // groove, with no pixel of the dark one.
    void scrollBarWithoutWidgetUsesTheNormalColours()
    {
        QStyleOptionSlider option;
        option.rect = QRect(0, 0, 16, 200);
        option.orientation = Qt::Vertical;
        option.maximum = 100;
        option.pageStep = 20;
        option.subControls = QStyle::SC_All;
        QImage image(16, 200, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        m_style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, nullptr);
        painter.end();
        QVERIFY(countColor(image, QColor("#eeeeee")) > 100);
        QCOMPARE(countColor(image, QColor("#21242b")), 0);
    }

    void sliderHandleFillsTheFirstQuarter_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    // The handle is 18 wide, so a 218-wide slider leaves 200 pixels of travel and the value 25
    // puts the handle at x 50 to 67. Probes 20 pixels from either end land clear of it, one on the
    // filled part and one on the unfilled part; right to left swaps them.
    void sliderHandleFillsTheFirstQuarter()
    {
        QFETCH(bool, rightToLeft);
        QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        QSlider slider(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.setValue(25);
        slider.resize(218, 30);
        const QColor handle("#3080ff");
        slider.setProperty("nuvv_handle_color", handle);
        const QImage image = grab(&slider);
        // The direction is application-wide and a failed check returns at once, so it is restored
        // before the first check to keep later tests left to right.
        QApplication::setLayoutDirection(Qt::LeftToRight);

        const int middle = 15;
        const int nearStart = rightToLeft ? 217 - 20 : 20;
        const int nearEnd = rightToLeft ? 20 : 217 - 20;
        QVERIFY(sameColor(pixel(image, nearStart, middle), handle.lighter(130), 4));
        QVERIFY(sameColor(pixel(image, nearEnd, middle), QColor("#e9e9e9"), 4));
        QVERIFY(countColor(image, handle, QRect(), 4) > 50); // the round handle
    }

    void sliderWithoutHandleColourShowsTheKnob()
    {
        QSlider slider(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.setValue(25);
        slider.resize(218, 30);
        const QImage image = grab(&slider);
        QVERIFY(countColor(image, QColor(191, 191, 191), QRect(150, 0, 68, 30)) > 20);
        QVERIFY(countColor(image, QColor("#F2F2F2"), QRect(), 4) > 50);
    }

    // Minimum and maximum are equal, so there is no span to divide by. The checked area starts at
    // x 30, past an 18-wide handle at the start, and covers the groove's 4 rows; no fill may
    // appear there.
    void sliderWithEmptyRange()
    {
        QSlider slider(Qt::Horizontal);
        slider.setRange(5, 5);
        slider.resize(100, 30);
        slider.setProperty("nuvv_handle_color", QColor("#3080ff"));
        const QImage image = grab(&slider);
        QCOMPARE(countColor(image, QColor("#3080ff").lighter(130), QRect(30, 13, 70, 4), 4), 0);
    }

    // The handle is centred in height, (30 - 18) / 2 = 6. At the maximum it starts at 200 - 18 =
    // 182, and since QRect::right() is inclusive its right edge is 199.
    void sliderGeometry()
    {
        QStyleOptionSlider option;
        option.rect = QRect(0, 0, 200, 30);
        option.orientation = Qt::Horizontal;
        option.maximum = 100;
        option.sliderPosition = 0;
        const QRect groove = m_style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove);
        const QRect handle = m_style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle);
        QCOMPARE(groove.size(), QSize(200, 4));
        QCOMPARE(handle, QRect(0, 6, 18, 18));
        QVERIFY(qAbs(groove.center().y() - handle.center().y()) <= 1);
        option.sliderPosition = 100;
        QCOMPARE(m_style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle).right(), 199);
        QVERIFY(m_style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderTickmarks).isNull());
    }

    void spinBoxArrowsStayBlackWhenDisabled()
    {
        QSpinBox spin;
        spin.resize(80, 26);
        spin.setEnabled(false);
        QStyleOptionSpinBox option;
        option.initFrom(&spin);
        option.subControls = QStyle::SC_All;
        const QRect up = m_style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &spin);
        const QRect down = m_style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, &spin);
        const QImage image = grab(&spin);
        QVERIFY(countColor(image, Qt::black, up, 30) > 2);
        QVERIFY(countColor(image, Qt::black, down, 30) > 2);
    }

    // Expected values are derived from the base style, so its own button sizes are not fixed here.
    // The buttons grow 5 pixels to the left and the edit field gives up the same 5 at its right,
    // so the change adds no overlap.
    void spinBoxButtonsAreWidened()
    {
        QStyleOptionSpinBox option;
        option.rect = QRect(0, 0, 80, 26);
        option.subControls = QStyle::SC_All;
        option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
        for (auto sub : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect base = m_style->baseStyle()->subControlRect(QStyle::CC_SpinBox, &option, sub);
            const QRect ours = m_style->subControlRect(QStyle::CC_SpinBox, &option, sub);
            QCOMPARE(ours, base.adjusted(-5, 0, 0, 0));
        }
        const QRect base = m_style->baseStyle()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField);
        QCOMPARE(m_style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField),
                 base.adjusted(0, 0, -5, 0));
    }

    // A bare QStyleOptionComplex lacks the fields these painters need, so each has to leave the
    // image untouched. SC_All is set so that nothing is skipped merely because it was not
    // requested.
    void paintersIgnoreOptionsOfAnotherKind()
    {
        QStyleOptionComplex wrong;
        wrong.rect = QRect(0, 0, 40, 40);
        wrong.subControls = QStyle::SC_All;
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QStyleOptionComplex* complex = &wrong;
        m_style->drawComboBox(complex, &painter, nullptr);
        m_style->drawSpinBox(complex, &painter, nullptr);
        m_style->drawScrollBar(complex, &painter, nullptr);
        m_style->drawSlider(complex, &painter, nullptr);
        painter.end();
        QCOMPARE(opaquePixelsOutside(image, QRect()), 0);
    }
};

NUVV_TEST_MAIN(TestComplexControls)
#include "tst_complexcontrols.moc"
