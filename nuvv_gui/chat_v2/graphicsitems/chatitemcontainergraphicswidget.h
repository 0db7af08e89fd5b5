#pragma once

#include "graphics/graphicswidget.h"

#include <QPointer>

class AbstractChatItemGraphicsWidget;
class EmoticonAnimationDriver;
class QGraphicsLinearLayout;
class QModelIndex;

namespace EventStorage {
class Event;
}

// One timeline row: holds the item that fits the row's event type, rebuilt only when the
// type changes, so that an edited message is refilled in place.
class ChatItemContainerGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    // The driver animates emoticons of the message items; the container does not own it.
    explicit ChatItemContainerGraphicsWidget(EmoticonAnimationDriver* driver, QGraphicsItem* parent = nullptr);

    int type() const override;
    // Fills the row from the model; called when the row is inserted and when it changes.
    void setModelIndex(const QModelIndex& index);
    // The row spans `width` whatever its content; its height then follows from that width.
    // Until it first gets one, the row lays out none of its content.
    void setRowWidth(qreal width);
    // The height the row's content needs at its width.
    qreal rowHeight() const;
    // Lets the inner item go, the row keeping its place; setModelIndex fills it again.
    void release();
    // Runs the inner item's grouping again after a neighbouring row changed.
    void updateGrouping(const QModelIndex& index);
    // The row's grouping or the view's look of it may be out of date: set when a neighbour,
    // the pictures, the font or the day changes; setModelIndex and updateGrouping clear it.
    bool isGroupingStale() const { return m_groupingStale; }
    void markGroupingStale() { m_groupingStale = true; }
    AbstractChatItemGraphicsWidget* item() const { return m_item; }
    // The model row the view keeps the container for; the view renumbers the rows after an
    // insertion or removal, which costs it far less than a persistent index per row.
    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    // The item factory: a new item for the event, child of this container.
    AbstractChatItemGraphicsWidget* createItem(const EventStorage::Event& event);
    // Whether the row may be filled after it came in and let go far from the sight: a text
    // message, a sticker or a GIF, whose item the model's event makes again. The others
    // follow transfers and players from the moment they exist.
    static bool holdsMessage(const EventStorage::Event& event);

protected:
    bool event(QEvent* event) override;

signals:
    // A new inner item replaced the former one (or the empty row); it needs wiring.
    void itemCreated(AbstractChatItemGraphicsWidget* item);

private:
    QGraphicsLinearLayout* m_layout;
    AbstractChatItemGraphicsWidget* m_item = nullptr;
    QPointer<EmoticonAnimationDriver> m_driver;
    int m_eventType = 0;
    int m_row = -1;
    bool m_groupingStale = true;
    // The row was filled once and let go: a new sticker in it had its start then.
    bool m_letGo = false;
};
