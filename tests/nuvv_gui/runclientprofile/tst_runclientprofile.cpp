#include "testmain.h"

#include "screenshots.h"
#include "support/devservice/devserviceprocess.h"
#include "support/gui/runningclient.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The current page's red bar at the navigation's left edge.
const QColor pageBarRed(0xfc, 0x00, 0x21);
// The demo world's pictures are plain colours with the initials: bob's orange, alice's blue.
const QColor bobOrange(0xf6, 0x8b, 0x29);
const QColor aliceBlue(0x46, 0x8b, 0xe6);
const QSize windowSize(964, 1000);

QString screenshotPath(const QString& name)
{
    return QDir(NuvvTest::screenshotFolder()).filePath(name + QStringLiteral(".png"));
}

// The largest area of `colour` in `image` left of `right`; empty when there is none.
QRect largestArea(const QImage& image, const QColor& colour, int right)
{
    QRect largest;
    for (const QRect& area : RunningClient::areas(image, colour, 150)) {
        if (area.right() < right && area.width() * area.height() > largest.width() * largest.height())
            largest = area;
    }
    return largest;
}

} // namespace

// alice's built ZubbAppBeta against zubb-dev-service under Xvfb: a contact's profile
// from the conversation list's menu and the own picture from the status strip.
class TestRunClientProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(m_service.startOn(m_folder.filePath(QStringLiteral("service"))));
        QVERIFY(RunningClient::start(m_client, QStringLiteral(ZUBB_CLIENT_PROGRAM), m_service,
                                     m_folder.filePath(QStringLiteral("alice")),
                                     m_folder.filePath(QStringLiteral("client.log"))));
        m_mainWindow = RunningClient::signIn(QStringLiteral("alice"), QStringLiteral("alice-demo"), [this] {
            return m_service.requestCount(QStringLiteral("/conectivitiycheck")) > 0;
        });
        QVERIFY2(!m_mainWindow.isEmpty(), "no main window");
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requestCount(QStringLiteral("/balance")) > 0, 30000);
        // The window puts itself at the screen's right edge once its pages show: moved
        // back until it stays.
        QVERIFY(QTest::qWaitFor(
            [this] {
                XTools::xdotool({QStringLiteral("windowmove"), m_mainWindow, QStringLiteral("0"), QStringLiteral("0")});
                XTools::xdotool({QStringLiteral("windowsize"), m_mainWindow, QString::number(windowSize.width()),
                                 QString::number(windowSize.height())});
                QTest::qWait(500);
                return XTools::geometry(m_mainWindow) == QRect(QPoint(0, 0), windowSize);
            },
            20000));
    }

    void cleanupTestCase()
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished();
        }
        m_service.stop();
    }

    // Chat page, bob's row, "View profile" from its menu: the profile window, 600 x 500.
    void contactMenuOpensTheProfile()
    {
        QImage shown = settledPicture(QStringLiteral("run-profile-home"));
        QVERIFY(!shown.isNull());
        // Home's row starts at the first red bar (a page's bar, or the mark of what is unread,
        // which Chat may carry too); Chat's icon is the second one down the icons' column.
        const QPoint barTop = RunningClient::firstOf(shown, pageBarRed, QPoint(1, 0), QPoint(0, 1));
        QVERIFY2(barTop.y() >= 0, "no current page bar");
        QList<QPair<int, int>> icons;
        for (int y = barTop.y(), end = qMin(shown.height(), barTop.y() + 160); y < end; ++y) {
            if (shown.pixelColor(24, y).lightness() < 120)
                continue;
            // An icon's own strokes leave gaps of a few pixels; rows lie further apart.
            if (icons.isEmpty() || icons.constLast().second < y - 10)
                icons.append({y, y});
            icons.last().second = y;
        }
        QVERIFY2(icons.size() >= 2, "no Chat icon under Home's");
        QVERIFY(RunningClient::clickAt(m_mainWindow, QPoint(60, (icons.at(1).first + icons.at(1).second) / 2)));

        shown = settledPicture(QStringLiteral("run-profile-chats"));
        const QRect bob = largestArea(shown, bobOrange, windowSize.width() / 2);
        QVERIFY2(!bob.isEmpty(), "no row of bob's");
        const QPoint row = bob.center() + QPoint(bob.width() + 40, 0);
        QVERIFY(XTools::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_mainWindow,
                                 QString::number(row.x()), QString::number(row.y()), QStringLiteral("click"),
                                 QStringLiteral("3")}));
        QTest::qWait(1000);
        XTools::capture(QStringLiteral("root"), screenshotPath(QStringLiteral("run-profile-menu")));
        // "Call" is disabled for an offline contact: the first action Down reaches is "View profile".
        QVERIFY(XTools::keys({QStringLiteral("Down"), QStringLiteral("Return")}));

        const QString profile = XTools::findWindow(QStringLiteral("Profile"));
        QVERIFY2(!profile.isEmpty(), "no profile window");
        QTRY_COMPARE_WITH_TIMEOUT(XTools::geometry(profile).size(), QSize(600, 500), 10000);
        QTest::qWait(1000);
        QVERIFY(!RunningClient::picture(profile, screenshotPath(QStringLiteral("run-profile-bob"))).isNull());
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), profile}));
        QVERIFY(XTools::keys({QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(XTools::visibleWindows(QStringLiteral("Profile")).isEmpty(), 10000);
    }

    // A click on the own avatar in the status strip opens the picture window.
    void ownAvatarOpensThePictureWindow()
    {
        const QImage shown = settledPicture(QStringLiteral("run-profile-before-picture"));
        const QRect avatar = largestArea(shown, aliceBlue, 120);
        QVERIFY2(!avatar.isEmpty() && avatar.top() < 120, "no own avatar");
        const QStringList before = RunningClient::shownWindows();
        QVERIFY(RunningClient::clickAt(m_mainWindow, avatar.center()));

        // The picture window: a new top-level window 600 pixels wide (a tool tip may come too).
        QString picture;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QString& window : RunningClient::shownWindows()) {
                    if (!before.contains(window) && XTools::geometry(window).width() == 600)
                        picture = window;
                }
                return !picture.isEmpty();
            },
            10000));
        QTest::qWait(1000);
        const QImage dialog = RunningClient::picture(picture, screenshotPath(QStringLiteral("run-profile-picture")));
        QVERIFY(!dialog.isNull());
        QCOMPARE(dialog.width(), 600);
        QVERIFY(XTools::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), picture}));
        QVERIFY(XTools::keys({QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(!RunningClient::shownWindows().contains(picture), 10000);
    }

private:
    // The main window once its animations ended (two pictures a second apart alike),
    // saved as `name`; a null image when it kept moving.
    QImage settledPicture(const QString& name)
    {
        QImage last;
        QImage now;
        const bool settled = QTest::qWaitFor(
            [&] {
                last = now;
                QTest::qWait(1000);
                now = RunningClient::picture(m_mainWindow, screenshotPath(name));
                return !now.isNull() && now == last;
            },
            30000);
        return settled ? now : QImage();
    }

    QTemporaryDir m_folder;
    DevServiceProcess m_service;
    QProcess m_client;
    QString m_mainWindow;
};

NUVV_TEST_GUILESS_MAIN(TestRunClientProfile)
#include "tst_runclientprofile.moc"
