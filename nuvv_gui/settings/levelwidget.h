#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QWidget>

// A rounded level bar cut into segments: green fill from the left, in proportion to the
// value within the range, over a grey track.
class LevelWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LevelWidget(QWidget* parent = nullptr);

    // The larger of the two becomes the maximum; the value is clamped into the new range.
    void setIndicatorRange(int min, int max);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }

signals:
    void indicatorRangeChanged(int min, int max);
    void indicatorValueChanged(int value);

public slots:
    void setIndicatorValue(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLinearGradient m_gradient;
    QColor m_background;
    QColor m_separator;
    int m_segments = 6;
    int m_minimum = 0;
    int m_maximum = 99;
    int m_value = 0;
};
