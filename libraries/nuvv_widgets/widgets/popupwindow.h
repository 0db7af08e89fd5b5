#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

class Button;
class QLabel;
class QMouseEvent;
class QVBoxLayout;

// A balloon pop-up: frameless and translucent where windows can be (WindowTranslucency), with a
// rounded frame, an optional title bar and an arrow on one edge pointing at an anchor on the
// screen. It hosts one central widget and can leave the keyboard with another widget (usually the
// line edit that opened it), forwarding keys to it.
class PopupWindow : public QFrame
{
    Q_OBJECT

public:
    enum ArrowPosition {
        NoArrow = 0,
        ArrowLeft = 1,
        ArrowTop = 2,
        ArrowRight = 3,
        ArrowBottom = 4,
    };

    // Where a pop-up goes: its top-left corner and the arrow that then points at the anchor.
    struct Placement {
        QPoint position;
        ArrowPosition arrowPosition;
        int arrowOffset;
    };

    explicit PopupWindow(QWidget* parent = nullptr);
    ~PopupWindow() override;

    void setCentralWidget(QWidget* widget);
    QWidget* centralWidget() const;
    void setFocusWidget(QWidget* widget);
    // Where the button that opened the pop-up lies on the screen: a press there only closes it,
    // so that the button toggles it. A press elsewhere outside closes it and goes on to its aim.
    void setOpenerRect(const QRect& globalRect);
    void setTitle(const QString& title);
    void setTitleBarColor(const QColor& color);
    void setTitleTextColor(const QColor& color);
    void setArrowPosition(ArrowPosition position);
    ArrowPosition arrowPosition() const;
    int arrowOffset() const;
    int borderWidth() const;
    QWidget* titleBar() const;

    // Shows the pop-up pointing at the anchor (global coordinates); an arrow offset of -1 centres
    // the arrow.
    void showAt(const QRect& anchorRect, int arrowOffset = -1);
    // Places the window again, for instance after its size changed, starting from the arrow
    // side and offset asked for.
    void updatePosition();
    // A pop-up of `size` beside the anchor, inside the available geometry of a screen: on
    // the arrow's side, or flipped to the other side when only that one fits or has more
    // room, then moved along and across as far as needed to stay inside. A centred arrow
    // (offset -1) pushed aside, or an explicit one, gets the offset that still points at
    // the anchor.
    static Placement placement(const QRect& anchor, const QSize& size, const QRect& available,
                               ArrowPosition arrow, int arrowOffset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void replayPress(const QMouseEvent& press);
    QWidget* keyboardReceiver() const;
    void setArrowMargins(ArrowPosition position);
    qreal arrowPositionAlong(const QRectF& frame) const;

    QWidget* m_titleBar;
    QLabel* m_titleLabel;
    Button* m_closeButton;
    QVBoxLayout* m_centralLayout;
    QPointer<QWidget> m_centralWidget;
    QVBoxLayout* m_mainLayout;
    QPointer<QWidget> m_focusWidget;
    ArrowPosition m_arrowPosition = ArrowTop;
    // As set by the owner; m_arrowPosition may be flipped from it to fit the screen.
    ArrowPosition m_preferredArrowPosition = ArrowTop;
    QRect m_anchorRect;
    QRect m_openerRect;
    QColor m_titleBarColor;
    QColor m_frameColor;
    int m_arrowOffset = -1;
    int m_requestedArrowOffset = -1;
    bool m_forwarding = false;
};
