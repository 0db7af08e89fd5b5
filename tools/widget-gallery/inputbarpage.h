#pragma once

#include <QWidget>

// The message input bar as a conversation shows it: typing, selecting messages, offline.
class InputBarPage : public QWidget
{
    Q_OBJECT

public:
    explicit InputBarPage(QWidget* parent = nullptr);
};
