/*
 * Fills a menu with a fixed set of actions for one timeline row. A click is turned into
 * actionTriggered with the action's enum value and the row's index.
 */
#include "chat_v2/chatcontextmenu.h"

#include <QAction>

ChatContextMenu::ChatContextMenu(const QPersistentModelIndex& index, QWidget* parent)
    : Menu(parent)
    , m_index(index)
{
    setObjectName(QStringLiteral("ChatContextMenu"));
    addMenuAction(Copy, tr("Copy"), QKeySequence::keyBindings(QKeySequence::Copy));
    addMenuAction(CopyQuoted, tr("Copy quoted"),
                  {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    addMenuAction(Search, tr("Search"), QKeySequence::keyBindings(QKeySequence::Find));
    addMenuAction(EditMessage, tr("Edit message"), {});
    addMenuAction(DeleteForMe, tr("Delete message from your chat"), {});
    addMenuAction(DeleteForAll, tr("Delete message for all"), {});
}

void ChatContextMenu::addMenuAction(Action action, const QString& text, const QList<QKeySequence>& shortcuts)
{
    QAction* entry = addAction(text);
    // Shown only: the view's own actions take the keys.
    entry->setShortcuts(shortcuts);
    entry->setShortcutContext(Qt::WidgetShortcut);
    // The index is read at the click. Being persistent, it follows its row when others come or go,
    // and turns invalid if the row is removed.
    connect(entry, &QAction::triggered, this, [this, action] { emit actionTriggered(action, m_index); });
    // Lets action() find the entry by its enum value.
    m_actions.insert(action, entry);
}
