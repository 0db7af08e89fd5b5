/*
 * Builds three device pages from the factory's services and puts each into a white frame. Every
 * function makes the frame first, creates the page as its child, loads the settings, starts any
 * live input and then has the frame laid out. The factory must exist beforehand, as it is used
 * without a check.
 */
#include "devicespage.h"

#include "factory.h"
#include "login/onboardingdevices.h"
#include "settings/audiosettingswidget.h"
#include "settings/videosettingswidget.h"
#include "widgets/widgetutils.h"

#include <QVBoxLayout>

namespace {

// The page on white at its natural size, at the top left, as the dialog and wizard show it.
QWidget* framed(QWidget* page, QWidget* frame)
{
    WidgetUtils::setBackgroundColor(frame, Qt::white);
    // Without this, a plain child widget does not paint its background colour.
    frame->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(page, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    return frame;
}

} // namespace

namespace DevicePages {

QWidget* createOnboardingDevices(QWidget* parent)
{
    auto* frame = new QWidget(parent);
    const Factory* factory = Factory::instance();
    auto* page = new OnboardingDevices(factory->settings(), factory->mediaEngine(), factory->audioPlayer(), frame);
    page->loadSettings();
    return framed(page, frame);
}

// The width is fixed because the frame aligns the page instead of stretching it. Level updates
// start once the settings are loaded.
QWidget* createAudioSettings(QWidget* parent)
{
    auto* frame = new QWidget(parent);
    const Factory* factory = Factory::instance();
    auto* page = new AudioSettingsWidget(factory->settings(), factory->mediaEngine(), factory->audioPlayer(), frame);
    page->setFixedWidth(460);
    page->loadSettings();
    page->startReceivingAudioLevels();
    return framed(page, frame);
}

// Needs only the media engine. The preview is started after the settings are loaded.
QWidget* createVideoSettings(QWidget* parent)
{
    auto* frame = new QWidget(parent);
    auto* page = new VideoSettingsWidget(Factory::instance()->mediaEngine(), frame);
    page->setFixedWidth(460);
    page->loadSettings();
    page->startCameraPreview();
    return framed(page, frame);
}

} // namespace DevicePages
