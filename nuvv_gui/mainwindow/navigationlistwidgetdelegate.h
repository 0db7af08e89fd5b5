#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Paints a navigation row: selection, icon, title, the red unread marker with its
// badge, and the credit after the title. Mirrored in right-to-left layouts.
class NavigationListWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the credit text goes once the title takes `titleWidth`; invalid when no room
    // is left.
    static QRect creditRect(const QRect& titleRect, int titleWidth, bool rightToLeft);

private:
    QColor m_textColor;
};
