/*
 * Builds the window part by part, wires the finished whole to the services and switches between
 * its pages. constructNextPart goes through the parts in a fixed order, since later ones take
 * pieces made by earlier ones; the last step, assemble, lays them out, connects the signals and
 * reads the current figures once. From then on the session, wallet and accounts signals drive the
 * update slots. The navigation list, the status widget and showChat change pages through
 * setCurrentPage, which keeps m_currentPage, the list's row and the stack in step. The window
 * outlives a sign-out, so sessionStateChanged clears what belongs to the session.
 */
#include "mainwindow/mainwindow.h"

#include "editprofile/avatardialog.h"
#include "editprofile/editprofilewidget.h"
#include "mainwindow/callfullscreen.h"
#include "mainwindow/callpopupwidget.h"
#include "mainwindow/combinedearningswidget.h"
#include "mainwindow/connectivitywidget.h"
#include "mainwindow/earningsnetworkwidget.h"
#include "mainwindow/navigationlistwidget.h"
#include "mainwindow/notificationcenter.h"
#include "mainwindow/pages/conversationpageconentwidget.h"
#include "mainwindow/pages/conversationspage.h"
#include "mainwindow/pages/homepage.h"
#include "mainwindow/pages/paidcallpage.h"
#include "mainwindow/refusedchangenotice.h"
#include "mainwindow/statuswidget.h"
#include "mainwindow/zubbcast/adwebview.h"

#include "chat_v2/callwidget.h"
#include "chat_v2/contactinfoheaderwidget.h"
#include "editprofile/editprofilesettingspage.h"
#include "paidcalls/paidcallareawidget.h"
#include "profile/profilewidget.h"

#include "accountscontroller.h"
#include "factory.h"
#include "statuscontroller.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "walletcontroller.h"

#include "util/logging.h"

#include "shell/application.h"
#include "shell/menubar.h"
#include "shell/openglondemand.h"
#include "util/fonts.h"
#include "widgets/applicationstyle.h"
#include "widgets/colorschemeevent.h"
#include "widgets/searchlineedit.h"
#include "widgets/widgetutils.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedLayout>
#include <QWindow>

namespace {

constexpr int leftColumnWidth = 234;
// Only the separators' first colour: event() paints them anew from the colour scheme.
const QColor separatorColor("#22242B");
// The two lines around the content are not in m_separators, so they keep this colour in every
// scheme.
const QColor contentLineColor("#E1E3E6");
// The parts constructNextPart makes, their assembly the last.
constexpr int partCount = 14;

} // namespace

MainWindow::MainWindow(const QString& language, Construction construction, QWidget* parent)
    : QMainWindow(parent)
    , m_language(language)
{
    setAttribute(Qt::WA_NativeWindow);
    setAutoFillBackground(true);
    // Made in parts, the window leaves the constructor without its pages, and the caller goes on
    // with constructNextPart until it returns true.
    if (construction == Construction::Whole) {
        while (!constructNextPart()) { }
    }
}

bool MainWindow::constructNextPart()
{
    if (isWhole())
        return true;
    // Each part keeps within about 15 ms on a quiet machine, so that a key waits little. The
    // pieces a page takes later are made without a parent, so that they follow the widgets
    // made before them in the keyboard's focus order, as in a page made whole.
    Factory* factory = Factory::instance();
    // The counter moves on before the part is made. Cases 0 to 12 are the first 13 parts and the
    // default is the 14th, so isWhole() is already true while assemble() runs. A new part needs
    // its own case and a partCount one higher, or the window counts as whole before it is
    // assembled.
    switch (m_partsMade++) {
    case 0:
        createNotificationCenter();
        createMenuBar();
        return false;
    case 1:
        m_leftColumn = createLeftColumn();
        return false;
    case 2:
        m_adWebView = createAdWebView();
        return false;
    case 3:
        m_homePage = createHomePage();
        return false;
    case 4:
        // The piece has no parent yet, so loosePart notes it: should the window go before a page
        // takes the piece, the destructor deletes it.
        m_paidCallArea = loosePart(new PaidCallAreaWidget(factory->accountsController(), factory->sessionManager()));
        return false;
    case 5:
        m_paidCallPage = createPaidCallPage();
        return false;
    case 6:
        m_chatHeader = loosePart(new ContactInfoHeaderWidget);
        return false;
    case 7:
        m_chatCallWidget = loosePart(new CallWidget);
        return false;
    case 8:
        // Takes the header and the call area of the two parts before, so it cannot move ahead of
        // them.
        m_chatSide =
            loosePart(new ConversationPageConentWidget(factory->talk(), nullptr, m_chatHeader, m_chatCallWidget));
        return false;
    case 9:
        // Needs m_chatSide from the part before and the navigation list from the left column,
        // whose clicks it connects to.
        m_conversationsPage = createConversationsPage();
        return false;
    case 10:
        m_profileForm = loosePart(new EditProfileSettingsPage(factory->accountsController()));
        return false;
    case 11:
        m_profilePreview =
            loosePart(new ProfileWidget(factory->talk(), factory->accountsController(), factory->statusController()));
        return false;
    case 12:
        m_editProfileWidget = createEditProfilePage();
        return false;
    default:
        assemble();
        return true;
    }
}

bool MainWindow::isWhole() const
{
    return m_partsMade >= partCount;
}

AdWebView* MainWindow::createAdWebView()
{
    Factory* factory = Factory::instance();
    auto* view = new AdWebView(factory->sessionManager(), factory->settings(), this);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    view->setAutoFillBackground(true);
    // The view is told of each change of the application's state or of the focus window; session
    // changes reach it through sessionStateChanged. With the view as receiver, both connections
    // end when it is deleted.
    connect(qApp, &QGuiApplication::applicationStateChanged, view, &AdWebView::stateChanged);
    connect(qApp, &QGuiApplication::focusWindowChanged, view, &AdWebView::stateChanged);
    return view;
}

// The order matters: the layout and the stack come first, as CallFullScreen and the slots use
// them, then the connections, then one call of the update slots. Those calls fetch the values
// whose signals came while the window was still in parts.
void MainWindow::assemble()
{
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    m_centralGrid = grid;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_leftColumn, 1, 0);

    auto* right = new QWidget(central);
    right->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(right, Qt::white);
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    QWidget* contentLine = WidgetUtils::createVerticalLine(contentLineColor, right, 2);
    rightLayout->addWidget(contentLine);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(m_adWebView);
    QWidget* adLine = WidgetUtils::createHorizontalLine(contentLineColor, right, 2);
    content->addWidget(adLine);
    m_pages = new QStackedLayout;
    // The order in the stack is not that of the Pages enum: index 1 here is the Call page, while
    // Pages has Chat as 1, and Chat and FollowUp share one widget. So pages are chosen by widget,
    // never by index. The first one added becomes the current one, which agrees with m_currentPage
    // starting at Home.
    for (QWidget* page : {static_cast<QWidget*>(m_homePage), static_cast<QWidget*>(m_paidCallPage),
                          static_cast<QWidget*>(m_conversationsPage), static_cast<QWidget*>(m_editProfileWidget)})
        m_pages->addWidget(page);
    // Only the shown page holds the window wide: the Call page's dial pad and call area
    // would otherwise keep the window from narrowing on every page.
    WidgetUtils::sizeOnlyTheShownPage(m_pages);
    content->addLayout(m_pages, 1);
    rightLayout->addLayout(content, 1);
    grid->addWidget(right, 1, 1);
    grid->setColumnStretch(1, 1);
    setCentralWidget(central);

    Factory* factory = Factory::instance();
    const QPointer<talk::MediaEngine> media = factory->mediaEngine();
    // Gets the widgets around the page and a test that holds while the conversations page is shown
    // and its current conversation has a call. The engine is held by a QPointer, so the test turns
    // false once the engine is deleted.
    m_fullScreen = new CallFullScreen(this, {m_adWebView, m_leftColumn, contentLine, adLine, m_menuBar},
                                      [this, media] {
                                          return currentPageWidget() == m_conversationsPage && media
                                              && media->hasCall(m_conversationsPage->currentConversation());
                                      },
                                      this);

    connectServices();
    connectCalls();
    connectUnreadCounts();
    updateCallsPopupWidget();
    updateEarnings();
    updateNetwork();
    if (Application* app = Application::instance()) {
        connect(app, &Application::screenshotDetected, this, &MainWindow::screenshotDetected);
        if (app->commandLine().hiddenGems)
            installDeveloperShortcuts();
    }
    updateOwnAccount();
    updateUnreadCount();
    // Works only while this window is the active one, and searchRequested ignores it away from the
    // Chat page.
    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    search->setContext(Qt::WindowShortcut);
    connect(search, &QShortcut::activated, this, &MainWindow::searchRequested);
}

void MainWindow::connectServices()
{
    // Made whole first: the slots reach into every part of the window.
    Factory* factory = Factory::instance();
    if (factory->sessionManager())
        connect(factory->sessionManager(), &SessionManager::sessionStateChanged, this,
                &MainWindow::sessionStateChanged);
    connect(factory->accountsController(), &AccountsController::ownAccountChanged, this, &MainWindow::updateOwnAccount);
    WalletController* wallet = factory->walletController();
    connect(wallet, &WalletController::earningsBalanceReceived, this, &MainWindow::updateEarnings);
    connect(wallet, &WalletController::networkSizeReceived, this, &MainWindow::updateNetwork);
    // An added or updated conversation goes to the notification check, while a created one is
    // opened at once. Without a Talk object none of this is connected.
    if (talk::Talk* talk = factory->talk()) {
        connect(talk, &talk::Talk::conversationAdded, this, &MainWindow::onlineConversationReceived);
        connect(talk, &talk::Talk::conversationUpdated, this, &MainWindow::onlineConversationReceived);
        connect(talk, &talk::Talk::conversationCreated, this, &MainWindow::showChat);
        new RefusedChangeNotice(talk, this);
    }
}

MainWindow::~MainWindow()
{
    qCDebug(lcGui) << "Main window destroyed";
    // Pieces no page took yet; a piece taken with its page goes with the window.
    for (const QPointer<QWidget>& part : std::as_const(m_looseParts)) {
        if (part && !part->parentWidget())
            delete part.data();
    }
    // Deleting the pop-up can move the focus, and updateCallsPopupWidget would then run in a
    // window half taken down. Both focus signals are therefore cut before the delete.
    disconnect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::updateCallsPopupWidget);
    disconnect(qApp, &QApplication::focusChanged, this, &MainWindow::updateCallsPopupWidget);
    delete m_callPopup;
}

void MainWindow::setVisible(bool visible)
{
    bool remade = false;
    // Only the step from hidden to shown matters here; a repeated show skips the OpenGL check and
    // keeps the native window.
    if (visible && !isVisible() && OpenGlOnDemand::ensure()) {
        // Being native, the window has its window object from construction on, and with it the
        // raster-only surface of the login time.
        QWindow* window = windowHandle();
        // Three cases: a native window with a raster surface is destroyed and made again by the
        // show below; one not yet created only gets another surface type; one that already has a
        // different surface type stays as it is.
        if (window && window->handle() && window->surfaceType() == QSurface::RasterSurface) {
            // A box over the hidden window (a call asked for while signing in) made its native
            // window then, raster-only, which cannot compose the ad's web view: made anew.
            destroy();
            remade = true;
        } else if (window && !window->handle()) {
            window->setSurfaceType(QSurface::RasterGLSurface);
        }
    }
    QMainWindow::setVisible(visible);
    if (remade) {
        // Its boxes stay over it.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The remade window has a new QWindow, so child windows that already have a native
            // window must be tied to it again. Those without one have nothing to tie yet.
            if (child->isWindow() && child->windowHandle())
                child->windowHandle()->setTransientParent(windowHandle());
        }
    }
}

void MainWindow::createMenuBar()
{
    m_menuBar = new MenuBar(this);
    m_menuBar->setBackgroundRole(QPalette::Window);
    m_menuBar->setForegroundRole(QPalette::ButtonText);
    setMenuBar(m_menuBar);
    connect(m_menuBar, &MenuBar::closeClicked, this, &QWidget::close);
    if (Application* app = Application::instance()) {
        connect(m_menuBar, &MenuBar::languageChanged, app, &Application::setLanguage);
        connect(m_menuBar, &MenuBar::quitClicked, app, [app] { app->closeApp(Application::Quit); });
        connect(m_menuBar, &MenuBar::logoutClicked, app, &Application::logout);
        connect(m_menuBar, &MenuBar::settingsClicked, app,
                [app] { app->showSettingsWindow(SettingsDialog::General); });
        connect(m_menuBar, &MenuBar::viewBlockedContactsClicked, app,
                [app] { app->showSettingsWindow(SettingsDialog::BlockedContacts); });
    }
    if (Factory* factory = Factory::instance(); factory && factory->statusController()) {
        StatusController* status = factory->statusController();
        // Presence runs both ways: a choice in the menu goes to the status controller, and the
        // controller's own changes come back to the menu, read afresh from loggedUserStatus() each
        // time.
        connect(m_menuBar, &MenuBar::currentPresenceChanged, status, &StatusController::setPresence);
        connect(status, &StatusController::loggedUserStatusChanged, m_menuBar, [this, status] {
            m_menuBar->setCurrentPresence(nuvv::STATUS_SHOW_TYPE(status->loggedUserStatus().status().presence()));
        });
    }
    m_menuBar->setCurrentLanguage(m_language);
}

QWidget* MainWindow::createLeftColumn()
{
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("leftColumn"));
    column->setFixedWidth(leftColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Factory* factory = Factory::instance();
    m_statusWidget = new StatusWidget(factory ? factory->statusController() : nullptr,
                                      factory ? factory->accountsController() : nullptr, this);
    m_statusWidget->setFixedHeight(70);
    connect(m_statusWidget, &StatusWidget::editProfileClicked, this, [this] { setCurrentPage(EditProfile); });
    connect(m_statusWidget, &StatusWidget::showAvatarDialog, this, &MainWindow::showAvatarDialog);
    layout->addWidget(m_statusWidget);
    layout->addWidget(addSeparator(column));

    m_earningsNetwork = new EarningsNetworkWidget(this);
    WalletController* wallet = factory->walletController();
    // Once a bubble has been processed, the wallet is asked to reset that delta; the widget does
    // not reset the wallet's figure itself.
    connect(m_earningsNetwork, &EarningsNetworkWidget::earningsDeltaProcessed, wallet,
            &WalletController::requestResetEarningsDelta);
    connect(m_earningsNetwork, &EarningsNetworkWidget::networkDeltaProcessed, wallet,
            &WalletController::requestResetNetworkDelta);
    layout->addWidget(m_earningsNetwork);
    layout->addWidget(addSeparator(column));

    m_navigationList = new NavigationListWidget(column);
    m_navigationList->setObjectName(QStringLiteral("navigationList"));
    // The rows of the list are the values of Pages, 0 to 3, so the enum's order and the list's
    // order must change together. setCurrentPage sets the row in turn, but m_currentPage is
    // already the new page then, so the call that comes back returns at once.
    connect(m_navigationList, &NavigationListWidget::currentRowChanged, this, [this](int row) {
        // A cleared selection (the profile editor) names no page.
        if (row >= Home && row <= FollowUp)
            setCurrentPage(Pages(row));
    });
    layout->addWidget(m_navigationList);
    layout->addWidget(addSeparator(column));

    m_combinedEarnings = new CombinedEarningsWidget(factory->combinedEarningsModel(), this);
    connect(m_combinedEarnings, &CombinedEarningsWidget::showCallPage, this, [this] { setCurrentPage(Call); });
    // The stretch gives this widget the height that the others in the column leave.
    layout->addWidget(m_combinedEarnings, 1);

    m_connectivityWidget = new ConnectivityWidget(this);
    m_connectivityWidget->setFixedHeight(40);
    // Follows the session from its making on: the window may be assembled only after the
    // session moved on.
    if (SessionManager* session = factory ? factory->sessionManager() : nullptr) {
        m_connectivityWidget->setConnectivityState(session->sessionState());
        connect(session, &SessionManager::sessionStateChanged, m_connectivityWidget,
                &ConnectivityWidget::setConnectivityState);
    } else {
        m_connectivityWidget->setConnectivityState(SessionManager::NotReachable);
    }
    layout->addWidget(m_connectivityWidget);
    return column;
}

QWidget* MainWindow::addSeparator(QWidget* parent)
{
    QWidget* line = WidgetUtils::createHorizontalLine(separatorColor, parent, 2);
    // Noted so that event() can recolour the line when the scheme changes; the QPointer in the
    // list turns null if the line is deleted first.
    m_separators.append(line);
    return line;
}

HomePage* MainWindow::createHomePage()
{
    Factory* factory = Factory::instance();
    auto* page = new HomePage(factory->myZubbModel(), factory->doGoodController(), factory->walletController(),
                              factory->myZubbController(), this);
    WidgetUtils::setBackgroundColor(page, Qt::white);
    page->setFocusPolicy(Qt::StrongFocus);
    connect(page, &HomePage::viewProfile, this, &MainWindow::showProfile);
    return page;
}

ConversationsPage* MainWindow::createConversationsPage()
{
    auto* page = new ConversationsPage(m_chatSide, this);
    page->setObjectName(QStringLiteral("conversationsPage"));
    connect(page, &ConversationsPage::showChatRequest, this, &MainWindow::showChat);
    connect(page, &ConversationsPage::viewProfileRequest, this, &MainWindow::showProfile);
    // A click on the row already selected changes no page and so never gets past the check in
    // setCurrentPage. The click signal still comes, so the search is reset then too.
    connect(m_navigationList, &QAbstractItemView::clicked, page, &ConversationsPage::resetSearch);
    return page;
}

QWidget* MainWindow::currentPageWidget() const
{
    return m_pages->currentWidget();
}

void MainWindow::setCurrentPage(MainWindow::Pages page)
{
    if (page == m_currentPage)
        return;
    // Set before the list's row: the row change can call this method again, and the check above
    // ends that second call.
    m_currentPage = page;
    m_navigationList->setCurrentRow(page);
    switch (page) {
    case Home:
        m_pages->setCurrentWidget(m_homePage);
        m_homePage->setFocus(Qt::OtherFocusReason);
        break;
    case Call:
        m_pages->setCurrentWidget(m_paidCallPage);
        m_paidCallPage->showCurrentCall();
        m_paidCallPage->setFocus(Qt::OtherFocusReason);
        break;
    case EditProfile:
        // Loaded at each opening, before the page is shown, so the form starts from the account as
        // it is now.
        m_editProfileWidget->loadOwnAccountInfo();
        m_pages->setCurrentWidget(m_editProfileWidget);
        m_navigationList->clearSelection();
        break;
    // Chat and FollowUp show the same widget and differ only in the list beside the conversation.
    default:
        m_pages->setCurrentWidget(m_conversationsPage);
        m_conversationsPage->setListPage(page == FollowUp ? ConversationsPage::FollowupPage
                                                          : ConversationsPage::TabsPage);
        break;
    }
    m_paidCallPage->closePopups();
    // Each change of page drops the open conversation, also between Chat and FollowUp. Whoever
    // wants a conversation open must ask for it after the change, as showChat does.
    m_conversationsPage->clearCurrentConversation();
    updateUnreadCount();
    updateCallsPopupWidget();
}

// openConversation comes last because setCurrentPage clears the current conversation. A chat asked
// for from FollowUp moves to the Chat page first, although both show the same widget.
void MainWindow::showChat(const QString& conversationJid)
{
    toggleFullScreen(false);
    if (m_currentPage != Chat)
        setCurrentPage(Chat);
    activateMainWindow();
    m_conversationsPage->openConversation(conversationJid);
}

void MainWindow::searchRequested()
{
    if (m_currentPage == Chat)
        m_conversationsPage->searchWidget()->searchField()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setCorrectLanguageAction(const QString& language)
{
    m_language = language;
    m_menuBar->setCurrentLanguage(language);
}

void MainWindow::logout()
{
    // Only hides the window and closes the avatar dialog; the counters, notifications and call
    // history are cleared by sessionStateChanged when the session is wrapping up.
    hide();
    if (m_avatarDialog)
        m_avatarDialog->reject();
}

void MainWindow::activateMainWindow()
{
    // Only the minimised flag is taken out, so a window that was maximised before comes back
    // maximised. Otherwise show() goes through setVisible and its OpenGL check.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::updateEarnings()
{
    const WalletController* wallet = Factory::instance()->walletController();
    // Money on hold counts in the total but cannot be cashed out: a balance of 12.50 with 2.50 on
    // hold shows 12.50 in the counter and 10.00 on the Home page.
    m_homePage->setCashoutAmount(wallet->earningsBalance() - wallet->onHoldEarningsBalance());
    m_earningsNetwork->setEarningsTotal(wallet->earningsBalance(), 2);
    // Only growth beyond what the counter already shows is news.
    const double shown = m_earningsNetwork->earningsDelta();
    // The shown delta must be read before setEarningsDelta replaces it. With 0.02 shown and 0.05
    // in the wallet, 0.03 is news. After a reset the widget gives -1, and the first figure counts
    // as 0, so a sign-in does not announce old earnings.
    const double earned = qFuzzyCompare(shown, -1.0) ? 0.0 : wallet->earningsDelta() - shown;
    m_earningsNetwork->setEarningsDelta(wallet->earningsDelta(), 4);
    m_notificationCenter->earningsNotification(earned);
}

void MainWindow::updateNetwork()
{
    const WalletController* wallet = Factory::instance()->walletController();
    m_earningsNetwork->setNetworkTotal(wallet->networkSize(), 0);
    const int shown = m_earningsNetwork->networkDelta();
    // Works as in updateEarnings: 3 shown and 5 in the wallet make 2 new members, and -1 after a
    // reset makes 0.
    const int grown = shown < 0 ? 0 : wallet->networkDelta() - shown;
    m_earningsNetwork->setNetworkDelta(wallet->networkDelta(), 0);
    m_notificationCenter->networkNotification(grown);
}

// Each state refreshes the ad view and the unread count; the clearing below belongs to WrappingUp
// alone.
void MainWindow::sessionStateChanged(SessionManager::SessionState state)
{
    m_adWebView->stateChanged();
    updateUnreadCount();
    if (state != SessionManager::WrappingUp)
        return;
    m_notificationCenter->removeNotifications();
    // Puts the shown deltas back to -1, so the first figures of the next session are not taken for
    // growth.
    m_earningsNetwork->reset();
    // Also closes the pop-ups and the open conversation by way of setCurrentPage, and the next
    // sign-in starts on Home.
    if (m_currentPage != Home)
        setCurrentPage(Home);
    m_paidCallPage->clearHistory();
}

bool MainWindow::event(QEvent* event)
{
    // Colours are set when the window is first polished and again at each change of scheme. Under
    // a style that is not an ApplicationStyle they stay as they were made.
    if (event->type() == QEvent::Polish || event->type() == ColorSchemeEvent::EventType) {
        if (auto* style = qobject_cast<ApplicationStyle*>(this->style())) {
            const auto scheme = style->colorScheme();
            WidgetUtils::setBackgroundColor(this, ApplicationStyle::colorSchemeColor(scheme, backgroundRole()));
            for (const QPointer<QWidget>& separator : qAsConst(m_separators)) {
                if (separator)
                    WidgetUtils::setBackgroundColor(separator,
                                                    ApplicationStyle::colorSchemeColor(scheme, QPalette::Highlight));
            }
            WidgetUtils::setForegroundColor(m_leftColumn,
                                            ApplicationStyle::colorSchemeColor(scheme, QPalette::WindowText));
            WidgetUtils::setBackgroundColor(m_menuBar, ApplicationStyle::colorSchemeColor(scheme, backgroundRole()));
            WidgetUtils::setForegroundColor(m_menuBar,
                                            ApplicationStyle::colorSchemeColor(scheme, QPalette::WindowText));
        }
    }
    const bool handled = QMainWindow::event(event);
    // The layout has just set the least size its pages need.
    if (event->type() == QEvent::LayoutRequest)
        fitMinimumToScreen();
    return handled;
}
