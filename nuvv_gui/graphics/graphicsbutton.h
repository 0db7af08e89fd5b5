#pragma once

#include "graphics/graphicswidget.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGradient>
#include <QIcon>
#include <QMap>

// The kit's push button: a rounded rectangle with a border and a background (colour or
// gradient) per paint state, an icon or a second text beside the text, and the button signals.
class GraphicsButton : public GraphicsWidget
{
    Q_OBJECT

public:
    // The keys of every per-state map.
    enum State { Normal = 0, Hovered, Disabled, Pressed, Checked, CheckedHovered, CheckedDisabled, StateCount };
    // Where the icon area lies relative to the text.
    enum IconPosition { IconAbove = 0, IconLeft, IconRight, IconBelow };

    explicit GraphicsButton(QGraphicsItem* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString secondaryText() const;
    void setSecondaryText(const QString& text);
    void setSecondaryFont(const QFont& font);

    // Without a state the value goes to all seven states.
    void setBorderColor(int state, const QColor& color);
    void setBorderColor(const QColor& color);
    void setBackgroundColor(int state, const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setBackgroundGradient(int state, const QGradient& gradient);
    void setTextColor(int state, const QColor& color);
    void setTextColor(const QColor& color);
    void setSecondaryTextColor(const QColor& color);
    void setIcon(int state, const QIcon& icon);
    void setIcon(const QIcon& icon);

    void setIconSize(const QSize& size);
    void setIconPosition(const IconPosition& position);
    void setAlignment(Qt::Alignment alignment);
    void setBorderWidth(int width);
    void setSpacing(int spacing);
    void setCornerRadius(int radius);
    void setFlat(bool flat);
    bool isFlat() const;

    bool isCheckable() const;
    void setCheckable(bool checkable);
    bool isChecked() const;
    void setChecked(bool checked);

    // The paint state the flags give now.
    State state() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

signals:
    void clicked(bool checked = false);
    void pressed();
    void released();
    void hovered();
    void toggled(bool checked);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QSizeF sizeHint(Qt::SizeHint which, const QSizeF& constraint = QSizeF()) const override;
    void changeEvent(QEvent* event) override;

private:
    // The state's entry, else state 0's, else null.
    template <typename T>
    static const T* find(const QMap<int, T>& map, int state);
    // The state's entry, else state 0's, else the default value.
    template <typename T>
    static T lookup(const QMap<int, T>& map, int state);
    template <typename T>
    void setForAllStates(QMap<int, T>& map, const T& value);
    // Sizes the text and the icon area side by side or stacked, by the icon position.
    QSizeF combined(const QSizeF& iconArea, const QSizeF& text) const;
    int textFlags() const;

    QMap<int, QColor> m_borderColors;
    QMap<int, QColor> m_backgroundColors;
    QMap<int, QGradient> m_backgroundGradients;
    QMap<int, QIcon> m_icons;
    QMap<int, QColor> m_textColors;
    QMap<int, QColor> m_secondaryTextColors;
    QString m_text;
    QString m_secondaryText;
    QFont m_secondaryFont;
    QFontMetricsF m_secondaryMetrics;
    QSize m_iconSize{24, 24};
    Qt::Alignment m_alignment = Qt::AlignCenter;
    IconPosition m_iconPosition = IconLeft;
    int m_cornerRadius = 5;
    int m_borderWidth = 1;
    int m_spacing = 4;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_checked = false;
    bool m_checkable = false;
    bool m_flat = false;
};
