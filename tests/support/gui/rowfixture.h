#pragma once

#include "models/abstractconversationmodel.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>

namespace NuvvTest {

using ConversationRole = AbstractConversationModel::Role;

// A square picture of `size` logical pixels at the application's pixel ratio.
inline QPixmap solidPixmap(int size, const QColor& color)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(color);
    return pixmap;
}

// A row with every part a conversation list can show.
inline QStandardItem* fullRow(const QString& id)
{
    auto* row = new QStandardItem;
    row->setData(id, ConversationRole::IdRole);
    row->setData(solidPixmap(32, QColor(0x20, 0x80, 0x20)), ConversationRole::AvatarRole);
    row->setData(QStringLiteral("Anna Lind"), ConversationRole::NameRole);
    row->setData(QStringLiteral("See you tomorrow"), ConversationRole::DetailsRole);
    row->setData(solidPixmap(16, Qt::blue), ConversationRole::LevelIconRole);
    row->setData(QStringLiteral("Level 3"), ConversationRole::LevelTextRole);
    row->setData(solidPixmap(14, Qt::darkYellow), ConversationRole::BadgeIconRole);
    row->setData(QStringLiteral("Verified"), ConversationRole::BadgeToolTipRole);
    row->setData(qulonglong(3), ConversationRole::UnreadCountRole);
    row->setData(QStringLiteral("12:30"), ConversationRole::TimeRole);
    row->setData(true, ConversationRole::ClosableRole);
    row->setData(Qt::Unchecked, Qt::CheckStateRole);
    return row;
}

// One section "Chats" holding the rows.
inline QStandardItem* addSection(QStandardItemModel* model, const QString& title, const QList<QStandardItem*>& rows)
{
    auto* header = new QStandardItem(title);
    header->setData(title, ConversationRole::NameRole);
    model->appendRow(header);
    for (QStandardItem* row : rows)
        header->appendRow(row);
    return header;
}

// The colour at a logical point of an image painted at the application's pixel ratio.
inline QColor pixelAt(const QImage& image, const QPointF& point)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

} // namespace NuvvTest
