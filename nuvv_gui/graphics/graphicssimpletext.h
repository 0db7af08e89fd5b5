#pragma once

#include "graphics/graphicswidget.h"

#include <QFontMetricsF>

class QGraphicsSimpleTextItem;

// One line of plain text (names, times, sizes, labels), elided to the width it gets.
class SimpleTextGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit SimpleTextGraphicsWidget(QGraphicsItem* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // What is shown: the text elided to the last geometry.
    QString displayedText() const;
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    void setColor(const QColor& color);
    void setTextFont(const QFont& font);
    QGraphicsSimpleTextItem* textItem() const;

    using GraphicsWidget::setGeometry;
    void setGeometry(const QRectF& rect) override;

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;

private:
    void updateTextPosition();

    QGraphicsSimpleTextItem* m_textItem;
    QFontMetricsF m_metrics;
    QString m_text;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};
