/*
 * Runs the sign-in window and the first-use steps behind it as one dialog, whose stacked pages
 * share a header and a button bar. Requests from the sign-in form go out as signals, and the owner
 * answers through the showLogin calls until showOnboardingPage hands over the account and avatar.
 * From then on nextButtonClicked and previousButtonClicked choose the step, and setCurrentPage
 * puts it on screen, deriving visibility, texts, size and focus from m_currentPage. m_ownAccount
 * and m_avatar decide which steps are left out. finish() drops the chosen picture, closes the
 * window and emits onboardingDone; until closing is allowed, the close button only minimizes.
 */
#include "login/loginwizard.h"

#include "login/loginpage.h"
#include "login/picturelabel.h"
#include "login/onboardingchooseprofilepicturepage.h"
#include "login/onboardingconsent.h"
#include "login/onboardingdevices.h"
#include "login/onboardingprofile.h"
#include "login/onboardingprofilepicturepage.h"
#include "login/onboardingstepwidget.h"

#include "editprofile/avatardialog.h"
#include "factory.h"
#include "requests/avataruploadrequest.h"
#include "requests/updateownaccountrequest.h"
#include "shell/menubar.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/clock.h"
#include "util/filewrite.h"
#include "util/fonts.h"
#include "util/logging.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/widgetutils.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window's whole size on the sign-in page; its width also serves the personal info step, see
// sizeHint().
const QSize loginSize(440, 480);
// Longest side, in pixels, of the picture that is previewed and uploaded.
const int pictureSide = 350;
const QColor titleColor(QStringLiteral("#23272f"));

} // namespace

// Builds the frame that all pages share. The final setCurrentPage(Login) touches the header
// labels, the buttons, the menu bar and the scroller, so it has to stay behind the creation of all
// of them.
LoginWizard::LoginWizard(const QString& language, QWidget* parent)
    : QDialog(parent)
    , m_language(language)
{
    setObjectName(QStringLiteral("LoginWizard"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, Qt::white);

    m_header = createHeader();

    m_loginPage = new LoginPage(language, this);
    connect(m_loginPage, &LoginPage::loginRequested, this, &LoginWizard::loginRequested);
    connect(m_loginPage, &LoginPage::cancelRequested, this, &LoginWizard::loginCancelled);
    connect(m_loginPage, &LoginPage::forgotPasswordRedirect, this, &LoginWizard::forgotPasswordRedirect);
    // The onboarding pages follow a sign-in: they are made when first shown
    // (makeOnboardingPages), not before the login window's first frame.
    m_pages = new QStackedWidget(this);
    // setCurrentPage uses the page's enumerator as the index in this stack, so the sign-in page
    // has to go in first.
    m_pages->addWidget(m_loginPage);

    m_buttonBar = createButtonBar();

    // The menu is cut down to what makes sense before a sign-in: no contacts or roster actions,
    // and its settings entry asks for the proxy settings.
    m_menuBar = new MenuBar(this);
    m_menuBar->setContactsMenuVisible(false);
    m_menuBar->changeSettingsText();
    m_menuBar->setRosterActionsVisible(false);
    connect(m_menuBar, &MenuBar::quitClicked, this, &LoginWizard::quitRequested);
    connect(m_menuBar, &MenuBar::settingsClicked, this, &LoginWizard::systemProxySettingsRequested);
    connect(m_menuBar, &MenuBar::languageChanged, this, &LoginWizard::languageChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A page taller or wider than the screen scrolls between the header and the button bar,
    // which stay on the screen.
    m_pageScroller = new QScrollArea(this);
    m_pageScroller->setObjectName(QStringLiteral("wizardPageScroller"));
    m_pageScroller->setFrameShape(QFrame::NoFrame);
    m_pageScroller->setFocusPolicy(Qt::NoFocus);
    // The page stack grows with the viewport, so a page smaller than the room fills it; scrolling
    // starts only when the page's minimum no longer fits.
    m_pageScroller->setWidgetResizable(true);
    m_pageScroller->viewport()->setAutoFillBackground(false);
    // The scroll area takes ownership of the stack here and becomes its parent's parent in place
    // of the dialog.
    m_pageScroller->setWidget(m_pages);
    layout->addWidget(m_header);
    layout->addWidget(m_pageScroller);
    layout->addWidget(m_buttonBar);
    // Set as the layout's menu bar, it takes its height from the top of the window, outside the
    // rows added above.
    layout->setMenuBar(m_menuBar);
    m_menuBar->setCurrentLanguage(language);

    setCurrentPage(Login);
}

LoginWizard::~LoginWizard()
{
    qCDebug(lcGui) << "Login wizard destroyed";
}

// Builds the header and, along with it, the step indicator, title and subtitle that setCurrentPage
// and updatePageTitle fill in later.
QWidget* LoginWizard::createHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("wizardHeader"));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 10, 20, 0);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(8);
    // The empty third column takes the spare width, which keeps the icon and wordmark together at
    // the left.
    grid->setColumnStretch(2, 1);
    // The icon spans rows 0 to 3 while the wordmark and tagline sit in rows 1 and 2, so the two
    // lines stand about level with its middle.
    grid->addWidget(LoginPictures::label(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg"), QSize(60, 60), header), 0,
                    0, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(LoginPictures::label(QStringLiteral(":/nuvv_gui/login/resources/wordmark.svg"), QSize(232, 32), header),
                    1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(
        LoginPictures::label(QStringLiteral(":/nuvv_gui/login/resources/earn_share_dogood.svg"), QSize(120, 12), header), 2,
        1, Qt::AlignCenter);

    m_stepWidget = new OnboardingStepWidget(header);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("wizardTitle"));
    m_title->setIndent(20);
    m_title->setFont(Fonts::bold14());
    WidgetUtils::setForegroundColor(m_title, titleColor);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("wizardSubtitle"));
    m_subtitle->setIndent(20);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(Fonts::normal10());
    WidgetUtils::setForegroundColor(m_subtitle, titleColor);

    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(grid);
    layout->addWidget(m_stepWidget);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    return header;
}

// Creates the buttons of every step at once; applyVisibility and updatePageTitle then show those
// that belong to the current one.
QWidget* LoginWizard::createButtonBar()
{
    m_previousButton = new Button(tr("Previous"), Button::Grey, this);
    m_previousButton->setObjectName(QStringLiteral("previousButton"));
    connect(m_previousButton, &QAbstractButton::clicked, this, &LoginWizard::previousButtonClicked);
    m_nextButton = new Button(tr("Next"), Button::Green, this);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    connect(m_nextButton, &QAbstractButton::clicked, this, &LoginWizard::nextButtonClicked);
    // Return goes on as Next does from any field of a step that shows Next, before a field
    // (an editable box among them) takes it for itself.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Qt::Key_Return is the main key and Qt::Key_Enter the keypad's, so each needs its own
        // shortcut. They are kept in m_nextShortcuts because applyVisibility has to switch them
        // off where Next is hidden, leaving Return to the sign-in form.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &LoginWizard::returnPressed);
        m_nextShortcuts.append(shortcut);
    }
    m_saveButton = new Button(tr("Save"), Button::Green, this);
    m_saveButton->setObjectName(QStringLiteral("takePictureButton"));
    connect(m_saveButton, &QAbstractButton::clicked, this, &LoginWizard::savePictureClicked);
    m_takePictureButton = new Button(tr("Take picture"), Button::Green, this);
    m_takePictureButton->setObjectName(QStringLiteral("takePictureButton"));
    // m_capturePage is used unchecked: this button shows only on the capture step, which cannot be
    // reached before makeOnboardingPages has run. Ending the stream leads through
    // streamingEnabledChanged to updatePageTitle, which swaps this button for Save.
    connect(m_takePictureButton, &QAbstractButton::clicked, this, [this] {
        m_capturePage->setStreamingEnabled(false);
        emit pictureTaken();
    });

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("wizardButtonBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(5);
    layout->addWidget(m_previousButton);
    layout->addStretch();
    layout->addWidget(m_nextButton);
    layout->addWidget(m_takePictureButton);
    layout->addWidget(m_saveButton);
    return bar;
}

// Makes the five onboarding pages together, once. Their pointers are null until then, so code that
// can run during the sign-in checks them first.
void LoginWizard::makeOnboardingPages()
{
    // One pointer stands for all five, as they are made in the same call; a second run would add
    // every page to the stack again.
    if (m_profilePage)
        return;
    // Each page reads the state it shows when it is made or entered, and follows it from then
    // on, so made late it shows what it would have shown made with the wizard.
    Factory* factory = Factory::instance();
    // Without a factory the pages are still made, with null services passed to them.
    SessionManager* session = factory ? factory->sessionManager() : nullptr;
    talk::MediaEngine* media = factory ? factory->mediaEngine() : nullptr;
    m_devicesPage = new OnboardingDevices(factory ? factory->settings() : nullptr, media,
                                          factory ? factory->audioPlayer() : nullptr, this);
    m_profilePage = new OnboardingProfile(session, this);
    m_picturePage = new OnboardingProfilePicturePage(this);
    m_capturePage = new OnboardingChooseProfilePicturePage(media, this);
    m_consentPage = new OnboardingConsent(session, factory ? factory->settings() : nullptr, this);
    // Streaming starts before the page changes, so that setCurrentPage already finds it on and
    // picks the "Take a picture" title and button rather than those for cropping.
    connect(m_picturePage, &OnboardingProfilePicturePage::takePhotoClicked, this, [this] {
        m_capturePage->setStreamingEnabled(true);
        setCurrentPage(CapturePicture);
    });
    connect(m_picturePage, &OnboardingProfilePicturePage::imageSelected, this, [this](const QPixmap& image) {
        m_capturePage->setPicture(image);
        setCurrentPage(CapturePicture);
    });
    connect(m_capturePage, &OnboardingChooseProfilePicturePage::streamingEnabledChanged, this,
            &LoginWizard::updatePageTitle);
    // While the camera streams, a picture can be taken only once a frame has arrived; a null image
    // disables the button again.
    connect(m_capturePage, &OnboardingChooseProfilePicturePage::pictureChanged, this, [this](const QPixmap& image) {
        m_takePictureButton->setEnabled(m_capturePage->isStreamingEnabled() && !image.isNull());
    });
    // Confirming the consent counts as Next, which on that page leads to finish().
    connect(m_consentPage, &OnboardingConsent::confirmed, this, &LoginWizard::nextButtonClicked);

    // The order is binding, since setCurrentPage passes the enumerator as the index: after the
    // sign-in page at 0 come personal info at 1, devices at 2, profile picture at 3, capture at 4
    // and consent at 5.
    for (QWidget* page : {static_cast<QWidget*>(m_profilePage),
                          static_cast<QWidget*>(m_devicesPage), static_cast<QWidget*>(m_picturePage),
                          static_cast<QWidget*>(m_capturePage), static_cast<QWidget*>(m_consentPage)})
        m_pages->addWidget(page);
    // The scrolled area is as large as the shown page needs, not the largest of them.
    WidgetUtils::sizeOnlyTheShownPage(qobject_cast<QStackedLayout*>(m_pages->layout()));
}

// The one place that changes the page. Its order matters: m_currentPage comes first because
// updatePageTitle and sizeHint read it, and visibility and texts come before fitToScreen because
// they change the heights of the header and button bar that it measures.
void LoginWizard::setCurrentPage(LoginWizard::WizardPage page)
{
    if (page != Login)
        makeOnboardingPages();
    m_currentPage = page;
    m_pages->setCurrentIndex(page);
    m_stepWidget->setCurrentStep(page);
    applyVisibility(page);

    if (page == Devices)
        m_devicesPage->loadSettings();
    // Filled anew on each entry, also when coming back with Previous. The form then shows what was
    // last entered, because updateAccount stores that in m_ownAccount at once.
    if (page == PersonalInfo) {
        m_capturePage->setStreamingEnabled(false);
        m_profilePage->setAccount(m_ownAccount);
    }
    updatePageTitle();
    updateGeometry();

    fitToScreen();
    // A step's page is pinned to its minimum height, the same figure sizeHint() counts, so a
    // window cut down to the screen scrolls the page instead of squeezing it.
    if (page != Login && page != Consent) {
        m_pages->setFixedHeight(m_pages->currentWidget()->minimumSizeHint().height());
    } else {
        // The menu bar and the button bar sit in the same fixed height: the page takes the rest.
        m_pages->setMinimumHeight(0);
        // setFixedHeight on an earlier step set both limits, so both have to be lifted or the page
        // would keep that step's height.
        m_pages->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // Placed now, so that a button whose text changed is not drawn at its old width first.
    layout()->activate();
    // Centred only after the size is final; the second call then deals with a window that would
    // reach past the screen.
    WidgetUtils::centerOnScreen(this);
    WidgetUtils::keepOnScreen(this);
    if (page != Login)
        showPageTop();
}

// Gives the keyboard to the first usable control of the page and scrolls to the top.
void LoginWizard::showPageTop()
{
    // The field that had the keyboard may have gone with the page before: Qt would hand it to
    // the page's last control and scroll down to it.
    QWidget* page = m_pages->currentWidget();
    // The focus chain is a ring through the whole window, not just this page, hence the ancestor
    // test; the walk ends when it is back at the page. isVisibleTo(page) also holds while the
    // window itself is not shown yet.
    for (QWidget* widget = page->nextInFocusChain(); widget && widget != page; widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && widget->isVisibleTo(page) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            // With the tab reason a line edit selects its text, so typing replaces it, just as if
            // the user had tabbed there.
            widget->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    m_pageScroller->verticalScrollBar()->setValue(0);
    m_pageScroller->horizontalScrollBar()->setValue(0);
}

// Runs for Return and Enter on steps that show Next. As the shortcut takes the key before the
// focused widget sees it, a focused button has to be clicked from here: with Previous focused,
// Return goes back and not on.
void LoginWizard::returnPressed()
{
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isVisible() && button->isEnabled()) {
        button->click();
        return;
    }
    if (m_nextButton->isEnabled())
        m_nextButton->click();
}

// Fixes the window at the size it wants, or at what the screen leaves it, and turns scroll bars on
// only for a direction that was cut. sizeHint() has to reflect the new page by now.
void LoginWizard::fitToScreen()
{
    const QSize wanted = sizeHint();
    const QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // The frame is known once the window manager has framed the window (the login page
    // comes first); before, it counts as none.
    const QSize room = available.isEmpty() ? wanted : available.size() - frameGeometry().size() + size();
    const bool tall = wanted.height() > room.height();
    // With that room, a wanted 700x720 is too tall. A 17 pixel scroll bar widens it to 717, and
    // the bound cuts it to 717x641; as 717 is not below 700, the horizontal bar stays off.
    QSize fitted = wanted;
    // A page that scrolls up and down keeps its width beside the scroll bar where there is room.
    if (tall)
        fitted.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pageScroller);
    fitted = fitted.boundedTo(room);
    m_pageScroller->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_pageScroller->setHorizontalScrollBarPolicy(fitted.width() < wanted.width() ? Qt::ScrollBarAsNeeded
                                                                                 : Qt::ScrollBarAlwaysOff);
    setFixedSize(fitted);
}

// Shows the parts each page uses: the sign-in page has the menu bar and no header, the consent
// page has neither header nor buttons. Save and Take picture are left to updatePageTitle, as they
// also depend on the camera.
void LoginWizard::applyVisibility(WizardPage page)
{
    const bool step = page != Login && page != Consent;
    m_header->setVisible(step);
    m_menuBar->setVisible(page == Login);
    m_buttonBar->setVisible(page != Consent);
    // From the devices step there is a way back only if personal info is still required; otherwise
    // that step was skipped and Previous would open a form the user never saw.
    m_previousButton->setVisible((page == Devices && personalInfoRequired()) || page == ProfilePicture
                                 || page == CapturePicture);
    m_nextButton->setVisible(step && page != CapturePicture);
    // Hiding the button does not stop its shortcuts, so they follow the same condition here.
    for (QShortcut* shortcut : std::as_const(m_nextShortcuts))
        shortcut->setEnabled(step && page != CapturePicture);
}

// The size the current page asks for before the screen limits it. On the consent page the height
// still counts the hidden header and button bar, and setCurrentPage lets the page fill that space.
QSize LoginWizard::sizeHint() const
{
    if (m_currentPage == Login || !m_pages)
        return loginSize;
    // The steps share one width, the widest page's.
    int width = std::max(m_header->sizeHint().width(), m_buttonBar->sizeHint().width());
    for (int i = 0; i < m_pages->count(); ++i)
        width = std::max(width, m_pages->widget(i)->sizeHint().width());
    if (m_currentPage == PersonalInfo)
        width = loginSize.width();
    // Only the current page counts for the height: a header of 120, a button bar of 50 and a page
    // needing 300 make 470.
    const int height = m_header->sizeHint().height() + m_buttonBar->sizeHint().height()
                       + m_pages->currentWidget()->minimumSizeHint().height();
    return QSize(width, height);
}

// True for an account whose status is INITIALIZED, even with every field filled, and for any
// account that lacks a first name, last name or gender. A missing last name alone is enough to
// bring up the form.
bool LoginWizard::personalInfoRequired() const
{
    const Backend::Account account = m_ownAccount.account();
    return m_ownAccount.status() == Backend::OwnAccount::AccountStatus::INITIALIZED || account.firstName().isEmpty()
           || account.lastName().isEmpty() || account.gender() == Backend::Account::Gender::NOT_DEFINED;
}

// Sets what depends on both the page and the camera. It runs on every page change and again when
// streaming starts or stops, since the capture step turns from taking a picture into cropping it
// without changing the page.
void LoginWizard::updatePageTitle()
{
    // Pages are made late, so on the sign-in page there may be no capture page to ask.
    const bool streaming = m_capturePage && m_capturePage->isStreamingEnabled();
    m_saveButton->setVisible(m_currentPage == CapturePicture && !streaming);
    m_takePictureButton->setVisible(m_currentPage == CapturePicture && streaming);
    m_nextButton->setText(m_currentPage == ProfilePicture
                              ? tr("Start using %0").replace(QStringLiteral("%0"), QCoreApplication::organizationName())
                              : tr("Next"));

    switch (m_currentPage) {
    case Login:
        break;
    case PersonalInfo:
        m_title->setText(tr("Personal info"));
        m_subtitle->setText(tr("Please fill in all required fields"));
        break;
    case Devices:
    case Consent:
        // Cleared so that the texts of the step before do not linger in the shared header.
        m_title->clear();
        m_subtitle->clear();
        break;
    case ProfilePicture:
        m_title->setText(tr("Add a profile picture"));
        m_subtitle->setText(tr("The Profile picture is how people are going to see you on %0. It is much easier for "
                               "your friends, family and collegues to find you if they can see your picture.")
                                .replace(QStringLiteral("%0"), QCoreApplication::organizationName()));
        break;
    case CapturePicture:
        if (streaming) {
            m_title->setText(tr("Take a picture"));
            m_subtitle->setText(tr("Plug in your webcam and click Take Picture button. You can also go back and "
                                   "select a picture from your computer."));
        } else {
            m_title->setText(tr("Crop picture"));
            m_subtitle->setText(
                tr("Use the slider to zoom in or out the photo. Drag the photo around to select only part of it."));
        }
        break;
    }
    m_header->adjustSize();
}

// Back to the sign-in page with its spinner. The menu is locked meanwhile, unlike in
// showLoginWaiting.
void LoginWizard::showLoginBusy()
{
    setCurrentPage(Login);
    m_loginPage->showBusy();
    stopCameraPreview();
    m_menuBar->setActionsEnabled(false);
}

void LoginWizard::showLoginWaiting(const QString& text)
{
    setCurrentPage(Login);
    m_loginPage->showWaiting(text);
    stopCameraPreview();
    // The proxy entry is where a connection is mended.
    m_menuBar->setActionsEnabled(true);
}

void LoginWizard::showLoginPage()
{
    // Read before setCurrentPage and showIdle change the state it compares: only a form that comes
    // out from behind the spinner needs painting at once.
    const bool formWaited = m_currentPage == Login && m_loginPage->isBusy();
    setCurrentPage(Login);
    m_loginPage->showIdle();
    stopCameraPreview();
    m_menuBar->setActionsEnabled(true);
    // The user may be typing already: the form is on the screen before anything else queued
    // meanwhile (the hidden main window's next part among it) runs.
    if (formWaited && isVisible())
        repaint();
}

void LoginWizard::stopCameraPreview()
{
    // The sign-in calls reach this before any onboarding page exists.
    if (m_devicesPage)
        m_devicesPage->stopCameraPreview();
}

// Opens the consent page directly, without the steps before it; confirming it ends in finish() as
// usual.
void LoginWizard::showConsentPage()
{
    setCurrentPage(Consent);
    stopCameraPreview();
    m_menuBar->setActionsEnabled(true);
}

void LoginWizard::showOnboardingPage(const Backend::OwnAccount& account, const Backend::Avatar& avatar)
{
    qCDebug(lcGui) << "Onboarding for" << avatar.userName();
    // Taken only from the sign-in page. A repeated call during onboarding would otherwise throw
    // the user back and overwrite the details already entered in m_ownAccount.
    if (m_currentPage != Login)
        return;
    m_avatar = avatar;
    m_ownAccount = account;
    // Both copies have to be stored by now: this call reads m_ownAccount to choose the first step,
    // and the devices step later reads m_avatar.
    nextButtonClicked();
}

// Leaves the current step, doing its work first, and picks the next. An account with complete
// details goes from sign-in straight to devices, and one with an avatar from there past the
// picture step.
void LoginWizard::nextButtonClicked()
{
    switch (m_currentPage) {
    case Login:
        setCurrentPage(personalInfoRequired() ? PersonalInfo : Devices);
        break;
    case PersonalInfo:
        // Input that fails validation keeps the user on the form, and nothing is sent.
        if (!m_profilePage->validate())
            return;
        updateAccount(m_profilePage->account());
        setCurrentPage(Devices);
        break;
    case Devices:
        m_devicesPage->applySettings();
        // A non-empty etag means the account already has a picture.
        if (!m_avatar.etag().isEmpty())
            consentCheck();
        else
            setCurrentPage(ProfilePicture);
        break;
    case ProfilePicture:
        // Must come before consentCheck(), which may run finish() and drop m_picture. The step
        // goes on whatever the upload does, so a picture is optional and a failed one does not
        // hold up the user.
        uploadAvatar();
        consentCheck();
        break;
    case CapturePicture:
        consentCheck();
        break;
    case Consent:
        finish();
        break;
    }
}

void LoginWizard::consentCheck()
{
    if (m_ownAccount.isGdprConsentRequired())
        setCurrentPage(Consent);
    else
        finish();
}

void LoginWizard::previousButtonClicked()
{
    switch (m_currentPage) {
    case Devices:
        setCurrentPage(PersonalInfo);
        break;
    case ProfilePicture:
        setCurrentPage(Devices);
        break;
    case CapturePicture:
        // Stops the camera before leaving; the picture step turns it on again when asked to take a
        // photo.
        m_capturePage->setStreamingEnabled(false);
        setCurrentPage(ProfilePicture);
        break;
    default:
        break;
    }
}

// Stores the cropped picture for the upload and shows a rounded version on the picture step.
// Nothing is written or sent until Next is pressed there.
void LoginWizard::savePictureClicked()
{
    // The aspect ratio is kept, so 350 is the limit of the longer side: a 700x700 crop becomes
    // 350x350, and 700x350 would become 350x175.
    const QPixmap scaled = m_capturePage->croppedPicture().scaled(QSize(pictureSide, pictureSide), Qt::KeepAspectRatio,
                                                                  Qt::SmoothTransformation);
    m_picturePage->setPicture(AvatarDialog::roundPixmap(scaled));
    // Pixmaps that share their data share the cache key, and scaled() returns such a copy when the
    // size already fits. Any other result is a new picture, and the file path of the former one no
    // longer belongs to it.
    if (m_picture.cacheKey() != scaled.cacheKey()) {
        m_picture = scaled;
        m_pictureFile.clear();
    }
    setCurrentPage(ProfilePicture);
}

// Writes the chosen picture to the avatars folder and uploads that file. It returns without a
// message when an upload is still running, no picture was chosen or there is no factory.
void LoginWizard::uploadAvatar()
{
    if (m_uploadRequest && m_uploadRequest->isRunning())
        return;
    if (m_picture.isNull()) {
        qCDebug(lcGui) << "Empty avatar";
        return;
    }
    Factory* factory = Factory::instance();
    if (!factory)
        return;
    const QString folder = Util::avatarsPath(talk::Talk::signedInJid());
    // The name carries the local time down to the second, so pictures saved at different times get
    // files of their own.
    const QString name = QStringLiteral("Avatar_picture_%1.jpg")
                             .arg(Clock::nowUtc().toLocalTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")));
    m_pictureFile = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
    // The path is tested first, so nothing is written when there is no avatars folder; both cases
    // give the same warning.
    if (m_pictureFile.isEmpty() || Util::saveImageWhole(m_picture.toImage(), m_pictureFile) != Util::WriteFailure::None) {
        qCWarning(lcGui) << "The profile picture could not be written to" << m_pictureFile;
        MessageBox::warning(this, tr("Set Profile Picture"), tr("Selected picture cannot be saved"));
        return;
    }

    auto* request = new AvatarUploadRequest(factory->sessionManager());
    m_uploadRequest = request;
    request->setFilePath(m_pictureFile);
    request->sendOnce(
        this, [] { qCDebug(lcNetwork) << "Avatar Upload Request successful"; },
        [this, request] {
            qCDebug(lcNetwork) << "Avatar Upload Request failed";
            // A replaced upload fails unseen.
            if (m_uploadRequest == request)
                MessageBox::warning(this, tr("Set Profile Picture"), request->errorMessage(), QMessageBox::Ok,
                                    QMessageBox::NoButton);
        });
}

// Sends the edited details and takes them over locally without waiting for the reply.
void LoginWizard::updateAccount(const Backend::Account& account)
{
    qCDebug(lcGui) << "Updating the profile:" << account.firstName() << account.lastName()
                   << account.birthday().toString() << account.gender();
    Factory* factory = Factory::instance();
    if (factory) {
        auto* request = new UpdateOwnAccountRequest(factory->sessionManager());
        request->setAccount(account);
        request->sendOnce(
            this, [] { qCDebug(lcNetwork) << "Update Own Account request successful"; },
            [this] {
                qCDebug(lcNetwork) << "Update Own Account request failed";
                const QString text =
                    tr("Failed to update profile. Please check if you have a valid internet connection");
                m_profilePage->setError(text);
                // By now the wizard has moved on, so the form alone would go unseen.
                MessageBox::warning(this, tr("Personal info"), text, QMessageBox::Ok, QMessageBox::NoButton);
            });
    }
    // Done even if the request fails later or was never sent: the next steps and a return to the
    // form work with what the user entered.
    m_ownAccount.setAccount(account);
}

// An avatar that arrives while the user is choosing a picture makes the choice needless, so
// onboarding ends there. On other pages it is only stored, and the devices step looks at it when
// left.
void LoginWizard::setAvatar(const Backend::Avatar& avatar)
{
    m_avatar = avatar;
    if (!avatar.etag().isEmpty() && (m_currentPage == ProfilePicture || m_currentPage == CapturePicture))
        finish();
}

// Ends onboarding and forgets the picture, so that a later run does not upload it again. A running
// upload was given its file path beforehand.
void LoginWizard::finish()
{
    m_picture = QPixmap();
    m_pictureFile.clear();
    closeWizard();
}

void LoginWizard::closeWizard()
{
    // Has to be set before close(), or closeEvent would refuse and minimize the window.
    m_closingAllowed = true;
    close();
    // The forms are emptied after the window has closed, so the user does not see it happen, and
    // the next account does not find these details. No pages exist if the wizard closes before
    // onboarding.
    if (m_profilePage) {
        m_profilePage->clear();
        m_picturePage->setPicture(QPixmap());
        m_capturePage->setPicture(QPixmap());
    }
    // Emitted last, when the window is closed and the forms are empty.
    emit onboardingDone();
}

void LoginWizard::showLoginError(const QString& text)
{
    m_loginPage->setError(text);
}

void LoginWizard::clearLoginError()
{
    m_loginPage->clearError();
}

void LoginWizard::setPassword(const QString& text)
{
    m_loginPage->setPassword(text);
}

void LoginWizard::setUserName(const QString& text)
{
    m_loginPage->setUserName(text);
}

void LoginWizard::setPhoneNumberEntryVisible(bool visible)
{
    m_loginPage->setPhoneNumberEntryVisible(visible);
}

// The sign-in fields live in the page alone, so these getters give what is in them at the moment.
// The password is empty after showLoginError, as setError clears it.
QString LoginWizard::userName() const
{
    return m_loginPage->userName();
}

QString LoginWizard::password() const
{
    return m_loginPage->password();
}

QString LoginWizard::countryIsoCode() const
{
    return m_loginPage->countryIsoCode();
}

void LoginWizard::setCorrectLanguageAction(const QString& language)
{
    m_language = language;
    m_menuBar->setCurrentLanguage(language);
}

// QDialog calls this on Escape, which therefore does nothing until closeWizard allows it.
// QDialog::closeEvent also goes through here, so this test and the one in closeEvent have to agree
// or close() would leave the window open.
void LoginWizard::reject()
{
    if (m_closingAllowed)
        QDialog::reject();
}

void LoginWizard::closeEvent(QCloseEvent* event)
{
    if (m_closingAllowed) {
        QDialog::closeEvent(event);
        return;
    }
    // Refused, the close only puts the window out of the way, and the sign-in or onboarding goes
    // on where it was.
    event->ignore();
    showMinimized();
}

void LoginWizard::moveEvent(QMoveEvent* event)
{
    // The Caps Lock balloon points at the password field where it was.
    if (m_currentPage == Login)
        m_loginPage->showCapsLockWarning(false);
    QDialog::moveEvent(event);
}
