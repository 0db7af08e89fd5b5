/*
 * Drives the earnings list from two sides: the view's overlay, through the calls that surround a
 * fetch, and the delegate, one painted row at a time. Row tests fill a small model with earning(),
 * paint an index into a recorder through paintRow() and read back texts and pixmaps in drawing
 * order, so a changed order in the delegate can break them. One test instead sends a JSON answer
 * through the real record and model classes. The layout direction belongs to the whole
 * application, so cleanup() puts it back.
 */
#include "testmain.h"

#include "screenshots.h"
#include "support/gui/paintrecorder.h"

#include "earnings/earningshistorydelegate.h"
#include "earnings/earningshistoryview.h"

#include "backend/earningshistory.h"
#include "backend/earningshistoryitem.h"
#include "models/earningshistorymodel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QStandardItemModel>

#include <ctime>
#include <memory>

namespace {

using Item = Backend::EarningsHistoryItem;
constexpr int rowWidth = 320;

// Noon of the local day, in the milliseconds the service sends.
qint64 localNoon(int year, int month, int day)
{
    // Built in local time, so a row shows this date and 12:00 in whatever zone the test runs.
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch();
}

QPixmap flag()
{
    QPixmap picture(16, 12);
    picture.fill(Qt::darkBlue);
    return picture;
}

// Amount and source are QVariants so that a test can store a text that is no number, such as
// "lots" or "x". The caller owns the item until appendRow() hands it to a model.
QStandardItem* earning(const QVariant& amount, qint64 msecs, const QVariant& source, int level)
{
    auto* item = new QStandardItem;
    item->setData(flag(), Qt::DecorationRole);
    item->setData(amount, EarningsHistoryModel::AmountRole);
    item->setData(qlonglong(msecs), EarningsHistoryModel::EarningDateRole);
    item->setData(source, EarningsHistoryModel::TypeRole);
    item->setData(level, EarningsHistoryModel::LevelRole);
    return item;
}

// Paints one row into a recorder. The default height of 26 is that of a row without a year header;
// a row with one is painted at the height sizeHint() gives.
std::unique_ptr<PaintRecorder> paintRow(const QModelIndex& index, int height = 26)
{
    auto recorder = std::make_unique<PaintRecorder>();
    EarningsHistoryDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, rowWidth, height);
    // The painter ends on return, after the pointer has moved to the caller. The recorder lives on
    // the heap, so the painter's device is still there at that moment.
    QPainter painter(recorder.get());
    delegate.paint(&painter, option, index);
    return recorder;
}

QStringList textsOf(const PaintRecorder& recorder)
{
    QStringList texts;
    for (const PaintRecorder::Text& text : recorder.texts())
        texts << text.text;
    return texts;
}

QImage iconImage(const QString& name)
{
    return QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/%1_16x16.svg").arg(name))
        .pixmap(QSize(16, 16))
        .toImage();
}

// The 16 x 16 picture drawn in the middle of the row.
QImage sourcePicture(const PaintRecorder& recorder)
{
    // Size and centre together pick the picture: the flag is 16 x 12, the coin 12 x 12, and the
    // centre must lie at 320 / 2 = 160. Without a match the image is null.
    for (const PaintRecorder::Pixmap& pixmap : recorder.pixmaps())
        if (pixmap.target.size() == QSizeF(16, 16) && qFuzzyCompare(pixmap.target.center().x(), rowWidth / 2.0))
            return pixmap.pixmap.toImage();
    return {};
}

// Found by object name: renaming the label in the view makes this null, and the tests use the
// pointer unchecked.
QLabel* statusOf(EarningsHistoryView& view)
{
    return view.findChild<QLabel*>(QStringLiteral("statusLabel"));
}

QLabel* spinnerOf(EarningsHistoryView& view)
{
    return view.findChild<QLabel*>(QStringLiteral("spinnerLabel"));
}

} // namespace

class TestEarningsList : public QObject
{
    Q_OBJECT

private slots:
    // Runs after a failed test too, so the direction set by rightToLeftMirrors() does not reach
    // the next one.
    void cleanup() { QApplication::setLayoutDirection(Qt::LeftToRight); }

    void overlayFollowsTheFetch_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("empty answer") << false;
        QTest::newRow("failed answer") << true;
    }

    void overlayFollowsTheFetch()
    {
        QFETCH(bool, failed);
        Q_UNUSED(failed) // The card sends both answers to the same slot.
        QStandardItemModel model;
        EarningsHistoryView view;
        view.setModel(&model);
        view.resize(336, 225);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(statusOf(view)->text(), QStringLiteral("Fetching, please wait..."));

        view.showFetching();
        QVERIFY(statusOf(view)->isVisible());
        QVERIFY(spinnerOf(view)->isVisible());
        QTRY_VERIFY(!spinnerOf(view)->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(spinnerOf(view)->size(), QSize(56, 56));

        // The model is still empty, so the answer swaps the waiting text for the empty one and
        // takes away the spinner alone.
        view.showFetchResult();
        QCOMPARE(statusOf(view)->text(), QStringLiteral("You have no earnings on record"));
        QVERIFY(statusOf(view)->isVisible());
        QVERIFY(!spinnerOf(view)->isVisible());
    }

    void rowsHideTheOverlay()
    {
        QStandardItemModel model;
        EarningsHistoryView view;
        view.setModel(&model);
        view.show();
        view.showFetching();
        // The row arrives between request and answer: the overlay has to go at the insertion,
        // before showFetchResult() is called.
        model.appendRow(earning(QStringLiteral("1.5"), localNoon(2025, 5, 1), Item::SHOP, 0));
        QWidget* overlay = view.findChild<QWidget*>(QStringLiteral("fetchOverlay"));
        QVERIFY(!overlay->isVisible());
        // With rows, a new request shows no spinner.
        view.showFetching();
        QVERIFY(!overlay->isVisible());
        view.showFetchResult();
        QVERIFY(!statusOf(view)->isVisible());
    }

    void sourceAndLevel_data()
    {
        QTest::addColumn<QVariant>("source");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("levelText");
        // Level 0 reads as SELF for sources such as 9 and SHOP but as 1-8 for source 0; -1 reads
        // as 1-8 and 3 as itself. A source that is no number behaves like source 0.
        QTest::newRow("two self sources") << QVariant(9) << 0 << "bag" << "SELF";
        QTest::newRow("unknown") << QVariant(0) << 0 << "bag" << "1-8";
        QTest::newRow("unknown at level 3") << QVariant(0) << 3 << "bag" << "3";
        QTest::newRow("games, network") << QVariant(int(Item::GAMES)) << -1 << "play_games" << "1-8";
        QTest::newRow("shop, own") << QVariant(int(Item::SHOP)) << 0 << "go_shop" << "SELF";
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 0 << "bag" << "1-8";
    }

    void sourceAndLevel()
    {
        QFETCH(QVariant, source);
        QFETCH(int, level);
        QFETCH(QString, icon);
        QFETCH(QString, levelText);
        QStandardItemModel model;
        model.appendRow(earning(QStringLiteral("1"), localNoon(2025, 9, 19), source, level));
        const auto recorder = paintRow(model.index(0, 0));
        QVERIFY(textsOf(*recorder).contains(levelText));
        QCOMPARE(sourcePicture(*recorder), iconImage(icon));
    }

    void yearHeaders()
    {
        QStandardItemModel model;
        // Newest first: the first row opens 2025, the second shares its year, and the third, only
        // ten days older, opens 2024.
        model.appendRow(earning(QStringLiteral("1"), localNoon(2025, 3, 2), Item::SHOP, 0));
        model.appendRow(earning(QStringLiteral("1"), localNoon(2025, 1, 9), Item::SHOP, 0));
        model.appendRow(earning(QStringLiteral("1"), localNoon(2024, 12, 30), Item::SHOP, 0));
        EarningsHistoryDelegate delegate;
        const QStyleOptionViewItem option;
        // The header shows up as extra height, so sizeHint() and paint() must agree on which rows
        // carry one.
        const int header = delegate.sizeHint(option, model.index(0, 0)).height();
        QVERIFY(header > 26);
        QCOMPARE(delegate.sizeHint(option, model.index(1, 0)).height(), 26);
        QCOMPARE(delegate.sizeHint(option, model.index(2, 0)).height(), header);

        QVERIFY(textsOf(*paintRow(model.index(0, 0), header)).contains(QStringLiteral("2025")));
        QVERIFY(!textsOf(*paintRow(model.index(1, 0))).contains(QStringLiteral("2025")));
        QVERIFY(textsOf(*paintRow(model.index(2, 0), header)).contains(QStringLiteral("2024")));
    }

    // The service's milliseconds past 2^31 seconds and 2^32 milliseconds, through the record
    // and the model, read as sent.
    void serviceTimesShowAsSent_data()
    {
        // A JSON number is a double, which holds milliseconds of this size exactly. 1735905600000
        // is noon UTC on 3 January 2025.
        QTest::addColumn<double>("msecs");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("year");
        QTest::newRow("2025") << 1735905600000.0 << "JAN 03 12:00" << "2025";
        QTest::newRow("2038, past 2^31 s") << 2159006400000.0 << "JUN 01 12:00" << "2038";
        QTest::newRow("2100") << 4107585600000.0 << "MAR 01 12:00" << "2100";
    }

    void serviceTimesShowAsSent()
    {
        QFETCH(double, msecs);
        QFETCH(QString, when);
        QFETCH(QString, year);
        // The expected texts are in UTC, so the zone is switched here; tzset() makes the C library
        // read the variable anew.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        Backend::EarningsHistory history;
        history.fromJson(QJsonObject{
            {"pageNumber", "0"}, {"pageSize", "200"}, {"totalElementsNr", "1"}, {"totalPagesNr", "1"},
            {"earnings", QJsonArray{QJsonObject{{"id", "e1"}, {"amount", 0.42}, {"earningDate", msecs},
                                                {"type", "SHOP"}, {"level", 1}, {"countryCode", "DE"}}}}});
        EarningsHistoryModel model(nullptr);
        model.updateData(history);
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex row = model.index(0, 0);
        const QStringList texts = textsOf(*paintRow(row, EarningsHistoryDelegate().sizeHint({}, row).height()));
        // Put back before the texts are checked, since a failing QVERIFY2 returns at once and
        // would skip these lines.
        qputenv("TZ", zone);
        tzset();
        QVERIFY2(texts.contains(when), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY2(texts.contains(year), qPrintable(texts.join(QLatin1Char('|'))));
    }

    void amountInTwoSizes()
    {
        QStandardItemModel model;
        model.appendRow(earning(QStringLiteral("12.3456"), localNoon(2025, 9, 19), Item::SHOP, 2));
        const QList<PaintRecorder::Text> texts = paintRow(model.index(0, 0))->texts();
        const QString point = QLocale::system().decimalPoint();
        // The amount is drawn last, in two pieces: 12.3456 gives 12.34 and then 56 in a smaller
        // font. The digits are split, not rounded, and the point is the system locale's.
        QCOMPARE(texts.at(texts.size() - 2).text, QStringLiteral("12") + point + QStringLiteral("34"));
        QCOMPARE(texts.last().text, QStringLiteral("56"));
        QVERIFY(texts.last().font.pointSizeF() < texts.at(texts.size() - 2).font.pointSizeF());
        QCOMPARE(texts.last().color, QColor("#444444"));
        QCOMPARE(texts.first().text.right(5), QStringLiteral("12:00"));
    }

    void rightToLeftMirrors()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QStandardItemModel model;
        model.appendRow(earning(QStringLiteral("12.3456"), localNoon(2025, 9, 19), Item::SHOP, 2));
        const auto recorder = paintRow(model.index(0, 0));
        // The flag is the first pixmap drawn, and its right edge belongs at 320 - 16 = 304.
        // QRectF::right() is x plus width, without the minus one of QRect.
        const PaintRecorder::Pixmap flagDrawn = recorder->pixmaps().first();
        QCOMPARE(flagDrawn.target.right(), rowWidth - 16.0);
        QCOMPARE(recorder->texts().at(recorder->texts().size() - 2).origin.x(), 16.0);
        // The coin's left edge is expected at 320 * 0.25 = 80 and its top at 13 - 6 = 7, which
        // centres its 12 pixels in a row of 26.
        bool coinAtQuarter = false;
        for (const PaintRecorder::Pixmap& pixmap : recorder->pixmaps())
            coinAtQuarter |= pixmap.target == QRectF(rowWidth * 0.25, 13 - 6, 12, 12);
        QVERIFY(coinAtQuarter);
    }

    void badRowsPaintWithoutMadeUpValues()
    {
        QStandardItemModel model;
        // An amount that cannot be read must not turn into a number such as 0.00; the decimal
        // point would give that away.
        model.appendRow(earning(QStringLiteral("lots"), localNoon(2025, 9, 19), Item::SHOP, 0));
        // An item with no data at all: a missing date read as 0 milliseconds would show 1970, and
        // a colon would mean that some time of day was drawn.
        model.appendRow(new QStandardItem);
        const QString point = QLocale::system().decimalPoint();
        for (const QString& text : textsOf(*paintRow(model.index(0, 0))))
            QVERIFY2(!text.contains(point), qPrintable(text));
        const QStringList bare = textsOf(*paintRow(model.index(1, 0)));
        QVERIFY2(!bare.join(QLatin1Char(' ')).contains(QStringLiteral("1970")), qPrintable(bare.join(',')));
        QVERIFY(!bare.join(QLatin1Char(' ')).contains(QStringLiteral(":")));
    }

    void screenshot()
    {
        QStandardItemModel model;
        const QList<QPair<int, int>> rows = {{Item::SHOP, 0}, {Item::GAMES, 2}, {9, 0}, {Item::TALK, 3}, {0, 0}};
        int day = 0;
        for (const auto& row : rows) {
            ++day;
            // Days 1 to 3 fall in 2026, 4 and 5 in 2025, so the picture gets two year headers.
            model.appendRow(earning(QStringLiteral("%1.2345").arg(day), localNoon(day < 4 ? 2026 : 2025, 4, day),
                                    row.first, row.second));
        }
        EarningsHistoryView view;
        view.setModel(&model);
        view.resize(336, 225);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!NuvvTest::saveScreenshot(&view, QStringLiteral("earnings-history")).isEmpty());
    }
};

NUVV_TEST_MAIN(TestEarningsList)
#include "tst_earningslist.moc"
