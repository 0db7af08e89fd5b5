#pragma once

#include "activity_v2/contactactiondialog.h"

// Confirms reporting a chat as spam, which also blocks its user.
class MarkAsSpamContactDialog : public ContactActionDialog
{
    Q_OBJECT

public:
    MarkAsSpamContactDialog(const QString& jid, QWidget* parent = nullptr);
};
