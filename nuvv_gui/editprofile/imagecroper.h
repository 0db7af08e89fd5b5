#pragma once

#include <QPixmap>
#include <QWidget>

class ImageCropperGraphicsView;
class QAbstractSlider;

// Frames a picture for the profile: the picture is dragged and zoomed under a circular
// crop mask, and the square under the circle is cut out. An outside zoom slider drives
// setScale and follows bestFitScaleChanged with minimumScale..maximumScale.
class ImageCroper : public QWidget
{
    Q_OBJECT
public:
    explicit ImageCroper(QWidget* parent = nullptr);

    void setCropSizeRange(int minimum, int maximum);
    int minimumScale() const;
    int maximumScale() const;
    // Gives the zoom slider the current picture's range, a tenth of it per step, and
    // zooms out to the smallest scale.
    void fitZoomSlider(QAbstractSlider* slider);
    // The square under the circle in picture pixels at the current zoom; null without a picture.
    QPixmap croppedPixmap() const;
    ImageCropperGraphicsView* view() const { return m_view; }

signals:
    void bestFitScaleChanged();

public slots:
    void setScale(int scale);
    void setPixmap(const QPixmap& pixmap);
    void setCropEnabled(bool on);
    void setErrorMessage(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageCropperGraphicsView* m_view;
};
