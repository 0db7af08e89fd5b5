/*
 * Builds the context menu for one JID and reports the chosen action together with that JID. Action
 * ids are bits: one mask says which entries exist, a second which of them are greyed out, and both
 * are worked out from the contact's state, the menu's mode and whether a call can be placed. A new
 * contact rebuilds the entries, while showing the menu or a change of the session only works out
 * the greying again. Changes to the roster or to private sessions close the menu, and follow-up
 * changes just reword one entry.
 */
#include "activity_v2/contactmenu.h"

#include "factory.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/phoneinfo.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include <QAction>
#include <QVector>

namespace {

// The actions in menu order, one group per entry; a separator follows every group but
// the last.
const QVector<QVector<int>>& contactActionGroups()
{
    // An id missing from this table never appears in the menu, even when its bit is set in the
    // mask.
    static const QVector<QVector<int>> groups = {
        {ContactMenu::Call, ContactMenu::InstantMessage},
        {ContactMenu::ViewProfile, ContactMenu::FollowUp, ContactMenu::Favorites},
        {ContactMenu::AddToContacts, ContactMenu::AddToExistingContact, ContactMenu::AddToPhoneBook,
         ContactMenu::RemoveCallFromHistory},
        {ContactMenu::MarkAsSpam, ContactMenu::BlockContact, ContactMenu::RemoveFromConversation,
         ContactMenu::RemoveFromContacts, ContactMenu::RemoveFromPhoneBook},
        {ContactMenu::LeaveChat, ContactMenu::RemoveFromHistory},
        {ContactMenu::Close},
    };
    return groups;
}

// For Follow Up and Favorites this is only the starting text; buildActions rewords both to match
// the contact. The translations are looked up under ContactMenu, since a free function has no
// context of its own.
QString contactActionText(int action)
{
    switch (action) {
    case ContactMenu::Call:
        return ContactMenu::tr("Call");
    case ContactMenu::InstantMessage:
        return ContactMenu::tr("Instant message");
    case ContactMenu::ViewProfile:
        return ContactMenu::tr("View profile");
    case ContactMenu::FollowUp:
        return ContactMenu::tr("Add to Follow Up");
    case ContactMenu::Favorites:
        return ContactMenu::tr("Add to Favorites");
    case ContactMenu::AddToContacts:
        return ContactMenu::tr("Add To Contacts");
    case ContactMenu::AddToExistingContact:
        return ContactMenu::tr("Add to Existing Contact");
    case ContactMenu::AddToPhoneBook:
        return ContactMenu::tr("Add to Phone Book");
    case ContactMenu::RemoveCallFromHistory:
    case ContactMenu::RemoveFromHistory:
        return ContactMenu::tr("Remove from history");
    case ContactMenu::MarkAsSpam:
        return ContactMenu::tr("Mark as spam");
    case ContactMenu::BlockContact:
        return ContactMenu::tr("Block contact");
    case ContactMenu::RemoveFromConversation:
        return ContactMenu::tr("Remove from conversation");
    case ContactMenu::RemoveFromContacts:
        return ContactMenu::tr("Remove from contacts");
    case ContactMenu::RemoveFromPhoneBook:
        return ContactMenu::tr("Remove from Phone Book");
    case ContactMenu::LeaveChat:
        return ContactMenu::tr("Leave chat");
    case ContactMenu::Close:
        return ContactMenu::tr("Close");
    default:
        return QString();
    }
}

// Without a factory or a session manager the state counts as NotReachable, which makes canCall
// refuse.
SessionManager::SessionState contactMenuSessionState()
{
    Factory* factory = Factory::instance();
    SessionManager* session = factory ? factory->sessionManager() : nullptr;
    return session ? session->sessionState() : SessionManager::NotReachable;
}

} // namespace

ContactMenu::ContactMenu(const QString& jid, int mode, talk::Talk* talk, QWidget* parent)
    : Menu(parent)
    , m_talk(talk)
    , m_mode(mode)
{
    // The map is searched backwards from action to id. An action that isn't in it, such as one
    // added from outside, is reported as 0.
    connect(this, &QMenu::triggered, this,
            [this](QAction* action) { emit actionTriggered(m_actions.key(action, 0), m_jid); });
    // A menu shown again offers what things allow now (a call once connected, say).
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (!m_jid.isEmpty())
            applyDisabled(actionsFor(m_jid).disabled);
    });
    if (talk) {
        // The entries were chosen from the old roster and session state, so the menu closes
        // instead of offering them. Showing it again refreshes only the greying; new entries need
        // setContact.
        for (auto signal : {&talk::Talk::rosterItemAdded, &talk::Talk::rosterItemRemoved})
            connect(talk, signal, this, &QWidget::close);
        connect(talk, &talk::Talk::rosterItemUpdated, this, &QWidget::close);
        for (auto signal : {&talk::Talk::privateSessionAdded, &talk::Talk::privateSessionUpdated,
                            &talk::Talk::privateSessionRemoved})
            connect(talk, signal, this, &QWidget::close);
        connect(talk, &talk::Talk::followupItemAdded, this, &ContactMenu::updateFollowupText);
        connect(talk, &talk::Talk::followupItemRemoved, this, &ContactMenu::updateFollowupText);
    }
    if (Factory* factory = Factory::instance()) {
        if (SessionManager* session = factory->sessionManager())
            connect(session, &SessionManager::sessionStateChanged, this, &ContactMenu::applySessionState);
    }
    // The JID is still empty at this point, so this sets only the menu as a whole; the entries get
    // their state from setContact below.
    applySessionState(contactMenuSessionState());
    setContact(mode, jid);
}

void ContactMenu::setActionEnabled(int action, bool enabled)
{
    // What the menu's owner turned off stays off when the menu looks again.
    if (enabled)
        m_turnedOff &= ~action;
    else
        m_turnedOff |= action;
    // The menu may lack this action now. The choice is kept in m_turnedOff all the same and
    // applies once a later build adds the entry.
    if (QAction* built = m_actions.value(action))
        built->setEnabled(enabled);
}

void ContactMenu::setContact(int mode, const QString& jid)
{
    // The mode has to be set first, because actionsFor reads it to choose the entries.
    m_mode = mode;
    // A menu for nobody offers nothing: every action would act on an empty JID.
    if (jid.isEmpty()) {
        buildActions(0, jid);
        return;
    }
    const Actions actions = actionsFor(jid);
    // Building creates fresh, enabled actions, so the greying has to follow it.
    buildActions(actions.mask, jid);
    applyDisabled(actions.disabled);
}

ContactMenu::Actions ContactMenu::actionsFor(const QString& jid) const
{
    // The order of the tests matters: a JID that is only for paid calls gets the phone book
    // entries before anything else is asked. One's own JID offers the profile alone, with nothing
    // greyed out.
    Actions actions;
    if (talk::isPaidCallOnly(m_talk, jid))
        actions = phoneBookActions(jid);
    else if (m_talk && jid == m_talk->ownJid())
        actions.mask = ViewProfile;
    else
        actions = contactActions(jid);
    return actions;
}

void ContactMenu::applyDisabled(int disabled)
{
    // Every entry is set both ways, so one that was greyed out comes back once its reason is gone.
    // With Call in disabled and BlockContact in m_turnedOff, those two are grey and the rest
    // enabled.
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(!((disabled | m_turnedOff) & it.key()));
}

ContactMenu::Actions ContactMenu::phoneBookActions(const QString& jid) const
{
    Factory* factory = Factory::instance();
    talk::PhoneInfo entry;
    if (factory) {
        // A phone number JID is looked up by its normalized number, so different spellings of one
        // number can find the same entry; other JIDs are looked up as they are.
        entry = talk::isPhoneNumberJid(jid)
            ? factory->phoneInfoForNumber(PhoneNumber::normalized(talk::jidNode(jid)))
            : factory->phoneInfo(jid);
    }
    int mask = 0;
    if (m_talk && !entry.id().isEmpty() && m_talk->isInAddressBook(entry.id()))
        mask = Call | RemoveFromPhoneBook;
    else if (talk::isServiceJid(entry.id()))
        mask = Call | ViewProfile;
    else
        mask = Call | AddToExistingContact | AddToPhoneBook;
    // History mode swaps Close for removing the call. For an address book entry in ParticipantMode
    // the result is Call, RemoveFromPhoneBook, Close and RemoveFromConversation.
    mask |= m_mode == CallHistoryMode ? RemoveCallFromHistory : Close;
    if (m_mode == ConversationListMode)
        mask |= RemoveFromHistory;
    if (m_mode == ParticipantMode)
        mask |= RemoveFromConversation;
    return {mask, canCall() ? 0 : int(Call)};
}

ContactMenu::Actions ContactMenu::contactActions(const QString& jid) const
{
    const bool group = talk::isConferenceJid(jid);
    const talk::RosterItem rosterItem = m_talk ? m_talk->rosterItem(jid) : talk::RosterItem();
    const bool inRoster = m_talk && m_talk->isInRoster(jid);
    const bool blocked = !group && m_talk && m_talk->isBlocked(jid);
    const bool notFriend = !group && rosterItem.isNotFriend();
    // A single person always counts as a member, so this can hold back only groups that one's own
    // JID is not part of.
    const bool member = !group || (m_talk && m_talk->conversation(jid).hasParticipant(m_talk->ownJid()));
    const EventStorage::PrivateSessionEvent privateSession =
        m_talk ? m_talk->privateSession(jid) : EventStorage::PrivateSessionEvent();

    // Call is always listed and at most greyed out. As an example, a stranger in HeaderMode who is
    // not blocked and has no private session, phone book entry or subscription gets Call,
    // ViewProfile, Close, RemoveFromHistory and AddToContacts.
    int mask = Call;
    if (!group)
        mask |= ViewProfile;
    if (m_mode != ParticipantMode)
        mask |= Close;
    if (rosterItem.subscriptionState() == 3 || group)
        mask |= FollowUp | Favorites;
    if ((m_mode == ConversationListMode || m_mode == HeaderMode) && !privateSession.hasSession())
        mask |= RemoveFromHistory;
    if (group && m_mode != ParticipantMode)
        mask |= LeaveChat;
    if (!group && m_mode == ParticipantMode)
        mask |= InstantMessage | RemoveFromConversation;
    // A user kept in the phone book can leave it and stay a user.
    if (!group && m_talk && m_talk->isInAddressBook(jid))
        mask |= RemoveFromPhoneBook;
    // A group in the roster can be removed but not blocked or marked as spam. Someone outside the
    // roster who is blocked gets none of these entries, not even AddToContacts.
    if (inRoster) {
        mask |= RemoveFromContacts;
        if (!group)
            mask |= MarkAsSpam | BlockContact;
    } else if (!group && !blocked) {
        mask |= AddToContacts;
    }

    // Groups count as reachable from the start; for a person the status decides, and a default
    // status stands in when there is no status controller.
    bool reachable = group;
    if (!group) {
        Factory* factory = Factory::instance();
        StatusController* statuses = factory ? factory->statusController() : nullptr;
        const talk::Status status = statuses ? statuses->status(jid).status() : talk::Status();
        reachable = status.lastOnMobile().isValid() || status.presence() > 1;
    }
    // A private session can only narrow this: it has to be active and on this device, but it never
    // makes an unreachable contact callable.
    if (privateSession.hasSession())
        reachable = reachable && privateSession.isActive() && privateSession.isOnThisDevice();
    int disabled = 0;
    if (blocked)
        disabled |= BlockContact;
    if (!member)
        disabled |= LeaveChat;
    // One failed condition is enough to grey out Call. A reachable friend still can't be called
    // while another call is active, because canCall is then false.
    if (!(reachable && !blocked && !notFriend && member && canCall()))
        disabled |= Call;
    return {mask, disabled};
}

void ContactMenu::buildActions(int mask, const QString& jid)
{
    // Stored before the entries are built, because updateFollowupText reads the JID from here.
    m_jid = jid;
    m_mask = mask;
    // Delete first, then clear: QMenu::clear() deletes the actions the menu owns, so the other
    // order would delete them twice. It is still needed for the separators, which are not in the
    // map.
    qDeleteAll(m_actions);
    m_actions.clear();
    clear();
    const auto& groups = contactActionGroups();
    for (int group = 0; group < groups.size(); ++group) {
        for (int id : groups.at(group)) {
            if (mask & id)
                m_actions.insert(id, addAction(contactActionText(id)));
        }
        // Added even after a group with no entries; by default QMenu collapses neighbouring,
        // leading and trailing separators, so no double lines show.
        if (group + 1 < groups.size())
            addSeparator();
    }
    if (!m_actions.contains(FollowUp) && !m_actions.contains(Favorites))
        return;
    updateFollowupText();
    if (QAction* favorites = m_actions.value(Favorites)) {
        const bool favorite = m_talk && m_talk->isInRoster(jid)
            && m_talk->rosterItem(jid).group() == talk::RosterItem::Favorites;
        favorites->setText(favorite ? tr("Remove from Favorites") : tr("Add to Favorites"));
    }
}

void ContactMenu::updateFollowupText()
{
    // Also runs when the follow-up state of another contact changes; it asks again about this
    // menu's JID, so the text then stays the same.
    if (QAction* followUp = m_actions.value(FollowUp)) {
        const bool followed = m_talk && m_talk->isFollowup(m_jid);
        followUp->setText(followed ? tr("Remove from Follow Up") : tr("Add to Follow Up"));
    }
}

void ContactMenu::applySessionState(SessionManager::SessionState state)
{
    // Relies on the order of the session states: those below Reachable disable the whole menu. The
    // greying of Call further down comes from canCall, which reads the state from the session
    // manager and not from this argument.
    setEnabled(state >= SessionManager::Reachable);
    // Call follows the connection: a menu left open while offline offers it once connected.
    if (!m_jid.isEmpty())
        applyDisabled(actionsFor(m_jid).disabled);
}

bool ContactMenu::canCall() const
{
    if (contactMenuSessionState() != SessionManager::Connected)
        return false;
    Factory* factory = Factory::instance();
    talk::MediaEngine* media = factory ? factory->mediaEngine() : nullptr;
    // A call with anyone blocks a new one. Without a media engine there is none to wait for, so
    // the answer is yes.
    return !media || !media->hasActiveCalls();
}
