/*
 * QPainter draws through the engine that paintEngine() hands out. It reports pen and brush changes
 * to updateState(), and the draw calls then pair their geometry with the colours held there. Each
 * list keeps paint order, but the order between texts, pixmaps and fills is not kept. Nothing
 * empties the lists, so a second painting adds to the first.
 */
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>

// A paint device that keeps what is painted on it as calls: texts with their baseline
// origin, font and pen colour, pixmaps with their target, filled rectangles with their
// colour. Shows where a delegate puts things without reading pixels.
class PaintRecorder : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QPointF origin;
        QFont font;
        QColor color;
    };
    struct Pixmap
    {
        QRectF target;
        QPixmap pixmap;
    };
    struct Fill
    {
        QRectF rect;
        QColor color;
    };

    QList<Text> texts() const { return m_engine.texts; }
    QList<Pixmap> pixmaps() const { return m_engine.pixmaps; }
    QList<Fill> fills() const { return m_engine.fills; }

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 600;
        case PdmHeight:
            return 100;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Fixes text size whatever the screen: a 12 point font is 12 * 96 / 72 = 16 pixels.
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this by the same scale, so the ratio reads as 1.0.
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        void updateState(const QPaintEngineState& state) override
        {
            // The state carries valid values only for the parts flagged dirty.
            if (state.state() & DirtyPen)
                pen = state.pen();
            if (state.state() & DirtyBrush)
                brush = state.brush();
        }
        void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF&) override
        {
            pixmaps.append({target, pixmap});
        }
        void drawTextItem(const QPointF& origin, const QTextItem& item) override
        {
            texts.append({item.text(), origin, item.font(), pen.color()});
        }
        void drawRects(const QRectF* rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                fills.append({rects[i], brush.color()});
        }
        // Lines vanish here too, as the base class passes them on as polylines.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

        QPen pen;
        QBrush brush;
        QList<Text> texts;
        QList<Pixmap> pixmaps;
        QList<Fill> fills;
    };

    // Mutable because the const paintEngine() must return a non-const pointer.
    mutable Engine m_engine;
};
