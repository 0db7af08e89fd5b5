/*
 * Checks how long a tip stays, what makes it go away, where it is placed and whether its text
 * fits. All tests go through the static functions of the class and the one shared tip behind
 * instance(), so cleanup deletes a tip that is left over and each test starts without one. A tip
 * that goes away is deleted, not just hidden, and guarded pointers are used to wait for that.
 */
#include "testmain.h"
#include "widgets/tooltip.h"

#include <QPointer>
#include <QScreen>
#include <QTextDocument>

class TestToolTip : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        if (ToolTip* tip = ToolTip::instance())
            delete tip;
    }

    void displayTimeFollowsTheLength_data()
    {
        // The first two rows come to 25 ms per character: 40 give 1000 and 200 give 5000. The
        // third has 98 characters but expects 1400 and not 2450, so the time is no plain multiple
        // of the length.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval");
        QTest::newRow("40 characters") << QString(40, QLatin1Char('a')) << 1000;
        QTest::newRow("200 characters") << QString(200, QLatin1Char('a')) << 5000;
        QTest::newRow("line feeds count as breaks")
            << QString(95, QLatin1Char('a')) + QStringLiteral("\n\n\n") << 1400;
    }

    void displayTimeFollowsTheLength()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        // With -1 the tip works out its display time from the text; the tests that pass 0 get no
        // timeout.
        ToolTip::showText(text, QPoint(400, 300), -1);
        QVERIFY(ToolTip::instance());
        QCOMPARE(ToolTip::instance()->displayInterval(), interval);
    }

    void zeroKeepsItUntilAClick()
    {
        QWidget other;
        other.show();
        ToolTip::showText(QStringLiteral("hint"), QPoint(400, 300), 0);
        QPointer<ToolTip> tip = ToolTip::instance();
        QVERIFY(tip && tip->isVisible());
        // A time of 0 schedules no hiding, so it takes the click below to end the tip.
        QVERIFY(!tip->isHidePending());
        QTest::mouseClick(&other, Qt::LeftButton);
        QTRY_VERIFY(tip.isNull());
    }

    void keepOnInputIgnoresClicks()
    {
        QWidget other;
        other.show();
        // The last argument keeps the tip open on user input. An explicit hideText still closes
        // it.
        ToolTip::showText(QStringLiteral("hint"), QPoint(400, 300), 0, ToolTip::Balloon, 0, true);
        QPointer<ToolTip> tip = ToolTip::instance();
        QTest::mouseClick(&other, Qt::LeftButton);
        QVERIFY(tip && tip->isVisible());
        ToolTip::hideText(0);
        QTRY_VERIFY(tip.isNull());
    }

    void emptyTextHidesAfterADelay()
    {
        ToolTip::showText(QString(), QPoint(400, 300), 0);
        // Empty text with no tip on screen must not create one.
        QVERIFY(!ToolTip::instance());
        ToolTip::showText(QStringLiteral("hint"), QPoint(400, 300), 0);
        QPointer<ToolTip> tip = ToolTip::instance();
        ToolTip::showText(QString(), QPoint(400, 300), 0);
        // Hiding is only scheduled at this point: the tip is still visible and is deleted a little
        // later.
        QVERIFY(tip->isHidePending());
        QVERIFY(tip->isVisible());
        QTRY_VERIFY(tip.isNull());
    }

    void hiddenWidgetHidesTheTip()
    {
        ToolTip::showText(QStringLiteral("hint"), QPoint(400, 300), 0);
        QPointer<ToolTip> tip = ToolTip::instance();
        QWidget hidden;
        // The widget was never shown. Asking for a tip on it sends the current tip away and does
        // not put the new text into it.
        ToolTip::showText(QStringLiteral("other"), &hidden);
        QVERIFY(tip->isHidePending());
        QCOMPARE(tip->text(), QStringLiteral("hint"));
        QTRY_VERIFY(tip.isNull());
        ToolTip::showText(QStringLiteral("none"), static_cast<const QWidget*>(nullptr));
        QVERIFY(!ToolTip::instance());
    }

    void balloonAtTheRightEdgeIsShiftedLeft()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget field;
        // The field touches the right edge, so a balloon centred on it would reach beyond the
        // screen. The width serves as the right edge, which holds for an available area starting
        // at x = 0.
        field.setGeometry(screen.width() - 40, 200, 40, 20);
        field.show();
        ToolTip::showText(QStringLiteral("Please enter a longer name here"), &field, 0);
        ToolTip* tip = ToolTip::instance();
        QVERIFY(tip);
        QCOMPARE(tip->x() + tip->width(), screen.width());
        QCOMPARE(tip->y() + tip->height(), field.mapToGlobal(QPoint(0, 0)).y());
        // Although the balloon is shifted, its arrow still points at the middle of the field's top
        // edge: half of 40 is 20.
        QCOMPARE(tip->mapToGlobal(tip->arrowTip()), field.mapToGlobal(QPoint(20, 0)));
    }

    void maximumWidthWraps()
    {
        // Sixty times "word " is 300 characters, far too wide for one line of 250.
        ToolTip::showText(QString(60, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")),
                          QPoint(400, 300), 0, ToolTip::Balloon, 250);
        // The tip comes out 20 pixels wider than the maximum that was passed in.
        QCOMPARE(ToolTip::instance()->width(), 250 + 20);
        QVERIFY(ToolTip::instance()->text().contains(QLatin1String("word")));
    }

    // Painted at the tip's own width, the text needs no more lines than the tip has room for:
    // the last word of "Caps Lock is On" was wrapped out of sight.
    void theWholeTextFits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("style");
        QTest::newRow("caps lock, balloon") << QStringLiteral("Warning: Caps Lock is On") << int(ToolTip::Balloon);
        QTest::newRow("caps lock, standard") << QStringLiteral("Warning: Caps Lock is On") << int(ToolTip::Standard);
        QTest::newRow("two lines") << QStringLiteral("Invalid phone number\nPlease check it") << int(ToolTip::Balloon);
        QTest::newRow("narrow letters") << QStringLiteral("iiiiil lllli iiil") << int(ToolTip::Balloon);
    }

    void theWholeTextFits()
    {
        QFETCH(QString, text);
        QFETCH(int, style);
        ToolTip::showText(text, QPoint(400, 300), 0, ToolTip::ToolTipStyle(style));
        ToolTip* tip = ToolTip::instance();
        QVERIFY(tip);
        // Lays out the tip's text a second time at the width the tip has for it. One more wrapped
        // line would make this document higher than the contents of the tip.
        QTextDocument document;
        // The default margin of a document would add to its height and spoil the comparison.
        document.setDocumentMargin(0);
        document.setUseDesignMetrics(true);
        document.setHtml(tip->text());
        document.setTextWidth(tip->contentsRect().width());
        QVERIFY2(document.size().height() <= tip->contentsRect().height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(document.size().height()).arg(tip->contentsRect().height())));
    }

    void oneTipAtATime()
    {
        ToolTip::showText(QStringLiteral("first"), QPoint(400, 300), 0);
        QPointer<ToolTip> first = ToolTip::instance();
        ToolTip::showText(QStringLiteral("second"), QPoint(400, 300), 0);
        // The second call reuses the tip on screen and replaces its text, so the first pointer
        // stays valid.
        QCOMPARE(ToolTip::instance(), first.data());
        QCOMPARE(first->text(), QStringLiteral("second"));
    }
};

NUVV_TEST_MAIN(TestToolTip)
#include "tst_tooltip.moc"
