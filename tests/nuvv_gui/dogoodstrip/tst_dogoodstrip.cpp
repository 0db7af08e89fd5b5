/*
 * Runs the strip of daily amounts against a scripted test service, and its row painter against
 * hand-made models. Strip tests go through showStrip(), which scripts the status answer, lets the
 * controller fetch it and only then builds the widget, so the days are there from the start.
 * Painting tests can skip the service: dayModel() makes a row, and paintRow() hands it to the
 * delegate over a recorder whose texts and pixmaps are then compared. The service lives for the
 * whole class, while session and controller are made anew for each test.
 */
#include "testmain.h"

#include "screenshots.h"
#include "support/gui/paintrecorder.h"
#include "support/network/signedinsession.h"
#include "testservice.h"

#include "earnings/dogoodhistorydelegate.h"
#include "earnings/dogoodhistoryview.h"
#include "earnings/dogoodhistorywidget.h"

#include "dogoodcontroller.h"
#include "models/dogoodhistorymodel.h"
#include "widgets/button.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QWheelEvent>

#include <memory>

using NuvvTest::TestAnswer;

namespace {

const QString statusPath = QStringLiteral("/v3/do-good/status");
const QString historyPath = QStringLiteral("/v3/do-good/history");
// Kept in 64 bits because i * day in days() would pass 2^31 from 25 days on: 25 * 86,400,000 =
// 2,160,000,000.
constexpr qint64 day = 24 * 3600 * 1000LL;
// 2026-03-05 12:00 UTC.
constexpr qint64 march5 = 1772712000000LL;

// JSON numbers are doubles, hence the conversion of the time. Whole numbers are exact up to 2^53,
// about 9.0e15, and the largest time used here is near 4.1e12, so no millisecond is lost.
QJsonObject entry(const QString& id, qint64 time, const QString& amount = QStringLiteral("0.10"))
{
    return QJsonObject{{"id", id}, {"time", double(time)}, {"amount", amount}, {"status", "INCREASED"}};
}

TestAnswer stateAnswer(const QJsonArray& items)
{
    const QJsonObject state{{"expireTime", 0.0}, {"counter", 1}, {"highscore", 1}, {"items", items}};
    return TestAnswer::withStatus(200, QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// Oldest first: d0 is March 5 and d3 of days(4) is March 8. The newest day is thus the last row,
// which is where a strip of four days starts, at row 3.
QJsonArray days(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(entry(QStringLiteral("d%1").arg(i), march5 + i * day));
    return items;
}

Button* previousOf(QWidget* strip)
{
    return strip->findChild<Button*>(QStringLiteral("scrollPreviousButton"));
}

Button* nextOf(QWidget* strip)
{
    return strip->findChild<Button*>(QStringLiteral("scrollNextButton"));
}

DoGoodHistoryView* viewOf(QWidget* strip)
{
    return strip->findChild<DoGoodHistoryView*>();
}

int currentRow(QWidget* strip)
{
    return viewOf(strip)->currentIndex().row();
}

// Paints one row of `model` with the delegate onto a recorder.
std::unique_ptr<PaintRecorder> paintRow(const QAbstractItemModel& model)
{
    // On the heap because the recorder outlives this call: the painter is a local that ends on
    // return, while its device lives on in the returned pointer with what was drawn.
    auto recorder = std::make_unique<PaintRecorder>();
    DoGoodHistoryDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 171, 45);
    QPainter painter(recorder.get());
    delegate.paint(&painter, option, model.index(0, 0));
    return recorder;
}

// The caller takes ownership of the model, which in turn owns its item. Values come as QVariant so
// that a test can leave a role invalid or give it an unusable text.
QStandardItemModel* dayModel(const QVariant& id, const QVariant& amount, const QVariant& status)
{
    auto* model = new QStandardItemModel;
    auto* item = new QStandardItem;
    item->setData(id, DoGoodHistoryModel::IdRole);
    item->setData(amount, DoGoodHistoryModel::AmountRole);
    item->setData(march5, DoGoodHistoryModel::TimeRole);
    item->setData(status, DoGoodHistoryModel::StatusRole);
    item->setData(QBrush(QColor("#22252d")), Qt::ForegroundRole);
    model->appendRow(item);
    return model;
}

} // namespace

class TestDoGoodStrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(startServiceForRequests(m_service)); }

    void init()
    {
        m_session = NuvvTest::signedInSession(m_service, QByteArray("strip-token"));
        QVERIFY(m_session);
        m_controller = std::make_unique<DoGoodController>(m_session.get());
        m_service.clearLog();
    }

    void cleanup()
    {
        // An older-days request still out would be logged in the next test.
        if (m_strip) {
            auto* model = qobject_cast<DoGoodHistoryModel*>(viewOf(m_strip.get())->model());
            QTRY_VERIFY_WITH_TIMEOUT(!model->isFetching(), 10000);
        }
        // Users go before what they use: the strip was built on the controller and the controller
        // on the session, both through plain pointers.
        m_strip.reset();
        m_controller.reset();
        m_session.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // With no days the arrows stay visible, yet a click neither makes a row current nor asks for
    // older days. Row -1 is what an invalid index reports.
    void noDaysLeavesArrowsInert()
    {
        showStrip({});
        QVERIFY(previousOf(m_strip.get())->isVisible());
        QVERIFY(nextOf(m_strip.get())->isVisible());
        QTest::mouseClick(previousOf(m_strip.get()), Qt::LeftButton);
        QTest::mouseClick(nextOf(m_strip.get()), Qt::LeftButton);
        QCOMPARE(currentRow(m_strip.get()), -1);
        QCOMPARE(m_service.requestCount(historyPath), 0);
    }

    void oneDayIsCentredBySpacers()
    {
        showStrip(days(1));
        QVERIFY(!previousOf(m_strip.get())->isVisible());
        QVERIFY(!nextOf(m_strip.get())->isVisible());
        QCOMPARE(currentRow(m_strip.get()), 0);
        auto* layout = qobject_cast<QHBoxLayout*>(m_strip->layout());
        // (336 - 171) / 2 = 82.5
        QCOMPARE(layout->itemAt(1)->spacerItem()->sizeHint().width(), 82);
        QCOMPARE(layout->itemAt(3)->spacerItem()->sizeHint().width(), 83);

        // Narrower than a day: no room to give.
        m_strip->resize(150, 45);
        // 150 - 171 = -21 is cut to 0 on both sides instead of giving the spacers a negative
        // width.
        QCOMPARE(layout->itemAt(1)->spacerItem()->sizeHint().width(), 0);
        QCOMPARE(layout->itemAt(3)->spacerItem()->sizeHint().width(), 0);
    }

    // The rows run 3, 2, 1, 0. Row 2 asks nothing, row 1 sends the request while one older day is
    // still left, and row 0 must not send a second one while the first is out.
    void steppingBackAsksOnceForOlderDays()
    {
        showStrip(days(4));
        QCOMPARE(currentRow(m_strip.get()), 3);
        QVERIFY(!nextOf(m_strip.get())->isVisible());
        m_service.script("POST", historyPath, {stateAnswer({})});
        auto* model = qobject_cast<DoGoodHistoryModel*>(viewOf(m_strip.get())->model());
        QSignalSpy received(model, &DoGoodHistoryModel::fetchedItemsReceived);

        QTest::mouseClick(previousOf(m_strip.get()), Qt::LeftButton);
        QCOMPARE(currentRow(m_strip.get()), 2);
        QVERIFY(!model->isFetching());
        QVERIFY(nextOf(m_strip.get())->isVisible());
        QTest::mouseClick(previousOf(m_strip.get()), Qt::LeftButton);
        QCOMPARE(currentRow(m_strip.get()), 1);
        QVERIFY(model->isFetching());
        // Asking already: the oldest day asks nothing more.
        QTest::mouseClick(previousOf(m_strip.get()), Qt::LeftButton);
        QCOMPARE(currentRow(m_strip.get()), 0);
        QVERIFY(!previousOf(m_strip.get())->isVisible());
        QVERIFY(received.wait(10000));
        QCOMPARE(m_service.requestCount(historyPath), 1);
        // Paging goes by the oldest day held, d0, not by the current row, which was d1 when the
        // request went out.
        QCOMPARE(m_service.requests(historyPath).first().body, QByteArray("{\"olderThanId\":\"d0\"}"));

        // The empty answer ends paging.
        QTest::mouseClick(nextOf(m_strip.get()), Qt::LeftButton);
        QTest::mouseClick(previousOf(m_strip.get()), Qt::LeftButton);
        QCOMPARE(currentRow(m_strip.get()), 0);
        // The pause gives a wrongly sent request time to reach the service's log; checked at once,
        // the count could still be 1 with paging not ended.
        QTest::qWait(50);
        QCOMPARE(m_service.requestCount(historyPath), 1);
    }

    // Each case starts at row 2, so 1 means one step to an older day and 3 one step to a newer
    // one. An event with no delta at all counts as older, like a downward one.
    void wheelSteps_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("row");
        QTest::newRow("no delta: older") << QPoint(0, 0) << 1;
        QTest::newRow("down: older") << QPoint(0, -120) << 1;
        QTest::newRow("up: newer") << QPoint(0, 120) << 3;
        QTest::newRow("sideways right: newer") << QPoint(120, 0) << 3;
    }

    void wheelSteps()
    {
        QFETCH(QPoint, delta);
        QFETCH(int, row);
        showStrip(days(4));
        QTest::mouseClick(previousOf(m_strip.get()), Qt::LeftButton);
        QCOMPARE(currentRow(m_strip.get()), 2);
        QWidget* viewport = viewOf(m_strip.get())->viewport();
        const QPoint at = viewport->rect().center();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent to the viewport, because that is where a scroll area gets its wheel events.
        // sendEvent() delivers at once, so the new row can be checked without waiting.
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(wheel.isAccepted());
        QCOMPARE(currentRow(m_strip.get()), row);
    }

    void rightToLeftSwapsArrows()
    {
        showStrip({});
        const QImage previous = previousOf(m_strip.get())->grab().toImage();
        const QImage next = nextOf(m_strip.get())->grab().toImage();
        // Without this check two identical pictures would let the swapped comparison below pass
        // for nothing.
        QVERIFY(previous != next);
        m_strip.reset();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        showStrip({});
        QCOMPARE(previousOf(m_strip.get())->grab().toImage(), next);
        QCOMPARE(nextOf(m_strip.get())->grab().toImage(), previous);
    }

    // The amount is shown with four decimals, two large and two small, and cut instead of rounded:
    // 1.23456 gives 1.23 and 45, while rounding would give 46. The recorded texts come in the
    // order large part, small part, day, month.
    void amountIsSplitInTwoSizes()
    {
        std::unique_ptr<QStandardItemModel> model(dayModel(QStringLiteral("a"), QStringLiteral("1.23456"), 2));
        const auto recorder = paintRow(*model);
        const QList<PaintRecorder::Text> texts = recorder->texts();
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts.at(0).text, QStringLiteral("1%1").arg(QLocale::system().decimalPoint()) + QStringLiteral("23"));
        QCOMPARE(texts.at(1).text, QStringLiteral("45"));
        QVERIFY(texts.at(1).font.pointSizeF() < texts.at(0).font.pointSizeF());
        QCOMPARE(texts.at(0).origin.y(), texts.at(1).origin.y());
        QCOMPARE(texts.at(0).color, QColor("#22252d"));
        QCOMPARE(texts.at(2).text, QStringLiteral("5"));
        QCOMPARE(texts.at(3).text, QLocale().monthName(3, QLocale::ShortFormat).toUpper());
        QVERIFY(hasArrow(*recorder));
    }

    // Millisecond times past 2^31 seconds go from the service's answer through the
    // controller and the model to the painted day as sent, never cut to 32 bits.
    void serviceTimesShowAsSent_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        // Noon UTC: the same day in every time zone the tests run in.
        QTest::newRow("2025") << qint64(1735905600000) << 3 << 1;
        // This lies 117,952 seconds after 2^31 s = 2,147,483,648 s, so a signed 32-bit count of
        // seconds would wrap to a negative number.
        QTest::newRow("2038, past 2^31 s") << qint64(2147601600000) << 20 << 1;
        QTest::newRow("2100") << qint64(4116744000000) << 15 << 6;
    }
    void serviceTimesShowAsSent()
    {
        QFETCH(qint64, time);
        // Hides the file's day constant inside this test: here it is the day of the month.
        QFETCH(int, day);
        QFETCH(int, month);
        showStrip(QJsonArray{entry(QStringLiteral("t"), time)});
        const QAbstractItemModel* model = viewOf(m_strip.get())->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data(DoGoodHistoryModel::TimeRole).toLongLong(), time);
        const QList<PaintRecorder::Text> texts = paintRow(*model)->texts();
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts.at(2).text, QString::number(day));
        QCOMPARE(texts.at(3).text, QLocale().monthName(month, QLocale::ShortFormat).toUpper());
    }

    // The arrow needs both a status of 2 and an amount that parses to something other than zero.
    // Each case without an arrow breaks just one of the two conditions.
    void arrowOnlyForIncreasedNonZero_data()
    {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<bool>("arrow");
        QTest::newRow("increased") << QVariant(QStringLiteral("0.5")) << QVariant(2) << true;
        QTest::newRow("zero amount") << QVariant(QStringLiteral("0")) << QVariant(2) << false;
        QTest::newRow("decreased") << QVariant(QStringLiteral("0.5")) << QVariant(1) << false;
        QTest::newRow("no status") << QVariant(QStringLiteral("0.5")) << QVariant() << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("lots")) << QVariant(2) << false;
    }

    void arrowOnlyForIncreasedNonZero()
    {
        QFETCH(QVariant, amount);
        QFETCH(QVariant, status);
        QFETCH(bool, arrow);
        std::unique_ptr<QStandardItemModel> model(dayModel(QStringLiteral("a"), amount, status));
        QCOMPARE(hasArrow(*paintRow(*model)), arrow);
    }

    void badRowsStayBlank()
    {
        // Not a number: no made-up amount, the date still shows.
        std::unique_ptr<QStandardItemModel> garbled(dayModel(QStringLiteral("a"), QStringLiteral("n/a"), 2));
        // Neither the day, 5, nor the month's short name holds a zero, so a 0 in the texts could
        // only come from an amount made up for the unreadable one.
        for (const PaintRecorder::Text& text : paintRow(*garbled)->texts())
            QVERIFY2(!text.text.contains(QLatin1Char('0')), qPrintable(text.text));

        // An empty id paints nothing but keeps its slot.
        std::unique_ptr<QStandardItemModel> anonymous(dayModel(QString(), QStringLiteral("1"), 2));
        const auto recorder = paintRow(*anonymous);
        QVERIFY(recorder->texts().isEmpty());
        QVERIFY(recorder->pixmaps().isEmpty());
        DoGoodHistoryDelegate delegate;
        QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), anonymous->index(0, 0)), QSize(171, 45));

        // A row without any role.
        QStandardItemModel empty;
        empty.appendRow(new QStandardItem);
        QVERIFY(paintRow(empty)->texts().isEmpty());
    }

    void screenshot()
    {
        QJsonArray items = days(5);
        items.replace(2, entry(QStringLiteral("d2"), march5 + 2 * day, QStringLiteral("1.23456")));
        showStrip(items);
        QTest::mouseClick(previousOf(m_strip.get()), Qt::LeftButton);
        QVERIFY(!NuvvTest::saveScreenshot(m_strip.get(), QStringLiteral("do-good-strip")).isEmpty());
    }

private:
    // The arrow is recognised by its drawn size alone, 13 by 11. A change of that size in the
    // delegate has to be made here too, or the cases that expect no arrow would pass without
    // checking anything.
    static bool hasArrow(const PaintRecorder& recorder)
    {
        for (const PaintRecorder::Pixmap& pixmap : recorder.pixmaps())
            if (pixmap.target.size() == QSizeF(13, 11))
                return true;
        return false;
    }

    // The controller's state becomes `items` and a strip 336 wide shows it.
    void showStrip(const QJsonArray& items)
    {
        m_service.script("GET", statusPath, {stateAnswer(items)});
        // The spy has to exist before the request, or a change signalled early would be missed and
        // the wait would run out.
        QSignalSpy changed(m_controller.get(), &DoGoodController::doGoodChanged);
        m_controller->requestDoGood();
        QVERIFY(changed.wait(10000));
        m_strip = std::make_unique<DoGoodHistoryWidget>(m_controller.get());
        m_strip->resize(336, 45);
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
    }

    NuvvTest::TestService m_service;
    std::unique_ptr<SessionManager> m_session;
    std::unique_ptr<DoGoodController> m_controller;
    std::unique_ptr<DoGoodHistoryWidget> m_strip;
};

NUVV_TEST_MAIN(TestDoGoodStrip)
#include "tst_dogoodstrip.moc"
