/*
 * Draws a plain text cut to the width at hand, and turns a press and release inside the label into
 * clicked(). paintsLikeQLabel() decides on each paint whether QLabel does the drawing instead. The
 * text itself stays whole; only the painted copy is shortened.
 */
#include "widgets/elidedlabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace {

const QChar ellipsis(0x2026);

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    // Names and status texts of other people land here: never read as markup.
    setTextFormat(Qt::PlainText);
}

ElidedLabel::ElidedLabel(QWidget* parent)
    : ElidedLabel(QString(), parent)
{
}

Qt::TextElideMode ElidedLabel::elideMode() const
{
    return m_elideMode;
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (m_elideMode == mode)
        return;
    m_elideMode = mode;
    update();
}

// Room for two ellipses is enough when eliding, so a layout can squeeze the label below its text
// width. An empty text or Qt::ElideNone keeps QLabel's hint.
QSize ElidedLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (m_elideMode != Qt::ElideNone && !text().isEmpty())
        hint.setWidth(2 * fontMetrics().horizontalAdvance(ellipsis));
    return hint;
}

void ElidedLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = rect().contains(event->pos());
    QLabel::mousePressEvent(event);
}

void ElidedLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is read, then cleared, so each press yields one click at most; the signal goes out
    // after QLabel has handled the release.
    const bool click = m_pressed && rect().contains(event->pos());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

bool ElidedLabel::paintsLikeQLabel() const
{
    const bool richText = textFormat() == Qt::RichText
        || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
    return m_elideMode == Qt::ElideNone || richText || !pixmap(Qt::ReturnByValue).isNull();
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    if (paintsLikeQLabel()) {
        QLabel::paintEvent(event);
        return;
    }

    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    QRect textRect = contentsRect();
    // The indent is taken off before eliding: a 100 pixel wide area with an indent of 10 leaves 90
    // for the text.
    if (indent() > 0)
        textRect.setLeft(textRect.left() + indent());
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, textRect.width());
    // The direction follows the layout, not the first letters of the text.
    const int direction =
        layoutDirection() == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    style()->drawItemText(&painter, textRect, int(align) | direction, palette(), isEnabled(), shown,
                          foregroundRole());
}
