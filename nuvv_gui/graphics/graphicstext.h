#pragma once

#include "graphics/graphicswidget.h"

#include <QPointer>
#include <QTextCursor>

#include <memory>

class EmoticonAnimationDriver;
class QGraphicsTextItem;
class QTextCharFormat;
class SyntaxHighlighter;

// The body of a text message in the timeline: selectable rich or plain text with clickable
// links, highlighted links and emoticons, character-format tool tips and a search highlight.
// It is as high as its text laid out at the width it gets.
class TextGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit TextGraphicsWidget(QGraphicsItem* parent = nullptr);
    ~TextGraphicsWidget() override;

    QGraphicsTextItem* textItem() const;
    void setHtml(const QString& html);
    void setPlainText(const QString& text);
    void setTextFont(const QFont& font);
    void setDefaultTextColor(const QColor& color);
    void setTextInteractionFlags(Qt::TextInteractionFlags flags);

    QTextCursor textCursor() const;
    // Selects from one document position to another; a negative end selects to the end.
    void select(int from, int to);
    void clearSelection();
    // The document position under a scene point; 0 where no character is hit.
    QTextCursor cursorForPosition(const QPointF& scenePos, Qt::HitTestAccuracy accuracy) const;

    // A driver turns on link and emoticon highlighting; null turns it off.
    void setAnimationDriver(EmoticonAnimationDriver* driver);
    SyntaxHighlighter* highlighter() const;
    void setHighlightRange(int position, int length, const QTextCharFormat& format);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void advance(int phase) override;
    using GraphicsWidget::setGeometry;
    void setGeometry(const QRectF& rect) override;

signals:
    void selectionChanged();

protected:
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
