/*
 * Checks the badge value that is built from a key such as "LEVEL02": the level read from the key,
 * the invite threshold, colour, title, texts, drawings and icon sizes. A small translator
 * installed before the first test turns some texts into German, which shows that they are looked
 * up in the right context. Keys with a table entry are compared in full, while malformed keys and
 * levels outside the table show which parts still answer and which stay empty.
 */
#include "testmain.h"

#include "backend/feather.h"

#include <QImage>
#include <QTranslator>

using Backend::Feather;

namespace {

// Stands in for a loaded translation file: answers only in the badge context.
class FeatherTranslator : public QTranslator
{
public:
    // Returning a null string tells Qt that this translator has no answer, so the lookup ends with
    // the source text unless another translator knows it. A title left out here therefore stays
    // English.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "Feather") != 0)
            return QString();
        if (qstrcmp(sourceText, "the Blue Feather") == 0)
            return QStringLiteral("die blaue Feder");
        if (qstrcmp(sourceText, "%1+ successful invites") == 0)
            return QStringLiteral("%1+ erfolgreiche Einladungen");
        return QString();
    }
};

// Whether the picture holds a visible pixel close to `color`.
bool showsColor(const QPixmap& pixmap, const QColor& color)
{
    // One known format, so that alpha and colour read the same way whatever the pixmap used.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Accepts fully opaque pixels whose channels each differ by at most 11: for #61c2f2
            // the red value 97 may range from 86 to 108. Half-transparent edge pixels are passed
            // over.
            if (pixel.alpha() == 255 && qAbs(pixel.red() - color.red()) < 12
                && qAbs(pixel.green() - color.green()) < 12 && qAbs(pixel.blue() - color.blue()) < 12)
                return true;
        }
    }
    // A null pixmap has no pixels to visit and also ends here.
    return false;
}

} // namespace

class TestFeather : public QObject
{
    Q_OBJECT

private:
    // A member, so that it stays installed for all tests; a QTranslator removes itself from the
    // application when it is destroyed.
    FeatherTranslator m_translator;

private slots:
    void initTestCase()
    {
        // The level table takes its titles from the translators present at first use.
        QCoreApplication::installTranslator(&m_translator);
    }

    // One row for each level with a table entry. The size is the one for use 4, where level 8 is
    // wider than it is high, unlike the others.
    void knownLevels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("invites");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1") << "LEVEL01" << 1 << "2" << "#b6b9bf" << QSize(24, 28);
        QTest::newRow("2") << "LEVEL02" << 2 << "10" << "#61c2f2" << QSize(24, 28);
        QTest::newRow("3") << "LEVEL03" << 3 << "20" << "#74c31a" << QSize(24, 28);
        QTest::newRow("4") << "LEVEL04" << 4 << "50" << "#ed5145" << QSize(24, 28);
        QTest::newRow("5") << "LEVEL05" << 5 << "100" << "#df0074" << QSize(24, 28);
        QTest::newRow("6") << "LEVEL06" << 6 << "200" << "#ff8201" << QSize(24, 28);
        QTest::newRow("7") << "LEVEL07" << 7 << "500" << "#ff8201" << QSize(24, 28);
        QTest::newRow("8") << "LEVEL08" << 8 << "1000" << "#df0075" << QSize(32, 20);
    }
    void knownLevels()
    {
        QFETCH(QString, key);
        QFETCH(int, level);
        QFETCH(QString, invites);
        QFETCH(QString, color);
        QFETCH(QSize, size);
        const Feather feather(key);
        QCOMPARE(feather.key(), key);
        QCOMPARE(feather.level(), level);
        QVERIFY(feather.isValid());
        QCOMPARE(Feather::threshold(key), invites);
        QCOMPARE(Feather::color(key), QColor(color));
        QVERIFY(!Feather::title(key).isEmpty());
        // The name drops the leading zero of the key: "LEVEL03" gives "LEVEL3".
        QCOMPARE(feather.name(), QStringLiteral("LEVEL%1").arg(level));
        // For level 2 this makes "LEVEL2 - 10+ erfolgreiche Einladungen", so the invite count is
        // filled in after the phrase has been translated.
        QCOMPARE(feather.text(), QStringLiteral("LEVEL%1 - %2+ erfolgreiche Einladungen").arg(level).arg(invites));
        QCOMPARE(feather.iconSize(4), size);

        // Both drawings exist, render at the badge size and show the level's colour.
        QVERIFY(!feather.icon().isNull());
        QVERIFY(!feather.extIcon().isNull());
        const QPixmap plain = feather.iconPixmap(4);
        const QPixmap extended = feather.pixmap(4);
        QCOMPARE(plain.size(), size);
        QCOMPARE(extended.size(), size);
        // Use 5 is the largest size in the table below, 40x44 or 70x44 for level 8, which leaves
        // more solid pixels to find the colour in than use 4.
        QVERIFY(showsColor(feather.iconPixmap(5), QColor(color)));
        QVERIFY(showsColor(feather.pixmap(5), QColor(color)));
        // Guards against both getters returning the same drawing.
        QVERIFY(plain.toImage() != extended.toImage());
    }

    void titlesTranslatedInBadgeContext()
    {
        QCOMPARE(Feather::title("LEVEL02"), QStringLiteral("die blaue Feder"));
        // The translator has no entry for this title, so the source text comes through unchanged.
        QCOMPARE(Feather::title("LEVEL08"), QStringLiteral("the Zubb Hat"));
        // A key without a table entry gives empty texts and an invalid colour.
        QCOMPARE(Feather::title("LEVEL99"), QString());
        QVERIFY(!Feather::color("LEVEL99").isValid());
        QCOMPARE(Feather::threshold("LEVEL99"), QString());
    }

    // Reading the level and finding the table entry are separate steps. "LEVEL3" and "5" yield
    // levels 3 and 5, but the table is keyed by the full "LEVEL03" form, so they have no icons and
    // no threshold, and the text has nothing before the plus sign. Keys that don't parse give -1.
    void otherKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("hasIcons");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "" << -1 << false << "";
        QTest::newRow("lower case") << "level03" << -1 << false << "";
        QTest::newRow("words") << "LEVELgold" << -1 << false << "";
        QTest::newRow("zero") << "LEVEL00" << 0 << false << "";
        QTest::newRow("beyond table") << "LEVEL09" << 9 << false << "LEVEL9 - + erfolgreiche Einladungen";
        QTest::newRow("one digit") << "LEVEL3" << 3 << false << "LEVEL3 - + erfolgreiche Einladungen";
        QTest::newRow("bare number") << "5" << 5 << false << "LEVEL5 - + erfolgreiche Einladungen";
        // The minus sign is parsed as part of the number; the level is then below 1, so the badge
        // is invalid and has no text.
        QTest::newRow("negative") << "LEVEL-2" << -2 << false << "";
    }
    void otherKeys()
    {
        QFETCH(QString, key);
        QFETCH(int, level);
        QFETCH(bool, hasIcons);
        QFETCH(QString, text);
        const Feather feather(key);
        QCOMPARE(feather.level(), level);
        QCOMPARE(Feather::levelFromKey(key), level);
        // Validity depends on the level being positive, not on a table entry: "LEVEL09" is valid
        // and still has no icons.
        QCOMPARE(feather.isValid(), level > 0);
        QCOMPARE(!feather.icon().isNull(), hasIcons);
        QCOMPARE(!feather.extIcon().isNull(), hasIcons);
        QVERIFY(feather.iconPixmap(4).isNull());
        QCOMPARE(feather.text(), text);
        // Unlike text(), this doesn't depend on validity: the threshold is empty for all these
        // keys, and the rest of the phrase remains.
        QCOMPARE(feather.requirementText(), QStringLiteral("+ erfolgreiche Einladungen"));
    }

    void sizesByUse_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("use");
        QTest::addColumn<QSize>("size");
        // The row index is the use number passed to iconSize(), so the order of the rows matters.
        const QList<QList<QSize>> table = {
            // level 7, level 8, other levels
            {{11, 16}, {17, 10}, {9, 16}},
            {{17, 24}, {14, 14}, {14, 24}},
            {{18, 26}, {28, 16}, {14, 24}},
            {{19, 28}, {31, 18}, {16, 28}},
            {{24, 28}, {32, 20}, {24, 28}},
            {{40, 44}, {70, 44}, {40, 44}},
            {{24, 26}, {24, 26}, {24, 26}},
        };
        const QStringList keys{"LEVEL07", "LEVEL08", "LEVEL02"};
        for (int use = 0; use < table.size(); ++use) {
            for (int column = 0; column < keys.size(); ++column) {
                // Makes 21 rows, such as "use 4 LEVEL08", which expects 32x20.
                QTest::addRow("use %d %s", use, qPrintable(keys.at(column)))
                    << keys.at(column) << use << table.at(use).at(column);
            }
        }
        QTest::newRow("unknown level, use 4") << "" << 4 << QSize(24, 28);
        QTest::newRow("unknown level, use 0") << "" << 0 << QSize(9, 16);
        // An unknown level takes the sizes of the last column, except for use 6, where it gets an
        // invalid QSize. A use outside 0 to 6 gives the same invalid size for known levels too.
        QTest::newRow("unknown level, use 6") << "" << 6 << QSize();
        QTest::newRow("level 0, use 6") << "LEVEL00" << 6 << QSize();
        QTest::newRow("use 7") << "LEVEL08" << 7 << QSize();
        QTest::newRow("use -1") << "LEVEL01" << -1 << QSize();
    }
    void sizesByUse()
    {
        QFETCH(QString, key);
        QFETCH(int, use);
        QFETCH(QSize, size);
        QCOMPARE(Feather(key).iconSize(use), size);
    }

    void queuedSignalType()
    {
        const Feather feather(QStringLiteral("LEVEL05"));
        // A queued connection can carry the type only if it is registered under this name. The
        // check comes before QVariant::fromValue(), which could register the type itself and hide
        // a missing registration.
        QVERIFY(QMetaType::type("Backend::Feather") != QMetaType::UnknownType);
        QCOMPARE(QVariant::fromValue(feather).value<Feather>().level(), 5);
    }
};

NUVV_TEST_MAIN(TestFeather)
#include "tst_feather.moc"
