#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QWidget>

// A round gauge: a ring, a clockwise progress arc from twelve o'clock and, in the centre,
// the value or an icon, with an optional caption in the lower third.
class StreakWidget : public QWidget
{
    Q_OBJECT

public:
    explicit StreakWidget(QWidget* parent = nullptr);

    int minValue() const { return m_minimum; }
    int maxValue() const { return m_maximum; }
    int value() const { return m_value; }
    QIcon icon() const { return m_icon; }
    QString caption() const { return m_caption; }

    void setIcon(const QIcon& icon);
    void setIconSize(const QSize& size);
    void setRingColor(const QColor& color);
    void setProgressColor(const QColor& color);
    void setRingWidth(int width);
    void setProgressWidth(int width);
    void setCaption(const QString& caption);

    // The arc painted now, in sixteenths of a degree (negative is clockwise); 0 for none.
    int progressSpan() const;
    // Where the number or icon is centred.
    QRectF centreRect() const;

public slots:
    void setMinValue(int value);
    void setMaxValue(int value);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF ringRect() const;

    int m_minimum = 0;
    int m_maximum = 0;
    int m_value = 0;
    QColor m_ringColor{"#979797"};
    QColor m_progressColor{"#df0074"};
    QColor m_valueColor{"#444444"};
    QColor m_captionColor{"#444444"};
    int m_ringWidth = 1;
    int m_progressWidth = 2;
    QString m_caption;
    QFont m_captionFont;
    QIcon m_icon;
    QSize m_iconSize{32, 32};
};
