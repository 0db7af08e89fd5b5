#pragma once

#include "backend/avatar.h"
#include "backend/ownaccount.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class AvatarUploadRequest;
class Button;
class LoginPage;
class MenuBar;
class OnboardingChooseProfilePicturePage;
class OnboardingConsent;
class OnboardingDevices;
class OnboardingProfile;
class OnboardingProfilePicturePage;
class OnboardingStepWidget;
class QLabel;
class QScrollArea;
class QShortcut;
class QStackedWidget;

// The window shown whenever nobody is signed in: the login page, and after the first
// sign-in the onboarding (personal info, devices, picture, consent). The application
// drives it from the session state; the wizard only passes the user's requests on as
// signals, and sends the onboarding's own profile, picture and consent requests.
class LoginWizard : public QDialog
{
    Q_OBJECT

public:
    enum WizardPage { Login = 0, PersonalInfo = 1, Devices = 2, ProfilePicture = 3, CapturePicture = 4, Consent = 5 };
    Q_ENUM(WizardPage)

    explicit LoginWizard(const QString& language, QWidget* parent = nullptr);
    ~LoginWizard() override;

    WizardPage currentPage() const { return m_currentPage; }
    LoginPage* loginPage() const { return m_loginPage; }
    // Whether the onboarding pages have been made: only once a page after the login page shows.
    bool hasOnboardingPages() const { return m_profilePage; }

    void showLoginBusy();
    // The spinner of a sign-in that waits for the service, saying so, with Cancel.
    void showLoginWaiting(const QString& text);
    void showLoginPage();
    void showConsentPage();
    // Only from the login page: starts the onboarding for the signed-in account.
    void showOnboardingPage(const Backend::OwnAccount& account, const Backend::Avatar& avatar);
    void showLoginError(const QString& text);
    void clearLoginError();
    void setPassword(const QString& text);
    void setUserName(const QString& text);
    void setPhoneNumberEntryVisible(bool visible);

    QString userName() const;
    QString password() const;
    QString countryIsoCode() const;

    // The language marked as current in the wizard's language menu.
    QString currentLanguage() const { return m_language; }
    void setCorrectLanguageAction(const QString& language);

    QSize sizeHint() const override;

signals:
    void onboardingDone();
    void loginRequested();
    // Cancel of a sign-in that waits for the service.
    void loginCancelled();
    void systemProxySettingsRequested();
    void languageChanged(const QString& language);
    void quitRequested();
    void pictureTaken();
    void forgotPasswordRedirect();

public slots:
    // Ends the onboarding when the picture arrives while a picture page shows.
    void setAvatar(const Backend::Avatar& avatar);
    // Does nothing until the onboarding has finished once: the wizard cannot be dismissed.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private slots:
    void setCurrentPage(LoginWizard::WizardPage page);
    void finish();
    void uploadAvatar();
    void updateAccount(const Backend::Account& account);
    void closeWizard();
    void previousButtonClicked();
    void nextButtonClicked();
    void updatePageTitle();
    void savePictureClicked();

private:
    QWidget* createHeader();
    // The pages after the login page, made once, on first need.
    void makeOnboardingPages();
    void stopCameraPreview();
    QWidget* createButtonBar();
    bool personalInfoRequired() const;
    void consentCheck();
    void applyVisibility(WizardPage page);
    // The size the page asks for, within the screen's available area, frame and all; what
    // does not fit scrolls.
    void fitToScreen();
    // Return presses the focused button; anywhere else it goes on as Next does.
    void returnPressed();
    // A step page opens at its top, the keyboard on its first control.
    void showPageTop();

    MenuBar* m_menuBar = nullptr;
    Backend::OwnAccount m_ownAccount;
    Backend::Avatar m_avatar;
    QPointer<AvatarUploadRequest> m_uploadRequest;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_pageScroller = nullptr;
    LoginPage* m_loginPage = nullptr;
    OnboardingStepWidget* m_stepWidget = nullptr;
    OnboardingDevices* m_devicesPage = nullptr;
    OnboardingProfile* m_profilePage = nullptr;
    OnboardingProfilePicturePage* m_picturePage = nullptr;
    OnboardingChooseProfilePicturePage* m_capturePage = nullptr;
    OnboardingConsent* m_consentPage = nullptr;
    Button* m_previousButton = nullptr;
    Button* m_nextButton = nullptr;
    QList<QShortcut*> m_nextShortcuts;
    Button* m_saveButton = nullptr;
    Button* m_takePictureButton = nullptr;
    QWidget* m_buttonBar = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPixmap m_picture;
    QString m_pictureFile;
    WizardPage m_currentPage = Login;
    QString m_language;
    bool m_closingAllowed = false;
};
