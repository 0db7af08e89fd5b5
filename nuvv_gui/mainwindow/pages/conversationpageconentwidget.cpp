/*
 * Builds the conversation page and switches it between chats. The constructor connects the engine,
 * creates the widgets, pickers and shortcuts, and then enters the state without a chat. Opening,
 * switching and closing go through setCurrentConversation, which puts the old text aside as a
 * draft, changes currentConversationJid and refreshes the bars. That jid tells the other methods
 * which timeline, draft and call area are meant, while m_inputIsPrivate tells whether the field
 * holds the chat's own text or that of its private session. OpenChatCache keeps timelines and
 * drafts, and gets new timelines from createChatView.
 */
#include "mainwindow/pages/conversationpageconentwidget.h"

#include "mainwindow/mainwindow.h"
#include "mainwindow/pages/chatstatenotifier.h"
#include "mainwindow/pages/composerpickers.h"
#include "mainwindow/pages/conversationpagesplitter.h"

#include "chat_v2/callmenu.h"
#include "chat_v2/callwidget.h"
#include "chat_v2/chatbottomwidget.h"
#include "chat_v2/chatmessagesview.h"
#include "chat_v2/chatsearchmessageswidget.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "chat_v2/friendrequestwidget.h"
#include "chat_v2/participantsview.h"
#include "chat_v2/privatesessionwidget.h"
#include "activity_v2/createconversationpopup.h"

#include "accountscontroller.h"
#include "factory.h"
#include "models/participantsmodel.h"
#include "settings/settings.h"
#include "shell/application.h"
#include "statuscontroller.h"
#include "storage/chatstateevent.h"
#include "storage/privatesessionevent.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/textsanitizing.h"
#include "widgets/messagebox.h"
#include "widgets/searchlineedit.h"
#include "widgets/widgetutils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The jid travels with each row of the switcher under this role, because the visible text is a
// display name from which the chat could not be told.
constexpr int jidRole = Qt::UserRole + 1;

// One opened-chats switcher serves every page of the process.
QPointer<QCompleter>& openedChatsSwitcher()
{
    // The QPointer turns null when the completer is deleted, which is how showOpenedChats knows
    // that it must make a new one.
    static QPointer<QCompleter> completer;
    return completer;
}

} // namespace

ConversationPageConentWidget::ConversationPageConentWidget(talk::Talk* talk, QWidget* parent,
                                                           ContactInfoHeaderWidget* header, CallWidget* callWidget)
    : QWidget(parent)
    , m_talk(talk)
    , m_chatStates(new ChatStateNotifier(talk, this))
{
    connectEngine();
    createContent(header, callWidget);
    // Calls that began before the page was made rule out a paid call as later ones do.
    if (talk::MediaEngine* media = mediaEngine())
        m_callWidget->setPaidCallEnabled(!media->hasActiveCalls());
    // Comes after createContent, whose input bar the pickers are given.
    createPickers();
    // An empty jid takes the branch without a chat: the placeholder shows and the bars hide. It
    // uses the header, the cache and the layout, so it cannot run before createContent.
    setCurrentConversation(QString());
    createShortcuts();
}

// QWidget's destructor deletes the child widgets only after this class's own members are gone. The
// handler of the recorder's destroyed signal still uses them, hence the explicit deletion here.
ConversationPageConentWidget::~ConversationPageConentWidget()
{
    // A recorder still open reports its end to the page while the page is whole.
    m_pickers->deleteRecorder();
}

void ConversationPageConentWidget::createContent(ContactInfoHeaderWidget* header, CallWidget* callWidget)
{
    // Taken where they would have been made, so that the keyboard's focus order stays.
    if (header)
        header->setParent(this);
    m_header = header ? header : new ContactInfoHeaderWidget(this);
    connectHeader();

    auto* placeholder = new QLabel(this);
    placeholder->setObjectName(QStringLiteral("conversationPlaceholder"));
    placeholder->setPixmap(QIcon(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg")).pixmap(128, 128));
    placeholder->setAlignment(Qt::AlignCenter);
    WidgetUtils::setBackgroundColor(placeholder, Qt::white);

    auto* content = new QWidget(this);
    auto* contentBox = new QVBoxLayout(content);
    contentBox->setContentsMargins(0, 0, 0, 0);
    contentBox->setSpacing(0);

    m_splitter = new Splitter(Qt::Vertical, content);
    // Neither the call area nor the timeline can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(0);

    // A call area handed in without a parent needs no setParent here: addWidget below puts it
    // under the splitter.
    m_callWidget = callWidget ? callWidget : new CallWidget(this);
    // Full screen concerns the whole window, so the request goes to the main window. Without an
    // application or a main window nothing happens.
    connect(m_callWidget, &CallWidget::toggleFullScreen, this, [](bool active) {
        Application* application = Application::instance();
        if (MainWindow* window = application ? application->mainWindow() : nullptr)
            window->toggleFullScreen(active);
    });
    connect(m_callWidget, &CallWidget::openSettings, this, [] {
        if (Application* application = Application::instance())
            application->showSettingsWindow(SettingsDialog::Audio);
    });
    connect(m_callWidget, &CallWidget::showParticipantMenu, this,
            [this](QPoint globalPos, QString jid, QRect indexRect) {
                emit showParticipantMenu(globalPos, jid, 3, indexRect);
            });
    connect(m_callWidget, &CallWidget::toggleChat, this, &ConversationPageConentWidget::updateCallAreaSize);
    connect(m_callWidget, &CallWidget::paidCallRequest, this, &ConversationPageConentWidget::callRequest);
    m_splitter->addWidget(m_callWidget);

    chatViews = new QStackedWidget(this);
    m_splitter->addWidget(chatViews);
    // The cache is given createChatView as a callback, so a timeline it asks for arrives already
    // connected to this page. The stack must exist by now, since the cache receives it too.
    m_openChats = new OpenChatCache(m_talk, m_chatStates, chatViews,
                                    [this](const QString& jid) { return createChatView(jid); }, this);

    m_inputBar = new ChatBottomWidget(this);
    connectInputBar();

    separatorLine = WidgetUtils::createHorizontalLine(QColor(QStringLiteral("#E1E3E6")), this, 1);

    // Of the three rows only the splitter has a stretch factor, so it takes the height left over
    // by the line and the input bar.
    contentBox->addWidget(m_splitter, 10);
    contentBox->addWidget(separatorLine);
    contentBox->addWidget(m_inputBar);

    contentLayout = new QStackedLayout;
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    // The order sets the indexes that setCurrentConversation relies on: 0 is the placeholder, 1
    // the chat.
    contentLayout->addWidget(placeholder);
    contentLayout->addWidget(content);

    m_friendRequestWidget = new FriendRequestWidget(this);
    // The handlers of this bar read currentConversationJid when the button is pressed, not now, so
    // an answer concerns the chat shown at that moment.
    connect(m_friendRequestWidget, &FriendRequestWidget::sendRequest, this,
            [this](QString message) { sendFriendRequest(currentConversationJid, message); });
    connect(m_friendRequestWidget, &FriendRequestWidget::acceptRequest, this,
            &ConversationPageConentWidget::acceptFriendRequest);
    connect(m_friendRequestWidget, &FriendRequestWidget::declineRequest, this,
            [this] { emit declineFriendRequest(currentConversationJid); });
    connect(m_friendRequestWidget, &FriendRequestWidget::blockRequest, this,
            [this](QString message) { emit blockContactRequest(currentConversationJid, message); });
    connect(m_friendRequestWidget, &FriendRequestWidget::markAsSpamRequest, this,
            [this](QString message) { emit markAsSpamContactRequest(currentConversationJid, message); });
    WidgetUtils::setBackgroundColor(m_friendRequestWidget, Qt::white);
    WidgetUtils::setForegroundColor(m_friendRequestWidget, palette().color(QPalette::WindowText));

    m_privateSessionWidget = new PrivateSessionWidget(this);
    connect(m_privateSessionWidget, &PrivateSessionWidget::acceptClicked, this,
            &ConversationPageConentWidget::acceptPrivateSessionRequest);
    connect(m_privateSessionWidget, &PrivateSessionWidget::cancelClicked, this,
            &ConversationPageConentWidget::cancelPrivateSessionRequest);
    WidgetUtils::setBackgroundColor(m_privateSessionWidget, QColor(QStringLiteral("#9c4bc1")));
    WidgetUtils::setForegroundColor(m_privateSessionWidget, Qt::white);

    auto* pageBox = new QVBoxLayout(this);
    pageBox->setContentsMargins(0, 0, 0, 0);
    pageBox->setSpacing(0);
    pageBox->addWidget(m_header);
    pageBox->addWidget(m_friendRequestWidget);
    pageBox->addWidget(m_privateSessionWidget);
    pageBox->addLayout(contentLayout);

    // Giving the page the focus gives it to the input bar, so the user can type at once.
    setFocusProxy(m_inputBar);
}

// Meant to run once, from createContent: Qt keeps repeated connections, and a second run would
// make one click send twice.
void ConversationPageConentWidget::connectInputBar()
{
    connect(m_inputBar, &ChatBottomWidget::textChanged, this, &ConversationPageConentWidget::messageTextChanged);
    connect(m_inputBar, &ChatBottomWidget::sendMessageClicked, this,
            &ConversationPageConentWidget::sendMessageClicked);
    connect(m_inputBar, &ChatBottomWidget::editMessageRequested, this,
            &ConversationPageConentWidget::editMessageRequested);
    connect(m_inputBar, &ChatBottomWidget::sendFilesClicked, this, &ConversationPageConentWidget::sendFilesClicked);
    connect(m_inputBar, &ChatBottomWidget::shareEmoticonClicked, this,
            &ConversationPageConentWidget::shareEmoticonClicked);
    connect(m_inputBar, &ChatBottomWidget::shareStickerClicked, this,
            &ConversationPageConentWidget::shareStickerClicked);
    connect(m_inputBar, &ChatBottomWidget::shareGifyClicked, this, &ConversationPageConentWidget::shareGifyClicked);
    connect(m_inputBar, &ChatBottomWidget::sendVoiceMessageClicked, this,
            &ConversationPageConentWidget::sendVoiceMessageClicked);
    connect(m_inputBar, &ChatBottomWidget::shareContactClicked, this,
            &ConversationPageConentWidget::shareContactClicked);
    connect(m_inputBar, &ChatBottomWidget::cancelClicked, this, &ConversationPageConentWidget::cancelTriggered);
    connect(m_inputBar, &ChatBottomWidget::deleteClicked, this, &ConversationPageConentWidget::deleteMessagesClicked);
}

void ConversationPageConentWidget::createShortcuts()
{
    auto* cancel = new QShortcut(QKeySequence::Cancel, this);
    // The key works only while the focus is in the page or one of its children, so Escape pressed
    // elsewhere in the window does not close a chat.
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, this, &ConversationPageConentWidget::cancelTriggered);
    auto* switcher = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    switcher->setContext(Qt::WidgetWithChildrenShortcut);
    connect(switcher, &QShortcut::activated, this, &ConversationPageConentWidget::showOpenedChats);
}

// Replaces the source of account changes; null just detaches the old one. The page does not own
// the controller: the QPointer becomes null if it is deleted elsewhere.
void ConversationPageConentWidget::setAccountsController(AccountsController* accounts)
{
    // Also keeps the signals single when the same controller is set again; otherwise each change
    // would be handled twice.
    if (m_accounts)
        m_accounts->disconnect(this);
    m_accounts = accounts;
    if (!accounts)
        return;
    connect(accounts, &AccountsController::accountsChanged, this, &ConversationPageConentWidget::accountsChanged);
    connect(accounts, &AccountsController::avatarsChanged, this, &ConversationPageConentWidget::accountsChanged);
}

void ConversationPageConentWidget::setStatusController(StatusController* statuses)
{
    if (m_statuses)
        m_statuses->disconnect(this);
    m_statuses = statuses;
    // A status change takes the same path as a changed account or avatar, so one slot refreshes
    // the page for all three.
    if (statuses)
        connect(statuses, &StatusController::statusesChanged, this, &ConversationPageConentWidget::accountsChanged);
}

void ConversationPageConentWidget::setSessionManager(SessionManager* sessionManager)
{
    if (m_sessionManager)
        m_sessionManager->disconnect(this);
    m_sessionManager = sessionManager;
    // Timelines receive the manager when createChatView makes them. A later change therefore has
    // to be passed to the cache that holds them.
    m_openChats->setSessionManager(sessionManager);
    if (sessionManager)
        connect(sessionManager, &SessionManager::sessionStateChanged, this,
                &ConversationPageConentWidget::sessionStateChanged);
}

ChatMessagesView* ConversationPageConentWidget::chatView(const QString& jid) const
{
    return m_openChats->view(jid);
}

int ConversationPageConentWidget::lastChatState(const QString& jid) const
{
    return m_chatStates->lastState(jid);
}

// Null when no chat is shown, but also when the shown chat has no timeline, as with a paid-call
// chat for which updateCurrentChat makes none. Callers have to check.
ChatMessagesView* ConversationPageConentWidget::shownView() const
{
    return currentConversationJid.isEmpty() ? nullptr : chatView(currentConversationJid);
}

int ConversationPageConentWidget::shownViewState() const
{
    ChatMessagesView* view = shownView();
    // A chat without a timeline counts as being in the normal state.
    return view ? view->viewState() : ChatMessagesView::Normal;
}

// Works on currentConversationJid, so it has to run before setCurrentConversation stores the new
// jid.
void ConversationPageConentWidget::leaveShownChat()
{
    m_inputBar->setSelectionMode(false);
    if (ChatMessagesView* view = shownView()) {
        // While editing, the field holds an old message. It is cleared before keepDraft below,
        // which would otherwise store that text as the chat's draft.
        if (view->viewState() == ChatMessagesView::Edit)
            m_inputBar->clear();
        view->setViewState(ChatMessagesView::Normal);
    }
    keepDraft(currentConversationJid);
    sendChatStateNotificationMessage(currentConversationJid, EventStorage::ChatStateEvent::Inactive);
    // A pause still waiting to be reported must not follow the Inactive state just sent.
    m_chatStates->stopPauseTimer();
}

void ConversationPageConentWidget::keepDraft(const QString& jid)
{
    // The field of a chat the user cannot type in is empty; its draft waits aside.
    if (!m_inputBar->isEnabled())
        return;
    // m_inputIsPrivate picks the place of the text, the chat's own draft or the private session's,
    // so it must still describe the field as it was filled.
    m_openChats->keepDraft(jid, m_inputBar->text(), m_inputIsPrivate);
}

bool ConversationPageConentWidget::isInPrivateSession(const QString& jid) const
{
    return m_talk && !jid.isEmpty() && m_talk->privateSession(jid).isActive();
}

// With "abc" typed when a session begins, keepDraft stores it as the chat's own, the flag turns
// true and the session's text is loaded. When the session ends, its text is dropped, the flag
// turns false and "abc" returns.
void ConversationPageConentWidget::followPrivateSessionDraft(const QString& jid)
{
    const bool inSession = isInPrivateSession(jid);
    if (!inSession)
        m_openChats->dropPrivateDraft(jid);
    // Updates that change nothing stop here; reloading the stored draft would overwrite what was
    // typed since.
    if (jid != currentConversationJid || inSession == m_inputIsPrivate)
        return;
    // The chat's own draft waits aside while the session lasts; the session's text ends with it.
    if (!m_inputIsPrivate)
        keepDraft(jid);
    // Set after keepDraft, which reads the old value, and before restoreDraft, which reads the new
    // one. A disabled field is not filled, yet the flag is right for when it is.
    m_inputIsPrivate = inSession;
    if (!m_inputBar->isEnabled())
        return;
    restoreDraft(jid);
}

void ConversationPageConentWidget::restoreDraft(const QString& jid)
{
    // setText makes the field report a change as typing does; the flag lets the two be told apart
    // while it runs. The earlier value returns when the scope ends.
    const QScopedValueRollback<bool> restoring(m_restoringDraft, true);
    m_inputBar->setText(m_openChats->draft(jid, m_inputIsPrivate));
}

// The one place where the shown chat changes. An empty jid shows the placeholder and closes all
// opened chats.
void ConversationPageConentWidget::setCurrentConversation(const QString& jid)
{
    // Copied, because the member is overwritten below and the branch without a chat still needs
    // the jid of the chat being left.
    const QString previous = currentConversationJid;
    // Going from A to B leaves A here. Going from A to nothing is handled in the else branch, and
    // with no previous chat there is nothing to leave.
    if (!previous.isEmpty() && !jid.isEmpty())
        leaveShownChat();
    currentConversationJid = jid;

    if (!jid.isEmpty()) {
        // Decided before restoreDraft, which uses the flag to choose between the two kept texts.
        m_inputIsPrivate = isInPrivateSession(jid);
        restoreDraft(jid);
        m_openChats->open(jid);
        // Makes the timeline of a newly opened chat, so it must precede shownView in the next
        // line.
        updateCurrentChat();
        setViewState(shownView(), ChatMessagesView::Normal);
        updateContactInfoHeaderData();
        updateContactInfoHeaderButtons();
        updateFriendRequestWidgetData();
        updatePrivateSessionWidgetData();
    } else {
        m_inputBar->setSelectionMode(false);
        // Text being edited is an old message, no draft.
        const ChatMessagesView* left = chatView(previous);
        // "hi" typed in a chat in its normal state is kept. If a message was being edited, nothing
        // is stored and the draft kept earlier stays as it was. Both questions are asked before
        // closeAll and clear.
        if (!previous.isEmpty() && !(left && left->viewState() == ChatMessagesView::Edit))
            keepDraft(previous);
        m_openChats->closeAll();
        m_header->hide();
        m_friendRequestWidget->hide();
        m_privateSessionWidget->hide();
        m_inputBar->clear();
    }

    contentLayout->setCurrentIndex(jid.isEmpty() ? 0 : 1);
    m_header->setSearchVisible(false);
    // Emitted even if jid equals the previous one, so a listener that cares about real changes has
    // to compare, as the voice recorder's does.
    emit currentConversationChanged(jid);
    // Has to follow setCurrentIndex: the stacked layout hides the widget that is not current, and
    // focusShownInput asks whether the input bar is visible.
    focusShownInput(Qt::OtherFocusReason);
}

void ConversationPageConentWidget::focusShownInput(Qt::FocusReason reason)
{
    // Asks whether the bar would show if the page did, so the answer is right even before the page
    // itself is on screen.
    if (m_inputBar->isVisibleTo(this)) {
        m_inputBar->setFocus(reason);
        return;
    }
    // Qt hands the focus to a hidden widget as well; keys typed then would fill an input
    // nobody sees, and Return would send them. The call area, or the chat's pane around it,
    // takes the focus instead, so that the page's own keys (Escape) still work.
    QWidget* focused = window()->focusWidget();
    // Focus that lies outside the input bar, for instance in a search field, is left where it is.
    if (!focused || (focused != m_inputBar && !m_inputBar->isAncestorOf(focused)))
        return;
    if (m_callWidget->isVisibleTo(this))
        m_callWidget->setFocus(reason);
    else if (m_splitter->isVisibleTo(this))
        m_splitter->setFocus(reason);
    else
        focused->clearFocus();
}

// Makes and connects a timeline and returns it without placing it in the stack. The page is its
// first parent.
ChatMessagesView* ConversationPageConentWidget::createChatView(const QString& jid)
{
    Factory* factory = Factory::instance();
    auto* view = new ChatMessagesView(m_talk, jid, m_sessionManager, factory ? factory->emoticonController() : nullptr,
                                      this);
    // sendFiles has three overloads; qOverload names the one that matches the signal's arguments.
    connect(view, &ChatMessagesView::sendFilesRequested, this,
            qOverload<QStringList, qlonglong, bool>(&ConversationPageConentWidget::sendFiles));
    connect(view, &ChatMessagesView::deleteMessagesRequested, this,
            &ConversationPageConentWidget::deleteMessagesRequested);
    connect(view, &ChatMessagesView::editMessageRequested, this, &ConversationPageConentWidget::editMessage);
    connect(view, &ChatMessagesView::resendMessageRequested, this, &ConversationPageConentWidget::resendMessage);
    connect(view, &ChatMessagesView::sendFriendRequestRequested, this,
            &ConversationPageConentWidget::sendFriendRequest);
    connect(view, &ChatMessagesView::viewProfileRequested, this, &ConversationPageConentWidget::viewProfileRequest);
    connect(view, &ChatMessagesView::searchRequested, this, [this] { m_header->setSearchVisible(true); });
    if (Settings* settings = factory ? factory->settings() : nullptr) {
        // The signal tells only of later changes, so the present font is set separately. With the
        // view as receiver, the connection ends when the view is deleted.
        connect(settings, &Settings::defaultChatFontChanged, view, &ChatMessagesView::setDefaultTextFont);
        view->setDefaultTextFont(settings->defaultChatFont());
    }
    // Loading waits for the event loop, by when the caller has finished with the new view. If the
    // view is deleted first, the call is dropped.
    QTimer::singleShot(0, view, &ChatMessagesView::fetchMore);
    return view;
}

// Brings the chat's content on screen: focus, the Active state for the peer, the participants of a
// group, and then either the paid-call area or the timeline.
void ConversationPageConentWidget::updateCurrentChat()
{
    const QString jid = currentConversationJid;
    if (jid.isEmpty())
        return;
    focusShownInput(Qt::OtherFocusReason);
    sendChatStateNotificationMessage(jid, EventStorage::ChatStateEvent::Active);

    QAbstractItemView* participants = m_header->participantsView();
    QAbstractItemModel* oldModel = participants->model();
    // The list is detached before its model is deleted. Only a model with the page as parent, made
    // here for an earlier group, is deleted; one from elsewhere is left to its owner.
    participants->setModel(nullptr);
    if (oldModel && oldModel->parent() == this)
        delete oldModel;
    if (talk::isConferenceJid(jid) && m_talk) {
        auto* model = new ParticipantsModel(m_talk, m_accounts, m_statuses, this);
        model->setConversationJid(jid);
        participants->setModel(model);
    }

    // Such a chat ends here, before ensureView, so no timeline is made for it. With no timeline to
    // mark messages as seen, the engine is told directly that the chat was read.
    if (isPaidCallChat()) {
        showCallArea();
        if (m_talk)
            m_talk->markConversationRead(jid);
        return;
    }
    // The timeline is in place before the call area decides whether it shows.
    ChatMessagesView* view = m_openChats->ensureView(jid);
    if (view)
        chatViews->setCurrentWidget(view);
    showCallArea();
    // Waits for showCallArea, which settles whether the timeline is visible at all.
    if (view)
        view->markConversationSeen();
    updateChatState();
}

QHash<QString, ConversationPageConentWidget::ChatState>::iterator ConversationPageConentWidget::deleteChat(QString jid)
{
    return m_openChats->drop(jid);
}

void ConversationPageConentWidget::closeConversation(const QString& jid)
{
    closeChat(jid, 0);
}

void ConversationPageConentWidget::closeCurrentConversation()
{
    closeChat(currentConversationJid, 0);
}

void ConversationPageConentWidget::closeWithoutSuccessor(const QString& jid)
{
    // Concerns only the shown chat; for another jid nothing is closed.
    if (jid.isEmpty() || jid != currentConversationJid)
        return;
    m_openChats->remove(jid);
    deleteChat(jid);
    closePopups();
    setCurrentConversation(QString());
}

// With A, B and C opened in that order and C shown, closing C brings up B, while closing A sets C
// again.
void ConversationPageConentWidget::closeChat(QString jid, CloseChatHint hint)
{
    if (jid.isEmpty())
        return;
    // A plain close asks first if a private session runs on this device, and leaves the chat open
    // until that is answered. A quiet close skips the question.
    if (hint == 0 && m_talk) {
        const EventStorage::PrivateSessionEvent session = m_talk->privateSession(jid);
        if (session.hasSession() && session.isOnThisDevice()) {
            askToEndPrivateSession(jid);
            return;
        }
    }
    // Taken off the list before takeNewest below, which could otherwise return the very chat being
    // closed.
    m_openChats->remove(jid);
    // A quiet close takes the chat off the opened list but does not drop it from the cache.
    if (hint == 0)
        deleteChat(jid);
    closePopups();
    if (followupListShown)
        emit toggleFollowUpRequest(jid);
    setCurrentConversation(m_openChats->takeNewest());
}

// Active means that the timeline is visible and the keyboard focus is in it, on the page or inside
// the input bar.
bool ConversationPageConentWidget::isConversationActive(const QString& jid) const
{
    ChatMessagesView* view = chatView(jid);
    if (!view || !view->isVisible())
        return false;
    // Qt reports no focus widget while none of the application's windows is active, so a chat
    // visible in the background does not count as active.
    QWidget* focused = QApplication::focusWidget();
    return view->hasFocus() || hasFocus() || (focused && (focused == m_inputBar || m_inputBar->isAncestorOf(focused)));
}

// Each press undoes one step, the innermost first. With a message being edited during a
// full-screen call, the first press ends the editing, the second leaves full screen and the third
// closes the chat.
void ConversationPageConentWidget::cancelTriggered()
{
    ChatMessagesView* view = shownView();
    if (view && view->viewState() != ChatMessagesView::Normal) {
        setViewState(view, ChatMessagesView::Normal);
        return;
    }
    if (m_callWidget->isFullScreenState()) {
        setFullScreen(false);
        return;
    }
    closeChat(currentConversationJid, 0);
}

QCompleter* ConversationPageConentWidget::openedChatsCompleter() const
{
    return openedChatsSwitcher();
}

// Lists the opened chats in a completer's popup; choosing one switches to it. A switcher that
// still exists is reused and only gets new rows.
void ConversationPageConentWidget::showOpenedChats()
{
    const QVector<QString> opened = m_openChats->opened();
    if (opened.isEmpty())
        return;
    QPointer<QCompleter>& completer = openedChatsSwitcher();
    if (!completer) {
        completer = new QCompleter(this);
        completer->setWidget(this);
        QCompleter* created = completer;
        connect(created, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                [this, created](const QModelIndex& index) {
                    const QString jid = index.data(jidRole).toString();
                    // The completer is still emitting its signal here, so it is deleted later, not
                    // at once. The jid is read from the row beforehand.
                    created->deleteLater();
                    setCurrentConversation(jid);
                });
        completer->setModelSorting(QCompleter::UnsortedModel);
        // No row is filtered out; the prefix set below, the shown chat's jid, only decides which
        // row is marked as current.
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        completer->setCompletionRole(jidRole);
        completer->popup()->setFocusPolicy(Qt::StrongFocus);
        auto* escape = new QShortcut(QKeySequence::Cancel, completer->popup());
        connect(escape, &QShortcut::activated, created, &QObject::deleteLater);
        // The page has a shortcut on the same key. When Qt finds more than one match it emits this
        // signal in place of activated, so both close the list.
        connect(escape, &QShortcut::activatedAmbiguously, created, &QObject::deleteLater);
    }
    auto* model = new QStandardItemModel(completer);
    Factory* factory = Factory::instance();
    // Walked backwards to put the newest first: chats opened as A, B, C are listed as C, B, A,
    // with the shown one on top.
    for (auto it = opened.crbegin(); it != opened.crend(); ++it) {
        auto* item = new QStandardItem(Util::isolatedName(factory ? factory->conversationDisplayName(*it) : *it));
        item->setData(*it, jidRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    QAbstractItemModel* oldModel = completer->model();
    completer->setModel(model);
    if (oldModel && oldModel->parent() == completer)
        delete oldModel;
    completer->setCompletionPrefix(currentConversationJid);
    const QPoint centre = rect().center();
    // Centres a popup 200 wide: on a page 800 wide the centre is 399, so it starts at 299.
    completer->complete(QRect(centre.x() - 100, centre.y(), 200, height()));
}

void ConversationPageConentWidget::setFullScreen(bool fullScreen)
{
    closePopups();
    separatorLine->setVisible(!fullScreen);
    m_callWidget->setFullScreenState(fullScreen);
    ChatMessagesView* view = shownView();
    const bool callShown = m_callWidget->isVisible() && m_callWidget->conversationJid() == currentConversationJid;
    const bool chatFocused = view && view->isVisible() && isConversationActive(currentConversationJid);
    // The header changes only if the shown chat's own call is visible or its timeline is active.
    // With no chat or a paid-call chat it is left as it is, so leaving full screen cannot bring up
    // a header that was hidden for another reason.
    if (!currentConversationJid.isEmpty() && !isPaidCallChat() && (callShown || chatFocused))
        m_header->setVisible(!fullScreen);
    // Refreshed after the call area has taken its new state, because the request bars make way for
    // a full-screen call.
    updateFriendRequestWidgetData();
    updatePrivateSessionWidgetData();
}

void ConversationPageConentWidget::setCallPopupVideoActive(bool active)
{
    m_callWidget->setCallPopupVisible(active);
}

void ConversationPageConentWidget::sessionStateChanged(SessionManager::SessionState state)
{
    // The next account to sign in must not find this one's unsent text.
    if (state == SessionManager::LoggedOut)
        m_openChats->clearDrafts();
    // Each open chat catches up on its own once the session is back.
    if (state == SessionManager::Connected && m_talk)
        m_talk->fetchConversations();
    // Done for each state change, not just the two handled above, so the header and the bars
    // follow a lost connection too.
    updateContactInfoHeaderButtons();
    updateFriendRequestWidgetData();
    updatePrivateSessionWidgetData();
}

bool ConversationPageConentWidget::isConnected() const
{
    // No session manager, or one already deleted, counts as not connected.
    return m_sessionManager && m_sessionManager->sessionState() == SessionManager::Connected;
}

talk::MediaEngine* ConversationPageConentWidget::mediaEngine() const
{
    return m_talk ? m_talk->mediaEngine() : nullptr;
}
