/*
 * Runs the whole application, signed in to a test service, and checks its home page: the
 * arrangement of the cards, the amount that can be cashed out, and the signals passed between
 * cards, page and streak form. One window serves all tests, so its size and the shown amount carry
 * over from one test to the next. The wallet balance comes from a JSON object of the test class
 * that the service's handler reads at each request; a test replaces that object and then refreshes
 * the wallet.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "walletrefresh.h"

#include "mainwindow/cashoutwidget.h"
#include "mainwindow/doinggoodwidget.h"
#include "mainwindow/earningshistorywidget.h"
#include "mainwindow/inequalitywidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/myzubbwidget.h"
#include "mainwindow/pages/homepage.h"

#include "earnings/streakwidget.h"
#include "earnings/testingdoinggoodwidget.h"
#include "walletcontroller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;

namespace {

const QString me = QStringLiteral("homepage@talk.zubbapp.example");

// Reads the amount as the user sees it, so the checks cover the formatting as well as the number.
QString cashoutText(HomePage* page)
{
    return page->cashoutCard()->findChild<QLabel*>(QStringLiteral("amountLabel"))->text();
}

// The order is that of the layout, row by row from the left, and columnFollowsTheWidth() relies on
// it for its positions.
QList<QWidget*> cardsBelowTheStrip(HomePage* page)
{
    return {page->earningsHistoryCard(), page->doingGoodCard(), page->myZubbCard(), page->inequalityCard()};
}

} // namespace

class TestHomePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered before signing in, so that wallet requests made during the start are answered
        // too. The account is part of the path, so the handler looks at the ending and answers 404
        // to other wallet paths.
        NuvvTest::signInService().handle("GET", QStringLiteral("/v1/wallet/accounts/"), [this](const LoggedRequest& r) {
            if (!r.path.endsWith(QLatin1String("/earnings/balance")))
                return TestAnswer::withStatus(404);
            // The member is read when the request comes in, not when the handler is registered, so
            // a test can change the balance at any time.
            return TestAnswer::withStatus(200, QJsonDocument(m_earnings).toJson(QJsonDocument::Compact));
        });
        // The test keeps the factory for its whole run; the window and the page are plain pointers
        // fetched once the application is signed in.
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        m_page = m_window->homePage();
        QVERIFY(m_page);
    }

    void cleanupTestCase() { m_factory.reset(); }

    void isTheFirstPage()
    {
        QCOMPARE(m_window->currentPage(), MainWindow::Home);
        QCOMPARE(m_window->currentPageWidget(), m_page);
        QCOMPARE(m_page->objectName(), QStringLiteral("HomePage"));
    }

    // Two 336-pixel cards and their 12 pixels of spacing fill a row of 684; narrower
    // viewports put one card per row, centred in the column.
    void columnFollowsTheWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("wide") << 1280 << "home-wide";
        QTest::newRow("narrow") << 760 << "home-narrow";
    }

    void columnFollowsTheWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, screenshot);
        m_window->resize(windowWidth, 900);
        QTRY_COMPARE(m_window->width(), windowWidth);
        QScrollArea* area = m_page->scrollArea();
        const int viewport = area->viewport()->width();
        // The column is the viewport less 12 pixels on either side, but at most 684. A viewport of
        // 1000 gives 684, one of 600 gives 576.
        const int column = std::min(viewport - 24, 684);
        // The layout follows the resize with some delay, so the first width is polled; the checks
        // after it can then compare directly.
        QTRY_COMPARE(m_page->cashoutCard()->width(), column);
        QCOMPARE(m_page->content()->width(), column + 24);
        // Spare room is split evenly: at a viewport of 1000 the content is 708 wide and starts at
        // 146. It never starts left of 0.
        QCOMPARE(m_page->content()->x(), std::max(0, (viewport - m_page->content()->width()) / 2));
        QCOMPARE(m_page->cashoutCard()->geometry().topLeft(), QPoint(12, 12));

        const QList<QWidget*> cards = cardsBelowTheStrip(m_page);
        // The branch follows the measured column and not the row's name, because the viewport is
        // what the window leaves to the page.
        if (column == 684) {
            QCOMPARE(cards.at(0)->pos(), QPoint(12, 74));
            // The second card starts at 12 + 336 + 12 = 360.
            QCOMPARE(cards.at(1)->pos(), QPoint(360, 74));
            QCOMPARE(cards.at(2)->pos(), QPoint(12, 346));
            // For the last card just the horizontal position is checked.
            QCOMPARE(cards.at(3)->x(), 360);
        } else {
            // One card per row, centred in the column: at a column of 576 the cards start at 12 +
            // (576 - 336) / 2 = 132. Each top is the former one plus that card's height and 12
            // pixels of spacing, so the cards may differ in height.
            int top = 74;
            for (QWidget* card : cards) {
                QCOMPARE(card->pos(), QPoint(12 + (column - 336) / 2, top));
                top += card->height() + 12;
            }
        }
        // The whole column fits: nothing hides under the vertical scroll bar.
        QVERIFY(m_page->content()->width() <= viewport);
        QVERIFY(!NuvvTest::saveScreenshot(m_window, screenshot).isEmpty());
    }

    void cashoutAmounts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("negative shows as zero") << -12.75 << "0.00";
        // The further decimals are cut off and not rounded: rounding 12.34567 would give 12.35,
        // more than is there.
        QTest::newRow("two leading decimals") << 12.34567 << "12.34";
    }

    void cashoutAmounts()
    {
        QFETCH(double, amount);
        m_page->setCashoutAmount(amount);
        // QTEST compares with the "shown" column of the current row by itself, so that column is
        // not fetched.
        QTEST(cashoutText(m_page), "shown");
    }

    // What can be cashed out is the earnings balance without its held-back part.
    void cashoutIsTheEarningsBalanceLessOnHold_data()
    {
        QTest::addColumn<QJsonObject>("earnings");
        QTest::addColumn<QString>("shown");
        // 25.5 - 5.25 = 20.25. In the second row 3 - 4.5 is negative and shows as zero. The
        // service sends the amounts as strings.
        QTest::newRow("balance less on hold")
            << QJsonObject{{"balance", "25.5"}, {"onHoldBalance", "5.25"}, {"delta", "0"}} << "20.25";
        QTest::newRow("more on hold than earned")
            << QJsonObject{{"balance", "3"}, {"onHoldBalance", "4.5"}, {"delta", "0"}} << "0.00";
    }

    void cashoutIsTheEarningsBalanceLessOnHold()
    {
        QFETCH(QJsonObject, earnings);
        // Must be set before the refresh, as the handler answers with whatever the member holds at
        // that moment.
        m_earnings = earnings;
        QFETCH(QString, shown);
        QVERIFY(NuvvTest::refreshWalletUntil(m_factory->walletController(), [&] { return cashoutText(m_page) == shown; }));
    }

    void feedProfileRequestsReachThePage()
    {
        QSignalSpy asked(m_page, &HomePage::viewProfile);
        // The card's signal is emitted directly in place of a click in the feed. The page must
        // pass it on once, with the address unchanged.
        emit m_page->myZubbCard()->showContactDetails(QStringLiteral("ann@talk.zubbapp.example"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toString(), QStringLiteral("ann@talk.zubbapp.example"));
    }

    // The streak form is one window, brought forward again by a second request.
    void secondContextMenuReusesTheStreakForm()
    {
        // Emitted directly, so the test does not depend on how the platform opens context menus.
        emit m_page->customContextMenuRequested(QPoint(10, 10));
        QList<TestingDoingGoodWidget*> forms = testForms();
        QCOMPARE(forms.size(), 1);
        QVERIFY(forms.first()->isVisible());
        forms.first()->hide();
        emit m_page->customContextMenuRequested(QPoint(20, 20));
        // Comparing the lists compares the pointers: the second request must show the same hidden
        // form again and not create another one.
        QCOMPARE(testForms(), forms);
        QVERIFY(forms.first()->isVisible());

        // The form feeds the page's streak card.
        emit forms.first()->newValues(4, 9);
        QCOMPARE(m_page->doingGoodCard()->findChild<StreakWidget*>(QStringLiteral("streakRing"))->value(), 4);
        QCOMPARE(m_page->doingGoodCard()->findChild<StreakWidget*>(QStringLiteral("highScoreRing"))->value(), 9);
        // Deleted here so that the form's window does not stay around after the test.
        delete forms.first();
    }

private:
    // Finds the form among the top-level windows, hidden ones included, so a second form would be
    // counted even if it were not shown.
    static QList<TestingDoingGoodWidget*> testForms()
    {
        QList<TestingDoingGoodWidget*> forms;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TestingDoingGoodWidget*>(widget))
                forms << form;
        return forms;
    }

    std::unique_ptr<Factory> m_factory;
    // Neither the window nor the page is owned here; both are set in initTestCase() and used until
    // the factory is released.
    MainWindow* m_window = nullptr;
    HomePage* m_page = nullptr;
    // What the handler reports until a test replaces it: nothing earned and nothing on hold.
    QJsonObject m_earnings{{"balance", "0"}, {"onHoldBalance", "0"}, {"delta", "0"}};
};

NUVV_TEST_MAIN_IMPL(Application, TestHomePage)
#include "tst_homepage.moc"
