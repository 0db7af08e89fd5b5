#pragma once

#include <QLabel>

// A borderless pop-up showing a large picture of a person; a left click, inside or
// outside, closes and deletes it. The caller sets the picture, size and place.
class AvatarPopup : public QLabel
{
    Q_OBJECT

public:
    explicit AvatarPopup(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_leftPressed = false;
};
