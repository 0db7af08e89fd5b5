/*
 * Checks the helpers that shrink a font step by step until a text fits into a square or a line
 * fits a height. The expected sizes come from fits() and from walkedDown(), a plain loop that
 * tries one size after another, so a faster search in the helper has to end at exactly the same
 * size. Sizes are in points, limits in the units of the font metrics. The last tests fix the edge
 * cases: a font that already fits, a limit nothing can meet, and a step that leads nowhere.
 */
#include "testmain.h"
#include "util/fontfitting.h"

#include <QFontMetricsF>

namespace {

// The limit is the side of a square: both the advance width of the text and the height of the font
// have to stay within it, and equality still fits.
bool fits(const QFont& font, const QString& text, qreal maxSize)
{
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(text) <= maxSize && metrics.height() <= maxSize;
}

// Every font uses the same family, so that measured sizes differ only by the point size.
QFont sized(qreal pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    return font;
}

// The size a walk down from the top, one step at a time, stops at: the first that fits,
// or the last positive one.
qreal walkedDown(qreal top, const QString& text, qreal maxSize, qreal step)
{
    qreal size = top;
    // The size stays above zero: from 9 in steps of 2 with nothing fitting, it goes 9, 7, 5, 3, 1
    // and stops, because the next would be -1. Exactly zero is refused too, so 12 in steps of 1
    // ends at 1.
    while (!fits(sized(size), text, maxSize) && size - step > 0)
        size -= step;
    return size;
}

} // namespace

class TestFontFitting : public QObject
{
    Q_OBJECT

private slots:
    void fitToSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("maxSize");
        QTest::newRow("width decides") << "WWWWWW" << qreal(60);
        QTest::newRow("height decides") << "i" << qreal(20);
        QTest::newRow("initials") << "AB" << qreal(32);
    }

    void fitToSize()
    {
        QFETCH(QString, text);
        QFETCH(qreal, maxSize);
        // The start of 40 is a multiple of the half-point step, so the size one step larger,
        // tested below, is one the search could have chosen.
        const QFont fitted = Util::fitFontToSize(sized(40), text, maxSize, 0.5);
        QVERIFY(fits(fitted, text, maxSize));
        // The largest size that fits: one step more would not.
        QVERIFY(!fits(sized(fitted.pointSizeF() + 0.5), text, maxSize));
        QCOMPARE(fitted.family(), QStringLiteral("DejaVu Sans"));
    }

    // The fitting starts where the first measure points and steps from there: it ends where
    // a walk from the top, size by size, ends, avatar initials included.
    void fitEndsWhereAWalkFromTheTopEnds_data()
    {
        QTest::addColumn<qreal>("top");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("maxSize");
        QTest::addColumn<qreal>("step");
        QTest::newRow("avatar initials") << qreal(25.5) << "AB" << qreal(25.5) << qreal(1);
        QTest::newRow("small avatar") << qreal(11.3) << "W" << qreal(11.3) << qreal(1);
        QTest::newRow("wide text") << qreal(72) << "WWWWWWWWWW" << qreal(90) << qreal(1);
        QTest::newRow("half steps") << qreal(40) << "Mj" << qreal(33) << qreal(0.5);
        QTest::newRow("nothing fits") << qreal(9) << "WWWWWWWW" << qreal(2) << qreal(2);
        // No text fits a limit of zero or less, so these two rows must run down to the last
        // positive size instead of failing on a ratio of sizes.
        QTest::newRow("no room") << qreal(12) << "A" << qreal(0) << qreal(1);
        QTest::newRow("negative room") << qreal(12) << "A" << qreal(-5) << qreal(1);
    }

    void fitEndsWhereAWalkFromTheTopEnds()
    {
        QFETCH(qreal, top);
        QFETCH(QString, text);
        QFETCH(qreal, maxSize);
        QFETCH(qreal, step);
        // QCOMPARE compares floating-point numbers with a small tolerance, so rounding in repeated
        // subtraction from 11.3, for example, does not matter.
        QCOMPARE(Util::fitFontToSize(sized(top), text, maxSize, step).pointSizeF(),
                 walkedDown(top, text, maxSize, step));
    }

    void fitToHeight()
    {
        const QFont fitted = Util::fitFontToHeight(sized(40), 20, 1);
        QVERIFY(QFontMetricsF(fitted).height() <= 20);
        QVERIFY(QFontMetricsF(sized(fitted.pointSizeF() + 1)).height() > 20);
    }

    // Fitting only ever shrinks: with plenty of room the size stays at 8 and does not grow towards
    // the limit.
    void fittingFontIsKept()
    {
        QCOMPARE(Util::fitFontToSize(sized(8), "AB", 200, 1).pointSizeF(), 8.0);
        QCOMPARE(Util::fitFontToHeight(sized(8), 200, 1).pointSizeF(), 8.0);
    }

    void stopsAtTheSmallestPositiveSize()
    {
        // Nothing fits into 1, so the sizes run 10, 7, 4, 1 and end there, as -2 is no size. In
        // steps of 4 the next check runs 10, 6, 2.
        QCOMPARE(Util::fitFontToSize(sized(10), "WWWW", 1, 3).pointSizeF(), 1.0);
        QCOMPARE(Util::fitFontToHeight(sized(10), 1, 4).pointSizeF(), 2.0);
    }

    // A step of zero would never get anywhere and a negative one would enlarge the font, so both
    // return the font as it came, even though it does not fit.
    void unusableStepChangesNothing_data()
    {
        QTest::addColumn<qreal>("step");
        QTest::newRow("zero") << qreal(0);
        QTest::newRow("negative") << qreal(-1);
    }

    void unusableStepChangesNothing()
    {
        QFETCH(qreal, step);
        QCOMPARE(Util::fitFontToSize(sized(40), "WWWW", 10, step).pointSizeF(), 40.0);
        QCOMPARE(Util::fitFontToHeight(sized(40), 10, step).pointSizeF(), 40.0);
    }
};

NUVV_TEST_MAIN(TestFontFitting)
#include "tst_fontfitting.moc"
