#pragma once

#include <QWidget>

class AbstractPixmapAnimation;
class QLabel;

// A busy indicator widget: a turning picture or three running dots above an optional text.
// Shows nothing until started.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    enum Type {
        RotatingSpinner = 0,
        ThreePoints = 1,
    };

    Spinner(Type type, const QSize& size, QWidget* parent = nullptr);

    void setBackgroundColor(const QColor& color);
    AbstractPixmapAnimation* animation() const;

public slots:
    void start();
    void stop();
    void setTextVisible(bool visible);
    void setText(const QString& text);
    void setTextFont(const QFont& font);

private:
    QLabel* m_pixmapLabel;
    QLabel* m_textLabel;
    AbstractPixmapAnimation* m_animation;
};
