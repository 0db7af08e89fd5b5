#pragma once

#include <QMenu>

// The program's pop-up menu, painted by the application style as a rounded panel. With the dark
// palette enabled it turns dark while the dark colour scheme is active.
class Menu : public QMenu
{
    Q_OBJECT

public:
    explicit Menu(QWidget* parent = nullptr);

    // Takes effect at the next polish or colour-scheme change; set it before the first show.
    void setDarkPaletteEnabled(bool enabled);

    // Gives any menu widget the program's frameless menu panel, translucent where windows can be
    // (never the dark palette).
    static void applyCustomMenuStyle(QWidget* menu);

protected:
    bool event(QEvent* event) override;

private:
    bool m_darkPalette = false;
};
