#pragma once

#include <QWidget>

class QGraphicsScene;
class QGraphicsWidget;

// The graphics widget kit the chat timeline is drawn with: buttons in every state, message
// bubbles, elided text, progress rings, a slider and a page stack, on a scene in a view.
class GraphicsKitPage : public QWidget
{
    Q_OBJECT

public:
    explicit GraphicsKitPage(QWidget* parent = nullptr);

private:
    QGraphicsWidget* caption(const QString& text, qreal y);
    void addButtons(qreal y);
    void addBubbles(qreal y);
    void addTexts(qreal y);
    void addProgress(qreal y);

    QGraphicsScene* m_scene;
};
