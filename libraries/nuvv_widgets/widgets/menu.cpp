#include "widgets/menu.h"

Menu::Menu(QWidget* parent)
    : QMenu(parent)
{
}

Menu::Menu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
}
