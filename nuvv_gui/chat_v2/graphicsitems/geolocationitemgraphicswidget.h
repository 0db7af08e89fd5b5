#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"

class TextGraphicsWidget;

// A shared location: a link to the map service's search at the location's coordinates.
class GeoLocationItemGraphicsWidget : public BaseChatItemGraphicsWidget
{
    Q_OBJECT

public:
    explicit GeoLocationItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;
    TextGraphicsWidget* linkText() const { return m_linkText; }

    // The map search for `description` at the coordinates.
    static QString mapLink(const QString& description, double latitude, double longitude);

private:
    TextGraphicsWidget* m_linkText;
};
