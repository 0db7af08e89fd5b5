#pragma once

#include <QPixmap>
#include <QWidget>

class Button;
class ImageCroper;
class QSlider;

namespace talk {
class MediaEngine;
class MediaStreamer;
} // namespace talk

// The onboarding page on which the profile picture is framed: either the live camera
// preview (streaming) or a still picture under the crop circle with a zoom slider.
class OnboardingChooseProfilePicturePage : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingChooseProfilePicturePage(talk::MediaEngine* mediaEngine, QWidget* parent = nullptr);

    // The square under the crop circle; null without a picture.
    QPixmap croppedPicture() const;
    bool isStreamingEnabled() const { return m_streaming; }

signals:
    void pictureChanged(const QPixmap& image);
    void streamingEnabledChanged();

public slots:
    void setPicture(const QPixmap& image);
    // Streaming shows the camera; turning it off keeps the last frame to crop.
    void setStreamingEnabled(bool enabled);

private slots:
    void previewFrameReceived(const QImage& image);
    void mediaStreamerAvailableChanged(bool available);
    void bestFitScaleChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startStreaming();

    ImageCroper* m_croper;
    talk::MediaStreamer* m_streamer;
    QSlider* m_zoomSlider;
    Button* m_minusButton;
    Button* m_plusButton;
    bool m_streaming = false;
};
