#pragma once

#include <QWidget>

// The device pages over the gallery's simulated engine, as the user meets them: the
// onboarding device check, and the Audio and Video pages of the settings dialog, each
// loaded with the levels polled and the camera preview running.
namespace DevicePages {

QWidget* createOnboardingDevices(QWidget* parent);
QWidget* createAudioSettings(QWidget* parent);
QWidget* createVideoSettings(QWidget* parent);

} // namespace DevicePages
