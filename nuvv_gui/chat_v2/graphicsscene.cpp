/*
 * Offers a help event to one item after another until one accepts it, else to the base scene.
 */
#include "chat_v2/graphicsscene.h"

#include <QGraphicsItem>
#include <QGraphicsSceneHelpEvent>

GraphicsScene::GraphicsScene(QObject* parent)
    : QGraphicsScene(parent)
{
}

void GraphicsScene::helpEvent(QGraphicsSceneHelpEvent* event)
{
    const QList<QGraphicsItem*> under =
        items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem* item : under) {
        // Cleared for each item, so an earlier answer cannot count.
        event->setAccepted(false);
        if (sendEvent(item, event) && event->isAccepted())
            return;
    }
    QGraphicsScene::helpEvent(event);
}
