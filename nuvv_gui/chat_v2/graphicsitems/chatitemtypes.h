/*
 * Gives each kind of row item, and the container around them, a distinct number above
 * QGraphicsItem::UserType, the start of the range Qt leaves to custom items, so that none collides
 * with a built-in item's type.
 */
#pragma once

#include <QGraphicsItem>

// The QGraphicsItem::type() values by which the timeline tells its items apart.
namespace ChatItemTypes {

enum Type {
    Message = QGraphicsItem::UserType + 100,
    System = QGraphicsItem::UserType + 101,
    SharedContact = QGraphicsItem::UserType + 102,
    PeerToPeerFile = QGraphicsItem::UserType + 103,
    CloudFile = QGraphicsItem::UserType + 104,
    VoiceMessage = QGraphicsItem::UserType + 105,
    Sticker = QGraphicsItem::UserType + 106,
    Gif = QGraphicsItem::UserType + 107,
    GeoLocation = QGraphicsItem::UserType + 108,
    State = QGraphicsItem::UserType + 109,
    Seen = QGraphicsItem::UserType + 110,
    Container = QGraphicsItem::UserType + 1000,
};

} // namespace ChatItemTypes
