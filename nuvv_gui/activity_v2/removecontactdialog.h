#pragma once

#include "activity_v2/contactactiondialog.h"

// Confirms removing a contact or a group from the contacts; for a person it names them.
class RemoveContactDialog : public ContactActionDialog
{
    Q_OBJECT

public:
    RemoveContactDialog(const QString& jid, const QString& name, QWidget* parent = nullptr);
};
