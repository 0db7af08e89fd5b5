/*
 * Draws a fixed source picture turned by the angle the base class keeps, once per frame. The
 * spinner variant renders its SVG into a pixmap up front, so a frame costs only a rotated pixmap
 * draw.
 */
#include "widgets/rotatingpixmapanimation.h"

#include "util/sharedresources.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QByteArray& spinnerSvg()
{
    // Read once, on first use, and then shared by all spinners; the resources are initialised
    // before the file in them is opened.
    static const QByteArray data = [] {
        nuvvSharedInitResources();
        QFile file(QStringLiteral(":/nuvv_shared/util/resources/search_spinner.svg"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    return data;
}

// Rendered at the application's pixel ratio so the turning picture stays sharp.
QPixmap renderSpinner(const QSize& size)
{
    // A 20x20 size at ratio 2 gives a 40x40 pixmap that still measures 20x20 when drawn.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(qRound(size.width() * ratio), qRound(size.height() * ratio));
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(spinnerSvg());
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

RotatingPixmapAnimation::RotatingPixmapAnimation(const QPixmap& source, QObject* parent)
    : AbstractPixmapAnimation(parent)
    , m_source(source)
{
}

RotatingPixmapAnimation* RotatingPixmapAnimation::createSpinner(const QSize& size, QObject* parent)
{
    auto* animation = new RotatingPixmapAnimation(renderSpinner(size), parent);
    // The logical size is passed, not the pixmap's larger pixel size.
    animation->setOriginalSize(size);
    return animation;
}

void RotatingPixmapAnimation::drawFrame(QPaintDevice* device)
{
    const QRectF rect = frameRect(device);
    QPainter painter(device);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Painter transforms act on the drawing in reverse order: the centre moves to the origin, the
    // picture turns there, then it moves back.
    painter.translate(rect.center());
    painter.rotate(angle());
    painter.translate(-rect.center());
    painter.drawPixmap(rect, m_source, QRectF(m_source.rect()));
}
