/*
 * Builds the list panel and the chat side, and keeps the two in step. A click on a row goes
 * through showChat() to openConversation() and the chat page; the chat page then reports its new
 * conversation, and handleCurrentConversationChanged() moves the current row of the lists to it.
 * The lists sit in one stacked layout whose index is a ListPage value, so the constructor must add
 * the pages in the order of that enum. Search works on the same stack: the search widget's type
 * picks the page, its text goes to the matching result view, and m_lastListPage remembers where to
 * return.
 */
#include "mainwindow/pages/conversationspage.h"

#include "mainwindow/pages/conversationpageconentwidget.h"

#include "activity_v2/callsview.h"
#include "activity_v2/conversationitemdelegate.h"
#include "activity_v2/conversationview.h"
#include "activity_v2/createconversationpopup.h"
#include "activity_v2/searchview.h"
#include "chat_v2/chatmessagesview.h"
#include "shell/tabwidget.h"

#include "accountscontroller.h"
#include "birthdaycontroller.h"
#include "factory.h"
#include "models/callsmodel.h"
#include "models/conversationmodel.h"
#include "models/followupmodel.h"
#include "models/localsearchmodel.h"
#include "models/remotesearchmodel.h"
#include "models/rosteritemmodel.h"
#include "settings/settings.h"
#include "statuscontroller.h"
#include "talk/talk.h"

#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QStackedLayout>
#include <QTabBar>

namespace {

constexpr int leftPanelWidth = 260;
// The parts the lists show (ConversationItemDelegate::PartId bits).
constexpr int conversationParts = 0x6EF;
// Bits 0 to 5, used for the contacts and for the local search results. Bit 4 is not in
// conversationParts.
constexpr int contactParts = 0x3F;
// Bits 0 to 3, a subset of both masks above.
constexpr int remoteResultParts = 0xF;
constexpr int maxGroupParticipants = 258;
const QString resources = QStringLiteral(":/nuvv_gui/mainwindow/resources/");

// The conversation id of a row. An invalid index gives an empty string, which callers treat as no
// conversation.
QString rowJid(const QModelIndex& index)
{
    return index.data(AbstractConversationModel::IdRole).toString();
}

// Joins two pictures in one icon: "activity", for example, loads activity_active.svg for the
// Active mode and activity_inactive.svg for the Disabled mode.
QIcon tabIcon(const QString& name, const QSize& size)
{
    QIcon icon;
    icon.addFile(resources + name + QStringLiteral("_active.svg"), size, QIcon::Active, QIcon::Off);
    icon.addFile(resources + name + QStringLiteral("_inactive.svg"), size, QIcon::Disabled, QIcon::Off);
    return icon;
}

} // namespace

// The chat side is made without a parent here; the other constructor adopts it.
ConversationsPage::ConversationsPage(QWidget* parent)
    : ConversationsPage(new ConversationPageConentWidget(Factory::instance()->talk(), nullptr), parent)
{
}

// The order of the steps matters: the search widget and the stack exist before the lists are made,
// both tab views exist before createTabs(), and the four pages enter the stack in ListPage order.
ConversationsPage::ConversationsPage(ConversationPageConentWidget* chatPage, QWidget* parent)
    : QWidget(parent)
    , m_chatPage(chatPage)
{
    Factory* factory = Factory::instance();
    talk::Talk* talk = factory->talk();
    AccountsController* accounts = factory->accountsController();
    StatusController* statuses = factory->statusController();
    m_birthdays = factory->birthdayController();

    auto* outer = new QHBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    outer->addLayout(inner);

    m_leftPanel = new QWidget(this);
    m_leftPanel->setObjectName(QStringLiteral("leftPanel"));
    m_leftPanel->setFixedWidth(leftPanelWidth);
    auto* panel = new QVBoxLayout(m_leftPanel);
    panel->setContentsMargins(0, 10, 0, 0);
    panel->setSpacing(0);
    inner->addWidget(m_leftPanel);

    // The doubled ampersand is shown as one; a single one would mark a keyboard shortcut.
    m_inviteButton = new Button(tr("Invite && earn!").toUpper(), Button::Pink, m_leftPanel);
    m_inviteButton->setObjectName(QStringLiteral("inviteButton"));
    m_inviteButton->setIcon(QIcon(resources + QStringLiteral("new_user_16x16.svg")));
    m_inviteButton->setIconSize(QSize(16, 16));
    m_inviteButton->setFixedSize(190, 50);
    // The session manager and the language are looked up at each click, so a later change of
    // either is respected.
    connect(m_inviteButton, &QAbstractButton::clicked, this, [factory] {
        if (SessionManager* session = factory->sessionManager())
            session->openWebPage(SessionManager::InviteEmail, factory->settings()->language());
    });
    panel->addWidget(m_inviteButton, 0, Qt::AlignCenter);

    m_searchWidget = new SearchWidget(m_leftPanel);
    m_searchWidget->setFixedHeight(44);
    connect(m_searchWidget, &SearchWidget::searchTypeChanged, this, &ConversationsPage::setSearchType);
    connect(m_searchWidget, &SearchWidget::textChanged, this, &ConversationsPage::setSearchPredecate);
    // Only the search result pages are ConversationView objects themselves. On the tabs and
    // follow-up pages the cast gives null and the request does nothing.
    connect(m_searchWidget, &SearchWidget::resultsRequested, this, [this] {
        if (auto* results = qobject_cast<ConversationView*>(m_lists->currentWidget()))
            results->focusFirstRow();
    });
    connect(m_searchWidget, &SearchWidget::createConversationClicked, this,
            &ConversationsPage::createConversationClicked);
    panel->addWidget(m_searchWidget);

    m_lists = new QStackedLayout;
    m_lists->setContentsMargins(0, 0, 0, 0);
    m_lists->setSpacing(0);
    panel->addLayout(m_lists);

    m_conversationModel = new ConversationModel(talk, accounts, statuses, m_birthdays, this);
    m_activityView = createListView(m_conversationModel, conversationParts);
    m_activityView->setObjectName(QStringLiteral("activityView"));
    setEmptyList(m_activityView, QStringLiteral("chat_gray_16x16.svg"), tr("No chat history"));
    // The model is not touched here; the birthday controller is told to drop the entry. It is held
    // by a QPointer, so it may be gone by then.
    connect(m_activityView, &ConversationView::birthdayCloseButtonClicked, this, [this](const QModelIndex& index) {
        if (m_birthdays)
            m_birthdays->removeBirthday(rowJid(index));
    });

    auto* calls = new CallsView(factory->callsModel(), factory->mediaEngine(), 0, this);
    calls->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(calls, &CallsView::showProfile, this, &ConversationsPage::viewProfileRequest);
    connect(calls, &CallsView::showConversation, this, &ConversationsPage::openConversation);
    // The Activity tab stacks the calls above the conversation list; the tab takes the place of a
    // bare list view in createTabs().
    auto* activityTab = new QWidget;
    auto* activityLayout = new QVBoxLayout(activityTab);
    activityLayout->setContentsMargins(0, 0, 0, 0);
    activityLayout->setSpacing(0);
    activityLayout->addWidget(calls);
    activityLayout->addWidget(m_activityView);

    m_rosterModel = new RosterItemModel(talk, accounts, statuses, this);
    m_contactsView = createListView(m_rosterModel, contactParts);
    m_contactsView->setObjectName(QStringLiteral("contactsView"));
    // Adds the first page of the stack, index 0 (TabsPage), so it has to stay ahead of the other
    // addWidget() calls on m_lists.
    createTabs(activityTab);

    // Wrapped in a panel with the left panel's own margins, which puts the same 10-pixel gap above
    // the list inside its page.
    auto* followupPanel = new QWidget(this);
    auto* followupLayout = new QVBoxLayout(followupPanel);
    followupLayout->setContentsMargins(panel->contentsMargins());
    followupLayout->setSpacing(panel->spacing());
    m_followupModel = new FollowupModel(talk, accounts, statuses, this);
    m_followupView = createListView(m_followupModel, conversationParts);
    m_followupView->setObjectName(QStringLiteral("followupView"));
    setEmptyList(m_followupView, QStringLiteral("followup_gray_16x16.svg"), tr("No follow up"));
    followupLayout->addWidget(m_followupView);
    m_lists->addWidget(followupPanel);

    m_localSearchModel = new LocalSearchModel(talk, accounts, statuses, this);
    // Set up by hand because createListView() makes a plain ConversationView; the connections are
    // the same, plus the step on to the remote search.
    m_localSearchView = new SearchView(this);
    m_localSearchView->setObjectName(QStringLiteral("localSearchView"));
    auto* localDelegate = new ConversationItemDelegate;
    localDelegate->partMask = contactParts;
    m_localSearchView->setItemDelegate(localDelegate);
    m_localSearchView->setModel(m_localSearchModel);
    m_localSearchView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_localSearchView, &ConversationView::avatarClicked, this, &ConversationsPage::showProfile);
    connect(m_localSearchView, &ConversationView::itemClicked, this, &ConversationsPage::showChat);
    connect(m_localSearchView, &ConversationView::contextMenuRequested, this, &ConversationsPage::contextMenuRequested);
    connect(m_localSearchView, &SearchView::remoteSearchClicked, this, &ConversationsPage::searchRemotely);
    m_lists->addWidget(m_localSearchView);

    // Remote results get the smallest part mask and no context menu connection, unlike the other
    // lists.
    m_remoteSearchModel = new RemoteSearchModel(talk, accounts, factory->sessionManager(), this);
    m_remoteSearchView = new SearchView(this);
    m_remoteSearchView->setObjectName(QStringLiteral("remoteSearchView"));
    m_remoteSearchView->setSearchMode(SearchView::RemoteSearch);
    auto* remoteDelegate = new ConversationItemDelegate;
    remoteDelegate->partMask = remoteResultParts;
    m_remoteSearchView->setItemDelegate(remoteDelegate);
    m_remoteSearchView->setModel(m_remoteSearchModel);
    connect(m_remoteSearchView, &ConversationView::avatarClicked, this, &ConversationsPage::showProfile);
    connect(m_remoteSearchView, &ConversationView::itemClicked, this, &ConversationsPage::showChat);
    m_lists->addWidget(m_remoteSearchView);

    m_divider = WidgetUtils::createVerticalLine(QColor("#E1E3E6"), this, 2);
    inner->addWidget(m_divider);

    // From here on this page owns the chat side, whichever constructor was used.
    m_chatPage->setParent(this);
    // The way back from the chat side: however a conversation was opened, the lists learn of it
    // through this signal and not from the click.
    connect(m_chatPage, &ConversationPageConentWidget::currentConversationChanged, this,
            &ConversationsPage::handleCurrentConversationChanged);
    // Sending a message or an edit ends the search.
    connect(m_chatPage, &ConversationPageConentWidget::messageSent, m_searchWidget, &SearchWidget::reset);
    connect(m_chatPage, &ConversationPageConentWidget::callRequest, this, &ConversationsPage::callRequest);
    connect(m_chatPage, &ConversationPageConentWidget::viewProfileRequest, this,
            &ConversationsPage::viewProfileRequest);
    connect(m_chatPage, &ConversationPageConentWidget::toggleFollowUpRequest, this, &ConversationsPage::toggleFollowUp);
    connect(m_chatPage, &ConversationPageConentWidget::declineFriendRequest, this,
            &ConversationsPage::declineFriendRequest);
    connect(m_chatPage, &ConversationPageConentWidget::blockContactRequest, this, &ConversationsPage::blockContact);
    connect(m_chatPage, &ConversationPageConentWidget::markAsSpamContactRequest, this,
            &ConversationsPage::markAsSpamContact);
    connect(m_chatPage, &ConversationPageConentWidget::showParticipantMenu, this,
            &ConversationsPage::openParticipantMenu);
    m_chatPage->setAccountsController(accounts);
    m_chatPage->setStatusController(statuses);
    m_chatPage->setSessionManager(factory->sessionManager());
    // The stretch of 1 gives the chat side the width left over by the fixed left panel and the
    // divider.
    inner->addWidget(m_chatPage, 1);

    setLayout(outer);
    // Without a session manager no logout is reported and the models are not emptied here. On
    // logout all five are cleared, so the next account does not start with the old rows.
    if (SessionManager* session = factory->sessionManager()) {
        connect(session, &SessionManager::loggedOut, this, [this] {
            for (QStandardItemModel* model :
                 std::initializer_list<QStandardItemModel*>{m_rosterModel, m_conversationModel, m_localSearchModel,
                                                            m_remoteSearchModel, m_followupModel})
                model->clear();
        });
    }
}

// The common setup of the activity, contacts and follow-up lists: a delegate limited to partMask
// and the same three reactions to avatar, row and context menu. Setting the model also gives the
// view the selection model that alignCurrentRow() needs.
ConversationView* ConversationsPage::createListView(AbstractConversationModel* model, int partMask)
{
    auto* view = new ConversationView(this);
    auto* delegate = new ConversationItemDelegate;
    delegate->partMask = partMask;
    view->setItemDelegate(delegate);
    view->setModel(model);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &ConversationView::avatarClicked, this, &ConversationsPage::showProfile);
    connect(view, &ConversationView::itemClicked, this, &ConversationsPage::showChat);
    connect(view, &ConversationView::contextMenuRequested, this, &ConversationsPage::contextMenuRequested);
    return view;
}

void ConversationsPage::setEmptyList(ConversationView* view, const QString& picture, const QString& text)
{
    view->setEmptyListPixmap(QIcon(resources + picture).pixmap(QSize(80, 80)));
    view->setEmptyListText(text);
    view->setEmptyListFont(Fonts::normal10());
    view->setEmptyListTextColor(Qt::gray);
}

// Needs m_contactsView and m_lists to exist. The tab order is relied on elsewhere: the unread
// counters use 0 for Activity and 1 for Contacts, and alignCurrentRow() takes tab 0 as the
// activity list.
void ConversationsPage::createTabs(QWidget* activityTab)
{
    m_tabWidget = new TabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("listTabs"));
    const QSize iconSize(32, 20);
    m_tabWidget->setIconSize(iconSize);
    m_tabWidget->addTab(activityTab, tabIcon(QStringLiteral("activity"), iconSize), tr("Activity"));
    m_tabWidget->addTab(m_contactsView, tabIcon(QStringLiteral("contacts"), iconSize), tr("Contacts"));
    m_tabWidget->setTabPosition(QTabWidget::North);
    m_tabWidget->setDocumentMode(true);
    m_tabWidget->tabBar()->setExpanding(true);
    m_lists->addWidget(m_tabWidget);
}

void ConversationsPage::setListPage(int page)
{
    // The page changes before the reset, so if the reset reports NoSearch, setSearchType() finds
    // the new page current and keeps it.
    showListPage(page);
    m_searchWidget->reset();
}

int ConversationsPage::listPage() const
{
    return m_lists->currentIndex();
}

// Leaves the typed search alone, so that setSearchType() can use it while a search is running.
void ConversationsPage::showListPage(int page)
{
    m_lists->setCurrentIndex(page);
    // Done for the search pages too, so closing a search lands on Activity even if it was started
    // from Contacts.
    m_tabWidget->setCurrentIndex(0);
    const bool followup = page == FollowupPage;
    m_searchWidget->setVisible(!followup);
    // The chat page cannot see the stack, so it is told which kind of list stands beside it.
    m_chatPage->followupListShown = followup;
}

QString ConversationsPage::currentConversation() const
{
    return m_chatPage->currentConversation();
}

// An empty JID means no open conversation; when the chat page reports it, the lists drop their
// selection.
void ConversationsPage::clearCurrentConversation()
{
    m_chatPage->setCurrentConversation(QString());
}

void ConversationsPage::openConversation(const QString& jid)
{
    // Switching only on a different JID keeps a repeated click from setting the same conversation
    // again.
    if (jid != m_chatPage->currentConversation())
        m_chatPage->setCurrentConversation(jid);
    // The chat already shown is asked for again: its newest messages, which are then read.
    else if (ChatMessagesView* view = m_chatPage->chatView(jid))
        view->scrollToBottom();
}

void ConversationsPage::startAudioCall(const QString& jid)
{
    if (jid.isEmpty())
        return;
    // Must come first: makeCall() takes no JID and works on the conversation the chat page has
    // open.
    openConversation(jid);
    // The chat page's own call slot, with its device and group-size checks.
    m_chatPage->makeCall(false);
}

bool ConversationsPage::isChatFocused(const QString& jid) const
{
    return m_chatPage->isConversationActive(jid);
}

void ConversationsPage::setActivityUnreadCount(qint64 count)
{
    m_tabWidget->setUnreadCount(0, count);
}

void ConversationsPage::setContactsUnreadCount(qint64 count)
{
    m_tabWidget->setUnreadCount(1, count);
}

// The divider is a widget of its own and has to be hidden along with the panel.
void ConversationsPage::setFullScreenCall(bool on)
{
    m_leftPanel->setVisible(!on);
    m_divider->setVisible(!on);
    m_chatPage->setFullScreen(on);
}

void ConversationsPage::setCallPopupVideoVisible(bool visible)
{
    m_chatPage->setCallPopupVideoActive(visible);
}

void ConversationsPage::resetSearch()
{
    m_searchWidget->reset();
}

// Maps the search type to a page. Starting a local search on the tabs stores 0 and shows 2; going
// on to remote shows 3 and leaves the stored 0; NoSearch then returns to 0.
void ConversationsPage::setSearchType(SearchWidget::SearchType type)
{
    const int current = m_lists->currentIndex();
    // Search pages are not remembered, otherwise ending a search could lead back to a result list.
    if (current == TabsPage || current == FollowupPage)
        m_lastListPage = current;
    int target = current;
    switch (type) {
    case SearchWidget::NoSearch:
        target = m_lastListPage;
        break;
    case SearchWidget::LocalSearch:
        target = LocalSearchPage;
        break;
    case SearchWidget::RemoteSearch:
        target = RemoteSearchPage;
        break;
    }
    showListPage(target);
    // Going back to an ordinary list resets the search widget as well. A move between the two
    // search pages does not, so the text stays for searchRemotely() to reuse.
    if (target == TabsPage || target == FollowupPage)
        m_searchWidget->reset();
}

// The text goes only to the view of the active search type; the other view keeps its last text
// until NoSearch empties both.
void ConversationsPage::setSearchPredecate(QString text)
{
    switch (m_searchWidget->searchType()) {
    case SearchWidget::NoSearch:
        m_localSearchView->setSearchPredecate(QString());
        m_remoteSearchView->setSearchPredecate(QString());
        break;
    case SearchWidget::LocalSearch:
        m_localSearchView->setSearchPredecate(text);
        break;
    case SearchWidget::RemoteSearch:
        m_remoteSearchView->setSearchPredecate(text);
        break;
    }
}

void ConversationsPage::searchRemotely()
{
    // The type is set before the text is passed on, because setSearchPredecate() asks the widget
    // for its type. In the other order the text would go to the local results again.
    m_searchWidget->setSearchType(SearchWidget::RemoteSearch);
    setSearchPredecate(m_searchWidget->text());
}

void ConversationsPage::showProfile(QModelIndex index)
{
    const QString jid = rowJid(index);
    if (!jid.isEmpty())
        emit viewProfileRequest(jid);
}

void ConversationsPage::showChat(QModelIndex index)
{
    // Section headers and rows without an id open nothing.
    const QString jid = rowJid(index);
    if (jid.isEmpty())
        return;
    openConversation(jid);
    // Opening the chat from a birthday row counts as having seen the birthday.
    if (index.data(AbstractConversationModel::BirthdayRole).toBool() && m_birthdays)
        m_birthdays->markBirthdayAsSeen(jid);
}

void ConversationsPage::handleCurrentConversationChanged(QString jid)
{
    // Listeners outside the page hear of the change before the lists are aligned.
    emit currentConversationChanged(jid);
    // Both tab views are passed with TabsPage, since they share one page of the stack;
    // alignCurrentRow() tells them apart by the current tab.
    alignCurrentRow(m_activityView, TabsPage, m_conversationModel, jid);
    alignCurrentRow(m_contactsView, TabsPage, m_rosterModel, jid);
    alignCurrentRow(m_followupView, FollowupPage, m_followupModel, jid);
    alignCurrentRow(m_localSearchView, LocalSearchPage, m_localSearchModel, jid);
    alignCurrentRow(m_remoteSearchView, RemoteSearchPage, m_remoteSearchModel, jid);
}

// Moves a list's current row to the open conversation. A visible list that already stands on the
// JID is left alone, which keeps the very row the user clicked; hidden lists are set through the
// model.
void ConversationsPage::alignCurrentRow(ConversationView* view, int page, AbstractConversationModel* model,
                                        const QString& jid)
{
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection)
        return;
    // No open conversation: clear() drops the current row as well as the selection, so no row
    // stays marked.
    if (jid.isEmpty()) {
        selection->clear();
        return;
    }
    const bool shownPage = m_lists->currentIndex() == page;
    if (shownPage && rowJid(view->currentIndex()) == jid) {
        // The list on the hidden tab still follows the open chat.
        if (page != TabsPage)
            return;
        // True when both sides agree: the activity view with tab 0, or the contacts view with
        // another tab. The contacts view with tab 0 gives false == true, so it counts as hidden
        // and is set below.
        const bool shownTab = (view == m_activityView) == (m_tabWidget->currentIndex() == 0);
        if (shownTab)
            return;
    }
    view->setCurrentIndex(model->indexOf(jid));
}

// Each click makes a new pop-up, placed by the button's global rectangle and limited to
// maxGroupParticipants.
void ConversationsPage::createConversationClicked(QRect globalRect)
{
    Factory* factory = Factory::instance();
    auto* popup = new CreateConversationPopup(maxGroupParticipants, factory->talk(), factory->accountsController(),
                                              factory->statusController(), this);
    // Closing the pop-up deletes it; without this, closed pop-ups would pile up as children of the
    // page.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->showAt(globalRect, -1);
}
