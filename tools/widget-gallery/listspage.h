#pragma once

#include <QWidget>

// The conversation and contact lists, a local search and the calls list in both its
// modes, over the gallery's account on the simulated engine.
class ListsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ListsPage(QWidget* parent = nullptr);
};
