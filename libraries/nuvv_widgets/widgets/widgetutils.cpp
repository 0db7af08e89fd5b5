/*
 * Helpers for colouring, drawing, placing and sizing widgets. The colour setters all edit a copy
 * of the widget's palette and set it back, and the separators are plain widgets coloured the same
 * way. The centring functions share one routine that works in global coordinates. Apart from
 * sizeOnlyTheShownPage, which leaves a connection behind, each call acts once and keeps no state
 * here.
 */
#include "widgets/widgetutils.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStackedLayout>
#include <QWidget>

#include <cmath>

namespace WidgetUtils {

namespace {

void setPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // Writing to all colour groups makes the colour hold for active, inactive and disabled widgets
    // alike.
    palette.setBrush(QPalette::All, role, color);
    widget->setPalette(palette);
}

QWidget* createLine(const QColor& color, QWidget* parent, QSizePolicy::Policy horizontal,
                    QSizePolicy::Policy vertical)
{
    auto* line = new QWidget(parent);
    // A plain child widget does not paint its own background by default; without this the line's
    // colour would not show.
    line->setAutoFillBackground(true);
    line->setSizePolicy(horizontal, vertical);
    setBackgroundColor(line, color);
    return line;
}

QRect availableScreenArea(const QWidget* widget)
{
    const QScreen* screen = widget->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void centerOn(QWidget* widget, const QRect& target)
{
    QRect geometry = widget->geometry();
    geometry.moveCenter(target.center());
    widget->move(geometry.topLeft());
}

} // namespace

void setBackgroundColor(QWidget* widget, const QColor& color)
{
    // The role depends on the widget and its parents, so it is asked for here, which is why null
    // must be caught before setPaletteColor does it.
    if (widget)
        setPaletteColor(widget, widget->backgroundRole(), color);
}

void setForegroundColor(QWidget* widget, const QColor& color)
{
    if (widget)
        setPaletteColor(widget, widget->foregroundRole(), color);
}

void setHighlightColor(QWidget* widget, const QColor& color)
{
    setPaletteColor(widget, QPalette::Highlight, color);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    setPaletteColor(widget, QPalette::Text, color);
}

QWidget* createHorizontalLine(const QColor& color, QWidget* parent, int height)
{
    QWidget* line = createLine(color, parent, QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setFixedHeight(height);
    return line;
}

QWidget* createVerticalLine(const QColor& color, QWidget* parent, int width)
{
    QWidget* line = createLine(color, parent, QSizePolicy::Fixed, QSizePolicy::Expanding);
    line->setFixedWidth(width);
    return line;
}

// Walks clockwise from the end of the top left corner. Each rounded corner is a line up to the
// curve plus one Bézier segment; a square one is a line right into the corner.
QPainterPath roundedRectPath(const QRectF& rect, qreal radius, int corners)
{
    // Control points of a one-segment quarter circle, measured from the corner.
    const qreal k = 0.4477152502;
    // The axes are limited separately, so a corner can become elliptical: radius 10 on a 12 by 40
    // rectangle gives 6 across and 10 down.
    const qreal rx = qMin(radius, rect.width() / 2);
    const qreal ry = qMin(radius, rect.height() / 2);
    const qreal left = rect.x();
    const qreal top = rect.y();
    const qreal right = rect.x() + rect.width();
    const qreal bottom = rect.y() + rect.height();

    QPainterPath path;
    path.moveTo(left + rx, top);
    if (corners & TopRight) {
        path.lineTo(right - rx, top);
        path.cubicTo(right - k * rx, top, right, top + k * ry, right, top + ry);
    } else {
        path.lineTo(right, top);
    }
    if (corners & BottomRight) {
        path.lineTo(right, bottom - ry);
        path.cubicTo(right, bottom - k * ry, right - k * rx, bottom, right - rx, bottom);
    } else {
        path.lineTo(right, bottom);
    }
    if (corners & BottomLeft) {
        path.lineTo(left + rx, bottom);
        path.cubicTo(left + k * rx, bottom, left, bottom - k * ry, left, bottom - ry);
    } else {
        path.lineTo(left, bottom);
    }
    if (corners & TopLeft) {
        path.lineTo(left, top + ry);
        path.cubicTo(left, top + k * ry, left + k * rx, top, left + rx, top);
    } else {
        path.lineTo(left, top);
    }
    // With a square top left corner the path stands at that corner, and closing it draws the
    // remaining piece of the top edge.
    path.closeSubpath();
    return path;
}

void drawRoundedRect(QPainter* painter, const QRectF& rect, qreal radius)
{
    if (!painter)
        return;
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The half pixel puts the middle of a one pixel pen on pixel centres: for 0 to 10 the outline
    // runs from 0.5 to 9.5 and the stroke fills whole pixels within the rectangle.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius, Qt::AbsoluteSize);
    // The caller's painter gets its own antialiasing setting back.
    painter->setRenderHint(QPainter::Antialiasing, antialiased);
}

void centerOnParent(QWidget* widget)
{
    if (!widget)
        return;
    const QWidget* parent = widget->parentWidget();
    if (!parent) {
        centerOnScreen(widget);
        return;
    }
    // The parent may be a child widget itself, so its area is converted to global coordinates,
    // which a window's position uses.
    centerOn(widget, QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size()));
}

void centerOnScreen(QWidget* widget)
{
    if (widget)
        centerOn(widget, availableScreenArea(widget));
}

void keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QRect available = availableScreenArea(window);
    if (available.isEmpty())
        return;
    // The frame is known once the window manager has framed the window; before, it counts as none.
    const QSize frameExtra = window->frameGeometry().size() - window->size();
    // The frame takes its share first: an 1000 by 800 area with 16 by 39 of frame leaves 984 by
    // 761 for the contents. A larger minimum size wins over that.
    const QSize room = (available.size() - frameExtra).expandedTo(window->minimumSize());
    const QSize size = window->size().boundedTo(room);
    if (size != window->size())
        window->resize(size);
    const QSize frame = window->size() + frameExtra;
    const QPoint at = window->frameGeometry().topLeft();
    // The outer qMax decides when the frame is still too wide: 1100 on a screen from 0 to 1000
    // gives -100 or less, raised to 0, so the left edge stays visible and the overhang is on the
    // right. The next line does the same for the top edge.
    const int x = qMax(available.left(), qMin(at.x(), available.left() + available.width() - frame.width()));
    const int y = qMax(available.top(), qMin(at.y(), available.top() + available.height() - frame.height()));
    if (QPoint(x, y) != at)
        window->move(x, y);
}

void setErrorState(QWidget* widget, bool error)
{
    if (!widget)
        return;
    // An invalid colour stands for no error; the property is set either way.
    widget->setProperty("nuvv_frame_color", error ? QColor(Qt::red) : QColor());
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Base, error ? QColor("#ffd9d9") : QColor("#F6F6F6"));
    // Has to come after the line for all groups, which would overwrite the grey of the disabled
    // state. The text colours below follow the same order.
    palette.setBrush(QPalette::Disabled, QPalette::Base, QColor("#d9d9d9"));
    palette.setBrush(QPalette::All, QPalette::Text, error ? QColor("#E6394E") : QColor(Qt::black));
    palette.setBrush(QPalette::Disabled, QPalette::Text, QColor("#808080"));
    widget->setPalette(palette);
}

void setLabelPixmap(QLabel* label, const QPixmap& pixmap)
{
    if (!label)
        return;
    label->setPixmap(pixmap);
    if (pixmap.isNull()) {
        label->setFixedSize(0, 0);
        return;
    }
    const qreal ratio = pixmap.devicePixelRatio();
    // Rounded up so that no part is cut off: 25 pixels at a ratio of 2 are 12.5 units, and the
    // label gets 13.
    label->setFixedSize(int(std::ceil(pixmap.width() / ratio)), int(std::ceil(pixmap.height() / ratio)));
}

QString literalAmpersands(const QString& text)
{
    QString literal = text;
    return literal.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void sizeOnlyTheShownPage(QStackedLayout* pages)
{
    if (!pages)
        return;
    // Remembers each page's own policy before any is changed. Pages added later are not covered,
    // and a second call would record the Ignored policy of the hidden pages as their own. The keys
    // are plain pointers, so the pages must live as long as the stack switches between them.
    QHash<QWidget*, QSizePolicy> shownPolicies;
    for (int i = 0; i < pages->count(); ++i)
        shownPolicies.insert(pages->widget(i), pages->widget(i)->sizePolicy());
    const auto apply = [pages, shownPolicies] {
        for (auto it = shownPolicies.cbegin(); it != shownPolicies.cend(); ++it) {
            const bool shown = it.key() == pages->currentWidget();
            it.key()->setSizePolicy(shown ? it.value() : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
        }
    };
    // The stack is also the context object, so the connection ends with it.
    QObject::connect(pages, &QStackedLayout::currentChanged, pages, apply);
    // The signal comes only with the next switch, so the page shown now is handled here.
    apply();
}

} // namespace WidgetUtils
