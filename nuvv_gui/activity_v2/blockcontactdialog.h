#pragma once

#include "activity_v2/contactactiondialog.h"

// Confirms blocking a contact; the user may report the contact as a spammer as well.
class BlockContactDialog : public ContactActionDialog
{
    Q_OBJECT

public:
    BlockContactDialog(const QString& jid, QWidget* parent = nullptr);

    bool isMarkAsSpamChecked() const;

private:
    QCheckBox* m_markAsSpam;
};
