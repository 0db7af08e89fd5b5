#pragma once

#include <QGraphicsScene>

// The timeline's scene: a tooltip request goes to the items under the mouse, the top one
// first, so that an inner item answers for its own part of a row.
class GraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit GraphicsScene(QObject* parent = nullptr);

protected:
    void helpEvent(QGraphicsSceneHelpEvent* event) override;
};
