#pragma once

#include <QPixmap>
#include <QWidget>

class QPainter;
class QTimer;

// The report dialog's upload indicator: the share of a value as a red arc growing clockwise
// from twelve o'clock with the percentage inside, or, while nothing is known, an arc of
// changing length running around the circle. Each frame is painted once into a pixmap.
class CircularProgressBar : public QWidget
{
    Q_OBJECT

public:
    // One step of the busy animation.
    static constexpr int busyStepMs = 25;

    explicit CircularProgressBar(QWidget* parent = nullptr);
    ~CircularProgressBar() override;

    // Value and maximum both 0 start the busy animation from an empty arc.
    void setProgress(int value, int maximum);
    // The last frame stays on screen.
    void stopAnimation();
    bool isAnimating() const;

    // The last painted frame; null before the first.
    QPixmap frame() const { return m_framePixmap; }

public slots:
    void updateBusyIndicator();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template<typename Draw>
    void paintFrame(Draw draw);

    QTimer* m_busyTimer;
    QPixmap m_framePixmap;
    int m_busyStart = 0;
    int m_busyEnd = 0;
};
