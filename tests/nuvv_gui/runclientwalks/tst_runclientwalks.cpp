#include "testmain.h"

#include "screenshots.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/clientprofile.h"
#include "support/gui/xtools.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// The demo accounts walked through the built ZubbAppBeta as a user would: typed and
// clicked through the X server, against zubb-dev-service, each walk on a new service
// folder and a new client profile. Run once more at QT_SCALE_FACTOR=2 (the onboarding).
class TestRunClientWalks : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        QVERIFY(m_service.startOn(m_folder->filePath(QStringLiteral("service"))));
        m_client.setProcessEnvironment(XTools::onScreen(
            NuvvTest::clientProfile(m_service.clientEnvironment(), m_folder->filePath(QStringLiteral("client")))));
        m_client.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    void cleanup()
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished();
        }
        m_service.stop();
        m_folder.reset();
    }

    // A new account (no name, gender or picture): personal info, devices, a camera picture
    // cropped and saved, then the main window; one profile update and one picture upload.
    void newAccountWalksTheOnboarding()
    {
        const QString wizard = signIn(QStringLiteral("erin"));
        QVERIFY(!wizard.isEmpty());
        QSize page = waitForResize(wizard, scaled(QSize(440, 480)));
        QVERIFY2(page.isValid(), "no personal info page");
        QVERIFY(shoot(wizard, QStringLiteral("walk-page1-personal")));

        // Into the first name; the day, month and year boxes follow the last name, each a
        // Tab on and empty at first: 1 January 1995.
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), wizard}));
        QVERIFY(XTools::clickAt(wizard, scaled(QPoint(220, 231))));
        QTest::qWait(300);
        QVERIFY(XTools::type(QStringLiteral("erin")));
        QVERIFY(XTools::keys({QStringLiteral("Tab")}));
        QVERIFY(XTools::type(QStringLiteral("ebner")));
        QVERIFY(XTools::keys({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("Down"),
                              QStringLiteral("Tab")}));
        QVERIFY(XTools::xdotool({QStringLiteral("key"), QStringLiteral("--repeat"), QStringLiteral("96"),
                                 QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Down")}));
        // The gender boxes take no focus: "female" is clicked.
        QVERIFY(XTools::clickAt(wizard, scaled(QPoint(28, -121))));
        QTest::qWait(300);
        QVERIFY(shoot(wizard, QStringLiteral("walk-page1-filled")));
        QVERIFY(XTools::clickAt(wizard, nextButton()));

        page = waitForResize(wizard, page);
        QVERIFY2(page.isValid(), "no devices page");
        QTest::qWait(1500);
        QVERIFY(shoot(wizard, QStringLiteral("walk-page2-devices")));
        QVERIFY(XTools::clickAt(wizard, nextButton()));

        page = waitForResize(wizard, page);
        QVERIFY2(page.isValid(), "no picture page");
        QVERIFY(shoot(wizard, QStringLiteral("walk-page3-empty")));
        const QSize picturePage = page;
        QVERIFY(XTools::clickAt(wizard, QPoint(page.width() / 2 + 66 * m_scale, -116 * m_scale)));

        page = waitForResize(wizard, page);
        QVERIFY2(page.isValid(), "no camera page");
        // Frames of the simulated camera come in; Take picture waits for the first.
        QTest::qWait(2500);
        QVERIFY(shoot(wizard, QStringLiteral("walk-page4-camera")));
        QVERIFY(XTools::clickAt(wizard, nextButton()));
        QTest::qWait(1500);
        QVERIFY(shoot(wizard, QStringLiteral("walk-page4-crop")));
        QVERIFY(XTools::clickAt(wizard, nextButton()));

        QVERIFY2(waitForResize(wizard, page) == picturePage, "not back on the picture page");
        QTest::qWait(500);
        QVERIFY(shoot(wizard, QStringLiteral("walk-page3-picture")));
        QVERIFY(XTools::clickAt(wizard, nextButton()));

        const QString mainWindow = waitForMainWindow();
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        QVERIFY(XTools::visibleWindows(QStringLiteral("Welcome to ZubbAppBeta")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/v3/avatar/upload-multipart")), 1, 30000);
        QCOMPARE(m_service.requestCount(QStringLiteral("/v3/account/registration/update-account")), 1);
        QVERIFY(shootMainWindow(mainWindow, QStringLiteral("walk-erin-main-window")));
    }

    // An account that owes consent to new terms: the devices page, then the consent page,
    // whose agreement is sent once and opens the main window.
    void consentAccountAgreesOnItsPage()
    {
        const QString wizard = signIn(QStringLiteral("frank"));
        QVERIFY(!wizard.isEmpty());
        QSize page = waitForResize(wizard, scaled(QSize(440, 480)));
        QVERIFY2(page.isValid(), "no devices page");
        QVERIFY(XTools::clickAt(wizard, nextButton()));

        page = waitForResize(wizard, page);
        QVERIFY2(page.isValid(), "no consent page");
        QTest::qWait(500);
        QVERIFY(shoot(wizard, QStringLiteral("walk-page5-consent")));
        QCOMPARE(m_service.requestCount(QStringLiteral("/v3/gdpr/confirm")), 0);
        QVERIFY(XTools::clickAt(wizard, QPoint(page.width() / 2, -105 * m_scale)));

        QVERIFY2(!waitForMainWindow().isEmpty(), "no main window");
        QTRY_COMPARE_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/v3/gdpr/confirm")), 1, 15000);
        QTest::qWait(1000);
        QCOMPARE(m_service.requestCount(QStringLiteral("/v3/gdpr/confirm")), 1);
    }

    // An account whose e-mail awaits confirmation gets the red bar above the pages.
    void unconfirmedEmailShowsTheBar()
    {
        if (m_scale > 1)
            QSKIP("walked at scale 1 only");
        const QString mainWindow = signInToMainWindow(QStringLiteral("grace"));
        QVERIFY2(!mainWindow.isEmpty(), "no main window");
        QTest::qWait(3000);
        QVERIFY(shootMainWindow(mainWindow, QStringLiteral("walk-grace-email-bar")));
        const QImage shown(QDir(NuvvTest::screenshotFolder()).filePath(QStringLiteral("walk-grace-email-bar.png")));
        int red = 0;
        for (int y = 0; y < shown.height(); y += 2) {
            for (int x = 0; x < shown.width(); x += 2)
                red += shown.pixelColor(x, y) == QColor(QStringLiteral("#e6394e")) ? 1 : 0;
        }
        // A bar across the page column, some 30 pixels tall.
        QVERIFY2(red > 2000, qPrintable(QString::number(red)));
    }

private:
    QSize scaled(const QSize& size) const { return size * m_scale; }
    QPoint scaled(const QPoint& point) const { return point * m_scale; }
    // The wizard's right button (Next, Take picture, Save, Start using), from its bottom
    // right corner: within the button on every page, whose bars differ by a few pixels.
    QPoint nextButton() const { return scaled(QPoint(-50, -34)); }

    // Starts the client on its own profile and signs in a demo account by keyboard; the
    // wizard's window, empty when none came.
    QString signIn(const QString& user)
    {
        m_client.start(QStringLiteral(ZUBB_CLIENT_PROGRAM), QStringList());
        if (!m_client.waitForStarted())
            return QString();
        const QString login = XTools::findWindow(QStringLiteral("Welcome to ZubbAppBeta"));
        // Typed only once the service answered: until then the page shows its spinner.
        if (login.isEmpty()
            || !QTest::qWaitFor([this] { return m_service.requestCount(QStringLiteral("/conectivitiycheck")) > 0; }, 30000))
            return QString();
        QTest::qWait(1000);
        if (!shoot(login, QStringLiteral("walk-page0-login"))
            || !XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login})
            || !XTools::type(user) || !XTools::keys({QStringLiteral("Tab")})
            || !XTools::type(user + QStringLiteral("-demo")) || !XTools::keys({QStringLiteral("Return")}))
            return QString();
        return login;
    }

    // Waits until the window leaves `before` (a page change of the wizard) and stays one
    // size for a moment; its new size, invalid when none came.
    QSize waitForResize(const QString& window, const QSize& before)
    {
        QSize now;
        if (!QTest::qWaitFor(
                [&] {
                    now = XTools::geometry(window).size();
                    return now.isValid() && now != before;
                },
                60000))
            return QSize();
        QTest::qWait(700);
        return XTools::geometry(window).size();
    }

    // Signs in and passes the onboarding pages a finished account gets (Next on each).
    QString signInToMainWindow(const QString& user)
    {
        const QString wizard = signIn(user);
        if (wizard.isEmpty())
            return QString();
        for (int page = 0; page < 5; ++page) {
            const QString mainWindow = waitForMainWindow(8000);
            if (!mainWindow.isEmpty() || !XTools::clickAt(wizard, nextButton()))
                return mainWindow;
        }
        return QString();
    }

    // The main window once it shows; empty when it did not within `timeout` milliseconds.
    QString waitForMainWindow(int timeout = 60000)
    {
        QString window;
        const bool shown = QTest::qWaitFor(
            [&] {
                window = XTools::visibleWindows(QStringLiteral("ZubbAppBeta")).value(0);
                return !window.isEmpty();
            },
            timeout);
        return shown ? window : QString();
    }

    // A picture of the window in the screenshot folder, the scale in its name.
    bool shoot(const QString& window, const QString& name) const
    {
        const QString file = QStringLiteral("%1%2.png").arg(name, m_scale > 1 ? QStringLiteral("-scale2") : QString());
        const QString path = QDir(NuvvTest::screenshotFolder()).filePath(file);
        return XTools::capture(window, path) && QFileInfo(path).size() > 0;
    }

    // The main window opens at the screen's right edge: moved into view first.
    bool shootMainWindow(const QString& window, const QString& name) const
    {
        if (!moveToCorner(window))
            return false;
        QTest::qWait(1500);
        return shoot(window, name);
    }

    // The client places its main window at the screen's right edge once it shows: moved to
    // the top left corner until it stays there.
    static bool moveToCorner(const QString& window)
    {
        return QTest::qWaitFor(
            [&] {
                XTools::xdotool({QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0")});
                QTest::qWait(500);
                return XTools::geometry(window).topLeft().isNull();
            },
            20000);
    }

    const int m_scale = qMax(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
    std::unique_ptr<QTemporaryDir> m_folder;
    DevServiceProcess m_service;
    QProcess m_client;
};

NUVV_TEST_GUILESS_MAIN(TestRunClientWalks)
#include "tst_runclientwalks.moc"
