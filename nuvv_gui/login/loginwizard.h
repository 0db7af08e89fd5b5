#pragma once

#include <QDialog>

class LoginPage;
class QStackedWidget;

namespace Backend {
class Avatar;
class OwnAccount;
} // namespace Backend

// The window shown whenever nobody is signed in: the login page, and after the first
// sign-in the onboarding. The application drives it from the session state; the wizard
// only passes the user's requests on as signals.
class LoginWizard : public QDialog
{
    Q_OBJECT

public:
    enum WizardPage { Login = 0, PersonalInfo = 1, Devices = 2, ProfilePicture = 3, CapturePicture = 4, Consent = 5 };
    Q_ENUM(WizardPage)

    explicit LoginWizard(const QString& language, QWidget* parent = nullptr);

    WizardPage currentPage() const { return m_currentPage; }
    LoginPage* loginPage() const { return m_loginPage; }

    void showLoginBusy();
    void showLoginPage();
    void showConsentPage();
    // Only from the login page. Until the onboarding pages exist, the onboarding ends at once.
    void showOnboardingPage(const Backend::OwnAccount& account, const Backend::Avatar& avatar);
    void showLoginError(const QString& text);
    void clearLoginError();
    void setPassword(const QString& text);
    void setUserName(const QString& text);

    QString userName() const;
    QString password() const;
    QString countryIsoCode() const;

    // The language marked as current in the wizard's language menu.
    QString currentLanguage() const { return m_language; }
    void setCorrectLanguageAction(const QString& language);

signals:
    void onboardingDone();
    void loginRequested();
    void systemProxySettingsRequested();
    void languageChanged(const QString& language);
    void quitRequested();
    void pictureTaken();
    void forgotPasswordRedirect();

public slots:
    // Does nothing until the onboarding has finished once: the wizard cannot be dismissed.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void setCurrentPage(WizardPage page);
    void finish();

    QStackedWidget* m_pages = nullptr;
    LoginPage* m_loginPage = nullptr;
    WizardPage m_currentPage = Login;
    QString m_language;
    bool m_closingAllowed = false;
};
