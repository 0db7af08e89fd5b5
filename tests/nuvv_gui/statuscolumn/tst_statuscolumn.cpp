/*
 * Checks the column of the main window that holds the status strip and the connectivity banner,
 * inside a whole signed-in application. initTestCase signs in once, and the test functions share
 * that factory and window, so a function that changes the page or the colour scheme sets it back
 * for the next. The last one breaks the account's connection in the simulated engine, notes what
 * the banner shows at each change of the session state and compares the notes once the session is
 * connected again.
 */
#include "testmain.h"

#include "screenshots.h"
#include "signedinapplication.h"

#include "mainwindow/connectivitywidget.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/statuswidget.h"

#include "settings/settings.h"
#include "statuscontroller.h"
#include "talk/status.h"

#include "widgets/applicationstyle.h"
#include "widgets/elidedlabel.h"

namespace {

const QString me = QStringLiteral("petra@talk.zubbapp.example");

// One look at the banner, taken while a state change is being signalled. The looks are compared
// later, in the test function itself: a QCOMPARE inside the lambda would return from the lambda
// only.
struct BannerView
{
    int state;
    bool visible;
    QString text;
};

QString bannerText(int state)
{
    // The result rests on the order of the enum values. States strictly between NotReachable and
    // Connected give "Connecting"; NotReachable itself falls through to the last line.
    if (state == SessionManager::Connected)
        return QStringLiteral("Connected");
    if (state > SessionManager::NotReachable && state < SessionManager::Connected)
        return QStringLiteral("Connecting");
    return QStringLiteral("No internet connection");
}

} // namespace

class TestStatusColumn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInApplication(me);
        QVERIFY(m_factory);
        m_window = NuvvTest::application().mainWindow();
        m_window->resize(760, 560);
    }

    void cleanupTestCase()
    {
        m_factory.reset();
    }

    // The strip heads the column, the banner ends it.
    void stripAndBannerInTheColumn()
    {
        StatusWidget* strip = m_window->statusWidget();
        ConnectivityWidget* banner = m_window->connectivityWidget();
        QVERIFY(strip && banner);
        QWidget* column = strip->parentWidget();
        QCOMPARE(banner->parentWidget(), column);
        QCOMPARE(strip->height(), 70);
        QCOMPARE(strip->y(), 0);
        // A layout gives a hidden widget no geometry, so the two limits are compared here instead
        // of height().
        QCOMPARE(banner->maximumHeight(), 40);
        QCOMPARE(banner->minimumHeight(), 40);
        QVERIFY(!banner->isVisibleTo(column));
        QCOMPARE(banner->label()->text(), QStringLiteral("Connected"));
        QVERIFY(!strip->nameLabel()->text().isEmpty());
        // Enabled once the engine has echoed the presence given at sign-in.
        QTRY_VERIFY2(strip->isEnabled(),
                     qPrintable(QString::number(m_factory->statusController()->loggedUserStatus().status().presence())));
    }

    void editProfileOpensTheEditor()
    {
        QTest::mouseClick(m_window->statusWidget()->nameLabel(), Qt::LeftButton);
        QCOMPARE(m_window->currentPage(), MainWindow::EditProfile);
        // The window is shared, so the next function gets it back on its home page.
        m_window->setCurrentPage(MainWindow::Home);
    }

    // A lost engine connection shows "Connecting" until the session is back.
    void bannerFollowsTheSession()
    {
        SessionManager* session = m_factory->sessionManager();
        ConnectivityWidget* banner = m_window->connectivityWidget();
        QList<BannerView> seen;
        // Connected after the main window's own handler: records what the banner shows.
        const QMetaObject::Connection watch = connect(session, &SessionManager::sessionStateChanged, this,
                                                      [&](SessionManager::SessionState state) {
                                                          seen.append({int(state), banner->isVisibleTo(m_window),
                                                                       banner->label()->text()});
                                                      });
        nuvv::sim::dropAccountConnections(me, nuvv::NUVV_DISCONNECT_NETWORK_ERROR);
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisibleTo(m_window), 5000);
        QCOMPARE(banner->label()->text(), QStringLiteral("Connecting"));
        QCOMPARE(banner->label()->palette().color(banner->label()->backgroundRole()), QColor("#ff8201"));
        QWidget* column = m_window->statusWidget()->parentWidget();
        QVERIFY(!NuvvTest::saveScreenshot(column, QStringLiteral("column-connecting-onyx")).isEmpty());
        m_factory->settings()->setColorScheme(ApplicationStyle::Misty);
        QVERIFY(!NuvvTest::saveScreenshot(column, QStringLiteral("column-connecting-misty")).isEmpty());
        m_factory->settings()->setColorScheme(ApplicationStyle::Onyx);

        QTRY_COMPARE_WITH_TIMEOUT(session->sessionState(), SessionManager::Connected, 10000);
        disconnect(watch);
        QVERIFY(!banner->isVisibleTo(m_window));
        // With an empty list the loop below would pass without having compared anything.
        QVERIFY(seen.size() >= 2);
        for (const BannerView& view : qAsConst(seen)) {
            // Visibility and text have different limits: the banner shows up to and including
            // LoggedIn, while bannerText changes to "Connected" only at Connected.
            QCOMPARE(view.visible, view.state <= SessionManager::LoggedIn);
            QCOMPARE(view.text, bannerText(view.state));
        }
        QVERIFY(!NuvvTest::saveScreenshot(column, QStringLiteral("column-connected-onyx")).isEmpty());
    }

private:
    std::unique_ptr<Factory> m_factory;
    // Borrowed from the application in initTestCase, null until then.
    MainWindow* m_window = nullptr;
};

NUVV_TEST_MAIN_IMPL(Application, TestStatusColumn)
#include "tst_statuscolumn.moc"
