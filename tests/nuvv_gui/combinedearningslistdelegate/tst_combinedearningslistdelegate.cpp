/*
 * Paints single earnings rows through the delegate into a recorder and compares the recorded
 * texts, fonts, positions, pixmaps and fills with values worked out from the same font metrics.
 * row() builds an item, PaintedRow paints it once while being constructed, and the tests then
 * query the recording, so no widget is needed. The last test goes the whole way instead: a
 * scripted service answer fills the real model, which a list view shows in both schemes. The
 * layout direction belongs to the application and is set back before each test.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedin.h"
#include "support/gui/paintrecorder.h"

#include "earnings/combinedearningslistdelegate.h"
#include "models/combinedearningsmodel.h"
#include "util/fonts.h"
#include "widgets/applicationstyle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

// The row is 300 x 36. Taking 16 off the sides and 6 off top and bottom leaves a content box from
// (16, 6) to (284, 30), 268 x 24, with its vertical centre at 18. The expected positions below
// follow from these numbers.
const QRectF kRow(0, 0, 300, 36);
const QRectF kContent = kRow.adjusted(16, 6, -16, -6);

// Builds an item with the roles the delegate reads. Kind 1 is painted as a coin amount and 2 as a
// percentage. The caller owns the item until appendRow() hands it to a model.
QStandardItem* row(const QString& name, const QString& value, int kind)
{
    auto* item = new QStandardItem(name);
    item->setData(value, CombinedEarningsModel::ValueRole);
    item->setData(kind, CombinedEarningsModel::ValueTypeRole);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    item->setData(QIcon(icon), Qt::DecorationRole);
    return item;
}

// What the delegate paints for one row of `model` in `rect`.
struct PaintedRow
{
    // Painting happens entirely in the constructor. The painter is local and ends there, so the
    // recording is finished before a test looks at it.
    PaintedRow(const CombinedEarningsListDelegate& delegate, const QModelIndex& index,
               QStyle::State state = QStyle::State_Enabled, const QRectF& rect = kRow)
    {
        QStyleOptionViewItem option;
        option.rect = rect.toRect();
        option.state = state;
        // A colour unlikely to come from elsewhere, so that hover() can recognise a fill made with
        // the palette's highlight.
        option.palette.setColor(QPalette::Highlight, QColor("#123456"));
        QPainter painter(&recorder);
        delegate.paint(&painter, option, index);
    }
    // Finds a painted string by exact match. When there is none the result has an empty text,
    // which is what callers check for.
    PaintRecorder::Text text(const QString& text) const
    {
        const QList<PaintRecorder::Text> texts = recorder.texts();
        for (const PaintRecorder::Text& painted : texts) {
            if (painted.text == text)
                return painted;
        }
        return {};
    }
    PaintRecorder recorder;
};

// One entry of the service's answer. The id also serves as the label, and the value travels as a
// string, as in "123.4567".
QJsonObject source(const QString& id, const QString& value, const QString& type, int order)
{
    return QJsonObject{{"id", id},      {"defaultLabel", id}, {"value", value}, {"valueType", type},
                       {"groupId", 1}, {"order", order}};
}

} // namespace

class TestCombinedEarningsListDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected strings such as "123.45" need a decimal point, so a different system locale
        // should fail here and not in confusing ways later.
        QCOMPARE(QLocale::system().name(), QStringLiteral("en_US"));
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    }

    void init()
    {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void colorSchemes_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QColor>("amount");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("coin");
        QTest::newRow("Misty") << int(ApplicationStyle::Misty) << QColor(Qt::black) << QColor("#2C2F38")
                               << QColor(Qt::black);
        QTest::newRow("Onyx") << int(ApplicationStyle::Onyx) << QColor(Qt::white) << QColor("#D3D3D3")
                              << QColor(Qt::white);
    }

    // Without a colour of its own a row takes the amount colour for the value and the text
    // colour for the name; the coin follows the scheme. The coin stays 14 x 14 at any scale.
    void colorSchemes()
    {
        QFETCH(int, scheme);
        QFETCH(QColor, amount);
        QFETCH(QColor, text);
        QFETCH(QColor, coin);
        CombinedEarningsListDelegate delegate;
        QCOMPARE(delegate.objectName(), QStringLiteral("CombinedEarningsListDelegate"));
        // Before a scheme is set the delegate has neither colours nor a coin; setColorScheme()
        // supplies them.
        QVERIFY(!delegate.textColor().isValid());
        QVERIFY(delegate.coin().isNull());
        delegate.setColorScheme(ApplicationStyle::ColorScheme(scheme));
        QCOMPARE(delegate.amountColor(), amount);
        QCOMPARE(delegate.textColor(), text);
        // Dividing by the device pixel ratio turns pixels into logical size: a 28 x 28 pixmap at
        // ratio 2 counts as 14 x 14.
        QCOMPARE(QSizeF(delegate.coin().size()) / delegate.coin().devicePixelRatio(), QSizeF(14, 14));
        const QImage coinImage = delegate.coin().toImage();
        // Samples the coin near its top edge, halfway across. rgb() leaves the alpha out, so a
        // slightly transparent edge pixel does not matter.
        QCOMPARE(coinImage.pixelColor(coinImage.width() / 2, 1).rgb(), coin.rgb());

        QStandardItemModel model;
        // The four decimals are painted as two strings, "123.45" and "67", and both have to carry
        // the amount colour.
        model.appendRow(row("Make Calls", "123.4567", 1));
        PaintedRow painted(delegate, model.index(0, 0));
        QCOMPARE(painted.text("123.45").color, amount);
        QCOMPARE(painted.text("67").color, amount);
        QCOMPARE(painted.text("Make Calls").color, text);
    }

    void rowColourWins()
    {
        CombinedEarningsListDelegate delegate;
        delegate.setColorScheme(ApplicationStyle::Misty);
        QStandardItemModel model;
        QStandardItem* total = row("Total", "5", 1);
        // A foreground set on the item takes precedence over both scheme colours, for the value as
        // well as the name. The value "5" also shows that missing decimals are filled up to
        // "5.00".
        total->setForeground(QColor("#74C31A"));
        model.appendRow(total);
        PaintedRow painted(delegate, model.index(0, 0));
        QCOMPARE(painted.text("5.00").color, QColor("#74C31A"));
        QCOMPARE(painted.text("Total").color, QColor("#74C31A"));
    }

    void amount_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }

    // "123.45" in bold with letter spacing, a smaller "67" right after it on the same
    // baseline without covering it, the coin 4 before the bold part, all centred on the row.
    void amount()
    {
        QFETCH(bool, rightToLeft);
        // Must come before PaintedRow: a QStyleOption takes its direction from the application
        // when it is constructed.
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        CombinedEarningsListDelegate delegate;
        delegate.setColorScheme(ApplicationStyle::Misty);
        QStandardItemModel model;
        model.appendRow(row("Make Calls", "123.4567", 1));
        PaintedRow painted(delegate, model.index(0, 0));

        const PaintRecorder::Text first = painted.text("123.45");
        const PaintRecorder::Text second = painted.text("67");
        QVERIFY(!first.text.isEmpty());
        QVERIFY(!second.text.isEmpty());
        QCOMPARE(first.font.bold(), true);
        QCOMPARE(first.font.letterSpacingType(), QFont::AbsoluteSpacing);
        QCOMPARE(first.font.letterSpacing(), 0.5);
        QVERIFY(second.font.pointSizeF() < first.font.pointSizeF());
        QCOMPARE(first.origin.y(), second.origin.y());

        // Rebuilds the delegate's font for the bold part. Without the same letter spacing the
        // measured width, and with it the expected positions, would be off.
        QFont big = Fonts::bold10();
        big.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        const qreal firstWidth = QFontMetricsF(big).horizontalAdvance("123.45");
        const qreal secondWidth = QFontMetricsF(Fonts::normal7()).boundingRect("67").width();
        // x2 is where the small part starts. If it were 10 wide, that would be 284 - 10 = 274 from
        // left to right and 16 + 10 + 16 = 42 from right to left.
        const qreal x2 = rightToLeft ? kContent.left() + secondWidth + 16 : kContent.right() - secondWidth;
        QCOMPARE(second.origin.x(), x2);
        // The bold part precedes the small one in both directions, with half a unit between them.
        // With a bold width of 40 and x2 at 274 it starts at 233.5.
        QCOMPARE(first.origin.x(), x2 - firstWidth - 0.5);
        // The spaced-out bold part ends before the small one begins.
        QVERIFY(first.origin.x() + QFontMetricsF(first.font).horizontalAdvance(first.text) <= second.origin.x());
        // The baseline centres the bold text's box on the row.
        QRectF box = QFontMetricsF(big).boundingRect("123.45");
        // Centred on the row, the box has its middle at 18. A box 16 high would start at 10, and
        // with an ascent of 12 the baseline would lie at 22.
        box.moveCenter(kContent.center());
        QCOMPARE(first.origin.y(), box.top() + QFontMetricsF(big).ascent());

        // The pixmaps are recorded in painting order, the row's icon first and the coin second,
        // and the indexes below depend on that.
        QCOMPARE(painted.recorder.pixmaps().size(), 2);
        const QRectF icon = painted.recorder.pixmaps().at(0).target;
        // The icon is centred vertically, from 10 to 26. It sits at x = 16 from left to right and
        // at 284 - 16 = 268 from right to left.
        QCOMPARE(icon, QRectF(rightToLeft ? kContent.right() - 16 : kContent.left(), kContent.top() + 4, 16, 16));
        const QRectF coin = painted.recorder.pixmaps().at(1).target;
        QCOMPARE(coin.size(), QSizeF(14, 14));
        QCOMPARE(coin.center().y(), kContent.center().y());
        // The coin changes sides with the direction. With widths 40 and 10 its right edge is at
        // 274 - 44 = 230 from left to right, and its left edge at 42 + 10 + 4 = 56 from right to
        // left.
        if (rightToLeft)
            QCOMPARE(coin.left(), x2 + secondWidth + 4);
        else
            QCOMPARE(coin.right(), x2 - (firstWidth + 4));
    }

    // 12.5 as "12.50%" against the content's far edge; no further decimals.
    void percentage()
    {
        QFETCH(bool, rightToLeft);
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        CombinedEarningsListDelegate delegate;
        delegate.setColorScheme(ApplicationStyle::Misty);
        QStandardItemModel model;
        // The surplus decimals are cut and not rounded: 12.5678 becomes "12.56%", where rounding
        // would give "12.57%".
        model.appendRow(row("Network Health", "12.5678", 2));
        model.appendRow(row("Odd kind", "12.5", 0));
        // Replaces the kind with text that is no number. Such a row is painted in the percentage
        // form, not as an amount.
        model.item(1)->setData("not a number", CombinedEarningsModel::ValueTypeRole);
        for (int r = 0; r < 2; ++r) {
            PaintedRow painted(delegate, model.index(r, 0));
            const QString expected = r == 0 ? QStringLiteral("12.56%") : QStringLiteral("12.50%");
            const PaintRecorder::Text text = painted.text(expected);
            QVERIFY2(!text.text.isEmpty(), qPrintable(expected));
            QVERIFY(text.font.bold());
            // Measured without the letter spacing that amount() uses, as percentages are painted
            // in the plain bold font.
            const qreal width = QFontMetricsF(Fonts::bold10()).horizontalAdvance(expected);
            // From right to left the text starts exactly at the content's left edge. From left to
            // right the position comes from a subtraction of widths, so a small tolerance absorbs
            // floating point error.
            if (rightToLeft)
                QCOMPARE(text.origin.x(), kContent.left());
            else
                QVERIFY(qAbs(text.origin.x() + width - kContent.right()) < 0.01);
            // No coin beside a percentage.
            QCOMPARE(painted.recorder.pixmaps().size(), 1);
        }
    }

    void percentage_data()
    {
        // percentage() fetches the same column, so both tests share the two directions.
        amount_data();
    }

    // A long name is cut with an ellipsis before the value; a short one is whole.
    void longName_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("amount") << 1;
        QTest::newRow("percentage") << 2;
    }

    void longName()
    {
        QFETCH(int, kind);
        CombinedEarningsListDelegate delegate;
        delegate.setColorScheme(ApplicationStyle::Onyx);
        QStandardItemModel model;
        const QString name = QStringLiteral("A very long source name that never ends in this narrow list");
        model.appendRow(row(name, "98765.4321", kind));
        PaintedRow painted(delegate, model.index(0, 0));
        const QList<PaintRecorder::Text> texts = painted.recorder.texts();
        // How much of the name survives depends on the font, so the painted text is recognised by
        // its beginning and not by the whole string.
        const auto isName = [](const PaintRecorder::Text& t) { return t.text.startsWith(QStringLiteral("A very")); };
        const auto nameText = std::find_if(texts.begin(), texts.end(), isName);
        QVERIFY(nameText != texts.end());
        QVERIFY(nameText->text.endsWith(QChar(0x2026)));
        // The name starts at 16 + 32 = 48: the icon ends at 32 and 16 more are left free.
        QCOMPARE(nameText->origin.x(), kContent.left() + 32);
        const qreal nameRight = nameText->origin.x() + QFontMetricsF(Fonts::normal10()).horizontalAdvance(nameText->text);
        // Starts at the content's right edge and moves left to the leftmost text that is not the
        // name. That covers an amount in two parts as well as a percentage in one.
        qreal valueLeft = kContent.right();
        for (const PaintRecorder::Text& t : texts) {
            if (!isName(t))
                valueLeft = std::min(valueLeft, t.origin.x());
        }
        // An amount has its coin to the left of the digits, so the coin is what the name must not
        // reach. For a percentage the last pixmap is the row's own icon at the left, which would
        // make the check fail wrongly.
        if (kind == 1)
            valueLeft = std::min(valueLeft, painted.recorder.pixmaps().last().target.left());
        QVERIFY2(nameRight <= valueLeft, qPrintable(QStringLiteral("%1 > %2").arg(nameRight).arg(valueLeft)));
    }

    void hover_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("filled");
        // The highlight needs both flags: the mouse over the row and the row enabled. The other
        // two rows leave out one of them.
        QTest::newRow("hovered, enabled") << int(QStyle::State_MouseOver | QStyle::State_Enabled) << true;
        QTest::newRow("hovered, disabled") << int(QStyle::State_MouseOver) << false;
        QTest::newRow("enabled only") << int(QStyle::State_Enabled) << false;
    }

    void hover()
    {
        QFETCH(int, state);
        CombinedEarningsListDelegate delegate;
        delegate.setColorScheme(ApplicationStyle::Misty);
        QStandardItemModel model;
        model.appendRow(row("Go Shop", "1", 1));
        PaintedRow painted(delegate, model.index(0, 0), QStyle::State(state));
        const bool filled = std::any_of(painted.recorder.fills().cbegin(), painted.recorder.fills().cend(),
                                        [](const PaintRecorder::Fill& fill) {
                                            // The fill has to cover the full 300 x 36 row, margins
                                            // included, and not just the content box.
                                            return fill.rect == kRow && fill.color == QColor("#123456");
                                        });
        QTEST(filled, "filled");
    }

    // The rows of the locator's model, filled from the service, 36 high in both schemes.
    void rowsFromTheService()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        const QJsonArray items{source("total", "47.1234", "ZUBB_COIN", 1),
                               source("talk", "123.4567", "ZUBB_COIN", 2),
                               source("offerwall", "3.5", "ZUBB_COIN", 3),
                               source("missed", "0.0125", "ZUBB_COIN", 4),
                               source("networkhealth", "12.5", "PERCENTAGE", 5),
                               source("a source with a name far too long for the narrow column", "8.25", "ZUBB_COIN", 6)};
        const QJsonObject body{{"id", "COMBINED_EARNINGS_TAB"}, {"date", 1000.0}, {"expireTime", 61000.0},
                               {"refreshInterval", 30000.0}, {"items", items}};
        // The answer has to be scripted before requestCombinedEarnings() asks for this path below.
        service.script("GET", QStringLiteral("/v3/fivetabs/combined-earnings"),
                       {NuvvTest::TestAnswer::withStatus(200, QJsonDocument(body).toJson(QJsonDocument::Compact))});
        std::unique_ptr<Factory> factory = NuvvTest::signedInFactory(QStringLiteral("earner@talk.zubbapp.example"));
        QVERIFY(factory);
        CombinedEarningsModel* model = factory->combinedEarningsModel();
        // Created before the request, so that the signal cannot slip by between asking and
        // waiting.
        QSignalSpy changed(model, &CombinedEarningsModel::combinedEarningsChanged);
        model->requestCombinedEarnings();
        QVERIFY(changed.wait(10000));
        // The total is an ordinary row too, so six items give six rows.
        QCOMPARE(model->rowCount(), 6);

        for (const auto scheme : {ApplicationStyle::Misty, ApplicationStyle::Onyx}) {
            QListView list;
            // A view does not take ownership of its delegate; the parent makes sure it goes with
            // the list at the end of the pass.
            auto* delegate = new CombinedEarningsListDelegate(&list);
            delegate->setColorScheme(scheme);
            list.setItemDelegate(delegate);
            list.setModel(model);
            // Without a frame the viewport has the full width of the list.
            list.setFrameShape(QFrame::NoFrame);
            QPalette palette = list.palette();
            // Item views fill their background with the Base colour, so the screenshot gets the
            // scheme's window colour behind the rows.
            palette.setColor(QPalette::Base, ApplicationStyle::colorSchemeColor(scheme, QPalette::Window));
            list.setPalette(palette);
            // 6 * 36 = 216 is exactly the height of the rows, so no vertical scroll bar takes
            // width from the viewport.
            list.resize(260, 6 * 36);
            list.show();
            // A long name widens no row: the list does not scroll sideways.
            QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
            for (int r = 0; r < model->rowCount(); ++r) {
                QCOMPARE(list.visualRect(model->index(r, 0)).height(), 36);
                QCOMPARE(list.visualRect(model->index(r, 0)).width(), list.viewport()->width());
                QVERIFY(!qvariant_cast<QIcon>(model->index(r, 0).data(Qt::DecorationRole)).isNull());
            }
            const QString name = QStringLiteral("combined-earnings-") + ApplicationStyle::colorSchemeName(scheme).toLower();
            QVERIFY(!NuvvTest::saveScreenshot(&list, name).isEmpty());
        }
    }
};

NUVV_TEST_MAIN(TestCombinedEarningsListDelegate)
#include "tst_combinedearningslistdelegate.moc"
