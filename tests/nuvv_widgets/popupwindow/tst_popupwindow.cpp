#include "testmain.h"
#include "widgets/applicationstyle.h"
#include "widgets/popupwindow.h"

#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

class TestPopupWindow : public QObject
{
    Q_OBJECT

private:
    QRect m_screen;

    // Opens the pop-up under an anchor, leaving the keyboard with `focusWidget`.
    static void openFor(PopupWindow& popup, QWidget* focusWidget)
    {
        popup.setCentralWidget(new QLabel(QStringLiteral("results")));
        popup.setFocusWidget(focusWidget);
        popup.resize(200, 100);
        popup.showAt(QRect(50, 50, 100, 20));
    }

private slots:
    void initTestCase()
    {
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
        QLoggingCategory::setFilterRules(QStringLiteral("widgets.debug=true"));
        m_screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    void flipsAboveNearTheScreenBottom()
    {
        PopupWindow popup;
        popup.resize(200, 150);
        const QRect anchor(100, m_screen.bottom() - 30, 40, 20);
        popup.showAt(anchor);
        QCOMPARE(popup.arrowPosition(), PopupWindow::ArrowBottom);
        QCOMPARE(popup.y(), anchor.y() - 150);
        QCOMPARE(popup.layout()->contentsMargins(), QMargins(0, 0, 0, 8));
    }

    void staysBelowWhenThereIsRoom()
    {
        PopupWindow popup;
        popup.resize(200, 150);
        const QRect anchor(300, 100, 40, 20);
        popup.showAt(anchor);
        QCOMPARE(popup.arrowPosition(), PopupWindow::ArrowTop);
        QCOMPARE(popup.pos(), QPoint(300 + (40 - 200) / 2, 120));
        QCOMPARE(popup.arrowOffset(), -1);
    }

    void clampsAtTheRightEdge()
    {
        PopupWindow popup;
        popup.resize(200, 150);
        const QRect anchor(m_screen.right() - 30, 100, 20, 20);
        popup.showAt(anchor);
        const int x = m_screen.right() - 200;
        QCOMPARE(popup.x(), x);
        QCOMPARE(popup.arrowOffset(), anchor.left() + anchor.width() / 2 - x);
    }

    void invalidAnchorCentresOnTheParent()
    {
        QWidget parent;
        parent.setGeometry(100, 100, 400, 300);
        parent.show();
        PopupWindow popup(&parent);
        popup.resize(200, 100);
        popup.showAt(QRect());
        QCOMPARE(popup.geometry().center(), QRect(parent.mapToGlobal(QPoint(0, 0)), parent.size()).center());
    }

    void nullCentralWidgetIsRefused()
    {
        PopupWindow popup;
        auto* label = new QLabel(QStringLiteral("content"));
        popup.setCentralWidget(label);
        QTest::ignoreMessage(QtDebugMsg, "Cannot add null widget");
        popup.setCentralWidget(nullptr);
        QCOMPARE(popup.centralWidget(), label);
    }

    void keysGoToTheFocusWidgetAndCancelCloses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::newRow("alt+f4") << int(Qt::Key_F4) << int(Qt::AltModifier);
    }

    void keysGoToTheFocusWidgetAndCancelCloses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QLineEdit edit;
        edit.show();
        PopupWindow popup;
        openFor(popup, &edit);
        QTest::keyClicks(&popup, QStringLiteral("ab"));
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QVERIFY(popup.isVisible());
        QTest::keyClick(&popup, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!popup.isVisible());
    }

    // A focus widget that lends its focus to a proxy (a bar around its text input) types
    // there, and the pop-up stays open.
    void keysGoThroughTheFocusWidgetsProxy()
    {
        QWidget bar;
        auto* edit = new QLineEdit(&bar);
        bar.setFocusProxy(edit);
        bar.show();
        bar.setFocus();
        PopupWindow popup;
        openFor(popup, &bar);
        QTest::keyClicks(&popup, QStringLiteral("abc"));
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QVERIFY(popup.isVisible());
        QTest::keyClick(&popup, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("ab"));
    }

    void outsideClickCloses()
    {
        QLineEdit edit;
        PopupWindow popup;
        openFor(popup, &edit);
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(popup.isVisible());
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(300, 300));
        QVERIFY(!popup.isVisible());
    }

    void topArrowTakesTheTitleColour()
    {
        PopupWindow popup;
        popup.setArrowPosition(PopupWindow::ArrowTop);
        popup.resize(200, 100);
        popup.setTitle(QStringLiteral("Title"));
        popup.showAt(QRect(300, 100, 200, 20));
        QImage image = popup.grab().toImage();
        const QColor title = QColor(Qt::white).darker(130);
        QCOMPARE(image.pixelColor(100, 7).rgba(), title.rgba());
        popup.titleBar()->hide();
        image = popup.grab().toImage();
        QCOMPARE(image.pixelColor(100, 7).rgba(), QColor(Qt::white).rgba());
    }
};

NUVV_TEST_MAIN(TestPopupWindow)
#include "tst_popupwindow.moc"
