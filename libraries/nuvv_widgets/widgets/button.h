#pragma once

#include <QGradient>
#include <QHash>
#include <QIcon>
#include <QPainterPath>
#include <QPushButton>

// The program's push button. It paints itself completely: a rounded panel with per-state
// border, background (colour or gradient), icon and text colour, an optional drop-down part at
// the trailing edge that reports its clicks apart, and a hit area that follows the shape.
class Button : public QPushButton
{
    Q_OBJECT

public:
    enum State {
        Normal = 0,
        Hover = 1,
        Disabled = 2,
        Pressed = 3,
        CheckedHover = 4,
        CheckedDisabled = 5,
    };

    enum ColorType {
        Yellow = 0,
        Pink = 1,
        Green = 2,
        Red = 3,
        Grey = 4,
        Blue = 5,
        Purple = 6,
    };

    static const QSize arrowSize;

    Button(const QString& text, ColorType type, QWidget* parent = nullptr);
    explicit Button(const QString& text, QWidget* parent = nullptr);
    explicit Button(QWidget* parent = nullptr);
    explicit Button(ColorType type, QWidget* parent = nullptr);
    Button(const QIcon& icon, ColorType type, QWidget* parent = nullptr);
    explicit Button(const QIcon& icon, QWidget* parent = nullptr);

    void setBorderColor(const QColor& color);
    void setBorderColor(State state, const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setBackgroundColor(State state, const QColor& color);
    void setBackgroundGradient(State state, const QGradient& gradient);
    void setTextColor(const QColor& color);
    void setTextColor(State state, const QColor& color);
    void setIcon(const QIcon& icon);
    void setIcon(State state, const QIcon& icon);
    QColor borderColor(State state) const;

    void setRadius(int radius);
    void setBorderWidth(int width);
    void setMenuArrowVisible(bool visible);
    void setWhiteMenuArrow(bool white);
    void setHandCursorEnabled(bool enabled);
    // A text wider than the button is cut with an ellipsis in this mode; Qt::ElideNone, the
    // default, clips it.
    void setElideMode(Qt::TextElideMode mode);
    // The text as the button paints it at its present width.
    QString shownText() const;

    // The drop-down zone in widget coordinates; null until placed by a resize.
    QRectF menuZone() const;
    // The state the button paints in now.
    State paintState() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void menuClicked(QRect globalRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    bool event(QEvent* event) override;

private:
    void initialise(const QIcon& icon, int type);
    void applyPreset(int type);
    QSizeF contentSize() const;
    // Inside the border, beside the drop-down zone: where the icon and the text go.
    QRectF contentArea() const;
    QPainterPath menuZonePath() const;
    bool isOverShape(const QPoint& pos) const;
    int textFlags() const;

    QHash<int, QColor> m_borderColors;
    QHash<int, QColor> m_backgroundColors;
    QHash<int, QGradient> m_backgroundGradients;
    QHash<int, QIcon> m_icons;
    QHash<int, QColor> m_textColors;
    QRectF m_menuZone;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    int m_radius = 5;
    int m_borderWidth = 1;
    int m_iconSpacing = 4;
    bool m_hovered = false;
    bool m_menuArrowVisible = false;
    bool m_handCursor = false;
    bool m_whiteMenuArrow = true;
    // The focus came by Tab or a shortcut, so the button shows it.
    bool m_keyboardFocus = false;
};
