#include "activity_v2/declinefriendrequestdialog.h"

#include <QCheckBox>
#include <QIcon>

DeclineFriendRequestDialog::DeclineFriendRequestDialog(const QString& jid, QWidget* parent)
    : ContactActionDialog(jid, parent)
{
    addHeader(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/decline-dialog_48x48.svg")).pixmap(48, 48),
              tr("Decline friend request"), tr("Are you sure you want to decline this friend request?"));
    m_blockContact = addOptionBox(tr("You can also block this user"), tr("Block contact"));
    addButtons(true);
}

bool DeclineFriendRequestDialog::isBlockContactChecked() const
{
    return m_blockContact->isChecked();
}
