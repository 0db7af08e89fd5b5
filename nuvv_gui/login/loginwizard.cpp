#include "login/loginwizard.h"

#include "login/loginpage.h"

#include "backend/avatar.h"
#include "backend/ownaccount.h"

#include "util/logging.h"

#include "widgets/tooltip.h"
#include "widgets/widgetutils.h"

#include <QCloseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

LoginWizard::LoginWizard(const QString& language, QWidget* parent)
    : QDialog(parent)
    , m_language(language)
{
    setObjectName(QStringLiteral("LoginWizard"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, Qt::white);

    m_loginPage = new LoginPage(language, this);
    connect(m_loginPage, &LoginPage::loginRequested, this, &LoginWizard::loginRequested);
    connect(m_loginPage, &LoginPage::forgotPasswordRedirect, this, &LoginWizard::forgotPasswordRedirect);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_loginPage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages);

    setCurrentPage(Login);
    resize(440, 480);
    WidgetUtils::centerOnScreen(this);
}

void LoginWizard::setCurrentPage(WizardPage page)
{
    m_currentPage = page;
    m_pages->setCurrentWidget(m_loginPage);
}

void LoginWizard::showLoginBusy()
{
    setCurrentPage(Login);
    m_loginPage->showBusy();
}

void LoginWizard::showLoginPage()
{
    setCurrentPage(Login);
    m_loginPage->showIdle();
}

void LoginWizard::showConsentPage()
{
    // The consent page comes with the onboarding pages; until then the consent is not asked.
    setCurrentPage(Consent);
    finish();
}

void LoginWizard::showOnboardingPage(const Backend::OwnAccount& account, const Backend::Avatar& avatar)
{
    Q_UNUSED(account)
    qCDebug(lcGui) << "Onboarding for" << avatar.userName();
    if (m_currentPage != Login)
        return;
    setCurrentPage(PersonalInfo);
    finish();
}

void LoginWizard::finish()
{
    m_closingAllowed = true;
    close();
    setCurrentPage(Login);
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
}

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
    event->ignore();
    showMinimized();
}

void LoginWizard::moveEvent(QMoveEvent* event)
{
    // The Caps Lock balloon points at the password field where it was.
    ToolTip::hideText(0);
    QDialog::moveEvent(event);
}
