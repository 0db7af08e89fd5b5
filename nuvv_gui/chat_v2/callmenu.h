#pragma once

#include "widgets/menu.h"

class QAction;
class StatusController;

// The drop-down of the audio call button: a free call to the conversation, then one paid
// call per known telephone number of the contact. Built for one click.
class CallMenu : public Menu
{
    Q_OBJECT

public:
    CallMenu(StatusController* statusController, const QString& jid);

signals:
    void callRequest(QString jid);

public slots:
    void actionTriggered(QAction* action);

private:
    void addPhoneEntries();

    QString m_jid;
};
