#pragma once

#include "widgets/menu.h"

class QAction;

// The drop-down of the friend-request bar's "Decline" button: block or mark as spam.
class DeclineMenu : public Menu
{
    Q_OBJECT

public:
    explicit DeclineMenu(QWidget* parent = nullptr);

    void setActionsEnabled(bool enabled);

signals:
    void blockTriggered();
    void markAsSpamTriggered();

private:
    QAction* m_blockAction;
    QAction* m_markAsSpamAction;
};
