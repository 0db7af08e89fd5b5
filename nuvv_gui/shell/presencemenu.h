#pragma once

#include "nuvv/types.h"

#include <QMenu>

class QSignalMapper;

// The menu in which the user picks the own presence: Available, Away or Busy.
class PresenceMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PresenceMenu(QWidget* parent = nullptr);

    // The checked entry's presence; -1 while none is checked.
    int checkedPresence() const;

signals:
    // Also when the chosen entry was already checked.
    void presenceTriggered(nuvv::STATUS_SHOW_TYPE presence);

public slots:
    // Checks the entry of the presence; a presence without an entry changes nothing.
    void setCurrentPresence(nuvv::STATUS_SHOW_TYPE presence);

private:
    QSignalMapper* m_mapper;
};
