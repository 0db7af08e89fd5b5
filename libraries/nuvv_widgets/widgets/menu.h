#pragma once

#include <QMenu>

// The program's pop-up menu; the application style paints it in the custom menu look.
class Menu : public QMenu
{
    Q_OBJECT

public:
    explicit Menu(QWidget* parent = nullptr);
    explicit Menu(const QString& title, QWidget* parent = nullptr);
};
