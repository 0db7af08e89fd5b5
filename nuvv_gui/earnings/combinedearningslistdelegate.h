#pragma once

#include "widgets/applicationstyle.h"

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints a row of the earnings per source: icon, name, and either an amount in two sizes
// with a coin or a percentage. Follows the colour scheme the list hands it; mirrored in
// right-to-left layouts.
class CombinedEarningsListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CombinedEarningsListDelegate(QObject* parent = nullptr);

    void setColorScheme(ApplicationStyle::ColorScheme scheme);
    QColor textColor() const { return m_textColor; }
    QColor amountColor() const { return m_amountColor; }
    QPixmap coin() const { return m_coin; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Draws the amount with its coin; returns where the name must end (or begin).
    qreal paintAmount(QPainter* painter, const QRectF& content, const QPair<QString, QString>& parts,
                      bool rightToLeft) const;
    qreal paintPercentage(QPainter* painter, const QRectF& content, const QString& first, bool rightToLeft) const;

    QColor m_textColor;
    QColor m_amountColor;
    QPixmap m_coin;
};
