#pragma once

#include "chat_v2/graphicsitems/abstractchatitemgraphicswidget.h"

#include <QRect>

class QGraphicsGridLayout;
class SimpleTextGraphicsWidget;

// The read-receipt row ("Seen by everyone"); hovering its text asks for the seen-by list.
class ChatSeenItemGraphicsWidget : public AbstractChatItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit ChatSeenItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    SimpleTextGraphicsWidget* seenLabel() const { return m_text; }

protected:
    // Hover over the seen text reaches the item through a scene event filter.
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

signals:
    // The seen text's rectangle in the scene.
    void seenHoverEnter(QRect sceneRect);
    void seenHoverLeave(QRect sceneRect);

private:
    QRect textSceneRect() const;

    QGraphicsGridLayout* m_layout;
    SimpleTextGraphicsWidget* m_text;
};
