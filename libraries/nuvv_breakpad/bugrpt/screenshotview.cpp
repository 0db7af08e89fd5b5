/*
 * Grabs the primary screen, then either hands the picture over at once or shows a dimmed copy on
 * which mouse events shape the rubber that reveals the undimmed grab. takeScreenshot() prepares
 * the pixmaps that drawBackground() and the mouse handlers read, so it must run before the view is
 * shown. Whole grab, cut-out and giving up all leave through finish().
 */
#include "screenshotview.h"

#include "screenshotrubber.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

ScreenshotView::ScreenshotView(QWidget* parent)
    : QGraphicsView(parent)
    , m_rubber(new ScreenshotRubber)
{
    setCursor(Qt::CrossCursor);
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    setRenderHint(QPainter::Antialiasing);
    // With no scroll bars and no frame, a position in the full-screen view is also a logical
    // position in the grab, which mouseReleaseEvent() relies on.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::NoFrame);
    setScene(new QGraphicsScene(this));
    // The scene takes ownership of the rubber and is itself a child of the view.
    scene()->addItem(m_rubber);
}

ScreenshotView::~ScreenshotView() = default;

ScreenshotRubber* ScreenshotView::rubber() const
{
    return m_rubber;
}

void ScreenshotView::takeScreenshot(bool fullscreen)
{
    m_selectionOrigin = QPoint(0, 0);
    m_rubber->hide();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The desktop window; platforms without one (offscreen, Wayland) give a null picture.
    m_screenshot = screen ? screen->grabWindow(0) : QPixmap();
    m_screenshot.setDevicePixelRatio(qApp->devicePixelRatio());
    if (fullscreen || m_screenshot.isNull()) {
        finish(m_screenshot);
        return;
    }
    m_rubber->setPixmap(m_screenshot);
    // Logical size: a 1920 x 1080 grab at ratio 1.5 gives 1280 x 720, the units of both the
    // painter below and the scene.
    const QRectF rect(QPointF(0, 0), QSizeF(m_screenshot.size()) / m_screenshot.devicePixelRatioF());
    m_dimmedScreenshot = m_screenshot;
    {
        QPainter painter(&m_dimmedScreenshot);
        painter.fillRect(rect, QColor(0, 0, 0, 100));
    }
    scene()->setSceneRect(rect);
    showFullScreen();
}

void ScreenshotView::drawBackground(QPainter* painter, const QRectF& rect)
{
    const qreal ratio = m_dimmedScreenshot.devicePixelRatioF();
    painter->drawPixmap(rect, m_dimmedScreenshot, QRectF(rect.topLeft() * ratio, rect.bottomRight() * ratio));
}

void ScreenshotView::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        if (m_rubber->isVisible()) {
            m_rubber->hide();
        } else {
            m_selectionOrigin = event->pos();
            m_rubber->setRect(QRectF(mapToScene(m_selectionOrigin), QSizeF(2, 2)));
            m_rubber->show();
        }
        break;
    case Qt::RightButton:
        finish(m_screenshot);
        break;
    default:
        break;
    }
}

void ScreenshotView::mouseMoveEvent(QMouseEvent* event)
{
    // Normalized so that a drag up or to the left still has a positive size.
    if (m_rubber->isVisible())
        m_rubber->setRect(QRectF(mapToScene(m_selectionOrigin), mapToScene(event->pos())).normalized());
    QGraphicsView::mouseMoveEvent(event);
}

void ScreenshotView::mouseReleaseEvent(QMouseEvent* event)
{
    // A right press has already finished the request.
    if (isVisible()) {
        const QPoint p = event->pos();
        const QPoint o = m_selectionOrigin;
        const int x = qMin(o.x(), p.x());
        const int y = qMin(o.y(), p.y());
        const qreal ratio = qApp->devicePixelRatio();
        // Back to device pixels: at ratio 2, a drag from (300, 200) to (100, 50) cuts 400 x 300
        // pixels at (200, 100).
        const QRect selection = QRectF(x * ratio, y * ratio, (qMax(o.x(), p.x()) - x) * ratio,
                                       (qMax(o.y(), p.y()) - y) * ratio)
                                    .toRect();
        // An empty selection (a click) copies the whole grab.
        QPixmap picture = m_screenshot.copy(selection);
        picture.setDevicePixelRatio(ratio);
        finish(picture);
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void ScreenshotView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        finish(QPixmap());
    QGraphicsView::keyReleaseEvent(event);
}

void ScreenshotView::finish(const QPixmap& picture)
{
    m_rubber->hide();
    setWindowState(Qt::WindowNoState);
    close();
    // Emitted last, with the view already closed, so a receiver can show its own window.
    emit finished(picture);
}
