// Header, bars, input state and contact actions of the conversation page, and the engine
// notifications that refresh them.
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "activity_v2/createconversationpopup.h"
#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/chatsearchmessageswidget.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "chat_v2/friendrequestwidget.h"
#include "chat_v2/participantsview.h"

#include "accountscontroller.h"
#include "backend/feather.h"
#include "factory.h"
#include "models/avatarpixmap.h"
#include "statuscontroller.h"
#include "storage/privatesessionevent.h"
#include "talk/contactinfo.h"
#include "talk/device.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/rosteritem.h"
#include "talk/statusset.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"
#include "widgets/searchlineedit.h"

namespace {

// Header element masks of the four call layouts.
constexpr int groupWithoutCallMask = ~0x069;
// The masks are ANDed onto the visible elements, so the bits inside ~ are the hidden ones. In both
// pairs a running call swaps two bits: without a call 0x040 is hidden and 0x002 may show, with a
// call it is the reverse.
constexpr int groupWithCallMask = ~0x02B;
constexpr int singleWithoutCallMask = ~0x240;
constexpr int singleWithCallMask = ~0x202;

} // namespace

// Needs m_talk to be set beforehand; with no engine nothing is connected and the page gets no
// updates. Call it once per engine: a second call would connect the signals again and run each
// handler twice.
void ConversationPageConentWidget::connectEngine()
{
    if (!m_talk)
        return;
    talk::Talk* engine = m_talk;
    connect(engine, &talk::Talk::rosterItemAdded, this, &ConversationPageConentWidget::rosterItemChanged);
    connect(engine, &talk::Talk::rosterItemRemoved, this, &ConversationPageConentWidget::rosterItemChanged);
    // The signal carries two items, and only the second is passed on.
    connect(engine, &talk::Talk::rosterItemUpdated, this,
            [this](const talk::RosterItem&, const talk::RosterItem& item) { rosterItemChanged(item); });
    // A whole roster (at sign-in) comes without item signals: a chat opened before it
    // would otherwise keep its input bar closed to a friend.
    connect(engine, &talk::Talk::rosterReceived, this, [this] { contactChanged(currentConversationJid); });
    connect(engine, &talk::Talk::subscriptionItemAdded, this, &ConversationPageConentWidget::subscriptionChanged);
    connect(engine, &talk::Talk::subscriptionItemRemoved, this, &ConversationPageConentWidget::subscriptionChanged);
    connect(engine, &talk::Talk::contactInfoAdded, this, &ConversationPageConentWidget::accountChanged);
    connect(engine, &talk::Talk::contactInfoUpdated, this, &ConversationPageConentWidget::accountChanged);
    connect(engine, &talk::Talk::contactInfoRemoved, this, &ConversationPageConentWidget::accountChanged);
    connect(engine, &talk::Talk::privacyItemsReceived, this, &ConversationPageConentWidget::privacyItemsReceived);
    // Engine signals arrive for contacts of any chat, so handlers compare with the open one before
    // touching the header. The empty check keeps an item without an id from matching a page
    // without a chat.
    connect(engine, &talk::Talk::followupItemAdded, this, [this](const talk::ContactInfo& item) {
        if (!currentConversationJid.isEmpty() && item.id() == currentConversationJid)
            m_header->setFollowup(true);
    });
    connect(engine, &talk::Talk::followupItemRemoved, this, &ConversationPageConentWidget::followupItemRemoved);
    connect(engine, &talk::Talk::conversationInfoReceived, this, &ConversationPageConentWidget::conversationChanged);
    connect(engine, &talk::Talk::conversationRenamed, this, &ConversationPageConentWidget::conversationChanged);
    connect(engine, &talk::Talk::conversationUpdated, this, &ConversationPageConentWidget::conversationChanged);
    connect(engine, &talk::Talk::conversationParticipantsChanged, this,
            [this](const talk::Conversation&, const talk::Conversation& conversation) {
                conversationChanged(conversation);
            });
    connect(engine, &talk::Talk::conversationRemoved, this, [this](const talk::Conversation& conversation) {
        if (!currentConversationJid.isEmpty() && conversation.jid() == currentConversationJid)
            closeChat(currentConversationJid, 0);
    });
    // Adding, changing and removing a session share one handler; the loop works because the three
    // signals have the same type.
    for (auto signal : {&talk::Talk::privateSessionAdded, &talk::Talk::privateSessionUpdated,
                        &talk::Talk::privateSessionRemoved}) {
        connect(engine, signal, this, &ConversationPageConentWidget::privateSessionUpdated);
    }
    // A question about a session closes once the engine changes that session.
    connect(engine, &talk::Talk::privateSessionUpdated, this,
            &ConversationPageConentWidget::dismissPrivateSessionQuestion);
    connect(engine, &talk::Talk::privateSessionRemoved, this,
            &ConversationPageConentWidget::dismissPrivateSessionQuestion);

    // Without a media engine the device and call signals stay unconnected, and the buttons are
    // refreshed only by the contact and conversation handlers.
    if (talk::MediaEngine* media = engine->mediaEngine()) {
        connect(media, &talk::MediaEngine::videoDeviceListChanged, this,
                &ConversationPageConentWidget::updateContactInfoHeaderButtons);
        connect(media, &talk::MediaEngine::callsAndActiveConversationCountChanged, this,
                &ConversationPageConentWidget::updateContactInfoHeaderButtons);
        connect(media, &talk::MediaEngine::callInitiated, this, &ConversationPageConentWidget::callInitiated);
        connect(media, &talk::MediaEngine::callDestroyed, this, &ConversationPageConentWidget::callDestroyed);
    }
}

// Wires the header once for the page's lifetime rather than per chat: the handlers look up
// currentConversationJid or the shown view when they run, so switching chats needs no
// reconnecting.
void ConversationPageConentWidget::connectHeader()
{
    connect(m_header, &ContactInfoHeaderWidget::audioCallMenuClicked, this,
            &ConversationPageConentWidget::showCallMenu);
    connect(m_header, &ContactInfoHeaderWidget::audioCallClicked, this,
            &ConversationPageConentWidget::audioCallClicked);
    connect(m_header, &ContactInfoHeaderWidget::videoCallClicked, this,
            &ConversationPageConentWidget::videoCallClicked);
    connect(m_header, &ContactInfoHeaderWidget::joinCallClicked, this, [this] { makeCall(false); });
    connect(m_header, &ContactInfoHeaderWidget::avatarClicked, this,
            [this] { emit viewProfileRequest(currentConversationJid); });
    connect(m_header, &ContactInfoHeaderWidget::addPeopleClicked, this,
            &ConversationPageConentWidget::addPeopleToChat);
    connect(m_header, &ContactInfoHeaderWidget::followupToggled, this,
            [this] { emit toggleFollowUpRequest(currentConversationJid); });
    // Unlike the follow-up toggle, which is passed on as a request signal, the favorite is written
    // straight to the engine.
    connect(m_header, &ContactInfoHeaderWidget::favoriteToggled, this, [this](bool toggled) {
        if (m_talk && !currentConversationJid.isEmpty())
            m_talk->setFavorite(currentConversationJid, toggled);
    });
    ChatSearchMessagesWidget* search = m_header->searchWidget();
    // Return hands the text to the shown view; the two arrow handlers only step and do not pass
    // the text again.
    connect(search->lineEdit(), &QLineEdit::returnPressed, this, &ConversationPageConentWidget::searchShownChat);
    connect(search, &ChatSearchMessagesWidget::scrollToPreviousClicked, this, [this] { findInShownChat(false); });
    connect(search, &ChatSearchMessagesWidget::scrollToNextClicked, this, [this] { findInShownChat(true); });
    connect(m_header, &ContactInfoHeaderWidget::menuClicked, this, [this](QRect rect) {
        emit showParticipantMenu(rect.bottomRight(), currentConversationJid, 5, rect);
    });
    connect(m_header, &ContactInfoHeaderWidget::titleEditingFinished, this,
            &ConversationPageConentWidget::titleEditingFinished);
    connect(m_header->participantsView(), &QAbstractItemView::clicked, this,
            &ConversationPageConentWidget::showParticipantsViewMenu);
    connect(m_header, &ContactInfoHeaderWidget::goPrivateClicked, this,
            &ConversationPageConentWidget::goPrivateClicked);
}

void ConversationPageConentWidget::searchShownChat()
{
    if (ChatMessagesView* view = shownView())
        view->setSearchText(m_header->searchWidget()->lineEdit()->text());
}

void ConversationPageConentWidget::findInShownChat(bool forward)
{
    ChatMessagesView* view = shownView();
    if (!view)
        return;
    if (forward)
        view->findNext();
    else
        view->findPrevious();
}

// Opens the menu for a clicked participant. visualRect is relative to the viewport, so both the
// anchor and the rectangle are mapped to the screen. With the viewport at (300, 200), a 100x30
// item at (10, 20) gives a rectangle at (310, 220) and an anchor at (310, 249), since QRect's
// bottom edge is top + height - 1.
void ConversationPageConentWidget::showParticipantsViewMenu(const QModelIndex& index)
{
    ParticipantsView* view = m_header->participantsView();
    const QRect rect = view->visualRect(index);
    const QPoint position = view->viewport()->mapToGlobal(rect.bottomLeft());
    const QRect globalRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    emit showParticipantMenu(position, index.data(Qt::UserRole + 1).toString(), 3, globalRect);
}

bool ConversationPageConentWidget::isGroup() const
{
    return talk::isConferenceJid(currentConversationJid);
}

// A one-to-one chat counts as "in", so callers can combine this with other conditions without
// asking isGroup first. For a group it turns false once our own jid is no longer a participant,
// and also when there is no engine.
bool ConversationPageConentWidget::isInGroup() const
{
    if (!isGroup())
        return true;
    return m_talk && m_talk->conversation(currentConversationJid).hasParticipant(m_talk->ownJid());
}

// Groups are never "not a friend"; their membership is judged by isInGroup. A blocked contact
// counts as not a friend even while the roster still lists the friendship.
bool ConversationPageConentWidget::isNotFriend() const
{
    if (isGroup() || !m_talk)
        return false;
    // The service lets the two chat and call only while both are subscribed: a request
    // still waiting for an answer is not a friendship yet.
    return !m_talk->rosterItem(currentConversationJid).isFriend() || m_talk->isBlocked(currentConversationJid);
}

// A group is taken as reachable whatever its participants' presence. A contact qualifies by a
// valid last time on mobile or by presence above 1; with no status controller a default StatusSet
// is judged instead.
bool ConversationPageConentWidget::isReachable() const
{
    if (isGroup())
        return true;
    const talk::StatusSet presence = m_statuses ? m_statuses->status(currentConversationJid) : talk::StatusSet();
    return presence.lastOnMobile().isValid() || presence.status().presence() > 1;
}

// The order matters: updateContactInfoHeaderData sets the subtitle, which
// updateFriendRequestWidgetData reads back from the header as its message. Swapped, the panel
// could show the text of the previous chat. withInput is for changes that can open or close the
// input bar, such as friendship.
void ConversationPageConentWidget::refreshContact(bool withInput)
{
    updateContactInfoHeaderData();
    updateContactInfoHeaderButtons();
    updateFriendRequestWidgetData();
    if (withInput)
        updateChatState();
}

void ConversationPageConentWidget::updateContactInfoHeaderData()
{
    const QString jid = currentConversationJid;
    Factory* factory = Factory::instance();
    // Returning here leaves the header as it was, including what an earlier chat put there.
    if (!m_accounts || !m_talk || jid.isEmpty() || !factory)
        return;
    // A status text is shown as written, never slanted.
    QFont subtitleFont = m_header->subtitleFont();
    subtitleFont.setStyle(QFont::StyleNormal);
    // The title is a line of its own: a name's line breaks and direction overrides would
    // split it or turn it ("Trip \u202Eexe.gnp" shows "Trip png.exe").
    const QString name = Util::singleLineName(factory->conversationDisplayName(jid));
    m_header->setTitle(name);
    // The placeholder keeps a copy of the name as shown. titleEditingFinished compares against it
    // to detect an unchanged title and restores a group's title from it.
    m_header->setTitlePlaceholder(name);
    if (isGroup()) {
        // The header is reused between chats, so the group branch clears the feather and hides the
        // subtitle a contact may have left behind.
        m_header->setAvatar(makeDefaultAvatarPixmap(m_talk->conversation(jid).participantCount()));
        m_header->setFeather(Backend::Feather(QString()));
        m_header->setSubtitleVisible(false);
    } else {
        AvatarPixmapOptions options(32);
        options.account = m_accounts->account(jid);
        options.avatar = m_accounts->avatar(jid);
        options.presence = m_statuses ? m_statuses->status(jid) : talk::StatusSet();
        options.displayName = name;
        options.isBlocked = m_talk->isBlocked(jid);
        options.isPending = m_talk->rosterItem(jid).isPending();
        options.isPhoneNumber = talk::isPhoneNumberJid(jid);
        m_header->setAvatar(makeAvatarPixmap(options));
        // While a contact's request is waiting, its message takes the place of the status text;
        // the friend request panel then shows that same subtitle.
        const talk::Subscription request = m_talk->subscription(jid);
        m_header->setSubtitle(m_talk->hasSubscription(jid) ? Util::isolatedPreviewLine(request.message())
                                                           : factory->contactStatusText(jid));
        m_header->setSubtitleVisible(true);
        m_header->setFeather(Backend::Feather(options.account.badge()));
    }
    m_header->setSubtitleFont(subtitleFont);
    m_header->setFollowup(m_talk->isFollowup(jid));
    m_header->setFavorite(m_talk->isFavorite(jid));
}

// Works in two steps: first which elements are visible, then which of them are enabled. The
// enabling calls overlap on purpose, a later one overriding an earlier one for the bits they
// share, so their order must be kept.
void ConversationPageConentWidget::updateContactInfoHeaderButtons()
{
    const QString jid = currentConversationJid;
    talk::MediaEngine* engine = mediaEngine();
    if (jid.isEmpty() || !m_accounts || !m_sessionManager || !m_talk || !engine)
        return;
    const bool connected = isConnected();
    const bool inGroup = isInGroup();
    const bool notFriend = isNotFriend();
    const bool reachable = isReachable();
    // With a call in this chat the header is reduced to the follow-up element, and the enabled
    // states are left as they were.
    if (engine->hasCall(jid)) {
        m_header->setVisibleElements(ContactInfoHeaderWidget::Followup);
    } else {
        const bool hasCamera = engine->videoCaptureDevice().isUsable();
        // Without a usable camera bit 0x001 is missing from the start, and the &= steps below can
        // only remove more.
        int mask = hasCamera ? 0x3FF : 0x3FE;
        const EventStorage::PrivateSessionEvent session = m_talk->privateSession(jid);
        // A one-to-one session that is running or starting can neither take in more people nor be
        // started again, so both elements disappear.
        if (session.isActive() || session.isStarting())
            mask &= ~(ContactInfoHeaderWidget::AddPeople | ContactInfoHeaderWidget::GoPrivate);
        const bool groupCall = isGroup() && engine->activeGroupChatCalls().contains(jid);
        // For a group with a camera and no private session, 0x3FF becomes 0x396 without a call and
        // 0x3D4 with one. For a single contact the results are 0x1BF and 0x1FD.
        if (isGroup())
            mask &= groupCall ? groupWithCallMask : groupWithoutCallMask;
        else
            mask &= groupCall ? singleWithCallMask : singleWithoutCallMask;
        // The call menu depends on the account's phone numbers; a group has none by definition
        // here and loses the menu.
        const bool hasPhones = !isGroup() && !m_accounts->account(jid).phones().isEmpty();
        if (!hasPhones)
            mask &= ~ContactInfoHeaderWidget::AudioCallMenu;
        m_header->setVisibleElements(mask);

        // False during any active call, not just one in this chat. A session that exists must be
        // active and on this device: one that has not become active yet, or runs on another
        // device, also makes it false.
        const bool privateOk = !engine->hasActiveCalls() && (!session.hasSession() ||
                                                             (session.isActive() && session.isOnThisDevice()));
        // Sets the general condition for the visible elements. Options is left out, so it is not
        // disabled when offline or after leaving a group.
        m_header->setElementsEnabled(mask & ~ContactInfoHeaderWidget::Options, connected && !notFriend && inGroup);
        // Narrows three bits further: they also need a reachable contact and privateOk.
        m_header->setElementsEnabled(0x043, reachable && connected && privateOk && !notFriend && inGroup);
        // With a phone number on record the audio call no longer depends on isReachable. This has
        // to follow the calls above so that its condition is the one that stays.
        if (hasPhones)
            m_header->setElementsEnabled(ContactInfoHeaderWidget::AudioCall, connected && privateOk && !notFriend);
        // privateOk is not asked for here, so an active call alone does not disable this element.
        if (mask & ContactInfoHeaderWidget::GoPrivate)
            m_header->setElementsEnabled(ContactInfoHeaderWidget::GoPrivate, connected && reachable && !notFriend);
    }
    // From here on the code runs with or without a call in the chat.
    m_header->setAvatarClickable(!isGroup());
    m_header->setTitleReadOnly(!(connected && !notFriend && inGroup));
    m_inputBar->setOnline(connected);
}

// Picks at most one panel, in order of priority: an incoming request, a stranger to add, our own
// unanswered request. When none applies, the panel is hidden. Reads the header's subtitle, so the
// header data must be current.
void ConversationPageConentWidget::updateFriendRequestWidgetData()
{
    m_friendRequestWidget->setConnected(isConnected());
    const QString jid = currentConversationJid;
    if (jid.isEmpty() || !m_talk || isCallFullScreen()) {
        m_friendRequestWidget->hide();
        return;
    }
    // Checked before the roster, so someone who asked us first gets Accept and Decline rather than
    // the offer to add them.
    if (m_talk->hasSubscription(jid)) {
        m_friendRequestWidget->setMessage(m_header->subtitle());
        m_friendRequestWidget->setVisibleButtons(FriendRequestWidget::Accept | FriendRequestWidget::Decline);
        m_friendRequestWidget->show();
        return;
    }
    if (talk::isUserJid(jid)) {
        const bool inRoster = m_talk->isInRoster(jid);
        // A blocked contact outside the roster gets no offer: both conditions in this block fail
        // and the panel ends up hidden.
        if (!inRoster && !m_talk->isBlocked(jid)) {
            m_friendRequestWidget->setMessage(
                tr("Oops, the user doesn't seem to be in your contacts.\nDo you want to become friends?"));
            m_friendRequestWidget->setVisibleButtons(FriendRequestWidget::AddToContacts);
            // Enabled state and text are set each time because the pending case below uses the
            // same button, disabled and labelled "Request sent".
            m_friendRequestWidget->setButtonsEnabled(FriendRequestWidget::AddToContacts, true);
            m_friendRequestWidget->setButtonText(FriendRequestWidget::AddToContacts, tr("Add to Contacts"));
            m_friendRequestWidget->show();
            return;
        }
        if (inRoster && m_talk->rosterItem(jid).isPending()) {
            m_friendRequestWidget->setMessage(m_header->subtitle());
            m_friendRequestWidget->setVisibleButtons(FriendRequestWidget::AddToContacts);
            m_friendRequestWidget->setButtonsEnabled(FriendRequestWidget::AddToContacts, false);
            m_friendRequestWidget->setButtonText(FriendRequestWidget::AddToContacts, tr("Request sent"));
            m_friendRequestWidget->show();
            return;
        }
    }
    m_friendRequestWidget->hide();
}

// Decides whether the user may write, and puts the reason in the placeholder if not. With no chat
// or no engine the input stays enabled with the default text.
void ConversationPageConentWidget::updateChatState()
{
    const QString jid = currentConversationJid;
    QString placeholder = tr("Write...");
    bool enabled = true;
    if (!jid.isEmpty() && m_talk) {
        if (isGroup()) {
            if (!isInGroup()) {
                placeholder = tr("You have left the group. You need to be invited back in order to continue");
                enabled = false;
            }
        } else {
            const EventStorage::PrivateSessionEvent session = m_talk->privateSession(jid);
            // The first matching reason wins. Friendship comes before the session, so a contact
            // blocked during a private session gets the friendship text.
            if (isNotFriend()) {
                placeholder = tr("Chatting works only if you are friends");
                enabled = false;
            } else if (session.isStarting()) {
                placeholder = tr("Establishing the Private Session... ");
                enabled = false;
            } else if (session.isActive() && !session.isOnThisDevice()) {
                placeholder = tr("Private Session in progress on another device... ");
                enabled = false;
            }
        }
    }
    m_inputBar->setPlaceholderText(placeholder);
    setTypingOffered(enabled);
    // File drops follow the same decision as typing; otherwise a chat with a closed input bar
    // would still accept dropped files.
    if (ChatMessagesView* view = shownView())
        view->viewport()->setAcceptDrops(enabled);
}

// Where typing is not offered the text says why, so the field is emptied: a draft waits
// aside until typing is offered again, an edit of an old message is dropped.
void ConversationPageConentWidget::setTypingOffered(bool offered)
{
    // Read before setEnabled changes it, since both the saving and the restoring below depend on
    // the transition. With "hi" typed, closing the input saves the draft and empties the field;
    // reopening it brings "hi" back.
    const bool wasOffered = m_inputBar->isEnabled();
    if (!offered && !m_inputBar->isEmpty()) {
        ChatMessagesView* view = shownView();
        const bool editing = view && view->viewState() == ChatMessagesView::Edit;
        // A field already disabled holds the chat's draft as kept.
        if (wasOffered && !editing)
            keepDraft(currentConversationJid);
        m_inputBar->clear();
        if (editing)
            setViewState(view, ChatMessagesView::Normal);
    }
    m_inputBar->setEnabled(offered);
    // Only a change from disabled to enabled restores the draft. Repeated refreshes of an open
    // input bar skip this, and text already in the field is not overwritten.
    if (offered && !wasOffered && m_inputBar->isEmpty())
        restoreDraft(currentConversationJid);
}

// Refreshes once at most, however many accounts changed. A group is concerned as soon as one
// changed account is among its participants, a one-to-one chat only if its own contact is listed.
// The input bar is left alone, as account data does not decide whether one may write.
void ConversationPageConentWidget::accountsChanged(QStringList jids)
{
    const QString jid = currentConversationJid;
    if (jid.isEmpty())
        return;
    bool concerned = false;
    if (isGroup()) {
        const talk::Conversation conversation = m_talk ? m_talk->conversation(jid) : talk::Conversation();
        for (const QString& changed : qAsConst(jids))
            concerned = concerned || conversation.hasParticipant(changed);
    } else {
        concerned = jids.contains(jid);
    }
    if (concerned)
        refreshContact(false);
}

void ConversationPageConentWidget::accountChanged(QString jid)
{
    if (!jid.isEmpty() && jid == currentConversationJid)
        refreshContact(false);
}

// Unlike refreshContact, this leaves out the friend request panel and adds the paid call info. The
// input state is included because a changed participant list may mean we left the group or were
// invited back.
void ConversationPageConentWidget::conversationChanged(talk::Conversation conversation)
{
    const QString jid = conversation.jid();
    if (jid.isEmpty() || jid != currentConversationJid)
        return;
    updateContactInfoHeaderData();
    updateContactInfoHeaderButtons();
    updatePaidCallInfo(jid);
    updateChatState();
}

// The common end of the roster and subscription handlers. It refreshes the input bar too, because
// these changes can make or end a friendship.
void ConversationPageConentWidget::contactChanged(QString jid)
{
    if (!jid.isEmpty() && jid == currentConversationJid)
        refreshContact(true);
}

void ConversationPageConentWidget::subscriptionChanged(talk::Subscription subscription)
{
    contactChanged(subscription.jid());
}

void ConversationPageConentWidget::rosterItemChanged(const talk::RosterItem& item)
{
    contactChanged(item.jid());
}

void ConversationPageConentWidget::privacyItemsReceived()
{
    if (currentConversationJid.isEmpty() || !m_talk)
        return;
    // The privacy list may arrive after the chat was opened. If it shows the contact as blocked,
    // the chat is closed; otherwise everything is refreshed, which also reopens the input after an
    // unblocking.
    if (!isGroup() && m_talk->isBlocked(currentConversationJid))
        closeWithoutSuccessor(currentConversationJid);
    else
        refreshContact(true);
}

void ConversationPageConentWidget::followupItemRemoved(const talk::ContactInfo& item)
{
    if (!currentConversationJid.isEmpty() && item.id() == currentConversationJid)
        m_header->setFollowup(false);
    // Outside the follow-up list, losing the mark only changes the header. Inside it, the item's
    // chat is closed, whether or not it is the one on screen.
    if (!followupListShown)
        return;
    // The flag is down just while closeChat runs and is raised again afterwards; a return added
    // between these lines would leave the page believing the list is no longer shown.
    followupListShown = false;
    closeChat(item.id(), 1);
    followupListShown = true;
}

void ConversationPageConentWidget::sendFriendRequest(QString jid, QString message)
{
    // Conferences are filtered out here, so callers may pass any jid; an empty one is ignored as
    // well.
    if (m_talk && !jid.isEmpty() && !talk::isConferenceJid(jid))
        m_talk->sendSubscription(talk::Subscription(jid, 1, message));
}

// Accepting means sending a request of our own, without a message, to the one who asked.
void ConversationPageConentWidget::acceptFriendRequest()
{
    if (!currentConversationJid.isEmpty() && !isGroup())
        sendFriendRequest(currentConversationJid, QString());
}

void ConversationPageConentWidget::titleEditingFinished(QString text)
{
    if (currentConversationJid.isEmpty() || !m_talk)
        return;
    // Trims the ends and turns inner runs of whitespace, line breaks included, into single spaces:
    // "  Trip   plan " becomes "Trip plan".
    const QString name = text.simplified();
    // Leaving the title unchanged renames nothing (nor sends the shown, cleaned name as a new one).
    if (name == m_header->titlePlaceholder())
        return;
    // A group cannot lose its name: empty input puts the shown one back. A new name goes to the
    // engine, whose conversationRenamed signal then refreshes the header through
    // conversationChanged.
    if (isGroup()) {
        if (name.isEmpty())
            m_header->setTitle(m_header->titlePlaceholder());
        else
            m_talk->renameConversation(currentConversationJid, name);
        return;
    }
    // Starts from the stored entry so that its other fields survive the update; a contact without
    // one gets a new entry holding just the jid. An empty name is allowed here, unlike for groups.
    talk::ContactInfo info = m_talk->hasContactInfo(currentConversationJid)
                                 ? m_talk->contactInfo(currentConversationJid)
                                 : talk::ContactInfo(currentConversationJid);
    info.setName(name);
    m_talk->updateContactInfo(info);
}

void ConversationPageConentWidget::addPeopleToChat(QRect globalRect)
{
    if (currentConversationJid.isEmpty() || !m_talk || !m_accounts || !m_statuses)
        return;
    auto* popup = new CreateConversationPopup(258, currentConversationJid, m_talk, m_accounts, m_statuses, this);
    // Kept so that closePopups can close it. The popup deletes itself on closing, and the page as
    // its parent destroys it if it is still open when the page goes.
    m_addPeoplePopup = popup;
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->showAt(globalRect, -1);
}
