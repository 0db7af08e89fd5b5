/*
 * Checks two onboarding widgets. The step bar is rendered into an image and judged by the colours
 * at computed points. The consent page is judged by its buttons, its text and the requests that
 * reach a test service. The step tests stand alone, while the consent tests share the signed-in
 * factory made once in initTestCase.
 */
#include "testmain.h"

#include "login/onboardingconsent.h"
#include "login/onboardingstepwidget.h"
#include "screenshots.h"
#include "signedin.h"
#include "urlcatcher.h"
#include "widgets/button.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTextDocumentFragment>

namespace {

const QString consentPath = QStringLiteral("/v3/gdpr/confirm");

// The colour at the centre of step mark `index` (from 0) and of the line at `x`.
struct StepProbe
{
    QImage picture;
    int markSize;
    qreal spacing;

    // The first mark starts one mark size from the left edge. With four steps the spacing is 316 /
    // 3 = 105.33, so mark 1 has its centre at int(28 + 105.33 + 14) = 147 and is sampled at 147 -
    // 14 + 5 = 138.
    QColor mark(int index) const
    {
        const int x = int(markSize + index * spacing + markSize / 2.0);
        // Beside the number, inside the round mark.
        return picture.pixelColor(x - markSize / 2 + 5, picture.height() / 2);
    }
    QColor line(int x) const { return picture.pixelColor(x, picture.height() / 2); }
};

// The centres of the first and last marks lie 42 pixels from the edges, a margin of 28 plus half a
// mark, which leaves 400 - 84 = 316 to divide among the gaps. With one step the divisor is 0, so
// that result must not be asked for marks.
StepProbe probe(OnboardingStepWidget& steps)
{
    steps.resize(400, 28);
    QImage picture(steps.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before rendering.
    picture.fill(Qt::white);
    steps.render(&picture);
    return {picture, 28, (400 - 3 * 28) / qreal(steps.stepsCount() - 1)};
}

// Both greys serve for the marks as well as for the line between them.
const QColor finished(QStringLiteral("#666666"));
const QColor unfinished(QStringLiteral("#e9e9e9"));

} // namespace

class TestOnboardingPages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Factory> m_factory;

    SessionManager* session() const { return m_factory->sessionManager(); }

private slots:
    void initTestCase()
    {
        // Qt derives its default settings and data locations from these names, so they are set
        // before the factory is made.
        QCoreApplication::setApplicationName(QStringLiteral("ZubbAppBeta"));
        QCoreApplication::setOrganizationName(QStringLiteral("ZubbApp"));
        m_factory = NuvvTest::signedInFactory(QStringLiteral("consent@talk.zubbapp.example"));
        QVERIFY(m_factory);
    }

    void cleanupTestCase() { m_factory.reset(); }

    // Steps count from 1 and marks from 0, so step 2 of 4 finishes marks 0 and 1.
    void stepMarksFollowTheCurrentStep()
    {
        OnboardingStepWidget steps;
        steps.setStepsCount(4);
        steps.setCurrentStep(2);
        const StepProbe picture = probe(steps);
        NuvvTest::saveScreenshot(&steps, QStringLiteral("onboardingsteps-2-of-4"));
        QCOMPARE(picture.mark(0), finished);
        QCOMPARE(picture.mark(1), finished);
        QCOMPARE(picture.mark(2), unfinished);
        QCOMPARE(picture.mark(3), unfinished);
        // The dark line ends at the centre of mark 2.
        const int centre = int(28 + picture.spacing + 14);
        // Both samples lie midway between two centres, clear of the marks: x = 94 between marks 0
        // and 1, x = 199 between marks 1 and 2.
        QCOMPARE(picture.line(int(28 + 14 + picture.spacing / 2)), finished);
        QCOMPARE(picture.line(int(centre + picture.spacing / 2)), unfinished);
        // The number of a finished mark is white, of an unfinished one dark.
        bool whiteInMark = false;
        bool darkInMark = false;
        for (int x = 28; x < 56; ++x) {
            for (int y = 4; y < 24; ++y) {
                whiteInMark |= picture.picture.pixelColor(x, y) == QColor(Qt::white);
                // The same box moved to mark 3, which starts at 28 + 316 = 344.
                const QColor far = picture.picture.pixelColor(int(28 + 3 * picture.spacing) + x - 28, y);
                // value() is the largest colour channel: 233 for the unfinished grey, so only the
                // dark number gets below 80.
                darkInMark |= far.value() < 80;
            }
        }
        QVERIFY(whiteInMark);
        QVERIFY(darkInMark);
    }

    void currentStepStaysInRange()
    {
        OnboardingStepWidget steps;
        steps.setCurrentStep(5);
        // A new widget has three steps, and a step beyond the count is cut to it.
        QCOMPARE(steps.currentStep(), 3);
        StepProbe picture = probe(steps);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(picture.mark(i), finished);
        steps.setStepsCount(4);
        // Changing the count starts over at step 1 instead of keeping step 3.
        QCOMPARE(steps.currentStep(), 1);

        steps.setCurrentStep(0);
        picture = probe(steps);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(picture.mark(i), unfinished);
        // x = 2 lies left of the first mark, so the line has to reach out to the widget's edge.
        QCOMPARE(picture.line(2), unfinished);

        steps.setStepMarkSize(40);
        QCOMPARE(steps.height(), 40);
        // No layout below two marks: nothing is drawn, nothing breaks.
        steps.setStepsCount(1);
        probe(steps);
    }

    void consentWaitsForTheSession()
    {
        // A session of its own, so that its state can be set by hand without disturbing the shared
        // one.
        SessionManager offline(BackendServerEnvironment::LiveBackend, QStringLiteral("agent"));
        OnboardingConsent page(&offline, m_factory->settings());
        auto* text = page.findChild<QLabel*>(QStringLiteral("consentText"));
        QVERIFY(!page.findChild<Button*>(QStringLiteral("agreeButton"))->isEnabled());
        QVERIFY(!page.findChild<Button*>(QStringLiteral("readButton"))->isEnabled());
        QVERIFY(text->text().isEmpty());

        offline.setSessionState(SessionManager::Connected);
        QVERIFY(page.findChild<Button*>(QStringLiteral("agreeButton"))->isEnabled());
        QVERIFY(page.findChild<Button*>(QStringLiteral("readButton"))->isEnabled());
        // The label holds HTML; as plain text, tags between the words cannot break the comparison.
        const QString plain = QTextDocumentFragment::fromHtml(text->text()).toPlainText();
        QVERIFY2(plain.startsWith(QStringLiteral("ZubbApp is updating our Terms, Privacy Policy and Cookie Policy to")),
                 qPrintable(plain));
        QVERIFY2(plain.contains(QStringLiteral("by clicking \"I Agree to Terms & Conditions\"")), qPrintable(plain));
        // Leaving Connected keeps the text but disables the buttons.
        offline.setSessionState(SessionManager::ReconnectingToJabber);
        QVERIFY(!page.findChild<Button*>(QStringLiteral("agreeButton"))->isEnabled());
        QVERIFY(!text->text().isEmpty());
    }

    void consentLinksOpenTheirPages()
    {
        OnboardingConsent page(session(), m_factory->settings());
        page.resize(560, 480);
        NuvvTest::saveScreenshot(&page, QStringLiteral("onboardingconsent"));
        auto* text = page.findChild<QLabel*>(QStringLiteral("consentText"));
        QVERIFY(text->openExternalLinks());
        const QString language = m_factory->settings()->language();
        // Inside this loop page is the web page's enum value and hides the widget of the same
        // name.
        for (const auto page : {SessionManager::Terms, SessionManager::PrivacyPolicy, SessionManager::CookiesPolicy})
            QVERIFY(text->text().contains(session()->webPageUrl(page, language).toString().toHtmlEscaped()));

        NuvvTest::UrlCatcher catcher;
        // Catches the link in the test instead of opening a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        page.findChild<Button*>(QStringLiteral("readButton"))->click();
        // Undone before the checks, since a failed check returns at once and would skip it.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first().path(), session()->webPageUrl(SessionManager::Terms, language).path());
    }

    void agreeIsSentOnceAndAnswered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("signal");
        // The signal is kept as its SIGNAL() string, so that each row can name the one its status
        // must lead to.
        QTest::newRow("accepted") << 200 << QByteArray(SIGNAL(confirmed()));
    }

    void agreeIsSentOnceAndAnswered()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, signal);
        NuvvTest::TestService& service = NuvvTest::signInService();
        NuvvTest::TestAnswer stalled = NuvvTest::TestAnswer::withStatus(status, "{}");
        // Holds the answer back until releaseStalled, which keeps the request running while the
        // test clicks again.
        stalled.stall = true;
        service.script("POST", consentPath, {stalled});
        service.clearLog();

        OnboardingConsent page(session(), m_factory->settings());
        QSignalSpy answered(&page, signal.constData());
        auto* agree = page.findChild<Button*>(QStringLiteral("agreeButton"));
        agree->click();
        QVERIFY(!agree->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return service.requestCount(consentPath) == 1; }, 5000));
        // A second click while the request runs sends nothing.
        agree->click();
        // Time for an unwanted second request to arrive before counting.
        QTest::qWait(200);
        QCOMPARE(service.requestCount(consentPath), 1);
        QCOMPARE(answered.count(), 0);

        service.releaseStalled();
        // The answer comes in through the event loop, which wait() runs; only then is the button
        // enabled again.
        QVERIFY(answered.wait(10000));
        QVERIFY(agree->isEnabled());
        QCOMPARE(service.requestCount(consentPath), 1);
    }
};

NUVV_TEST_MAIN(TestOnboardingPages)
#include "tst_onboardingpages.moc"
