/*
 * Assembles the blocking question from the pieces that ContactActionDialog offers and reports the
 * state of the spam option, leaving the action on it to the caller.
 */
#include "activity_v2/blockcontactdialog.h"

#include <QCheckBox>
#include <QIcon>

BlockContactDialog::BlockContactDialog(const QString& jid, QWidget* parent)
    : ContactActionDialog(jid, parent)
{
    setObjectName(QStringLiteral("BlockContactDialog"));
    addHeader(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/block-dialog_48x48.svg")).pixmap(48, 48),
              tr("Block contact"), tr("Are you sure you want to block this contact?"));
    m_markAsSpam = addOptionBox(tr("You can also mark this user as a spammer"), tr("Mark as Spam"));
    addUnblockNote();
    addButtons(true);
}

// Reads the box itself, so it has to be asked while the dialog still exists.
bool BlockContactDialog::isMarkAsSpamChecked() const
{
    return m_markAsSpam->isChecked();
}
