/*
 * Checks that each font preset pairs the system message font's family with a fixed point size,
 * weight and slant. The data table holds the preset functions themselves, and Qt Test runs the
 * test body once per row, so each font is built inside the row that checks it. The preset without
 * a fixed size has its own test, since its expected size must be read from Qt at run time.
 */
#include "testmain.h"
#include "util/fonts.h"
#include "util/systemfonts.h"

#include <functional>

using FontFunction = std::function<QFont()>;
// addColumn and QFETCH go through Qt's meta-type system, which has to know this std::function type
// before it can serve as a column type.
Q_DECLARE_METATYPE(FontFunction)

class TestFonts : public QObject
{
    Q_OBJECT

private slots:
    void presets_data()
    {
        QTest::addColumn<FontFunction>("make");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        // The weight column is declared as int, so the enum values are copied into ints first;
        // streamed directly they would have the enum's type instead.
        const int normal = QFont::Normal;
        const int bold = QFont::Bold;
        // Every value must have exactly its column's type, in column order, hence the explicit
        // wrapping of each function in FontFunction.
        QTest::newRow("normal7") << FontFunction(Fonts::normal7) << 7 << normal << false;
        QTest::newRow("normal8") << FontFunction(Fonts::normal8) << 8 << normal << false;
        QTest::newRow("bold8") << FontFunction(Fonts::bold8) << 8 << bold << false;
        QTest::newRow("normal9") << FontFunction(Fonts::normal9) << 9 << normal << false;
        QTest::newRow("bold9") << FontFunction(Fonts::bold9) << 9 << bold << false;
        QTest::newRow("normal10") << FontFunction(Fonts::normal10) << 10 << normal << false;
        QTest::newRow("bold10") << FontFunction(Fonts::bold10) << 10 << bold << false;
        QTest::newRow("normal11") << FontFunction(Fonts::normal11) << 11 << normal << false;
        QTest::newRow("bold11") << FontFunction(Fonts::bold11) << 11 << bold << false;
        QTest::newRow("normal12") << FontFunction(Fonts::normal12) << 12 << normal << false;
        QTest::newRow("italic12") << FontFunction(Fonts::italic12) << 12 << normal << true;
        QTest::newRow("bold13") << FontFunction(Fonts::bold13) << 13 << bold << false;
        QTest::newRow("normal14") << FontFunction(Fonts::normal14) << 14 << normal << false;
        QTest::newRow("bold14") << FontFunction(Fonts::bold14) << 14 << bold << false;
        QTest::newRow("bold15") << FontFunction(Fonts::bold15) << 15 << bold << false;
        QTest::newRow("normal17") << FontFunction(Fonts::normal17) << 17 << normal << false;
        QTest::newRow("normal22") << FontFunction(Fonts::normal22) << 22 << normal << false;
        QTest::newRow("bold22") << FontFunction(Fonts::bold22) << 22 << bold << false;
        QTest::newRow("normal28") << FontFunction(Fonts::normal28) << 28 << normal << false;
        QTest::newRow("normal30") << FontFunction(Fonts::normal30) << 30 << normal << false;
    }

    void presets()
    {
        QFETCH(FontFunction, make);
        QFETCH(int, pointSize);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        const QFont font = make();
        QCOMPARE(font.family(), Util::systemMessageFont().family());
        QCOMPARE(font.pointSize(), pointSize);
        QCOMPARE(font.weight(), weight);
        QCOMPARE(font.italic(), italic);
    }

    void systemKeepsTheDefaultSize()
    {
        const QFont font = Fonts::system();
        QCOMPARE(font.family(), Util::systemMessageFont().family());
        // A QFont built from the family name alone has the default point size, so this comparison
        // holds whatever that default is on the machine.
        QCOMPARE(font.pointSize(), QFont(Util::systemMessageFont().family()).pointSize());
        QVERIFY(!font.italic());
        QCOMPARE(font.weight(), int(QFont::Normal));
    }
};

NUVV_TEST_MAIN(TestFonts)
#include "tst_fonts.moc"
