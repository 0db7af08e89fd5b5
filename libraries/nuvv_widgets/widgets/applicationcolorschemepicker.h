#pragma once

#include <QVector>
#include <QWidget>

class QRadioButton;

// Lets the user choose the colour scheme: one radio button with a swatch per scheme. It
// follows the style's scheme silently and announces every user choice.
class ApplicationColorSchemePicker : public QWidget
{
    Q_OBJECT

public:
    explicit ApplicationColorSchemePicker(QWidget* parent = nullptr);

    // Shows the scheme and announces it.
    void setColorScheme(int scheme);
    // The scheme shown, chosen by the user or set; -1 before any.
    int colorScheme() const { return m_colorScheme; }

signals:
    void colorSchemeChanged(int scheme);

protected:
    bool event(QEvent* event) override;

private:
    QVector<QRadioButton*> m_buttons;
    int m_colorScheme = -1;
};
