/*
 * Tests the avatar widget, the avatar pop-up and the image provider by what they paint and which
 * signals they send. Widgets are rendered into transparent images and single pixels are compared,
 * with coordinates in logical pixels so that the tests hold at different screen ratios. The
 * provider is asked for pictures by id string, and two ids are judged by whether their images are
 * equal. The provider tests depend on the signed-in factory and on the busy presence that
 * initTestCase() sets for one contact.
 */
#include "testmain.h"

#include "signedin.h"
#include "support/core/enginestatus.h"

#include "avatarimageprovider.h"
#include "profile/avatarpopup.h"
#include "profile/avatarwidget.h"

#include "callpopupcontroller.h"
#include "statuscontroller.h"

#include <QHoverEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>

namespace {

const QString anna = QStringLiteral("anna@talk.zubbapp.example");
const QColor disc(255, 0, 0);
const QColor overlayColor(0, 255, 0);

// A red disc on a transparent square of `logical` pixels at the ratio.
QPixmap discPixmap(int logical, qreal ratio)
{
    // The pixmap is allocated in device pixels, so 48 logical at ratio 2 gives 96 x 96. The ratio
    // is set before the painter is created, which lets the drawing below use logical coordinates.
    QPixmap pixmap(QSize(logical, logical) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(0, 0, logical, logical));
    return pixmap;
}

QPixmap squarePixmap(int logical, qreal ratio, const QColor& color)
{
    QPixmap pixmap(QSize(logical, logical) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(color);
    return pixmap;
}

// What the widget paints, without any window background.
QImage rendered(QWidget* widget)
{
    // The image gets the widget's own ratio, and rendering with DrawChildren alone leaves out the
    // window background. Places the widget does not paint therefore stay transparent and can be
    // tested by their alpha.
    const qreal ratio = widget->devicePixelRatioF();
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QColor logicalPixel(const QImage& image, int x, int y)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

bool near(const QColor& a, const QColor& b)
{
    // The tolerance of 3 covers rounding when colours are blended. Alpha counts as well, so a
    // transparent pixel does not pass for an opaque one of the same colour.
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3
           && qAbs(a.alpha() - b.alpha()) <= 3;
}

void hover(QWidget* widget, QEvent::Type type)
{
    // The event is sent straight to the widget, so the test does not depend on where the real
    // mouse is. An enter event comes from (-1, -1), just outside the widget.
    QHoverEvent event(type, QPointF(5, 5), type == QEvent::HoverEnter ? QPointF(-1, -1) : QPointF(5, 5));
    QApplication::sendEvent(widget, &event);
}

QImage providerImage(const QString& id, QSize* size = nullptr)
{
    // Each call uses a new provider, so two equal pictures cannot be owed to something one
    // provider object remembered.
    AvatarImageProvider provider;
    return provider.requestPixmap(id, size, QSize()).toImage();
}

} // namespace

class TestAvatarWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_factory = NuvvTest::signedInFactory(QStringLiteral("walter@talk.zubbapp.example"));
        QVERIFY(m_factory);
        // Gives the contact a presence, so that ids which do not hide it can be told apart from
        // those that do.
        m_factory->statusController()->updateStatuses({NuvvTest::presence(anna + "/desk", nuvv::STATUS_BUSY)});
    }

    void cleanupTestCase()
    {
        m_factory.reset();
    }

    void widgetTakesThePicturesLogicalSize_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("size");
        // Both rows use the same 96 x 96 device pixels. At ratio 2 they cover 48 logical pixels,
        // and that is the size the widget must take.
        QTest::newRow("ratio 1") << 1.0 << QSize(96, 96);
        QTest::newRow("ratio 2") << 2.0 << QSize(48, 48);
    }

    void widgetTakesThePicturesLogicalSize()
    {
        QFETCH(qreal, ratio);
        AvatarWidget widget;
        QPixmap pixmap(96, 96);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::red);
        widget.setAvatar(pixmap);
        QTEST(widget.size(), "size");
        // Minimum and maximum equal the size too, so a layout can neither stretch nor shrink the
        // widget.
        QTEST(widget.minimumSize(), "size");
        QTEST(widget.maximumSize(), "size");
    }

    // Hovered with an overlay: only the opaque pixels darken, the overlay shows in the middle.
    void hoverDarkensOpaquePixelsAndShowsTheOverlay()
    {
        const qreal ratio = qApp->devicePixelRatio();
        AvatarWidget widget;
        widget.setAvatar(discPixmap(48, ratio));
        // A 10 x 10 overlay centred on 48 x 48 starts at (48 - 10) / 2 = 19. The point (24, 24) is
        // therefore on the overlay, while (8, 24) is on the disc beside it.
        widget.setOverlayPixmap(squarePixmap(10, ratio, overlayColor));
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));

        QImage image = rendered(&widget);
        QVERIFY(near(logicalPixel(image, 24, 24), disc));
        QVERIFY(near(logicalPixel(image, 8, 24), disc));

        hover(&widget, QEvent::HoverEnter);
        image = rendered(&widget);
        QVERIFY(near(logicalPixel(image, 24, 24), overlayColor));
        // Black with alpha 120 over full red leaves 255 - 120 = 135 in the red channel.
        const QColor darkened(255 - 120, 0, 0);
        QVERIFY2(near(logicalPixel(image, 8, 24), darkened), qPrintable(logicalPixel(image, 8, 24).name(QColor::HexArgb)));
        // The corner lies outside the disc and must stay fully transparent, where darkening the
        // whole rectangle would have given it some alpha.
        QCOMPARE(logicalPixel(image, 1, 1).alpha(), 0);
        QCOMPARE(widget.overlayRect(), QRect(19, 19, 10, 10));

        hover(&widget, QEvent::HoverLeave);
        image = rendered(&widget);
        QVERIFY(near(logicalPixel(image, 24, 24), disc));
    }

    void circleIsDrawnInTheBackgroundColour()
    {
        const qreal ratio = qApp->devicePixelRatio();
        AvatarWidget widget;
        QPalette palette = widget.palette();
        palette.setColor(widget.backgroundRole(), Qt::blue);
        widget.setPalette(palette);
        // A filled square reaches the widget's edge, so the point (20, 0) is white until the
        // circle is drawn over it.
        widget.setAvatar(squarePixmap(40, ratio, Qt::white));
        const QImage plain = rendered(&widget);
        widget.setCircleVisible(true);
        const QImage ringed = rendered(&widget);
        QVERIFY(near(logicalPixel(plain, 20, 0), Qt::white));
        QCOMPARE(logicalPixel(ringed, 20, 0).blue(), 255);
        // White and blue both have 255 in the blue channel, so the drop in red is what shows the
        // ring. The limit of 128 leaves room for a smoothed edge.
        QVERIFY(logicalPixel(ringed, 20, 0).red() < 128);
        QVERIFY(near(logicalPixel(ringed, 20, 20), Qt::white));
    }

    void clicks_data()
    {
        QTest::addColumn<bool>("clickable");
        QTest::addColumn<bool>("withOverlay");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QStringList>("signals");
        const QPoint middle(24, 24);
        // Inside the 48 pixel widget but left of the overlay, which covers 19 to 28. The point
        // below it, at 60, is beyond the widget but still within the 100 pixel window.
        const QPoint edge(3, 24);
        const QPoint outside(60, 24);
        // The lists are compared in order, so the overlay's signal must come before the general
        // one.
        QTest::newRow("overlay, clickable") << true << true << middle << middle << QStringList{"overlay", "clicked"};
        // Turning clicks off silences only the general signal; the overlay still answers.
        QTest::newRow("overlay, not clickable") << false << true << middle << middle << QStringList{"overlay"};
        QTest::newRow("edge, clickable") << true << true << edge << edge << QStringList{"clicked"};
        QTest::newRow("edge, not clickable") << false << true << edge << edge << QStringList{};
        QTest::newRow("no overlay") << true << false << middle << middle << QStringList{"clicked"};
        // A click needs both its press and its release inside the widget. This row and the next
        // break one half each.
        QTest::newRow("released outside") << true << true << middle << outside << QStringList{};
        QTest::newRow("pressed outside") << true << true << outside << middle << QStringList{};
    }

    void clicks()
    {
        QFETCH(bool, clickable);
        QFETCH(bool, withOverlay);
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        const qreal ratio = qApp->devicePixelRatio();
        QWidget window;
        window.resize(100, 60);
        auto* widget = new AvatarWidget(&window);
        widget->setAvatar(discPixmap(48, ratio));
        if (withOverlay)
            widget->setOverlayPixmap(squarePixmap(10, ratio, overlayColor));
        widget->setClickable(clickable);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList emitted;
        connect(widget, &AvatarWidget::overlayClicked, this, [&] { emitted << "overlay"; });
        connect(widget, &AvatarWidget::clicked, this, [&] { emitted << "clicked"; });
        // Press and release are sent separately because the rows may place them at different
        // points.
        QTest::mousePress(widget, Qt::LeftButton, {}, press);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, release);
        QTEST(emitted, "signals");
    }

    void hoverSetsTheHandOnlyWhenClickable()
    {
        AvatarWidget widget;
        widget.setAvatar(discPixmap(48, qApp->devicePixelRatio()));
        hover(&widget, QEvent::HoverEnter);
        // Nothing has called setClickable() yet, so this also shows that a new widget is
        // clickable.
        QCOMPARE(widget.cursor().shape(), Qt::PointingHandCursor);
        widget.setClickable(false);
        // The cursor changes at once, while the widget is still hovered, and the new hover below
        // must not bring the hand back.
        QCOMPARE(widget.cursor().shape(), Qt::ArrowCursor);
        hover(&widget, QEvent::HoverLeave);
        hover(&widget, QEvent::HoverEnter);
        QCOMPARE(widget.cursor().shape(), Qt::ArrowCursor);
    }

    void popupClosesOnALeftClickOnly()
    {
        // The pop-up deletes itself when it closes, and this pointer then becomes null, which is
        // what the end of the test waits for.
        QPointer<AvatarPopup> popup = new AvatarPopup;
        QCOMPARE(popup->objectName(), QStringLiteral("AvatarPopup"));
        const Qt::WindowFlags flags = popup->windowFlags();
        QVERIFY(flags.testFlag(Qt::Popup));
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::NoDropShadowWindowHint));
        QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(popup->focusPolicy(), Qt::StrongFocus);
        popup->setPixmap(squarePixmap(100, qApp->devicePixelRatio(), Qt::darkCyan));
        popup->setFixedSize(100, 100);
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup));

        // A right click must leave the pop-up both alive and on the screen.
        QTest::mouseClick(popup, Qt::RightButton, {}, QPoint(50, 50));
        QVERIFY(popup && popup->isVisible());
        // A release without its press closes nothing.
        QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(popup && popup->isVisible());
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(50, 50));
        // The deletion may be put off to the event loop, so it is waited for and not checked at
        // once.
        QTRY_VERIFY(!popup);
    }

    // Equal ids draw equal pictures; `same` says whether the two ids must give one picture.
    void providerIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");
        const QString base = QStringLiteral("size=32&jid=") + anna;
        const QString hidden = base + QStringLiteral("&isPreseceHidden=true");
        QTest::newRow("presence drawn") << base + "&ts=1" << hidden << false;
        QTest::newRow("ts ignored") << base + "&ts=1" << base + "&ts=2" << true;
        QTest::newRow("unknown key ignored") << base + "&colour=green" << base << true;
        QTest::newRow("unknown JID has an offline badge")
            << "size=32&jid=nobody@talk.zubbapp.example"
            << "size=32&jid=nobody@talk.zubbapp.example&isPreseceHidden=true" << false;
        // A flag counts only when its value is exactly "true". "True", "1" and "false" must give
        // the same picture as leaving the key out.
        for (const char* flag : {"isPending", "isBlocked", "isPhoneNumber", "isPreseceHidden"}) {
            const QString key = QLatin1String(flag);
            QTest::addRow("%s=true", flag) << base + "&" + key + "=true" << base << false;
            QTest::addRow("%s=True", flag) << base + "&" + key + "=True" << base << true;
            QTest::addRow("%s=1", flag) << base + "&" + key + "=1" << base << true;
            QTest::addRow("%s=false", flag) << base + "&" + key + "=false" << base << true;
        }
        CallPopupController controller;
        controller.setJid(anna);
        // Cuts off the scheme and provider name, leaving the id in the form a QML engine would
        // pass to the provider.
        const QString popupId =
            controller.participantAvatarPixmap().mid(QStringLiteral("image://avatar/").size());
        QTest::newRow("call pop-up id, no presence") << popupId << hidden << true;
        QTest::newRow("call pop-up id differs from the badged one") << popupId << base << false;
    }

    void providerIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, other);
        QFETCH(bool, same);
        const QImage image = providerImage(id);
        // Two null images would compare as equal, so a row expecting the same picture could pass
        // without one being drawn.
        QVERIFY(!image.isNull());
        QCOMPARE(image == providerImage(other), same);
    }

    void providerSize_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("height");
        QTest::newRow("32") << "size=32&jid=" + anna << 32;
        QTest::newRow("64") << "size=64&jid=" + anna + "&isPreseceHidden=true" << 64;
        // A size that is missing, not a number or negative gives a null pixmap, so the expected
        // height is 0. An empty jid with a good size, further down, still gives a picture.
        QTest::newRow("no size") << "jid=" + anna << 0;
        QTest::newRow("empty id") << QString() << 0;
        QTest::newRow("size=abc") << QStringLiteral("size=abc") << 0;
        QTest::newRow("size=-5") << QStringLiteral("size=-5&jid=") + anna << 0;
        QTest::newRow("jid=") << QStringLiteral("size=32&jid=") << 32;
        QTest::newRow("no equals signs") << QStringLiteral("&&&size") << 0;
    }

    void providerSize()
    {
        QFETCH(QString, id);
        QFETCH(int, height);
        AvatarImageProvider provider;
        // Starts with a value that no result can have, so a provider that left it untouched would
        // fail even where 0 x 0 is expected.
        QSize size(-1, -1);
        // The requested 10 x 10 must have no effect: the height comes from the id alone.
        const QPixmap pixmap = provider.requestPixmap(id, &size, QSize(10, 10));
        const qreal ratio = pixmap.isNull() ? 1.0 : pixmap.devicePixelRatio();
        // The reported size is in logical pixels. A picture of 64 device pixels at ratio 2 is
        // reported as 32.
        QCOMPARE(size, QSize(qRound(pixmap.width() / ratio), qRound(pixmap.height() / ratio)));
        QCOMPARE(size.height(), height);
        if (height > 0)
            QCOMPARE(ratio, qApp->devicePixelRatio());
        // Without the out-parameter the same picture comes back.
        QCOMPARE(provider.requestPixmap(id, nullptr, QSize()).toImage(), pixmap.toImage());
    }

private:
    std::unique_ptr<Factory> m_factory;
};

NUVV_TEST_MAIN(TestAvatarWidgets)
#include "tst_avatarwidgets.moc"
