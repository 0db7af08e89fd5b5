/*
 * Frames the profile picture, which comes either from live camera frames or from a still picture.
 * Both go through setPicture into the same crop view, and m_streaming says which mode holds.
 * Switching streaming on clears the picture and starts the streamer as soon as a camera is
 * available; switching it off stops the streamer and brings back the zoom controls. The slider
 * drives the crop view's scale, and the crop view adjusts the slider in turn when its best fit
 * changes. Signals of the streamer count only while streaming is on and the page is visible.
 */
#include "login/onboardingchooseprofilepicturepage.h"

#include "editprofile/imagecroper.h"
#include "talk/mediastreamer.h"
#include "widgets/button.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QSlider>
#include <QVBoxLayout>

namespace {

Button* zoomButton(const QString& icon, const QString& name, const QSize& iconSize, QWidget* parent)
{
    auto* button = new Button(QIcon(icon), Button::Grey, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFixedWidth(20);
    button->setIconSize(iconSize);
    return button;
}

} // namespace

OnboardingChooseProfilePicturePage::OnboardingChooseProfilePicturePage(talk::MediaEngine* mediaEngine,
                                                                       QWidget* parent)
    : QWidget(parent)
    , m_croper(new ImageCroper(this))
    , m_streamer(new talk::MediaStreamer(mediaEngine, this))
    , m_zoomSlider(new QSlider(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("OnboardingChooseProfilePicturePage"));
    m_croper->setObjectName(QStringLiteral("cropView"));

    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setMinimumSize(140, 20);
    m_zoomSlider->setRange(1, 100);
    m_zoomSlider->setPageStep(1);
    m_zoomSlider->setValue(10);
    m_zoomSlider->setProperty("nuvv_handle_color", QColor(QStringLiteral("#666666")));
    // Connected after the initial value is set, so that 10 does not reach the crop view by this
    // signal; setStreamingEnabled hands the slider's value over itself.
    connect(m_zoomSlider, &QSlider::valueChanged, m_croper, &ImageCroper::setScale);

    auto* zoomRow = new QWidget(this);
    m_minusButton = zoomButton(QStringLiteral(":/nuvv_gui/login/resources/minus.svg"), QStringLiteral("minusButton"),
                               QSize(11, 3), zoomRow);
    // Steps the slider instead of scaling the view directly: the slider keeps the value within its
    // range and passes it on through valueChanged, so a click at the minimum changes nothing.
    connect(m_minusButton, &QAbstractButton::clicked, this,
            [this] { m_zoomSlider->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    m_plusButton = zoomButton(QStringLiteral(":/nuvv_gui/login/resources/plus.svg"), QStringLiteral("plusButton"),
                              QSize(11, 11), zoomRow);
    connect(m_plusButton, &QAbstractButton::clicked, this,
            [this] { m_zoomSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    zoomRow->setFixedHeight(24);
    auto* zoomLayout = new QHBoxLayout(zoomRow);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomLayout->setSpacing(5);
    zoomLayout->addWidget(m_minusButton);
    m_zoomSlider->setParent(zoomRow);
    zoomLayout->addWidget(m_zoomSlider);
    zoomLayout->addWidget(m_plusButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(5);
    layout->addWidget(m_croper);
    layout->addWidget(zoomRow);

    connect(m_streamer, &talk::MediaStreamer::previewFrameReceived, this,
            &OnboardingChooseProfilePicturePage::previewFrameReceived);
    connect(m_streamer, &talk::MediaStreamer::mediaAvailableChanged, this,
            &OnboardingChooseProfilePicturePage::mediaStreamerAvailableChanged);
    connect(m_croper, &ImageCroper::bestFitScaleChanged, this, &OnboardingChooseProfilePicturePage::bestFitScaleChanged);

    m_croper->setCropSizeRange(80, 350);
    m_croper->setMinimumHeight(350);
}

QPixmap OnboardingChooseProfilePicturePage::croppedPicture() const
{
    return m_croper->croppedPixmap();
}

// A null pixmap is passed on like any other, so that listeners of pictureChanged also learn that
// the picture is gone.
void OnboardingChooseProfilePicturePage::setPicture(const QPixmap& image)
{
    m_croper->setPixmap(image);
    emit pictureChanged(image);
}

void OnboardingChooseProfilePicturePage::setStreamingEnabled(bool enabled)
{
    m_streaming = enabled;
    m_croper->setCropEnabled(!enabled);
    m_zoomSlider->setVisible(!enabled);
    m_minusButton->setVisible(!enabled);
    m_plusButton->setVisible(!enabled);
    // isVisible needs the page itself on screen too, so on a hidden page the crop view's scale is
    // left alone.
    if (m_zoomSlider->isVisible())
        m_croper->setScale(m_zoomSlider->value());
    if (enabled) {
        setPicture(QPixmap());
        // Without a camera nothing starts yet: mediaStreamerAvailableChanged does it once one
        // appears while the page shows.
        if (m_streamer->isMediaAvailable())
            startStreaming();
    } else {
        // m_streaming is already false here, so a frame that still arrives is dropped and cannot
        // replace the picture being cropped.
        m_streamer->stop();
    }
    emit streamingEnabledChanged();
}

void OnboardingChooseProfilePicturePage::previewFrameReceived(const QImage& image)
{
    if (!m_streaming || !isVisible())
        return;
    setPicture(QPixmap::fromImage(image));
}

void OnboardingChooseProfilePicturePage::mediaStreamerAvailableChanged(bool available)
{
    if (!m_streaming || !isVisible())
        return;
    if (available) {
        startStreaming();
        return;
    }
    setPicture(QPixmap());
    m_croper->setErrorMessage(tr("No camera detected.\nPlug in your camera or\ncheck camera settings."));
}

void OnboardingChooseProfilePicturePage::bestFitScaleChanged()
{
    m_croper->fitZoomSlider(m_zoomSlider);
}

void OnboardingChooseProfilePicturePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes of availability are ignored while the page is hidden, so showing it catches up with
    // the present state. With streaming off the call returns at once and the still picture stays.
    mediaStreamerAvailableChanged(m_streamer->isMediaAvailable());
}

void OnboardingChooseProfilePicturePage::startStreaming()
{
    m_streamer->start();
    // Set on every start, not as the sign of a failed one.
    m_croper->setErrorMessage(tr("Your camera is not ready"));
}
