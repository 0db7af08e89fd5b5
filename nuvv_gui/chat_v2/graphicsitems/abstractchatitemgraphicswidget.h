#pragma once

#include "graphics/graphicswidget.h"

class GraphicsButton;
class QModelIndex;

namespace EventStorage {
class Event;
}

// The root of every item a timeline row shows: filled from the row and its event, regrouped
// when the neighbouring row changes.
class AbstractChatItemGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit AbstractChatItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    // The check box the selection state shows; null for rows that cannot be selected.
    virtual GraphicsButton* selectionCheckBox() const;
    virtual void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) = 0;
    virtual void updateGrouping(const QModelIndex& index, const EventStorage::Event& event);

    // The grey of times, notices and the seen row.
    static QColor quietTextColor();

signals:
    void resendButtonClicked();
    void avatarClicked();
    // Content that arrived after the row was placed changed its size: the timeline places
    // its rows again.
    void contentSizeChanged();
};
