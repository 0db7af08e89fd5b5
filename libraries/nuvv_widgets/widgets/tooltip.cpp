/*
 * Shows, times and hides the process's single tooltip window. Both showText overloads get a window
 * from tipForText, fill and size it in setUp, then place it, in that order, because placing needs
 * the final size. Hiding by timer or by input ends in hideNow, which closes the window and leaves
 * its deletion to the event loop. Sizing and painting lay the stored text out with the same
 * document settings, so what was measured is what gets drawn.
 */
#include "widgets/tooltip.h"

#include "util/logging.h"
#include "widgets/windowtranslucency.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QtMath>
#include <QTimerEvent>
#include <QToolTip>

#include <cmath>

namespace {

// Becomes null by itself when the tip is destroyed, so instance() needs no cleanup in the
// destructor.
QPointer<ToolTip> liveInstance;

// The bottom margin exceeds the top one by 6 pixels, the height of the arrow that paintEvent draws
// there; change them together.
const QMargins balloonMargins(10, 4, 10, 10);
const QMargins standardMargins(4, 4, 4, 4);
const QColor balloonColor("#FF8201");
const int reuseHideDelay = 300;

void setUpDocument(QTextDocument* document, const QString& html)
{
    document->setDocumentMargin(0);
    document->setUseDesignMetrics(true);
    QTextOption option;
    option.setAlignment(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setHtml(html);
}

} // namespace

ToolTip::ToolTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
{
    // A closed tip may still be waiting for its deferred deletion; deleting it here keeps a single
    // instance, and Qt drops the pending request along with the object.
    delete liveInstance.data();
    liveInstance = this;
    WindowTranslucency::apply(this, QPalette::ToolTipBase);
    setFocusPolicy(Qt::NoFocus);
    // A filter on the application object sees the events of every object in the GUI thread, which
    // lets input in any window hide the tip.
    qApp->installEventFilter(this);
}

ToolTip::~ToolTip() = default;

ToolTip* ToolTip::instance()
{
    return liveInstance.data();
}

int ToolTip::displayTimeFor(const QString& text)
{
    const int length = text.length();
    // Up to 100 characters stay for 1000 ms; from there each character adds 40 ms: 101 give 1040
    // ms, 200 give 5000 ms.
    return length >= 101 ? (length - 75) * 40 : 1000;
}

QString ToolTip::text() const
{
    return m_text;
}

QPoint ToolTip::arrowTip() const
{
    return m_arrowTip;
}

bool ToolTip::isHidePending() const
{
    return m_hideTimer.isActive() || m_displayTimer.isActive();
}

int ToolTip::displayInterval() const
{
    // The stored interval outlives its timer, so it counts only while the timer runs.
    return m_displayTimer.isActive() ? m_displayInterval : 0;
}

// Runs for new and reused tips alike, so it has to overwrite whatever an earlier text left behind,
// including palette, margins and both timers.
void ToolTip::setUp(const QString& text, int msecDisplayTime, int style, int maxWidth, bool keepOnInput)
{
    m_keepOnInput = keepOnInput;
    m_maxWidth = maxWidth;
    m_style = style;

    QMargins margins = standardMargins;
    if (style == Balloon) {
        QPalette palette = this->palette();
        palette.setBrush(QPalette::All, QPalette::ToolTipText, QColor(Qt::white));
        palette.setBrush(QPalette::All, QPalette::ToolTipBase, balloonColor);
        setPalette(palette);
        margins = balloonMargins;
    } else {
        setPalette(QToolTip::palette());
    }
    setContentsMargins(margins);

    m_text = text;
    // The text is laid out as HTML, where a bare newline is mere white space. The longer tags also
    // count in displayTimeFor below.
    m_text.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    QTextDocument document;
    setUpDocument(&document, m_text);
    // Rounded up: a width rounded down would wrap the last word when painted, below the tip.
    const auto wholePixels = [](const QSizeF& size) { return QSize(qCeil(size.width()), qCeil(size.height())); };
    QSize size = wholePixels(document.size());
    // The limit only narrows: a text that already fits keeps its natural width, while a wider one
    // is wrapped and measured again for its new height.
    if (maxWidth > 0 && maxWidth < size.width()) {
        document.setTextWidth(maxWidth);
        size = wholePixels(document.size());
    }
    const qreal ratio = qApp->devicePixelRatio();
    size += QSize(qRound((margins.left() + margins.right()) * ratio), qRound((margins.top() + margins.bottom()) * ratio));
    setFixedSize(size);

    const int interval = msecDisplayTime < 0 ? displayTimeFor(m_text) : msecDisplayTime;
    if (interval > 0) {
        m_displayInterval = interval;
        m_displayTimer.start(interval, this);
    } else {
        m_displayTimer.stop();
    }
    // A reused tip may have a hide pending from the previous text, which would otherwise close the
    // new one early.
    m_hideTimer.stop();
}

// An empty text does not close a visible tip at once but after 300 ms, so a text arriving within
// that time takes over the same window without flicker. A closed tip that is not yet deleted is
// invisible and therefore not reused.
ToolTip* ToolTip::tipForText(const QString& text)
{
    ToolTip* tip = liveInstance.data();
    if (tip && tip->isVisible()) {
        if (text.isEmpty()) {
            hideText(reuseHideDelay);
            return nullptr;
        }
        qCDebug(lcWidgets) << "Reuse tip";
        return tip;
    }
    if (text.isEmpty())
        return nullptr;
    qCDebug(lcWidgets) << "Show new tip";
    return new ToolTip;
}

void ToolTip::showText(const QString& text, const QPoint& globalPos, int msecDisplayTime, ToolTipStyle style,
                       int maxWidth, bool keepOnInput)
{
    qCDebug(lcWidgets) << "Show tip at" << globalPos << text;
    ToolTip* tip = tipForText(text);
    if (!tip)
        return;
    tip->setUp(text, msecDisplayTime, style, maxWidth, keepOnInput);
    tip->move(globalPos.x() - tip->width() / 2, globalPos.y() - tip->height());
    // A balloon shown at a point aims its arrow at that point.
    tip->m_arrowTip = QPoint(tip->width() / 2, tip->height());
    if (!tip->isVisible())
        tip->showNormal();
}

void ToolTip::showText(const QString& text, const QWidget* widget, int msecDisplayTime, ToolTipStyle style,
                       int maxWidth, bool keepOnInput)
{
    if (!widget)
        return;
    qCDebug(lcWidgets) << "Show tip for" << widget << text;
    if (!widget->isVisible()) {
        hideText(0);
        return;
    }
    ToolTip* tip = tipForText(text);
    if (!tip)
        return;
    tip->setUp(text, msecDisplayTime, style, maxWidth, keepOnInput);
    tip->placeAbove(widget);
    if (!tip->isVisible())
        tip->showNormal();
}

void ToolTip::placeAbove(const QWidget* widget)
{
    // Starts with the tip centred over the widget and its bottom edge at the top of the widget's
    // contents, then shifts it sideways to fit.
    const QPoint global = widget->mapToGlobal(widget->contentsRect().topLeft());
    int x = global.x() + widget->width() / 2 - width() / 2;
    const int y = global.y() - height();
    const QScreen* screen = widget->screen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 0;
    if (screen && x + width() > screenWidth)
        x = screenWidth - width();
    x = qMax(x, 0);
    move(x, y);
    // Must follow the move, since it converts to the tip's own coordinates. With a 100 pixel wide
    // tip over a widget whose middle is at x = 20, x goes from -30 to 0 and the arrow sits at 20
    // instead of 50, still aimed at the widget.
    m_arrowTip = mapFromGlobal(widget->mapToGlobal(QPoint(widget->width() / 2, 0)));
}

void ToolTip::hideText(int delayMs)
{
    ToolTip* tip = liveInstance.data();
    if (!tip || !tip->isVisible())
        return;
    qCDebug(lcWidgets) << "Hide tip";
    // Even a delay of 0 goes through the timer, so the tip closes from the event loop and not
    // inside this call.
    tip->startHideTimer(delayMs);
}

void ToolTip::startHideTimer(int delayMs)
{
    // An earlier deadline stays.
    if (!m_hideTimer.isActive())
        m_hideTimer.start(delayMs, this);
}

void ToolTip::hideNow()
{
    qCDebug(lcWidgets) << "Hide tip";
    // The object lives on until the event loop deletes it, so its timers are stopped here to keep
    // them from firing on a closed tip.
    m_keepOnInput = false;
    m_hideTimer.stop();
    m_displayTimer.stop();
    close();
    deleteLater();
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event)
{
    // A tip kept on input ignores all the events below, Leave included, and goes away only through
    // its timers or hideText.
    if (m_keepOnInput || !isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Wheel:
        qCDebug(lcWidgets) << "Hide tip on" << event->type() << "of" << watched;
        hideNow();
        break;
    case QEvent::Leave:
        // Leaving a widget often means entering the next one, whose tip can then reuse this window
        // before the delay ends.
        startHideTimer(reuseHideDelay);
        break;
    default:
        break;
    }
    // The filter only watches: the click or wheel turn that hides the tip still reaches its
    // target.
    return false;
}

void ToolTip::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_hideTimer.timerId() || event->timerId() == m_displayTimer.timerId()) {
        hideNow();
        return;
    }
    QWidget::timerEvent(event);
}

void ToolTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QPalette& palette = this->palette();
    if (m_style == Balloon) {
        const QColor base = palette.color(QPalette::ToolTipBase);
        painter.setPen(base);
        painter.setBrush(base);
        const QMargins margins = contentsMargins();
        // The body ends 6 pixels (10 - 4) above the window's bottom edge, and the arrow fills that
        // strip with its base at the body's edge and its point at m_arrowTip.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -(margins.bottom() - margins.top())), 5, 5);
        const QPolygonF arrow({QPointF(m_arrowTip.x() - 5, m_arrowTip.y() - 6),
                               QPointF(m_arrowTip.x() + 5, m_arrowTip.y() - 6), QPointF(m_arrowTip)});
        painter.drawPolygon(arrow);
    } else {
        QPen pen(palette.color(QPalette::ToolTipText));
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(palette.color(QPalette::ToolTipBase));
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }

    const QRect contents = contentsRect();
    painter.translate(contents.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), contents.size()));
    QTextDocument document;
    setUpDocument(&document, m_text);
    // Centred lines need a set width to be centred in; it is the window's width without the
    // margins.
    document.setTextWidth(contents.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    document.documentLayout()->draw(&painter, context);
}
