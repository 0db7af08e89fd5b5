#pragma once

#include <QGraphicsView>
#include <QPixmap>

class ScreenshotRubber;

// Takes a picture of the desktop for a bug report: the whole of it at once, or a
// rectangle the user draws over a frozen, dimmed copy shown full screen. Each request
// ends with one finished(); a null picture means the user gave up (or the platform
// cannot grab the screen).
class ScreenshotView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ScreenshotView(QWidget* parent = nullptr);
    ~ScreenshotView() override;

    ScreenshotRubber* rubber() const;

public slots:
    void takeScreenshot(bool fullscreen);

signals:
    void finished(const QPixmap& finishedScreenshot);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void finish(const QPixmap& picture);

    QPixmap m_screenshot;
    QPixmap m_dimmedScreenshot;
    QPoint m_selectionOrigin;
    ScreenshotRubber* m_rubber;
};
