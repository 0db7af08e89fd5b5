#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QSvgRenderer;

// A grey disc with a telephone, and rings rippling out of it while a call rings.
class CallingAnimationWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CallingAnimationWidget(QWidget* parent = nullptr);

    bool isAnimating() const { return m_animating; }
    void setAnimating(bool animating);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The renderer's clock runs only while the rings show: it would wake the program 30
    // times a second behind a hidden page.
    void updateClock();

    QSvgRenderer* m_ripple;
    QPixmap m_phone;
    QColor m_fillColor{QStringLiteral("#e0e0e0")};
    // The outline is drawn but invisible; its width still sizes the disc's pen.
    QColor m_outlineColor = Qt::transparent;
    int m_outlineWidth = 5;
    bool m_animating = false;
};
