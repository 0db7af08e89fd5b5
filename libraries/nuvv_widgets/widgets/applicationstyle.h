#pragma once

#include <QPalette>
#include <QProxyStyle>

#include <memory>

class QStyleOptionComplex;

// The program's style: a proxy over a base style that paints frames, indicators, menus,
// progress bars, splitters and the complex controls in the program's look, and holds the
// current colour scheme. Widgets choose variants with "nuvv_"-prefixed dynamic properties.
class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    enum ColorScheme {
        Onyx = 0,
        Misty = 1,
    };
    Q_ENUM(ColorScheme)

    explicit ApplicationStyle(const QString& baseStyleKey);
    ~ApplicationStyle() override;

    ColorScheme colorScheme() const;
    // Sends one ColorSchemeEvent to every widget when the scheme changes; returns after all
    // of them have handled it.
    void setColorScheme(ColorScheme scheme);

    // The colour of a scheme for Window, WindowText and Highlight; invalid otherwise.
    static QColor colorSchemeColor(ColorScheme scheme, QPalette::ColorRole role);
    static QString colorSchemeName(ColorScheme scheme);

    // A line colour that stands out against the palette's window colour.
    static QColor contrastColor(const QPalette& palette);
    static QColor contrastColor(const QColor& window);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                           const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    void drawComboBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void drawSpinBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void drawScrollBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void drawSlider(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;

private:
    bool drawCustomMenuItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawSplitterHandle(const QStyleOption* option, QPainter* painter) const;
    bool drawComboBoxLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;

    // The platform's native style, where one exists; it answers standard pixmaps and the
    // shortcut-underline hint.
    std::unique_ptr<QStyle> m_platformStyle;
    ColorScheme m_colorScheme = Onyx;
};
