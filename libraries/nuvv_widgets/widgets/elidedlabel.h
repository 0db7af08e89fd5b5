#pragma once

#include <QLabel>

// A label that shortens its plain text with an ellipsis to fit its width and reports clicks.
// Its text is plain unless a caller sets another text format; rich text and pictures are
// shown as a plain QLabel shows them.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    explicit ElidedLabel(QWidget* parent = nullptr);

    Qt::TextElideMode elideMode() const;
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;

signals:
    // A release inside the label after a press inside it.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool paintsLikeQLabel() const;

    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    bool m_pressed = false;
};
