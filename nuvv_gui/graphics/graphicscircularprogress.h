#pragma once

#include "graphics/graphicsprogressbar.h"

#include <QIcon>

class QTimer;

// A 32 x 32 ring with the percentage or an icon in the middle; an empty range turns it into
// a turning busy indicator. It can be clicked.
class GraphicsCircularProgressBar : public ProgressBarGraphicsWidget
{
    Q_OBJECT

public:
    explicit GraphicsCircularProgressBar(QGraphicsItem* parent = nullptr);
    ~GraphicsCircularProgressBar() override;

    void setLineWidth(int width);
    void setIconSize(const QSize& size);
    void setIcon(const QIcon& icon);
    bool isBusy() const;
    int busyAngle() const;
    // The text in the middle; empty while an icon or the busy turn shows.
    QString percentageText() const;
    // The clockwise sweep of the ring in degrees.
    double sweep() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

public slots:
    void updateBusyIndicator();

signals:
    void clicked();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void handleProgressChange(bool valueChanged) override;

private:
    QPixmap renderRing() const;

    QIcon m_icon;
    QSize m_iconSize{20, 20};
    QTimer* m_busyTimer;
    int m_busyAngle = 0;
    int m_lineWidth = 2;
    bool m_percentageShown = true;
    bool m_pressed = false;
};
