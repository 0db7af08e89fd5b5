#pragma once

#include <QBasicTimer>
#include <QWidget>

// The program's tooltip: one window for the whole process, shown at a point or above a widget,
// in the standard look or as an orange balloon, hidden after a time that grows with the text and
// at once by clicks, focus changes, activation and the wheel anywhere in the program.
class ToolTip : public QWidget
{
    Q_OBJECT

public:
    enum ToolTipStyle {
        Standard = 0,
        Balloon = 1,
    };

    ~ToolTip() override;

    // Shows the tooltip with its bottom edge centred on the point. A negative display time
    // follows from the text length, 0 keeps it until something hides it.
    static void showText(const QString& text, const QPoint& globalPos, int msecDisplayTime = -1,
                         ToolTipStyle style = Balloon, int maxWidth = 0, bool keepOnInput = false);
    // Shows the tooltip above the widget, its arrow at the middle of the widget's top edge.
    static void showText(const QString& text, const QWidget* widget, int msecDisplayTime = -1,
                         ToolTipStyle style = Balloon, int maxWidth = 0, bool keepOnInput = false);
    static void hideText(int delayMs = 0);

    // The tooltip alive now, if any.
    static ToolTip* instance();
    // The display time a negative msecDisplayTime gives for a text.
    static int displayTimeFor(const QString& text);

    QString text() const;
    QPoint arrowTip() const;
    bool isHidePending() const;
    int displayInterval() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The visible tip to reuse or a new one; null when an empty text only hides.
    static ToolTip* tipForText(const QString& text);
    ToolTip();
    void setUp(const QString& text, int msecDisplayTime, int style, int maxWidth, bool keepOnInput);
    void placeAbove(const QWidget* widget);
    void startHideTimer(int delayMs);
    void hideNow();

    QString m_text;
    QBasicTimer m_hideTimer;
    QBasicTimer m_displayTimer;
    int m_displayInterval = 0;
    int m_style = Balloon;
    int m_maxWidth = 0;
    bool m_keepOnInput = false;
    QPoint m_arrowTip;
};
