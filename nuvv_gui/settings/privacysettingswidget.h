#pragma once

#include "sessionmanager.h"

#include <QPointer>
#include <QWidget>

class QSignalMapper;
class QTableWidget;

namespace talk {
class Talk;
} // namespace talk

// The Blocked Contacts page of the settings dialog: the contacts the engine's privacy
// list blocks, each with a button that unblocks it at once. Usable only while connected.
class PrivacySettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PrivacySettingsWidget(talk::Talk* talk, QWidget* parent = nullptr);

public slots:
    // Rebuilds the table from the engine's privacy list.
    void updateBlockList();
    void setConnectivityState(SessionManager::SessionState state);
    // Unblocks a contact the table still lists; nothing for one it no longer does.
    void removeBlockedContact(QString jid);

private:
    QPointer<talk::Talk> m_talk;
    QTableWidget* m_table;
    QSignalMapper* m_removeMapper;
};
