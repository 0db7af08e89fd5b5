#pragma once

#include "graphics/graphicswidget.h"

// A flat horizontal progress bar with a 64-bit range and value.
class ProgressBarGraphicsWidget : public GraphicsWidget
{
    Q_OBJECT

public:
    explicit ProgressBarGraphicsWidget(QGraphicsItem* parent = nullptr);

    qint64 value() const;
    qint64 minimum() const;
    qint64 maximum() const;
    QColor progressColor() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

public slots:
    // Stored as given, also outside the range; the fill shows only values within it.
    void setValue(qint64 value);
    // A maximum below the minimum is raised to it.
    void setRange(qint64 minimum, qint64 maximum);
    void setMinimum(qint64 minimum);
    void setMaximum(qint64 maximum);
    // Value = minimum - 1, shown as no progress; no signal.
    void reset();
    void setProgressColor(const QColor& color);

signals:
    void valueChanged(qint64 value);

protected:
    // After every accepted range change (false) and value change (true).
    virtual void handleProgressChange(bool valueChanged);

private:
    QColor m_progressColor;
    qint64 m_value = 0;
    qint64 m_minimum = 0;
    qint64 m_maximum = 100;
};
