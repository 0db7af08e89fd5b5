/*
 * Checks the navigation list on its own and then inside the main window. ShownList puts the widget
 * on screen and cuts single rows out of a grab of it, so drawing is judged by pixels: by counting
 * a colour, or by comparing a row before and after a setter. The window tests compare the list's
 * current row with the window's page in both directions. Layout direction, style and colour scheme
 * belong to the application, so they are shared by the tests, and only the direction is reset
 * before each.
 */
#include "testmain.h"

#include "grabhelpers.h"
#include "screenshots.h"
#include "signedin.h"

#include "mainwindow/mainwindow.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/navigationlistwidgetdelegate.h"
#include "widgets/applicationstyle.h"

#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Counted by this colour, so the marker has to be painted solid, without blending at its edges.
const QColor markerColor("#FC0021");

// The list as the main window's column shows it, painted.
struct ShownList
{
    ShownList()
    {
        // Only the width is imposed; the height is the widget's own, and fourRowsAtFixedHeight()
        // expects it to be 144.
        list.setFixedWidth(234);
        list.show();
    }
    // Grabs the list anew on each call, so it shows the state after the latest setter.
    QImage rowImage(int row)
    {
        const QImage image = GrabHelpers::grab(&list);
        const qreal ratio = image.devicePixelRatio();
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        // visualRect() is in logical pixels and the grab in device pixels. At ratio 2, a row at y
        // 36 and 36 high is copied from y 72, 72 high.
        QImage rowImage = image.copy(QRect(rect.topLeft() * ratio, rect.size() * ratio));
        rowImage.setDevicePixelRatio(ratio);
        return rowImage;
    }
    NavigationListWidget list;
};

} // namespace

class TestNavigationList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The application takes ownership of the style. followsTheColourScheme() later casts the
        // application's style back to this class.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    }

    void init()
    {
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void fourRowsAtFixedHeight()
    {
        ShownList shown;
        QCOMPARE(shown.list.model()->rowCount(), 4);
        QCOMPARE(shown.list.height(), 144);
        QCOMPARE(shown.list.currentIndex().row(), 0);
        QCOMPARE(shown.list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const QStringList titles{"Home", "Chat", "Call", "Follow up"};
        for (int row = 0; row < 4; ++row) {
            const QModelIndex index = shown.list.model()->index(row, 0);
            QCOMPARE(index.data().toString(), titles.at(row));
            QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
            // No credit is -1 and not 0, because a credit of 0 is drawn, as credit() shows.
            QCOMPARE(index.data(NavigationListWidget::CreditRole).toDouble(), -1.0);
        }
        QVERIFY(!NuvvTest::saveScreenshot(&shown.list, QStringLiteral("navigation-list")).isEmpty());
    }

    // The red marker and the badge come with any count but 0, on the side the layout reads from.
    void unreadMarker_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("none") << qint64(0) << false;
        QTest::newRow("some") << qint64(7) << false;
        QTest::newRow("many") << qint64(1234) << false;
        QTest::newRow("some, right to left") << qint64(7) << true;
    }

    void unreadMarker()
    {
        QFETCH(qint64, count);
        QFETCH(bool, rightToLeft);
        // Set before the list is created, so that it is laid out in this direction from the start.
        QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        ShownList shown;
        shown.list.setUnreadCount(1, count);
        const QImage row = shown.rowImage(1);
        const qreal ratio = row.devicePixelRatio();
        // The marker is 2 logical pixels wide. At ratio 2 and a row 36 high that makes 4 by 72
        // device pixels, so 288 must have the marker's colour.
        const int barWidth = int(2 * ratio);
        const QRect leftBar(0, 0, barWidth, row.height());
        const QRect rightBar(row.width() - barWidth, 0, barWidth, row.height());
        const int markerPixels = barWidth * row.height();
        QCOMPARE(GrabHelpers::countColor(row, markerColor, rightToLeft ? rightBar : leftBar), count ? markerPixels : 0);
        // The opposite edge must stay free, which catches a marker drawn on the wrong side or on
        // both.
        QCOMPARE(GrabHelpers::countColor(row, markerColor, rightToLeft ? leftBar : rightBar), 0);
        // The badge sits 8 from the far edge: some of the row's middle third on that side changes.
        const QImage plain = [&] {
            // The same list with its count cleared gives the picture to compare with, so that only
            // the unread state differs.
            shown.list.setUnreadCount(1, 0);
            return shown.rowImage(1);
        }();
        // The marker's strip at the near edge lies outside this area, so the marker cannot pass
        // for a badge. For a row 234 wide at ratio 1, the area read left to right starts at 156
        // and is 76 wide.
        const QRect badgeSide = rightToLeft ? QRect(barWidth, 0, row.width() / 3, row.height())
                                            : QRect(row.width() * 2 / 3, 0, row.width() / 3 - barWidth, row.height());
        QCOMPARE(plain.copy(badgeSide) != row.copy(badgeSide), count != 0);
    }

    void credit_data()
    {
        QTest::addColumn<double>("credit");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("none") << -1.0 << false;
        QTest::newRow("zero") << 0.0 << true;
        QTest::newRow("amount") << 12.3456 << true;
    }

    void credit()
    {
        QFETCH(double, credit);
        QFETCH(bool, drawn);
        ShownList shown;
        const QImage before = shown.rowImage(2);
        shown.list.setCredit(2, credit);
        // Setting -1 must leave the row's pixels as they were, while 0 must already change them.
        QCOMPARE(shown.rowImage(2) != before, drawn);
    }

    // A title that leaves no room drops the credit.
    void creditNeedsRoom_data()
    {
        QTest::addColumn<int>("titleWidth");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("valid");
        QTest::newRow("room") << 40 << false << true;
        QTest::newRow("room, right to left") << 40 << true << true;
        QTest::newRow("no room") << 190 << false << false;
        QTest::newRow("no room, right to left") << 190 << true << false;
    }

    void creditNeedsRoom()
    {
        QFETCH(int, titleWidth);
        QFETCH(bool, rightToLeft);
        const QRect title(48, 6, 150, 24);
        const QRect rect = NavigationListWidgetDelegate::creditRect(title, titleWidth, rightToLeft);
        QTEST(rect.isValid(), "valid");
        // A gap of 16 comes off as well: 150 - 40 - 16 leaves 94 for the credit. A title of 190
        // would give -56, and the rectangle is then invalid.
        if (rect.isValid())
            QCOMPARE(rect.width(), title.width() - titleWidth - 16);
    }

    // One row past the end and one negative row: both setters must ignore them and leave the four
    // real rows alone.
    void rowsOutsideTheListChangeNothing()
    {
        ShownList shown;
        shown.list.setUnreadCount(9, 3);
        shown.list.setCredit(-1, 5.0);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(shown.list.model()->index(row, 0).data(NavigationListWidget::UnreadCountRole).toLongLong(), 0);
    }

    void rowChangesAreSignalledOnce()
    {
        ShownList shown;
        QSignalSpy changed(&shown.list, &NavigationListWidget::currentRowChanged);
        // Row 0 is current from the start, so choosing it again is no change and must not signal.
        shown.list.setCurrentRow(0);
        QCOMPARE(changed.size(), 0);
        shown.list.setCurrentRow(3);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toInt(), 3);
    }

    // The scheme's colours reach the list before the setter returns.
    void followsTheColourScheme()
    {
        ShownList shown;
        auto* style = qobject_cast<ApplicationStyle*>(QApplication::style());
        // The setter acts on the application's style, so the last scheme chosen here stays in
        // force for the tests that follow.
        style->setColorScheme(ApplicationStyle::Misty);
        QCOMPARE(shown.list.palette().color(QPalette::Highlight), QColor("#D2D6D1"));
        QCOMPARE(shown.list.palette().color(shown.list.foregroundRole()), QColor("#2C2F38"));
        style->setColorScheme(ApplicationStyle::Onyx);
        QCOMPARE(shown.list.palette().color(QPalette::Highlight), QColor("#22242B"));
    }

    void mainWindowPages()
    {
        // Created before the window and, being declared first, destroyed after it.
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        MainWindow window(QStringLiteral("en"));
        window.show();
        NavigationListWidget* list = window.navigationList();
        QCOMPARE(window.currentPage(), MainWindow::Home);
        QCOMPARE(window.currentPageWidget()->objectName(), QStringLiteral("HomePage"));

        // Choosing a row shows its page.
        list->setCurrentRow(2);
        QCOMPARE(window.currentPage(), MainWindow::Call);
        QCOMPARE(window.currentPageWidget()->objectName(), QStringLiteral("PaidCallPage"));
        // Chat and Follow up share one page widget, so its object name alone does not tell them
        // apart.
        list->setCurrentRow(3);
        QCOMPARE(window.currentPageWidget()->objectName(), QStringLiteral("conversationsPage"));

        // The profile editor has no row: none stays selected, and the page stays.
        window.setCurrentPage(MainWindow::EditProfile);
        QCOMPARE(window.currentPage(), MainWindow::EditProfile);
        QCOMPARE(window.currentPageWidget()->objectName(), QStringLiteral("EditProfileWidget"));
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());

        // The other direction: setting the page from code must select its row again after the
        // editor had left none selected.
        window.setCurrentPage(MainWindow::Chat);
        QCOMPARE(list->currentIndex().row(), 1);
        QCOMPARE(window.currentPageWidget()->objectName(), QStringLiteral("conversationsPage"));

        window.logout();
        QVERIFY(!window.isVisible());
    }

    void mainWindowReturnsHomeWhenTheSessionWrapsUp()
    {
        std::unique_ptr<Factory> factory = NuvvTest::initializedFactory();
        QVERIFY(factory);
        MainWindow window(QStringLiteral("en"));
        // Starts away from Home, so that the return is a real change of page.
        window.setCurrentPage(MainWindow::FollowUp);
        // The checks follow with no event loop in between, so the window must have switched before
        // this call returns.
        factory->sessionManager()->setSessionState(SessionManager::WrappingUp);
        QCOMPARE(window.currentPage(), MainWindow::Home);
        QCOMPARE(window.navigationList()->currentIndex().row(), 0);
    }
};

NUVV_TEST_MAIN(TestNavigationList)
#include "tst_navigationlist.moc"
