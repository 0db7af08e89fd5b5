#pragma once

#include <QGraphicsView>

class GraphicsButton;
class GraphicsWidget;
class QGraphicsGridLayout;
class QTimer;

// The telephone keypad: twelve keys and a call button on a graphics scene, scaled down to
// whatever room the view gets but never beyond its natural size.
class DialPad : public QGraphicsView
{
    Q_OBJECT

public:
    // Dialing shows the call button; InCall hides it and the keys only send tones.
    enum DialPadState { Dialing = 0, InCall = 1 };
    Q_ENUM(DialPadState)

    static constexpr int naturalWidth = 312;
    static constexpr int keysHeight = 418;
    static constexpr int callButtonRowHeight = 106;

    explicit DialPad(QWidget* parent = nullptr);

    DialPadState dialPadState() const { return m_state; }
    // The natural height with the call button's row as it is shown now.
    int naturalHeight() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    GraphicsWidget* rootWidget() const { return m_root; }
    GraphicsButton* callButton() const { return m_callButton; }

    void updateScale();

signals:
    void digitButtonClicked(QChar digit);
    void callButtonClicked();

public slots:
    void setDialPadState(DialPad::DialPadState state);
    void setCallAvailable(bool enabled);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GraphicsButton* addKey(int index, const QString& text, const QString& secondary);
    void createCallButton();

    GraphicsWidget* m_root;
    GraphicsButton* m_callButton = nullptr;
    QGraphicsGridLayout* m_grid;
    QTimer* m_longPress;
    DialPadState m_state = Dialing;
    QFont m_mainFont;
    QFont m_secondaryFont;
};
