#pragma once

#include "widgets/menu.h"

#include <QMap>
#include <QPersistentModelIndex>

class QAction;

// The menu of one timeline row: it shows the actions and reports the chosen one with the
// row; the view decides which are visible and carries them out.
class ChatContextMenu : public Menu
{
    Q_OBJECT

public:
    enum Action {
        Copy = 0,
        CopyQuoted = 1,
        Search = 2,
        EditMessage = 3,
        DeleteForMe = 4,
        DeleteForAll = 5,
    };
    Q_ENUM(Action)

    ChatContextMenu(const QPersistentModelIndex& index, QWidget* parent);

    QAction* action(Action action) const { return m_actions.value(action); }
    QPersistentModelIndex index() const { return m_index; }

signals:
    void actionTriggered(ChatContextMenu::Action action, QPersistentModelIndex index);

private:
    void addMenuAction(Action action, const QString& text, const QList<QKeySequence>& shortcuts);

    QMap<int, QAction*> m_actions;
    QPersistentModelIndex m_index;
};
