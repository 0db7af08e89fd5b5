#include "declinemenu.h"

#include <QAction>

DeclineMenu::DeclineMenu(QWidget* parent)
    : Menu(parent)
    , m_blockAction(addAction(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/block_16x16.svg")), tr("Block")))
    , m_markAsSpamAction(
          addAction(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/mark_as_spam_16x16.svg")), tr("Mark as spam")))
{
    setObjectName(QStringLiteral("ChatContextMenu"));
    QPalette menuPalette = palette();
    menuPalette.setColor(QPalette::Window, QColor("#31353f"));
    menuPalette.setColor(QPalette::WindowText, Qt::white);
    menuPalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#808080"));
    menuPalette.setColor(QPalette::Highlight, QColor("#272930"));
    setPalette(menuPalette);
    connect(m_blockAction, &QAction::triggered, this, &DeclineMenu::blockTriggered);
    connect(m_markAsSpamAction, &QAction::triggered, this, &DeclineMenu::markAsSpamTriggered);
}

void DeclineMenu::setActionsEnabled(bool enabled)
{
    m_blockAction->setEnabled(enabled);
    m_markAsSpamAction->setEnabled(enabled);
}
