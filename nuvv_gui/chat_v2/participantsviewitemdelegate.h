#pragma once

#include <QStyledItemDelegate>

// Paints a group participant as a rounded chip: avatar, elided name and a drop-down arrow.
// The owner's chip is outlined in gold.
class ParticipantsViewItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The widest a name may make a chip, before the avatar and the chip's own padding.
    static constexpr int maximumNameWidth = 150;
    // Avatar margin, arrow and their gaps around the name.
    static constexpr int chipPadding = 8 + 14;

    explicit ParticipantsViewItemDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
