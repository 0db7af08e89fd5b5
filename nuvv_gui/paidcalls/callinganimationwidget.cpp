/*
 * Paints a disc with a telephone in its middle and, while animating, the frames of an animated SVG
 * behind it. setAnimating and the show and hide events all end in updateClock, which picks a frame
 * rate from the animating flag and the visibility. The renderer's repaint signal then drives
 * paintEvent.
 */
#include "paidcalls/callinganimationwidget.h"

#include "util/logicalsize.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace {

constexpr int ringFramesPerSecond = 30;
const QString ripplePath = QStringLiteral(":/nuvv_gui/widgets/resources/ripple_dark.svg");

} // namespace

CallingAnimationWidget::CallingAnimationWidget(QWidget* parent)
    : QWidget(parent)
    , m_ripple(new QSvgRenderer(this))
{
    // Still until the rings show.
    m_ripple->setFramesPerSecond(0);
    m_ripple->load(ripplePath);
    // Drawn at the screen's ratio so it stays sharp and keeps its logical size.
    const qreal ratio = qGuiApp->devicePixelRatio();
    // At a ratio of 2 this makes 122 x 96 pixels, which the ratio set below turns back into a
    // logical 61 x 48.
    m_phone = QPixmap(QSize(61, 48) * ratio);
    m_phone.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is changed again.
        QPainter painter(&m_phone);
        QSvgRenderer(QStringLiteral(":/nuvv_gui/chat_v2/resources/phone.svg")).render(&painter);
    }
    m_phone.setDevicePixelRatio(ratio);
    // The renderer's own clock advances the rings while they are painted.
    connect(m_ripple, &QSvgRenderer::repaintNeeded, this, qOverload<>(&QWidget::update));
}

void CallingAnimationWidget::setAnimating(bool animating)
{
    if (animating == m_animating)
        return;
    m_animating = animating;
    updateClock();
    update();
}

void CallingAnimationWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateClock();
}

void CallingAnimationWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateClock();
}

void CallingAnimationWidget::updateClock()
{
    const int framesPerSecond = m_animating && isVisible() ? ringFramesPerSecond : 0;
    // Loading again starts the rings from their beginning, so an unchanged rate must not get that
    // far.
    if (framesPerSecond == m_ripple->framesPerSecond())
        return;
    m_ripple->setFramesPerSecond(framesPerSecond);
    // The renderer starts or stops its clock only when it loads.
    m_ripple->load(ripplePath);
}

QSize CallingAnimationWidget::sizeHint() const
{
    return m_ripple->defaultSize();
}

void CallingAnimationWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The rings go first so that the disc covers their middle.
    if (m_animating)
        m_ripple->render(&painter, QRectF(rect()));
    painter.setBrush(m_fillColor);
    painter.setPen(QPen(m_outlineColor, m_outlineWidth));
    // A sixth is left free on each side for the rings: 160 wide gives an inset of 26 and a disc
    // 108 across.
    const int inset = width() / 6;
    painter.drawEllipse(rect().adjusted(inset, inset, -inset, -inset));
    if (m_phone.isNull())
        return;
    const QSize size = Util::logicalSize(m_phone);
    painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), m_phone);
}
