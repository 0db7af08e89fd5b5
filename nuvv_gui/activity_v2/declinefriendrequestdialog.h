#pragma once

#include "activity_v2/contactactiondialog.h"

// Confirms declining a contact request; the user may block the asker as well.
class DeclineFriendRequestDialog : public ContactActionDialog
{
    Q_OBJECT

public:
    DeclineFriendRequestDialog(const QString& jid, QWidget* parent = nullptr);

    bool isBlockContactChecked() const;

private:
    QCheckBox* m_blockContact;
};
