#pragma once

#include <QPointer>
#include <QWidget>

class RoundedRectEffect;

// A widget drawn inside a rounded rectangle with the chosen corners, filled with its background
// colour and optionally outlined. Cards and boxes of the program derive from it.
class RoundedRectWidget : public QWidget
{
    Q_OBJECT

public:
    // Corners: WidgetUtils::Corner bits.
    explicit RoundedRectWidget(int corners, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // 0 once the effect is gone, and for a window that cannot be see-through, which fills
    // its whole rectangle (WindowTranslucency).
    qreal radius() const;
    void setRadius(qreal radius);
    void setBorderWidth(qreal width);
    // An invalid colour outlines in the foreground colour.
    void setBorderColor(const QColor& color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void takeColours();

    QPointer<RoundedRectEffect> m_effect;
    bool m_squareCorners = false;
};
