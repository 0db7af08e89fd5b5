#pragma once

#include <QPixmap>
#include <QWidget>

// A clickable picture of a person at the picture's own size, with an optional overlay shown
// over its opaque pixels while hovered (a camera over the own picture) and an optional ring.
class AvatarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AvatarWidget(QWidget* parent = nullptr);

    QPixmap avatar() const { return m_avatar; }
    QPixmap overlayPixmap() const { return m_overlay; }
    bool isClickable() const { return m_clickable; }
    bool isCircleVisible() const { return m_circleVisible; }
    void setCircleVisible(bool visible);

    // Where the overlay shows, in widget coordinates; null without an overlay.
    QRect overlayRect() const;

signals:
    void clicked();
    // Emitted before clicked() when the release lies on the overlay.
    void overlayClicked();

public slots:
    void setOverlayPixmap(const QPixmap& pixmap);
    // The widget takes the pixmap's logical size.
    void setAvatar(const QPixmap& pixmap);
    void setClickable(bool clickable);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_avatar;
    QPixmap m_overlay;
    bool m_pressed = false;
    bool m_clickable = true;
    bool m_hovered = false;
    bool m_circleVisible = false;
};
