/*
 * Stacks a picture label over a text label and lets an animation object supply the picture.
 * Starting the widget starts the animation, whose pixmapRotated signal hands each new pixmap to
 * the label.
 */
#include "widgets/spinner.h"

#include "util/fonts.h"
#include "widgets/rotatingpixmapanimation.h"
#include "widgets/threepointsloadinganimation.h"
#include "widgets/widgetutils.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Any type other than RotatingSpinner gets the three points. The parent owns the result, so nobody
// has to delete it.
AbstractPixmapAnimation* createAnimation(Spinner::Type type, const QSize& size, QObject* parent)
{
    if (type == Spinner::RotatingSpinner)
        return RotatingPixmapAnimation::createSpinner(size, parent);
    auto* animation = new ThreePointsLoadingAnimation(parent);
    animation->setOriginalSize(size);
    return animation;
}

} // namespace

Spinner::Spinner(Type type, const QSize& size, QWidget* parent)
    : QWidget(parent)
    , m_pixmapLabel(new QLabel(this))
    , m_textLabel(new QLabel(this))
    , m_animation(createAnimation(type, size, this))
{
    // A child widget doesn't paint its background by default; this makes the colour set below, or
    // later by setBackgroundColor, visible.
    setAutoFillBackground(true);
    setBackgroundColor(Qt::white);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_pixmapLabel->setAlignment(Qt::AlignCenter);
    m_pixmapLabel->setFont(Fonts::normal11());
    layout->addWidget(m_pixmapLabel);
    m_textLabel->setAlignment(Qt::AlignCenter);
    WidgetUtils::setForegroundColor(m_textLabel, Qt::darkGray);
    layout->addWidget(m_textLabel);

    // The label gets its picture only through this connection, so it stays empty until the
    // animation emits.
    connect(m_animation, &AbstractPixmapAnimation::pixmapRotated, m_pixmapLabel, &QLabel::setPixmap);
}

void Spinner::setBackgroundColor(const QColor& color)
{
    WidgetUtils::setBackgroundColor(this, color);
}

AbstractPixmapAnimation* Spinner::animation() const
{
    return m_animation;
}

void Spinner::start()
{
    m_animation->startRotation();
}

void Spinner::stop()
{
    m_animation->stopRotation();
}

void Spinner::setTextVisible(bool visible)
{
    // A hidden label takes no room in the layout, so the picture then has the widget to itself.
    m_textLabel->setVisible(visible);
}

void Spinner::setText(const QString& text)
{
    m_textLabel->setText(text);
}

void Spinner::setTextFont(const QFont& font)
{
    m_textLabel->setFont(font);
}
