/*
 * Checks how TabBar paints itself by grabbing it into an image and counting pixels of known
 * colours inside small rectangles. ShownBar supplies a visible bar, the conversion from tab
 * rectangles to device pixels and synthetic hover events. Tests change the bar, grab a new image
 * and count again, because an image taken earlier does not follow the bar. The application style
 * is shared by all tests and is put back to the Onyx scheme before each one. TabWidget is covered
 * for its link to the bar and for one screenshot.
 */
#include "testmain.h"

#include "grabhelpers.h"
#include "screenshots.h"

#include "shell/tabbar.h"
#include "shell/tabwidget.h"

#include "widgets/applicationstyle.h"

#include <QHoverEvent>
#include <QLabel>

namespace {

const QColor currentBar("#df0074");
const QColor onyxLine("#22242B");
const QColor mistyLine("#D2D6D1");
const QColor badgeColor("#FC0021");
// Pure blue differs clearly from the line, bar and badge colours, so blue pixels can be put down
// to the icon.
const QColor iconColor(0, 0, 255);

// Supplies a single normal pixmap. The disabled look has to be derived from it, which is what
// otherTabsShowTheirIconDisabled relies on to tell the two states apart.
QIcon solidIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(iconColor);
    return QIcon(pixmap);
}

// Yields null unless the application style is an ApplicationStyle, so initTestCase has to install
// one before init uses the result.
ApplicationStyle* appStyle()
{
    return qobject_cast<ApplicationStyle*>(QApplication::style());
}

// A bar of two (or more) icon tabs at the width of the main window's column.
struct ShownBar
{
    explicit ShownBar(int tabs = 2)
    {
        for (int i = 0; i < tabs; ++i)
            bar.addTab(solidIcon(), QString());
        // Set before sizeHint() is read, since the hint can depend on the icon size.
        bar.setIconSize(QSize(16, 16));
        bar.resize(234, bar.sizeHint().height());
        bar.show();
        // The outcome is stored because QVERIFY would merely return from this constructor and let
        // the test carry on. Each test therefore verifies exposed first.
        exposed = QTest::qWaitForWindowExposed(&bar);
    }

    QImage image() { return GrabHelpers::grab(&bar); }

    // The tab's rectangle in device pixels of the grabbed image.
    QRect deviceRect(int index, const QImage& image) const
    {
        const qreal ratio = image.devicePixelRatio();
        const QRect rect = bar.tabRect(index);
        // Position and size are scaled separately and rounded. At ratio 1.5, for instance, a tab
        // starting at x 117 begins at device column 176, rounded from 175.5.
        return QRect(QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)), rect.size() * ratio);
    }

    // Columns of the tab's right edge, at mid height.
    QRect rightEdge(int index, const QImage& image) const
    {
        const QRect rect = deviceRect(index, image);
        const int band = int(2 * image.devicePixelRatio());
        // QRect::right() is the last column inside the rectangle, hence the + 1: with right at 116
        // and ratio 1 the band covers columns 115 and 116. Six rows around the centre stay clear
        // of the top and bottom lines.
        return QRect(rect.right() - band + 1, rect.center().y() - 3, band, 6);
    }

    // The lowest tenth of the tab, between the outer columns.
    QRect bottomBand(int index, const QImage& image) const
    {
        const QRect rect = deviceRect(index, image);
        const int height = rect.height() / 10;
        // Stops short of the tab's bottom line, which may have the same colour as the hover bar.
        // For a tab 40 high at ratio 1 the rows are 0 to 39 and the band covers 35 to 37, leaving
        // 38 and 39 to the line. Cutting four columns from each side keeps the separator out too.
        return QRect(rect.left() + 4, rect.bottom() - height, rect.width() - 8, height - int(image.devicePixelRatio()));
    }

    // Sends the event straight to the bar, so no real pointer is needed and the bar has handled it
    // by the time the call returns. The default old position lies outside the bar, as if the
    // pointer were just entering.
    void hoverAt(const QPoint& pos, const QPoint& oldPos = QPoint(-1, -1))
    {
        QHoverEvent event(QEvent::HoverMove, pos, oldPos);
        QApplication::sendEvent(&bar, &event);
    }

    TabBar bar;
    bool exposed = false;
};

} // namespace

class TestTabBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QApplication takes ownership of the style. It is installed before the first bar exists,
        // so all of them are polished with it.
        QApplication::setStyle(new ApplicationStyle(QStringLiteral("Fusion")));
    }

    void init()
    {
        // Runs before each test and each data row, which undoes the switch to Misty made by
        // schemeChangeRecoloursAtOnce.
        appStyle()->setColorScheme(ApplicationStyle::Onyx);
    }

    void tabsAreFortyHigh()
    {
        ShownBar shown;
        QVERIFY(shown.exposed);
        QCOMPARE(shown.bar.objectName(), QStringLiteral("TabBar"));
        QCOMPARE(shown.bar.tabRect(0).height(), 40);
        TabWidget widget;
        QCOMPARE(widget.objectName(), QStringLiteral("TabWidget"));
        // Finding the same object among the widget's children shows that the custom bar is really
        // in use there.
        QCOMPARE(widget.findChild<TabBar*>(), widget.unreadTabBar());
    }

    // Only even tabs draw the line on their right.
    void separatorLines()
    {
        // Three tabs give an even one on either side of an odd one.
        ShownBar shown(3);
        QVERIFY(shown.exposed);
        const QImage image = shown.image();
        QVERIFY(GrabHelpers::countColor(image, onyxLine, shown.rightEdge(0, image)) > 0);
        QCOMPARE(GrabHelpers::countColor(image, onyxLine, shown.rightEdge(1, image)), 0);
        QVERIFY(GrabHelpers::countColor(image, onyxLine, shown.rightEdge(2, image)) > 0);
        // Top and bottom lines span each tab.
        const QRect tab1 = shown.deviceRect(1, image);
        // The top line is looked for five logical pixels below the tab's upper edge. Each strip is
        // two rows deep, and two missing pixels are tolerated, so a line one row thick is enough.
        const int top = int(5 * image.devicePixelRatio());
        QVERIFY(GrabHelpers::countColor(image, onyxLine, QRect(tab1.left(), tab1.top() + top, tab1.width(), 2))
                >= tab1.width() - 2);
        QVERIFY(GrabHelpers::countColor(image, onyxLine, QRect(tab1.left(), tab1.bottom() - 1, tab1.width(), 2))
                >= tab1.width() - 2);
    }

    void hoverBarFollowsThePointer()
    {
        ShownBar shown;
        QVERIFY(shown.exposed);
        QImage image = shown.image();
        QCOMPARE(GrabHelpers::countColor(image, onyxLine, shown.bottomBand(1, image)), 0);
        // Kept as the reference: hovering the current tab later must leave exactly this many
        // pixels.
        const int currentPixels = GrabHelpers::countColor(image, currentBar, shown.bottomBand(0, image));
        QVERIFY(currentPixels > 0);

        shown.hoverAt(shown.bar.tabRect(1).center());
        image = shown.image();
        const QRect band = shown.bottomBand(1, image);
        // More than half of the band has to be filled, which a thin line alone could not achieve.
        QVERIFY(GrabHelpers::countColor(image, onyxLine, band) > band.width() * band.height() / 2);

        // Hovering the current tab keeps its own colour.
        shown.hoverAt(shown.bar.tabRect(0).center(), shown.bar.tabRect(1).center());
        image = shown.image();
        QCOMPARE(GrabHelpers::countColor(image, onyxLine, shown.bottomBand(1, image)), 0);
        QCOMPARE(GrabHelpers::countColor(image, currentBar, shown.bottomBand(0, image)), currentPixels);

        // Hovers the second tab again so that the leave event has a bar to remove.
        shown.hoverAt(shown.bar.tabRect(1).center(), shown.bar.tabRect(0).center());
        QEvent leave(QEvent::HoverLeave);
        QApplication::sendEvent(&shown.bar, &leave);
        image = shown.image();
        QCOMPARE(GrabHelpers::countColor(image, onyxLine, shown.bottomBand(1, image)), 0);
    }

    void schemeChangeRecoloursAtOnce()
    {
        ShownBar shown;
        QVERIFY(shown.exposed);
        // The hover comes before the scheme change, so the hover bar has to be recoloured as well,
        // without a further event from the pointer.
        shown.hoverAt(shown.bar.tabRect(1).center());
        appStyle()->setColorScheme(ApplicationStyle::Misty);
        const QImage image = shown.image();
        QCOMPARE(GrabHelpers::countColor(image, onyxLine), 0);
        QVERIFY(GrabHelpers::countColor(image, mistyLine, shown.rightEdge(0, image)) > 0);
        QVERIFY(GrabHelpers::countColor(image, mistyLine, shown.bottomBand(1, image)) > 0);
    }

    void badges_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("shown");
        QTest::newRow("120") << 1 << qint64(120) << true;
        QTest::newRow("1") << 1 << qint64(1) << true;
        QTest::newRow("0") << 1 << qint64(0) << false;
        QTest::newRow("negative") << 1 << qint64(-4) << false;
        // Indexes without a tab, 7 and -1 on a bar of two, must be accepted and leave both tabs
        // without a badge.
        QTest::newRow("no such tab") << 7 << qint64(3) << false;
        QTest::newRow("negative index") << -1 << qint64(3) << false;
    }

    // The badge sits in the right part of its tab.
    void badges()
    {
        QFETCH(int, index);
        QFETCH(qint64, count);
        QFETCH(bool, shown);
        ShownBar bar;
        QVERIFY(bar.exposed);
        bar.bar.setUnreadCount(index, count);
        QImage image = bar.image();
        // Looks at tab 1 whatever index the row uses, so rows with a wrong index prove that
        // nothing lands there.
        const QRect tab = bar.deviceRect(1, image);
        const QRect rightHalf(tab.center().x(), tab.top(), tab.width() / 2, tab.height());
        // One column narrower than half, so the two halves do not overlap. A tab at x 0 and 117
        // wide gives columns 0 to 56 on the left and 58 to 115 on the right.
        const QRect leftHalf(tab.left(), tab.top(), tab.width() / 2 - 1, tab.height());
        QCOMPARE(GrabHelpers::countColor(image, badgeColor, rightHalf, 8) > 0, shown);
        QCOMPARE(GrabHelpers::countColor(image, badgeColor, leftHalf, 8), 0);
        QCOMPARE(GrabHelpers::countColor(image, badgeColor, bar.deviceRect(0, image), 8), 0);

        // Setting the count to zero has to remove a badge that was already painted.
        bar.bar.setUnreadCount(1, 0);
        image = bar.image();
        QCOMPARE(GrabHelpers::countColor(image, badgeColor, QRect(), 8), 0);
    }

    void otherTabsShowTheirIconDisabled()
    {
        ShownBar shown;
        QVERIFY(shown.exposed);
        QImage image = shown.image();
        QVERIFY(GrabHelpers::countColor(image, iconColor, shown.deviceRect(0, image)) > 0);
        QCOMPARE(GrabHelpers::countColor(image, iconColor, shown.deviceRect(1, image)), 0);
        // Switching the current tab must swap the two looks, which rules out a fixed look for each
        // index.
        shown.bar.setCurrentIndex(1);
        image = shown.image();
        QCOMPARE(GrabHelpers::countColor(image, iconColor, shown.deviceRect(0, image)), 0);
        QVERIFY(GrabHelpers::countColor(image, iconColor, shown.deviceRect(1, image)) > 0);
    }

    void tabWidgetForwardsCounts()
    {
        TabWidget widget;
        // The tab widget takes ownership of the labels, so they need no cleanup here.
        widget.addTab(new QLabel(QStringLiteral("Activity")), solidIcon(), QString());
        widget.addTab(new QLabel(QStringLiteral("Contacts")), solidIcon(), QString());
        widget.setUnreadCount(1, 5);
        QCOMPARE(widget.unreadTabBar()->unreadCount(1), qint64(5));
        // A negative count is stored as 0, so it also replaces the 5 set before.
        widget.setUnreadCount(1, -5);
        QCOMPARE(widget.unreadTabBar()->unreadCount(1), qint64(0));
        // A count set before its tab exists waits for it.
        widget.setUnreadCount(2, 9);
        QCOMPARE(widget.unreadTabBar()->unreadCount(2), qint64(9));
    }

    void screenshot()
    {
        TabWidget widget;
        widget.resize(234, 120);
        // As wide as the list below it; the tabs share the width.
        widget.unreadTabBar()->setMinimumWidth(234);
        for (const char* name : {"chat", "followup", "home"}) {
            widget.addTab(new QLabel(QString::fromLatin1(name)),
                          QIcon(QStringLiteral(":/nuvv_gui/mainwindow/resources/%1_16x16.svg").arg(name)),
                          QString());
        }
        widget.setUnreadCount(1, 12);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        TabBar* bar = widget.unreadTabBar();
        // The first tab is current, the second carries the badge and the third is hovered, so a
        // single picture shows all three states.
        QHoverEvent hover(QEvent::HoverMove, bar->tabRect(2).center(), QPoint(-1, -1));
        QApplication::sendEvent(bar, &hover);
        // No pixels are judged here; the test passes once the picture has been saved and a path
        // comes back.
        QVERIFY(!NuvvTest::saveScreenshot(&widget, QStringLiteral("tab-bar-badge-hover")).isEmpty());
    }
};

NUVV_TEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
