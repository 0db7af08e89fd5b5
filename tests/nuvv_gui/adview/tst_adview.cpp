#include "testmain.h"

#include "grabhelpers.h"
#include "logcapture.h"
#include "runningprocess.h"
#include "screenshots.h"
#include "signedinapplication.h"
#include "urlcatcher.h"

#include "mainwindow/mainwindow.h"
#include "mainwindow/zubbcast/adsurface.h"
#include "mainwindow/zubbcast/adtrackerwidget.h"
#include "mainwindow/zubbcast/adwebview.h"

#include "requests/adclickrequest.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QWebEnginePage>
#include <QWebEngineView>

using NuvvTest::LoggedRequest;
using NuvvTest::TestAnswer;

namespace {

const QString me = QStringLiteral("adviewer@talk.zubbapp.example");
const QString listPath = QStringLiteral("/v3/ads/computer/list");
const QString impressionPath = QStringLiteral("/v3/ads/iinc");
const QString clickPath = QStringLiteral("/v3/ads/desktop/click/register/COMP");
const QStringList catchedSchemes{"http", "https", "file", "custom"};
// Given by the developer who runs the suite, as the engine's own switch for pinch zooming.
const char developerFlags[] = "--disable-pinch";

const QByteArray adPage = QJsonDocument(QJsonObject{
    {"header", "<style>body{margin:0;background:#23272f;font:bold 28px sans-serif}"
               "a{display:block;width:728px;height:90px;margin:auto;color:#74c31a;line-height:90px;text-align:center;"
               "background:#2c2f38}</style>"},
    {"body", QJsonObject{{"leaderboard", "<a id=\"deal\" href=\"https://shop.zubbapp.example/deal\">Deal of the day: "
                                         "half-price calls</a>"}}}}).toJson(QJsonDocument::Compact);

// Empty when the page does not answer in time; a late answer lands in the shared text.
// The widget the page paints into, which takes the mouse.
QWidget* pageWidget(AdSurface* surface)
{
    auto* engine = surface->findChild<QWebEngineView*>();
    return engine ? engine->focusProxy() : nullptr;
}

QString pageHtml(AdSurface* view)
{
    auto html = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    view->findChild<QWebEnginePage*>()->toHtml([html, done](const QString& result) {
        *html = result;
        *done = true;
    });
    if (!QTest::qWaitFor([done] { return *done; }, 5000))
        return QString();
    return *html;
}

// The page's answer to a script; invalid when it does not answer in time.
QVariant pageValue(AdSurface* view, const QString& script)
{
    auto value = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    view->findChild<QWebEnginePage*>()->runJavaScript(script, [value, done](const QVariant& result) {
        *value = result;
        *done = true;
    });
    if (!QTest::qWaitFor([done] { return *done; }, 5000))
        return QVariant();
    return *value;
}

// The refresh interval ends now, as if its minutes had passed.
void elapseRefresh(AdWebView* view)
{
    const_cast<QTimer*>(view->refreshTimer())->start(0);
}

} // namespace

class TestAdView : public QObject
{
    Q_OBJECT

private slots:
    // The engine's own error lines stay off the console, unless the developer's flags choose
    // its logging; their other flags are kept; the engine never polls the system's memory.
    void engineFlags_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("flags");
        QTest::newRow("none") << QByteArray() << QByteArray("--log-level=3 --browser-test");
        QTest::newRow("others") << QByteArray("--disable-gpu")
                                << QByteArray("--disable-gpu --log-level=3 --browser-test");
        QTest::newRow("own level") << QByteArray("--log-level=0") << QByteArray("--log-level=0 --browser-test");
        QTest::newRow("logging on") << QByteArray("--enable-logging --v=1")
                                    << QByteArray("--enable-logging --v=1 --browser-test");
    }
    void engineFlags()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, flags);
        QCOMPARE(AdWebView::engineFlags(given), flags);
    }

    void initTestCase()
    {
        NuvvTest::TestService& service = NuvvTest::signInService();
        service.handle("GET", listPath, [this](const LoggedRequest&) { return m_listAnswer; });
        service.handle("POST", impressionPath, [](const LoggedRequest&) { return TestAnswer::withStatus(200, "{}"); });
        service.handle("GET", clickPath, [](const LoggedRequest&) { return TestAnswer::withStatus(200, "{}"); });
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        // The whole banner on the screen: the mouse reaches it only there.
        m_window->setGeometry(0, 0, 1100, 700);
        m_view = m_window->adWebView();
        QVERIFY(AdWebView::webEngineAvailable());
        for (const QString& scheme : catchedSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        for (const QString& scheme : catchedSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        m_factory.reset();
    }

    void init() { m_catcher.urls.clear(); }

    void placeholdersFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("firstPicture");
        QTest::newRow("en") << "en" << "slide_1_4_en.png";
        QTest::newRow("jp") << "jp" << "slide_1_4_jp.png";
        // Matched exactly: "ja" is no key of the slides.
        QTest::newRow("ja falls back to en") << "ja" << "slide_1_4_en.png";
    }

    void placeholdersFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, firstPicture);
        const QString before = m_factory->settings()->language();
        m_factory->settings()->setLanguage(language);
        m_view->loadPlaceholders();
        m_factory->settings()->setLanguage(before);
        QCOMPARE(m_view->placeholders().size(), 6);
        QVERIFY2(m_view->placeholders().value(0).path.endsWith(firstPicture),
                 qPrintable(m_view->placeholders().value(0).path));
        QCOMPARE(m_view->placeholders().value(1).path,
                 QStringLiteral("qrc:/nuvv_gui/mainwindow/zubbcast/resources/slide_2.png"));
        m_view->loadPlaceholders();
    }

    // Connected, active and focused: one request, and the ad's page in the view.
    void focusedWindowFetchesAndShowsAnAd()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(m_view->webView(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(listPath), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(m_view->webView()).contains(QStringLiteral("Deal of the day")), 10000);
        QVERIFY(!m_view->isShowingPlaceholder());
        QVERIFY(m_view->refreshTimer()->isActive());
        QCOMPARE(m_view->refreshTimer()->interval(), 300000);
    }

    // The X server shows the ad's own colours where the banner is, not an empty white strip.
    void theAdIsOnTheScreen()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(m_view->webView()).contains(QStringLiteral("Deal of the day")), 10000);
        AdSurface* surface = m_view->webView();
        QVERIFY(surface->isVisible());
        QVERIFY2(surface->width() > 300 && surface->height() == 90,
                 qPrintable(QStringLiteral("%1x%2").arg(surface->width()).arg(surface->height())));
        const QPoint middle = surface->mapToGlobal(QPoint(surface->width() / 2, 10));
        QColor shown;
        const bool onScreen = QTest::qWaitFor(
            [&] {
                shown = surface->screen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0);
                return GrabHelpers::sameColor(shown, QColor(0x2c, 0x2f, 0x38), 6);
            },
            15000);
        if (!onScreen)
            NuvvTest::saveScreenshot(m_window, QStringLiteral("adview-banner"));
        QVERIFY2(onScreen, qPrintable(shown.name()));
    }

    // A banner narrower than the ad (a narrow window, a scaled screen) shows the ad whole,
    // scaled to its width: the page has the ad's width and no scroll bar.
    void theAdFitsANarrowerBanner_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("818-pixel window") << 600;
        QTest::newRow("narrowest") << 364;
    }
    void theAdFitsANarrowerBanner()
    {
        QFETCH(int, width);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(m_view->webView()).contains(QStringLiteral("Deal of the day")), 10000);
        AdSurface* surface = m_view->webView();
        const int before = surface->maximumWidth();
        const auto restore = qScopeGuard([surface, before] { surface->setMaximumWidth(before); });
        surface->setMaximumWidth(width);
        QTRY_COMPARE(surface->width(), width);
        const QString fits = QStringLiteral(
            "document.documentElement.scrollWidth <= window.innerWidth && window.innerWidth >= 727");
        QTRY_VERIFY_WITH_TIMEOUT(pageValue(surface, fits).toBool(), 10000);
    }

    // One impression, a second (here half of one) after the ad was on screen, and only one.
    void oneImpressionPerAd()
    {
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(impressionPath), 1, 5000);
        QTest::qWait(1200);
        QCOMPARE(requestCount(impressionPath), 1);
        QCOMPARE(requestCount(listPath), 1);
        QVERIFY(!NuvvTest::saveScreenshot(m_view, QStringLiteral("banner-ad")).isEmpty());
        QVERIFY(!NuvvTest::saveScreenshot(m_window, QStringLiteral("main-window-with-ad")).isEmpty());
    }

    // Another window in front stops both timers; back again, the countdown goes on with
    // what was left and nothing is fetched at once.
    void focusElsewherePausesServing()
    {
        m_listAnswer = TestAnswer::withStatus(200, adPage);
        const int impressions = requestCount(impressionPath);
        elapseRefresh(m_view);
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(listPath), 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->impressionTimer()->isActive(), 5000);

        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!m_view->refreshTimer()->isActive());
        QVERIFY(!m_view->impressionTimer()->isActive());
        const int left = m_view->remainingRefreshTime();
        // A coarse timer may be set to end up to 5 % after its interval.
        QVERIFY2(left > 0 && left <= 300000 + 300000 / 20, qPrintable(QString::number(left)));
        QTest::qWait(400);
        QCOMPARE(requestCount(impressionPath), impressions);

        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY(m_view->refreshTimer()->isActive());
        // A coarse timer may end up to 5 % late.
        QVERIFY(m_view->refreshTimer()->remainingTime() <= left + left / 20);
        QVERIFY(m_view->refreshTimer()->remainingTime() > left - 2000);
        QCOMPARE(requestCount(listPath), 2);
        // The new ad's impression comes once the window has been focused long enough.
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(impressionPath), impressions + 1, 5000);
    }

    void adLinksOpenOnlyOnTheWeb_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://shop.zubbapp.example/deal" << true;
        QTest::newRow("http") << "http://zubbapp.example/offer" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "custom:run" << false;
        QTest::newRow("no link") << "" << false;
    }

    // Every click on an ad is reported; only web links open.
    void adLinksOpenOnlyOnTheWeb()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QVERIFY(!m_view->isShowingPlaceholder());
        const int clicks = requestCount(clickPath);
        emit m_view->webView()->linkClicked(link);
        QCOMPARE(m_catcher.urls, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});
        QTRY_COMPARE(requestCount(clickPath), clicks + 1);
    }

    // The view itself turns a left click on the hovered link into one report.
    void mouseClickOnTheAd()
    {
        AdSurface* web = m_view->webView();
        QWidget* surface = pageWidget(web);
        QVERIFY(surface);
        const int clicks = requestCount(clickPath);
        const QPoint onLink(web->width() / 2, web->height() / 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTest::mouseMove(surface, onLink);
                return !web->hoveredLink().isEmpty();
            }(),
            5000);
        QCOMPARE(web->hoveredLink(), QStringLiteral("https://shop.zubbapp.example/deal"));
        QTest::mouseClick(surface, Qt::LeftButton, {}, onLink);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl("https://shop.zubbapp.example/deal")});
        QTRY_COMPARE(requestCount(clickPath), clicks + 1);
    }

    void nonAdAnswersShowPlaceholders_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no content") << 204 << QByteArray();
        QTest::newRow("throttled") << 429 << adPage;
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"header\": \"<style>");
        QTest::newRow("no leaderboard") << 200 << QByteArray("{\"header\": \"x\", \"body\": {}}");
    }

    // No ad: the next placeholder of the interface language, never impressed.
    void nonAdAnswersShowPlaceholders()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_listAnswer = TestAnswer::withStatus(status, body);
        const int requests = requestCount(listPath);
        const int impressions = requestCount(impressionPath);
        const int index = m_view->placeholderIndex();
        elapseRefresh(m_view);
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(listPath), requests + 1, 5000);
        QTRY_COMPARE(m_view->placeholderIndex(), index + 1);
        QVERIFY(m_view->isShowingPlaceholder());
        const QString picture = m_view->placeholders().value((index + 1) % 6).path;
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(m_view->webView()).contains(picture), 5000);
        QTest::qWait(500);
        QCOMPARE(requestCount(impressionPath), impressions);
    }

    // A placeholder opens its own page and reports no click.
    void placeholderClickOpensItsPage()
    {
        QVERIFY(m_view->isShowingPlaceholder());
        QVERIFY(!NuvvTest::saveScreenshot(m_view, QStringLiteral("banner-placeholder")).isEmpty());
        const int clicks = requestCount(clickPath);
        QWidget* surface = pageWidget(m_view->webView());
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(300, 40));
        const QString url = m_view->placeholders().value(m_view->placeholderIndex() % 6).url;
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(url)});
        QTest::qWait(300);
        QCOMPARE(requestCount(clickPath), clicks);
    }

    // Without a readable slides file there are no placeholders, and a missing ad
    // changes nothing.
    void unreadablePlaceholdersWarn_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing") << QByteArray() << "Placeholders not loaded";
        QTest::newRow("malformed") << QByteArray("{\"slides\": [") << "Placeholders not loaded";
        QTest::newRow("no en entry") << QByteArray("{\"slides\": [{\"id\": 0, \"langs\": {\"de\": {}}}]}")
                                     << "Placeholders don't have default lang [en]";
    }

    void unreadablePlaceholdersWarn()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("slides.json"));
        if (!content.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        m_listAnswer = TestAnswer::withStatus(204);
        const int requests = requestCount(listPath);
        {
            NuvvTest::LogCapture log;
            m_view->loadPlaceholders(file);
            QVERIFY2(log.messages().filter(QStringLiteral("warning: ")).filter(warning).size() == 1,
                     qPrintable(log.messages().join('\n')));
        }
        const int index = m_view->placeholderIndex();
        if (m_view->placeholders().isEmpty()) {
            elapseRefresh(m_view);
            QTRY_COMPARE_WITH_TIMEOUT(requestCount(listPath), requests + 1, 5000);
            QTest::qWait(300);
            QCOMPARE(m_view->placeholderIndex(), index);
        }
        m_view->loadPlaceholders();
        QCOMPARE(m_view->placeholders().size(), 6);
    }

    // Sleep while the ad list is on its way: waking up sends no second one.
    void sleepDuringARequest()
    {
        TestAnswer slow = TestAnswer::withStatus(200, adPage);
        slow.delayMs = 1500;
        m_listAnswer = slow;
        const int requests = requestCount(listPath);
        elapseRefresh(m_view);
        QTRY_COMPARE_WITH_TIMEOUT(requestCount(listPath), requests + 1, 5000);
        emit NuvvTest::application().goingToSleep();
        QVERIFY(!m_view->refreshTimer()->isActive());
        emit NuvvTest::application().wakeUp();
        // Waking up reconnects the session; serving resumes with it, on the old countdown.
        SessionManager* session = m_factory->sessionManager();
        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 10000);
        QTRY_VERIFY(m_view->refreshTimer()->isActive());
        QTest::qWait(2000);
        QCOMPARE(requestCount(listPath), requests + 1);
    }

    // Every request is a row; its end writes the status and colours the row.
    void trackerFollowsTheRequests()
    {
        AdTrackerWidget* tracker = m_view->tracker();
        QCOMPARE(tracker->windowFlags() & (Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
                 Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        QCOMPARE(tracker->rowCount(), requestCount(listPath) + requestCount(impressionPath) + requestCount(clickPath));
        QStringList kinds;
        QSet<QString> listStatuses;
        for (int row = 0; row < tracker->rowCount(); ++row) {
            const QString kind = tracker->item(row, 2)->text();
            const QString status = tracker->item(row, 3)->text();
            kinds << kind;
            if (kind == QLatin1String("Ad-fraud request"))
                listStatuses << status;
            else
                QCOMPARE(status, QStringLiteral("Done [200]"));
        }
        // The list request cut off by the sleep failed with a reply that has no status.
        QStringList sorted = listStatuses.values();
        sorted.sort();
        QCOMPARE(sorted, (QStringList{"Done [200]", "Done [204]", "Done [429]", "Fail [0]"}));
        QCOMPARE(kinds.first(), QStringLiteral("Ad-fraud request"));
        QVERIFY(kinds.contains(QStringLiteral("Impression request")));
        QVERIFY(kinds.contains(QStringLiteral("Click request")));
        QCOMPARE(tracker->item(0, 0)->background().color(), QColor("#dafcfc"));

        // A request that never gets an answer fails with -1.
        auto* orphan = new AdClickRequest(nullptr);
        tracker->addRequest(orphan);
        const int row = tracker->rowCount() - 1;
        QCOMPARE(tracker->item(row, 3)->text(), QStringLiteral("Waiting..."));
        QCOMPARE(tracker->item(row, 0)->text(), QString::number(orphan->requestId()));
        QSignalSpy failed(orphan, &AbstractHttpRequest::replyFailed);
        orphan->sendRequest();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(tracker->item(row, 3)->text(), QStringLiteral("Fail [-1]"));
        for (int column = 0; column < 4; ++column)
            QCOMPARE(tracker->item(row, column)->background().color(), QColor("#fbdcdb"));
        delete orphan;

        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QTRY_VERIFY(tracker->isVisible());
        QTRY_VERIFY(tracker->windowTitle().startsWith(QStringLiteral("Ads Tracking: refresh timer state: Active")));
        QVERIFY(!NuvvTest::saveScreenshot(tracker, QStringLiteral("ad-tracker")).isEmpty());
        tracker->hide();
    }

    // The hidden tracker leaves the idle program asleep; shown, its title counts at once.
    void trackerTitleCountsOnlyWhileShown()
    {
        AdTrackerWidget* tracker = m_view->tracker();
        QVERIFY(!tracker->isVisible());
        QVERIFY(!m_view->trackerTitleTimer()->isActive());
        tracker->setWindowTitle(QString());
        tracker->show();
        QVERIFY(m_view->trackerTitleTimer()->isActive());
        QVERIFY(tracker->windowTitle().startsWith(QStringLiteral("Ads Tracking: refresh timer state: ")));
        tracker->hide();
        QVERIFY(!m_view->trackerTitleTimer()->isActive());
    }

    // Nobody sees the banner of a minimised or hidden window: its page is frozen, so its
    // scripts wake nothing, and back on the screen it runs again.
    void unseenPageIsFrozen()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // An ad or a placeholder, whichever the tests before left.
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(m_view->webView()).contains(QStringLiteral("<body")), 10000);
        auto* page = m_view->webView()->findChild<QWebEnginePage*>();
        QCOMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Active);

        m_window->showMinimized();
        QTRY_COMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
        QVERIFY(!page->isVisible());
        m_window->showNormal();
        QTRY_COMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Active);
        QVERIFY(page->isVisible());

        m_view->webView()->hide();
        QTRY_COMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
        // A page loaded meanwhile, an answer that was on its way, sleeps again once loaded.
        QSignalSpy loaded(m_view->webView(), &AdSurface::loadFinished);
        m_view->webView()->setPageHtml(QStringLiteral("<body>loaded unseen</body>"));
        QVERIFY(loaded.wait(10000));
        QTRY_COMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
        m_view->webView()->show();
        QTRY_COMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Active);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Its scripts run again.
        QTRY_COMPARE_WITH_TIMEOUT(pageValue(m_view->webView(), QStringLiteral("document.visibilityState")).toString(),
                                  QStringLiteral("visible"), 10000);
    }

    // A fresh sign-in starts from the first placeholder and fetches at once.
    void wrappingUpForgetsTheCountdown()
    {
        m_factory->sessionManager()->setSessionState(SessionManager::WrappingUp);
        QVERIFY(!m_view->refreshTimer()->isActive());
        QCOMPARE(m_view->remainingRefreshTime(), -1);
        QCOMPARE(m_view->placeholderIndex(), -1);
    }

    // The engine reads its switches from the environment as it starts: its own processes get
    // them, while the environment that every other program started afterwards inherits (the
    // monitor, the browser opened for a link) is back as it was, the developer's flags and all.
    void engineSwitchesReachNoOtherProgram()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_view->webView(), 5000);
        QStringList engine;
        for (qint64 child : NuvvTest::RunningProcess::ownChildren())
            engine << NuvvTest::RunningProcess::commandLine(child).join(QLatin1Char(' '));
        QVERIFY2(engine.join(QLatin1Char('\n')).contains(QStringLiteral("--log-level=3")),
                 qPrintable(engine.join(QLatin1Char('\n'))));
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray(developerFlags));
        QVERIFY(!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
        QProcess program;
        program.start(QStringLiteral("env"), QStringList());
        QVERIFY(program.waitForFinished(10000));
        const QByteArray environment = program.readAllStandardOutput();
        QVERIFY2(environment.contains("QTWEBENGINE_CHROMIUM_FLAGS=" + QByteArray(developerFlags) + '\n')
                     && !environment.contains("--browser-test") && !environment.contains("QTWEBENGINE_DISABLE_SANDBOX"),
                 environment.constData());
    }

private:
    static int requestCount(const QString& path) { return NuvvTest::signInService().requestCount(path); }

    std::unique_ptr<Factory> m_factory;
    MainWindow* m_window = nullptr;
    AdWebView* m_view = nullptr;
    NuvvTest::UrlCatcher m_catcher;
    TestAnswer m_listAnswer = TestAnswer::withStatus(200, adPage);
};

int main(int argc, char** argv)
{
    NuvvTest::TestEnvironment::prepare();
    qputenv("ZUBB_TIME_SCALE", "2");
    AdWebView::prepareProcess();
    // A developer's own engine flag, which the engine's are added to.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", developerFlags);
    // As the program's start sets it: ad pages load under this origin.
    QCoreApplication::setOrganizationDomain(QStringLiteral("zubbapp.example"));
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    Application app(argc, argv);
    TestAdView tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_adview.moc"
