#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;
class QPixmap;
class QStackedLayout;
class QWidget;

// Small helpers every window of the program uses. Functions taking a widget do nothing for null.
namespace WidgetUtils {

// Corner bits of roundedRectPath.
enum Corner { TopLeft = 1, TopRight = 2, BottomRight = 4, BottomLeft = 8, AllCorners = 15 };

void setBackgroundColor(QWidget* widget, const QColor& color);
void setForegroundColor(QWidget* widget, const QColor& color);
void setHighlightColor(QWidget* widget, const QColor& color);
void setTextColor(QWidget* widget, const QColor& color);

// Thin coloured separators, owned by the parent.
QWidget* createHorizontalLine(const QColor& color, QWidget* parent, int height = 1);
QWidget* createVerticalLine(const QColor& color, QWidget* parent, int width = 1);

// A rectangle whose corners named in the bit set are rounded with the radius (limited to half
// the width and height); the others are square.
QPainterPath roundedRectPath(const QRectF& rect, qreal radius, int corners);

// Draws a rounded rectangle half a pixel inside the rectangle with the painter's pen and brush.
void drawRoundedRect(QPainter* painter, const QRectF& rect, qreal radius);

void centerOnParent(QWidget* widget);
void centerOnScreen(QWidget* widget);
// Moves a window, frame included, onto the available area of its screen, shrinking it first
// (never below its minimum size) when it is larger.
void keepOnScreen(QWidget* window);

// The red look of an input field that holds a wrong value, and back.
void setErrorState(QWidget* widget, bool error);

// Shows the pixmap and fixes the label to its size in device-independent pixels.
void setLabelPixmap(QLabel* label, const QPixmap& pixmap);

// The text for a button or menu entry that shows every "&" of the text instead of taking it
// as a shortcut mark: for names and other texts people choose.
QString literalAmpersands(const QString& text);

// From now on only the page the stack shows asks for room: the hidden pages' minimum sizes
// no longer hold the stack (and its window) large. Call once the pages are added.
void sizeOnlyTheShownPage(QStackedLayout* pages);

} // namespace WidgetUtils
