/*
 * Checks a list widget with seven preference rows: its texts, its width, the signal sent on
 * selection and the pixels it paints. The first tests ask the widget and its model directly. The
 * painting test shows the list in a window, grabs an image of it and searches that image for the
 * band and icon colours, scaling logical positions by the image's device pixel ratio. Layout
 * direction belongs to the whole application, so it is put back between tests.
 */
#include "testmain.h"

#include "grabhelpers.h"
#include "screenshots.h"
#include "settings/preferenceslistwidget.h"
#include "util/fonts.h"

#include <QApplication>
#include <QTest>

namespace {

const QColor bandColor(0xE9, 0xE9, 0xE9);
const QColor iconColor(0x7A, 0x7F, 0x8C);

// The first and last columns, in logical pixels, where icon colours lie in the row
// between the logical columns `from` and `to`, outside the text.
QPair<int, int> iconColumns(const QImage& image, const QRect& row, int from, int to, qreal ratio)
{
    // Still -1 means that no matching column has been met yet.
    int first = -1;
    int last = -1;
    for (int x = int(from * ratio); x < int(to * ratio); ++x) {
        for (int y = int(row.top() * ratio); y < int((row.bottom() + 1) * ratio); ++y) {
            if (GrabHelpers::sameColor(image.pixelColor(x, y), iconColor, 40)) {
                if (first < 0)
                    first = x;
                // Moves on with each matching column, while the first one stays. One match settles
                // a column, so the rest of its lines are skipped.
                last = x;
                break;
            }
        }
    }
    // Goes back from device to logical columns, rounding towards zero: device column 41 at ratio 2
    // is logical column 20.
    return {int(first / ratio), int(last / ratio)};
}

} // namespace

class TestPreferencesList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row too, even a failed one, so a right-to-left run cannot
    // leak into the next test.
    void cleanup() { QApplication::setLayoutDirection(Qt::LeftToRight); }

    void rowsAndWidth()
    {
        PreferencesListWidget list;
        QCOMPARE(list.model()->rowCount(), 7);
        QCOMPARE(list.model()->index(6, 0).data().toString(), QStringLiteral("Blocked Contacts"));
        QCOMPARE(list.currentIndex().row(), 0);
        // Fitting this one text must give the width of the whole list, so no other row may ask for
        // more.
        QCOMPARE(list.width(), PreferencesListWidget::fittingWidth(list.fontMetrics(), {"Blocked Contacts"}));
        QCOMPARE(list.sizeHintForRow(0), 34);
    }

    void fittingWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("extra");
        QTest::newRow("short texts") << QStringLiteral("Chat") << 0;
        QTest::newRow("long text") << QStringLiteral("Benachrichtigungseinstellungen der Anwendung") << 76;
    }

    void fittingWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, extra);
        const QFontMetrics metrics(Fonts::normal10());
        const int width = PreferencesListWidget::fittingWidth(metrics, {QStringLiteral("General"), text});
        // An extra of 0 marks the rows that expect the fixed 136 pixels. Otherwise the longer text
        // decides: its advance plus 76, whatever "General" needs.
        QCOMPARE(width, extra ? metrics.horizontalAdvance(text) + extra : 136);
    }

    void selectionSignalsTheRow()
    {
        PreferencesListWidget list;
        QSignalSpy rows(&list, &PreferencesListWidget::currentRowChanged);
        // The list starts on row 0, so this is a real change. The spy is connected after
        // construction and does not see the initial selection.
        list.setCurrentRow(4);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.first().first().toInt(), 4);
        QVERIFY(list.selectionModel()->isSelected(list.model()->index(4, 0)));
    }

    // The selected band and the icons, at the screen's ratio, both ways.
    void paintsBandAndIcon_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void paintsBandAndIcon()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QApplication::setLayoutDirection(direction);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        // A fixed background, 13 lighter than the band in each channel, keeps the two apart
        // whatever the desktop's palette.
        palette.setColor(QPalette::Window, QColor(0xF6, 0xF6, 0xF6));
        window.setPalette(palette);
        auto* list = new PreferencesListWidget(&window);
        // No layout manages the list, so window and list are both sized by hand. 7 * 34 = 238
        // pixels hold all the rows without scrolling.
        window.resize(list->width(), 7 * 34);
        list->resize(list->width(), 7 * 34);
        list->setCurrentRow(2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = GrabHelpers::grab(&window);
        const qreal ratio = image.devicePixelRatio();
        const QRect selected = list->visualRect(list->model()->index(2, 0));
        QCOMPARE(selected.height(), 34);
        // The band covers the whole selected row and no other.
        const QPoint probe = QPoint(selected.center().x(), selected.top() + 2) * ratio;
        QVERIFY(GrabHelpers::sameColor(image.pixelColor(probe), bandColor));
        // The bottom line still belongs to the selected row, so 3 further down is the third line
        // of row 3.
        const QPoint below = QPoint(selected.center().x(), selected.bottom() + 3) * ratio;
        QVERIFY(!GrabHelpers::sameColor(image.pixelColor(below), bandColor));
        // The first row, the selected one and the last, so an icon is looked for both on the band
        // and off it.
        for (int row : {0, 2, 6}) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            const bool leftToRight = direction == Qt::LeftToRight;
            const int width = list->width();
            // Only the 40 pixels at the leading edge are searched: the left edge, or the right one
            // when the layout is mirrored.
            const QPair<int, int> icon =
                iconColumns(image, rect, leftToRight ? 0 : width - 40, leftToRight ? 40 : width, ratio);
            QVERIFY2(icon.first >= 0, "no icon drawn");
            if (direction == Qt::LeftToRight) {
                QVERIFY2(icon.first >= 20 && icon.second < 36, qPrintable(QString::number(icon.first)));
            } else {
                // The mirror image of columns 20 to 35: column x becomes width - 1 - x, which
                // gives width - 36 to width - 21.
                QVERIFY2(icon.first >= list->width() - 36 && icon.second < list->width() - 20,
                         qPrintable(QString::number(icon.first)));
            }
        }
        NuvvTest::saveScreenshot(&window, direction == Qt::LeftToRight ? QStringLiteral("pagelist-ltr")
                                                                        : QStringLiteral("pagelist-rtl"));
    }
};

NUVV_TEST_MAIN(TestPreferencesList)

#include "tst_preferenceslist.moc"
