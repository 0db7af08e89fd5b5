#include "support/core/avatarimages.h"
#include "testmain.h"

#include "avatar/badgepainter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <limits>

using AvatarImages::at;

namespace {

const QColor red(0xFC, 0x00, 0x21);
const QColor white(0xFF, 0xFF, 0xFF);

} // namespace

class BadgePainterTest : public QObject
{
    Q_OBJECT

private slots:
    void newBadgeIsNotLaidOut()
    {
        BadgePainter badge(16);
        QVERIFY(!badge.size().isValid());
        badge.setCount(0);
        QVERIFY(!badge.size().isValid());
        badge.setMargins(QMargins(6, 2, 6, 2));
        QVERIFY(!badge.size().isValid());
        QVERIFY(badge.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8).alpha() == 0);
    }

    void narrowCountIsACircle()
    {
        // With the default margins the digit needs more than the height in the usual
        // fonts, so narrower margins show the circle case.
        BadgePainter badge(16);
        badge.setMargins(QMargins(2, 2, 2, 2));
        badge.setCount(7);
        QCOMPARE(badge.size(), QSize(16, 16));

        BadgePainter defaultMargins(16);
        defaultMargins.setCount(7);
        QCOMPARE(defaultMargins.size().height(), 16);
        QVERIFY(defaultMargins.size().width() >= 16);
        QVERIFY(defaultMargins.size().width() <= 16 + 6);
    }

    void longCountWidensThePill()
    {
        BadgePainter badge(16);
        badge.setCount(7);
        const QSize single = badge.size();
        badge.setCount(12345);
        QCOMPARE(badge.size().height(), 16);
        QVERIFY(badge.size().width() > single.width());
    }

    void sameMarginsKeepTheLayout()
    {
        BadgePainter badge(16);
        badge.setMargins(QMargins(6, 2, 6, 2));
        QVERIFY(!badge.size().isValid());
        badge.setMargins(QMargins(20, 2, 20, 2));
        QVERIFY(badge.size().isValid());
        QVERIFY(badge.size().width() >= 40);
        badge.setMargins(QMargins(20, 2, 20, 2));
        QVERIFY(badge.size().width() >= 40);
    }

    void pixmapHasTheApplicationRatio()
    {
        BadgePainter badge(16);
        badge.setCount(3);
        const qreal ratio = qApp->devicePixelRatio();
        const QPixmap pixmap = badge.pixmap(badge.size());
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        QCOMPARE(pixmap.size(), QSize(qRound(badge.size().width() * ratio), qRound(badge.size().height() * ratio)));
    }

    void paintsAWhiteNumberOnARedPill()
    {
        BadgePainter badge(20);
        badge.setCount(88);
        const QPixmap pixmap = badge.pixmap(badge.size());
        const QSize size = badge.size();
        // Left end of the pill, beside the text, and its transparent corners.
        VERIFY_COLOR(at(pixmap, 3.5, size.height() / 2.0), red);
        VERIFY_TRANSPARENT(at(pixmap, 0, 0));
        VERIFY_TRANSPARENT(at(pixmap, size.width() - 0.5, size.height() - 0.5));
        // Somewhere in the middle the number is white.
        const QImage image = pixmap.toImage();
        int whitePixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                whitePixels += AvatarImages::near(image.pixelColor(x, y), white, 24) ? 1 : 0;
        QVERIFY(whitePixels > 0);
    }

    void callerColours()
    {
        BadgePainter badge(16);
        badge.setBackgroundColor(QColor(0x74, 0xC3, 0x1A));
        badge.setTextColor(Qt::black);
        badge.setCount(1);
        VERIFY_COLOR(at(badge.pixmap(badge.size()), 2.5, 8), QColor(0x74, 0xC3, 0x1A));
    }

    void paintsAtTheGivenCorner()
    {
        BadgePainter badge(12);
        badge.setCount(5);
        QPixmap canvas(QSize(40, 30) * qApp->devicePixelRatio());
        canvas.setDevicePixelRatio(qApp->devicePixelRatio());
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            badge.paint(&painter, QPointF(20, 10));
        }
        VERIFY_TRANSPARENT(at(canvas, 10, 15));
        VERIFY_COLOR(at(canvas, 21.5, 16), red);
    }

    void extremeInputs_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<quint64>("count");
        QTest::newRow("largest count") << 16 << std::numeric_limits<quint64>::max();
        QTest::newRow("height 0") << 0 << quint64(5);
        QTest::newRow("negative height") << -4 << quint64(5);
        QTest::newRow("margins larger than the height") << 2 << quint64(99);
    }

    void extremeInputs()
    {
        QFETCH(int, height);
        QFETCH(quint64, count);
        BadgePainter badge(height);
        badge.setCount(count);
        QVERIFY(badge.size().isValid() || height < 0);
        const QPixmap pixmap = badge.pixmap(badge.size());
        if (height > 0)
            QVERIFY(!pixmap.isNull());
        if (count == std::numeric_limits<quint64>::max())
            QVERIFY(badge.size().width() > 4 * height);
    }
};

NUVV_TEST_MAIN(BadgePainterTest)
#include "tst_badgepainter.moc"
