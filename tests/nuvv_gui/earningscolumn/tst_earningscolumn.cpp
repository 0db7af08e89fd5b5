/*
 * Drives the earnings column of one signed-in main window: its counters, its list of sources and
 * what a click on a source opens. The application is signed in once for the whole class, so
 * counters and current page carry over from test to test, and init() clears only the caught
 * addresses. Figures travel from m_earnings and m_network through the service handlers and a
 * wallet refresh to the counters. Opened web addresses end in m_catcher instead of a browser. Qt
 * Test runs the slots in declaration order, and the one that wraps up the session has to stay
 * last.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"
#include "urlcatcher.h"
#include "toplevelwidgets.h"
#include "walletrefresh.h"

#include "mainwindow/combinedearningswidget.h"
#include "mainwindow/connectivitywidget.h"
#include "mainwindow/earningsnetworkwidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/statuswidget.h"

#include "earnings/animatedscene.h"
#include "earnings/testingearningsnetworkwidget.h"
#include "models/combinedearningsmodel.h"
#include "walletcontroller.h"
#include "widgets/elidedlabel.h"
#include "util/desktoplinks.h"
#include "widgets/messagebox.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QUrlQuery>

#include <cmath>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;

namespace {

const QString me = QStringLiteral("earningscolumn@talk.zubbapp.example");

TestAnswer jsonAnswer(const QJsonObject& object)
{
    return TestAnswer::withStatus(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Rounds up because minimumHeight() is in whole pixels: a scene 80.2 high needs 81, and 80 would
// cut its edge.
int sceneHeight(EarningsNetworkWidget* strip)
{
    return int(std::ceil(strip->scene()->sceneRect().height()));
}

// Hidden forms are found as well, since topLevelWidgets() lists windows whether shown or not; the
// test of the reused form depends on that.
QList<TestingEarningsNetworkWidget*> testForms()
{
    QList<TestingEarningsNetworkWidget*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TestingEarningsNetworkWidget*>(widget))
            forms << form;
    return forms;
}

} // namespace

class TestEarningsColumn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        // Registered before signing in, so the application's first wallet requests already find an
        // answer. The lambdas read the members at each request, so a test changes the figures just
        // by assigning to them.
        service.handle("GET", QStringLiteral("/v1/wallet/accounts/"), [this](const LoggedRequest& r) {
            if (!r.path.endsWith(QLatin1String("/earnings/balance")))
                return TestAnswer::withStatus(404);
            return jsonAnswer(m_earnings);
        });
        service.handle("GET", QStringLiteral("/v3/network/"), [this](const LoggedRequest&) { return jsonAnswer(m_network); });
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        m_window->resize(1100, 760);
        m_strip = m_window->earningsNetworkWidget();
        m_sources = m_window->combinedEarningsWidget();
        QVERIFY(m_strip && m_sources);
        // From here on QDesktopServices::openUrl() calls the catcher's open slot for both schemes,
        // and no browser starts.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        // The handler table is global to the process and refers to m_catcher, so the entries have
        // to go before the test object does.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        m_factory.reset();
    }

    void init() { m_catcher.urls.clear(); }

    void columnHoldsCountersAndSources()
    {
        QWidget* column = m_window->statusWidget()->parentWidget();
        QCOMPARE(m_strip->parentWidget(), column);
        QCOMPARE(m_sources->parentWidget(), column);
        QVERIFY(m_strip->y() > m_window->statusWidget()->y());
        QVERIFY(m_sources->y() > m_window->navigationList()->y());
        QVERIFY(m_sources->y() < m_window->connectivityWidget()->y() || !m_window->connectivityWidget()->isVisible());
        QCOMPARE(m_strip->minimumHeight(), sceneHeight(m_strip));
    }

    // The wallet's figures from the service reach the counters; their deltas become bubbles.
    void walletFiguresReachTheCounters()
    {
        m_earnings = {{"balance", "47.1234"}, {"onHoldBalance", "7"}, {"delta", "0.75"}};
        m_network = {{"totalNumber", 120}, {"delta", 4}};
        // The condition asks for both deltas, as the two requests may be answered in either order.
        QVERIFY(NuvvTest::refreshWalletUntil(m_factory->walletController(), [this] {
            return qFuzzyCompare(m_strip->earningsDelta(), 0.75) && m_strip->networkDelta() == 4;
        }));
        QVERIFY(m_strip->scene()->coinPile());
        QVERIFY(m_strip->scene()->peoplePile());
        // A positive delta makes room for its bubble at once.
        QCOMPARE(m_strip->minimumHeight(), sceneHeight(m_strip));
        QVERIFY(!NuvvTest::saveScreenshot(m_window->statusWidget()->parentWidget(), QStringLiteral("column-earnings"))
                     .isEmpty());
    }

    void nonPositiveDeltaLeavesTheHeight()
    {
        // A strip of its own, because the window's one already has positive deltas from the test
        // before, and its height would not show whether these calls leave it alone.
        EarningsNetworkWidget strip;
        strip.resize(234, 200);
        const int before = strip.minimumHeight();
        strip.setEarningsDelta(0.0, 4);
        strip.setEarningsDelta(-3.0, 4);
        strip.setNetworkDelta(0, 0);
        QCOMPARE(strip.minimumHeight(), before);
        strip.setNetworkDelta(2, 0);
        QCOMPARE(strip.minimumHeight(), sceneHeight(&strip));
        QVERIFY(strip.minimumHeight() > before);
    }

    void rightClickReusesTheDeveloperForm()
    {
        emit m_strip->customContextMenuRequested(QPoint(5, 5));
        const QList<TestingEarningsNetworkWidget*> forms = testForms();
        QCOMPARE(forms.size(), 1);
        forms.first()->hide();
        emit m_strip->customContextMenuRequested(QPoint(8, 8));
        // Comparing the lists compares pointers: the second click has to show the very form hidden
        // before, not build another.
        QCOMPARE(testForms(), forms);
        QVERIFY(forms.first()->isVisible());
        emit forms.first()->newNetworkTotal(321, 0);
        emit forms.first()->newNetworkDelta(5, 0);
        QCOMPARE(m_strip->networkDelta(), 5);
        delete forms.first();
    }

    void dateBeforeTheFirstReplyIsTheEpoch()
    {
        CombinedEarningsWidget list(m_factory->combinedEarningsModel());
        list.setCurrentDate(0);
        const QString date = list.dateLabel()->text();
        QVERIFY2(date.contains(QStringLiteral("1970")), qPrintable(date));
        QVERIFY(date.at(0).isUpper());
        // Late on a day in UTC is still that day.
        list.setCurrentDate(QDateTime(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch());
        // The year 2026 has no 5 in it, so the digit has to come from the day. A shift to a time
        // zone east of UTC would turn 23:30 into March 6 and fail here.
        QVERIFY2(list.dateLabel()->text().contains(QStringLiteral("5")), qPrintable(list.dateLabel()->text()));
        QVERIFY(list.dateLabel()->text().contains(QStringLiteral("March")));
    }

    // Page values from 0 up are SessionManager::WebPage values, -1 expects that nothing opens, and
    // -2 expects the main window's call page. Keys have to match exactly: "talk" opens the call
    // page, while the same word with a space behind it opens nothing.
    void sourceClicks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("page");
        const int none = -1;
        const int call = -2;
        QTest::newRow("talk") << "talk" << call;
        QTest::newRow("offerwall") << "offerwall" << int(SessionManager::Offerwall);
        QTest::newRow("shop") << "shop" << int(SessionManager::Shop);
        QTest::newRow("games") << "games" << int(SessionManager::Games);
        QTest::newRow("lockscreen") << "lockscreen" << int(SessionManager::SmartSlide);
        QTest::newRow("zubbcast") << "zubbcast" << int(SessionManager::AppAndWebUse);
        QTest::newRow("autodonation") << "autodonation" << int(SessionManager::Charity);
        QTest::newRow("web") << "web" << int(SessionManager::SmartWeb);
        QTest::newRow("computer") << "computer" << int(SessionManager::Computer);
        QTest::newRow("total") << "total" << none;
        QTest::newRow("missed") << "missed" << none;
        QTest::newRow("networkhealth") << "networkhealth" << none;
        QTest::newRow("unknown key") << "talk " << none;
        QTest::newRow("no key") << "" << none;
    }

    void sourceClicks()
    {
        QFETCH(QString, key);
        QFETCH(int, page);
        QStandardItemModel rows;
        auto* row = new QStandardItem(QStringLiteral("A source"));
        row->setData(key, CombinedEarningsModel::SourceKeyRole);
        rows.appendRow(row);
        // Back to Home first, as the talk case leaves the window on the call page and the cases
        // after it expect Home.
        m_window->setCurrentPage(MainWindow::Home);
        QSignalSpy callPage(m_sources, &CombinedEarningsWidget::showCallPage);

        // The index belongs to a model made for this test, so only what the row carries, its text
        // and source key, can decide the outcome.
        m_sources->itemClicked(rows.index(0, 0));

        QCOMPARE(callPage.size(), page == -2 ? 1 : 0);
        QCOMPARE(m_window->currentPage(), page == -2 ? MainWindow::Call : MainWindow::Home);
        if (page < 0) {
            QVERIFY(m_catcher.urls.isEmpty());
            return;
        }
        const QString language = m_factory->settings()->language();
        QCOMPARE(m_catcher.urls,
                 QList<QUrl>{m_factory->sessionManager()->webPageUrl(SessionManager::WebPage(page), language)});
        QCOMPARE(QUrlQuery(m_catcher.urls.first()).queryItemValue(QStringLiteral("lang")), language);
    }

    // A click on a row of the list itself goes the same way.
    void clickOnTheListOpensThePage()
    {
        // Parented to the sources widget, so the model outlives this function and is freed with
        // the widget.
        auto* model = new QStandardItemModel(m_sources);
        auto* row = new QStandardItem(QStringLiteral("Shop"));
        row->setData(QStringLiteral("shop"), CombinedEarningsModel::SourceKeyRole);
        model->appendRow(row);
        QAbstractItemModel* real = m_sources->listView()->model();
        m_sources->listView()->setModel(model);
        const QRect rect = m_sources->listView()->visualRect(model->index(0, 0));
        QTest::mouseClick(m_sources->listView()->viewport(), Qt::LeftButton, {}, rect.center());
        // Put back before the check, since a failing QCOMPARE returns at once and would leave
        // later tests with the made-up list.
        m_sources->listView()->setModel(real);
        QCOMPARE(m_catcher.urls.size(), 1);
    }

    // On a desktop without a web browser a source's page does not vanish silently: the main
    // window says so, without the sign-in token of the address.
    void pageWithoutABrowserIsTold()
    {
        // Without handlers the address goes to the desktop itself, so this test needs a system
        // where opening it fails.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        QStandardItemModel rows;
        auto* row = new QStandardItem(QStringLiteral("Shop"));
        row->setData(QStringLiteral("shop"), CombinedEarningsModel::SourceKeyRole);
        rows.appendRow(row);
        m_sources->itemClicked(rows.index(0, 0));
        // The catcher is back before the first check, so a failure below does not leave later
        // tests without it.
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_catcher, "open");

        const QList<MessageBox*> boxes = NuvvTest::visibleTopLevels<MessageBox>();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(), QStringLiteral("The web page could not be opened"));
        const QUrl page = m_factory->sessionManager()->webPageUrl(SessionManager::Shop, m_factory->settings()->language());
        const QString text = boxes.first()->informativeText();
        // RemoveQuery drops everything from the question mark on, and the message has to name the
        // page up to there. The detailed text is held to a different form, the one
        // DesktopLinks::shownAddress() makes.
        QVERIFY2(text.contains(page.adjusted(QUrl::RemoveQuery).toDisplayString()), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("token")), qPrintable(text));
        QCOMPARE(boxes.first()->detailedText(), DesktopLinks::shownAddress(page));
        QVERIFY(!boxes.first()->detailedText().contains(QStringLiteral("token=")));
        NuvvTest::closeVisibleDialogs();
    }

    // Signing out forgets the counters: the next figures count as first ones.
    void wrappingUpResetsTheCounters()
    {
        // Both deltas fall back to -1, which like zero needs no bubble, so the minimum height has
        // to match the scene again. A test placed after this one would no longer find the session
        // signed in.
        m_factory->sessionManager()->setSessionState(SessionManager::WrappingUp);
        QCOMPARE(m_strip->earningsDelta(), -1.0);
        QCOMPARE(m_strip->networkDelta(), -1);
        QCOMPARE(m_strip->minimumHeight(), sceneHeight(m_strip));
        QCOMPARE(m_window->currentPage(), MainWindow::Home);
    }

private:
    std::unique_ptr<Factory> m_factory;
    MainWindow* m_window = nullptr;
    EarningsNetworkWidget* m_strip = nullptr;
    CombinedEarningsWidget* m_sources = nullptr;
    NuvvTest::UrlCatcher m_catcher;
    // Zero deltas to begin with, so a refresh before a test sets its own figures brings no bubble.
    QJsonObject m_earnings{{"balance", "0"}, {"onHoldBalance", "0"}, {"delta", "0"}};
    QJsonObject m_network{{"totalNumber", 0}, {"delta", 0}};
};

NUVV_TEST_MAIN_IMPL(Application, TestEarningsColumn)
#include "tst_earningscolumn.moc"
