/*
 * Makes menus frameless pop-ups and, on request, recolours them while the style reports the Onyx
 * scheme. The constructor applies the fixed part at once; the colours wait for event(), which
 * reads the scheme from the style in use.
 */
#include "widgets/menu.h"

#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"
#include "widgets/windowtranslucency.h"

Menu::Menu(QWidget* parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("Menu"));
    applyCustomMenuStyle(this);
}

void Menu::setDarkPaletteEnabled(bool enabled)
{
    m_darkPalette = enabled;
}

void Menu::applyCustomMenuStyle(QWidget* menu)
{
    if (!menu)
        return;
    menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::NoDropShadowWindowHint);
    WindowTranslucency::apply(menu);
    menu->setFocusPolicy(Qt::StrongFocus);
    menu->setProperty("nuvv_custom_menu", true);
}

bool Menu::event(QEvent* event)
{
    // These two events are the only moments the palette is set, so changing the flag alone
    // repaints nothing.
    if (m_darkPalette && (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType)) {
        const auto* style = qobject_cast<const ApplicationStyle*>(this->style());
        if (style && style->colorScheme() == ApplicationStyle::Onyx) {
            QPalette palette = this->palette();
            palette.setBrush(QPalette::All, QPalette::Window, QColor("#31353f"));
            palette.setBrush(QPalette::All, QPalette::WindowText, QColor(Qt::white));
            // Must follow the WindowText entry for all groups, which would overwrite it.
            palette.setBrush(QPalette::Disabled, QPalette::WindowText, QColor("#808080"));
            palette.setBrush(QPalette::All, QPalette::Highlight, QColor("#272930"));
            setPalette(palette);
        }
    }
    return QMenu::event(event);
}
