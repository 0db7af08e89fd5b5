#pragma once

#include "sessionmanager.h"
#include "widgets/menu.h"

#include <QHash>
#include <QPointer>
#include <QString>

class QAction;

namespace talk {
class Talk;
} // namespace talk

// The pop-up menu of actions on one contact, group, phone-book entry or telephone number.
// It decides which actions apply to its JID and how they read, and reports the chosen one;
// the owner carries it out. Any roster or private-session change closes it, since the
// actions it offers may no longer hold.
class ContactMenu : public Menu
{
    Q_OBJECT

public:
    // Single bits, in no particular order; the menu lists them in its own order.
    enum Action {
        AddToContacts = 0x1,
        Call = 0x2,
        AddToExistingContact = 0x4,
        AddToPhoneBook = 0x8,
        RemoveCallFromHistory = 0x10,
        ViewProfile = 0x20,
        FollowUp = 0x40,
        Favorites = 0x80,
        MarkAsSpam = 0x100,
        BlockContact = 0x200,
        RemoveFromContacts = 0x400,
        RemoveFromPhoneBook = 0x800,
        LeaveChat = 0x1000,
        RemoveFromHistory = 0x2000,
        InstantMessage = 0x4000,
        RemoveFromConversation = 0x8000,
        Close = 0x10000,
    };
    // Where the menu was opened.
    enum Mode {
        ContactListMode = 1,
        ConversationListMode = 2,
        ParticipantMode = 3,
        CallHistoryMode = 4,
        HeaderMode = 5,
    };

    ContactMenu(const QString& jid, int mode, talk::Talk* talk, QWidget* parent = nullptr);

    // Ignored when the menu has no such action.
    void setActionEnabled(int action, bool enabled);

    QString jid() const { return m_jid; }
    int actionMask() const { return m_mask; }
    int mode() const { return m_mode; }
    // The built action of that id; null when the menu has none.
    QAction* menuAction(int action) const { return m_actions.value(action); }

signals:
    void actionTriggered(int action, QString jid);

private:
    // The actions a JID gets, and those of them that cannot be chosen now.
    struct Actions
    {
        int mask = 0;
        int disabled = 0;
    };

    void setContact(int mode, const QString& jid);
    void buildActions(int mask, const QString& jid);
    Actions phoneBookActions(const QString& jid) const;
    Actions contactActions(const QString& jid) const;
    // What the menu offers for `jid` as things stand, and which of it is off.
    Actions actionsFor(const QString& jid) const;
    void applyDisabled(int disabled);
    void updateFollowupText();
    void applySessionState(SessionManager::SessionState state);
    bool canCall() const;

    QHash<int, QAction*> m_actions;
    QPointer<talk::Talk> m_talk;
    QString m_jid;
    int m_mask = 0;
    // Actions the menu's owner turned off (setActionEnabled).
    int m_turnedOff = 0;
    int m_mode = 0;
};
