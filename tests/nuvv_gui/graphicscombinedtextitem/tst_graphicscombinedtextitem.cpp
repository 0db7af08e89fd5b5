/*
 * Checks an item that shows one number as two texts, the second holding the third and fourth
 * decimals in a font of its own. A value and a precision go in through setValue or an animated
 * property; the tests follow them to the two strings, then to the rectangles measured from the
 * fonts, and last to painted pixels. The expected strings use English separators, so the locale is
 * checked before anything else.
 */
#include "testmain.h"

#include "graphics/graphicscombinedtextitem.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalSpy>

#include <cmath>
#include <limits>

class TestGraphicsCombinedTextItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the other tests if it fails. Under another locale
    // "1,234.50" could have other separators, and many rows would fail for no fault of the item.
    void initTestCase()
    {
        QCOMPARE(QLocale::system().name(), QStringLiteral("en_US"));
    }

    void newItem()
    {
        GraphicsCombinedTextItem item;
        QCOMPARE(item.type(), QGraphicsItem::UserType + 1);
        QCOMPARE(item.firstText(), QStringLiteral("+0.00"));
        QCOMPARE(item.secondText(), QStringLiteral("00"));
        QCOMPARE(item.precision(), 4);
        QCOMPARE(item.brush().style(), Qt::SolidPattern);
        QGraphicsItem* asItem = &item;
        // qgraphicsitem_cast compares type() with the class's Type constant, so the two have to
        // agree for the cast to succeed.
        QCOMPARE(qgraphicsitem_cast<GraphicsCombinedTextItem*>(asItem), &item);
    }

    // Precision is held within 0 to 4 and digits are cut, not rounded: 3.14159 at precision 9 is
    // stored as 4 and gives "+3.14" and "15", where rounding would give "16". The value -1 and
    // values that are not finite show "N/A" without a symbol but still store the precision. A null
    // QChar means no symbol.
    void texts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QChar>("symbol");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("storedPrecision");
        QTest::newRow("zero") << 0.0 << 4 << QChar('+') << "+0.00" << "00" << 4;
        QTest::newRow("no value") << -1.0 << 2 << QChar('+') << "N/A" << "" << 2;
        QTest::newRow("groups, precision 2") << 1234.5 << 2 << QChar() << "1,234.50" << "" << 2;
        QTest::newRow("groups, precision 0") << 1234.5 << 0 << QChar() << "1,234" << "" << 0;
        QTest::newRow("cut, not rounded") << 1234.99 << 0 << QChar() << "1,234" << "" << 0;
        QTest::newRow("precision above 4") << 3.14159 << 9 << QChar('+') << "+3.14" << "15" << 4;
        QTest::newRow("negative precision") << 3.14159 << -3 << QChar('+') << "+3" << "" << 0;
        QTest::newRow("NaN") << std::nan("") << 4 << QChar('+') << "N/A" << "" << 4;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 4 << QChar('+') << "N/A" << "" << 4;
        QTest::newRow("minus infinite") << -std::numeric_limits<double>::infinity() << 4 << QChar() << "N/A" << ""
                                        << 4;
    }

    void texts()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(QChar, symbol);
        GraphicsCombinedTextItem item;
        item.setSymbol(symbol);
        item.setValue(value, precision);
        QTEST(item.firstText(), "first");
        QTEST(item.secondText(), "second");
        QTEST(item.precision(), "storedPrecision");
        QVERIFY(!item.boundingRect().isEmpty());
    }

    // The same value at another precision is shown again; the same pair changes nothing.
    void samePrecisionChangesNothing()
    {
        GraphicsCombinedTextItem item;
        item.setValue(5.5, 4);
        // The value is the same, so a check for changes has to compare the precision too, or the
        // old decimals would stay.
        item.setValue(5.5, 0);
        QCOMPARE(item.firstText(), QStringLiteral("+5"));
        const QRectF before = item.boundingRect();
        item.setValue(5.5, 0);
        QCOMPARE(item.boundingRect(), before);
    }

    void symbolGoesAfterInRightToLeft()
    {
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        GraphicsCombinedTextItem item;
        item.setValue(2.5, 4);
        // The direction matters while setValue builds the texts. It is restored before the checks,
        // because a failed QCOMPARE returns at once and would leave later tests running right to
        // left.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(item.firstText(), QStringLiteral("2.50"));
        QCOMPARE(item.secondText(), QStringLiteral("+00"));
    }

    // What an animation writes keeps the precision of the last setValue.
    void animatedValueKeepsPrecision()
    {
        GraphicsCombinedTextItem item;
        item.setValue(10.0, 2);
        QPropertyAnimation animation(&item, "value");
        animation.setDuration(50);
        animation.setStartValue(10.0);
        // Cut to two decimals this is 2.34, while rounding would give 2.35. If the animation reset
        // the precision to 4, the second text would be "56" instead of empty.
        animation.setEndValue(2.345678);
        QSignalSpy finished(&animation, &QAbstractAnimation::finished);
        animation.start();
        // The animation advances only while the event loop runs, which this wait provides.
        QVERIFY(finished.wait(2000));
        QCOMPARE(item.value(), 2.345678);
        QCOMPARE(item.precision(), 2);
        QCOMPARE(item.firstText(), QStringLiteral("+2.34"));
        QCOMPARE(item.secondText(), QString());
    }

    // The rectangle holds both texts with the margins; the pen widens only the bounds.
    void geometry()
    {
        GraphicsCombinedTextItem item;
        QFont big = item.font();
        big.setPixelSize(20);
        item.setFont(big);
        item.setMargins(QMarginsF(5, 2, 5, 0));
        item.setValue(12.3456, 4);
        const QFontMetricsF first(big);
        const QFontMetricsF second(item.secondFont());
        const QRectF background = item.backgroundRect();
        QCOMPARE(background.topLeft(), QPointF(0, 0));
        // The 10 is the left and right margin together; the 2 in the height is the top margin, as
        // the bottom one is 0. The height comes from the first font alone.
        QCOMPARE(background.width(), first.horizontalAdvance("+12.34") + second.horizontalAdvance("56") + 10);
        QCOMPARE(background.height(), first.height() + 2);
        item.setPen(QPen(Qt::white, 4));
        // Half the pen width, 2, is added on the left and top, but the full 4 on the right and
        // bottom, so the bounds grow by 6 each way.
        QCOMPARE(item.boundingRect(), background.adjusted(-2, -2, 4, 4));
    }

    // A bubble fills its rounded rectangle and nothing outside it.
    void painting()
    {
        QImage image(80, 40, QImage::Format_ARGB32);
        // Clearing to transparent first means that a pixel with alpha 0 was not touched by the
        // item. The style option is null, so paint has to work without it.
        const auto paintItem = [&image](GraphicsCombinedTextItem& item) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            item.paint(&painter, nullptr);
        };
        GraphicsCombinedTextItem bubble;
        bubble.setBrush(QColor("#76C12D"));
        bubble.setPen(QPen(Qt::white));
        bubble.setMargins(QMarginsF(5, 2, 5, 0));
        bubble.setValue(0.5, 4);
        paintItem(bubble);
        // QRect::bottomRight() is the last pixel inside the rectangle; two pixels further in lies
        // the fill, clear of the white pen.
        const QPoint inside = bubble.backgroundRect().toRect().bottomRight() - QPoint(2, 2);
        QCOMPARE(image.pixelColor(inside), QColor("#76C12D"));
        // The last pixel of the 80 x 40 image has to lie outside the bubble, so a longer text or a
        // larger font would need a larger image.
        QCOMPARE(image.pixelColor(79, 39).alpha(), 0);
    }
};

NUVV_TEST_MAIN(TestGraphicsCombinedTextItem)
#include "tst_graphicscombinedtextitem.moc"
