#include "activity_v2/markasspamcontactdialog.h"

#include <QIcon>

MarkAsSpamContactDialog::MarkAsSpamContactDialog(const QString& jid, QWidget* parent)
    : ContactActionDialog(jid, parent)
{
    addHeader(QIcon(QStringLiteral(":/nuvv_gui/widgets/resources/spam-dialog_48x48.svg")).pixmap(48, 48),
              tr("Mark as Spam"),
              tr("This chat will be marked as spam and removed.\nThe user will also be blocked."));
    addUnblockNote();
    addButtons(true);
}
