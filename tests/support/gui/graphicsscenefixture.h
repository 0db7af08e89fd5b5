#pragma once

#include "grabhelpers.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QTest>

namespace NuvvTest {

// A scene in a frameless view whose viewport shows scene point (0, 0) at its top-left, on a
// plain backdrop; mouse input goes to the viewport the way a user's would.
struct GraphicsSceneFixture
{
    static QColor backdrop() { return QColor(QStringLiteral("#204080")); }

    explicit GraphicsSceneFixture(const QSize& size = QSize(200, 120))
    {
        scene.setSceneRect(0, 0, size.width(), size.height());
        scene.setBackgroundBrush(backdrop());
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.setFixedSize(size);
        view.show();
        exposed = QTest::qWaitForWindowExposed(&view);
    }

    // What the viewport shows, in device pixels.
    QImage grab() { return GrabHelpers::grab(view.viewport()); }

    // A scene point as a device pixel of grab().
    QPoint devicePixel(const QPointF& scenePoint) const
    {
        const qreal ratio = view.devicePixelRatioF();
        return (QPointF(view.mapFromScene(scenePoint)) * ratio).toPoint();
    }

    QPoint viewportPoint(const QGraphicsItem* item, const QPointF& itemPoint) const
    {
        return view.mapFromScene(item->mapToScene(itemPoint));
    }

    void mouse(QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void press(const QPoint& point) { mouse(QEvent::MouseButtonPress, point, Qt::LeftButton); }
    void drag(const QPoint& point) { mouse(QEvent::MouseMove, point, Qt::LeftButton); }
    void hover(const QPoint& point) { mouse(QEvent::MouseMove, point, Qt::NoButton); }
    void release(const QPoint& point) { mouse(QEvent::MouseButtonRelease, point, Qt::NoButton); }
    void click(const QPoint& point)
    {
        press(point);
        release(point);
    }

    QGraphicsScene scene;
    QGraphicsView view;
    bool exposed = false;
};

} // namespace NuvvTest
