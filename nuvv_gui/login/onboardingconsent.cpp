/*
 * Asks for consent to the terms and policies and turns a click on the agree button into a request
 * whose outcome is emitted as confirmed or failed. Text and buttons follow the session:
 * updateConsentText runs once at construction and again on each change of the session state, and
 * it fills in the links only while connected. The language is read once, in the constructor, and
 * serves both the links and the read button. The session manager may be absent or go away, so it
 * is checked before use.
 */
#include "login/onboardingconsent.h"

#include "requests/consentconfirmationrequest.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "util/fonts.h"
#include "util/logging.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QString link(const QUrl& url, const QString& text)
{
    // Both parts are escaped, so an ampersand or a quote in the address cannot break the
    // attribute. The two-argument arg fills both places in one pass; with two chained calls a
    // sequence such as %2F in the address would be taken for the second placeholder.
    return QStringLiteral("<a href=\"%1\"><span style=\"text-decoration: underline; color:#dc2cb3;\">%2</span></a>")
        .arg(url.toString().toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

OnboardingConsent::OnboardingConsent(SessionManager* sessionManager, Settings* settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
{
    setObjectName(QStringLiteral("OnboardingConsent"));
    const QString language = settings ? settings->language() : QString();

    auto* title = new QLabel(tr("Your Privacy matters to us"), this);
    title->setObjectName(QStringLiteral("consentTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Fonts::normal17());
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("consentText"));
    text->setOpenExternalLinks(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(Fonts::normal11());

    // Kept as plain text because it is needed twice: on the button, where Qt would read a single
    // ampersand as a shortcut mark, and quoted in the consent text, where it must be escaped as
    // HTML.
    const QString agreeText = tr("I Agree to Terms & Conditions");
    m_agreeButton = new Button(WidgetUtils::literalAmpersands(agreeText), Button::Green, this);
    m_agreeButton->setObjectName(QStringLiteral("agreeButton"));
    connect(m_agreeButton, &QAbstractButton::clicked, this, &OnboardingConsent::confirm);
    auto* readButton = new Button(WidgetUtils::literalAmpersands(tr("Read Terms & Conditions")), this);
    readButton->setObjectName(QStringLiteral("readButton"));
    connect(readButton, &QAbstractButton::clicked, this, [this, language] {
        if (m_sessionManager)
            m_sessionManager->openWebPage(SessionManager::Terms, language);
    });

    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(m_agreeButton);
    buttonColumn->addWidget(readButton);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addLayout(buttonColumn);
    buttonRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(text);
    layout->addStretch();
    layout->addLayout(buttonRow);
    layout->addStretch();

    // Captures the label and the button as pointers by value, since the lambda outlives the
    // constructor; both are children of this page.
    const auto updateConsentText = [this, text, readButton, language, agreeText] {
        const bool connected = m_sessionManager && m_sessionManager->sessionState() == SessionManager::Connected;
        m_agreeButton->setEnabled(connected);
        readButton->setEnabled(connected);
        // Without a connection only the buttons change: the label stays empty until the first
        // connection and keeps its text after a later loss.
        if (!connected)
            return;
        const QString body =
            tr("ZubbApp is updating our %0, %1 and %2 to"
               "<span style=\"font-size: 18pt;\"><br></span>"
               "reflect new features and comply with new European Union data"
               "<span style=\"font-size: 18pt;\"><br></span>"
               "protection laws. These changes describes how we collect, use and"
               "<span style=\"font-size: 18pt;\"><br></span>"
               "share your information. You agree to our Terms by clicking \"%3\""
               "<span style=\"font-size: 18pt;\"><br></span>")
                .replace(QStringLiteral("%0"), link(m_sessionManager->webPageUrl(SessionManager::Terms, language), tr("Terms")))
                .replace(QStringLiteral("%1"),
                         link(m_sessionManager->webPageUrl(SessionManager::PrivacyPolicy, language), tr("Privacy Policy")))
                .replace(QStringLiteral("%2"),
                         link(m_sessionManager->webPageUrl(SessionManager::CookiesPolicy, language), tr("Cookie Policy")))
                .replace(QStringLiteral("%3"), agreeText.toHtmlEscaped());
        text->setText(QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(body));
    };
    if (m_sessionManager)
        connect(m_sessionManager, &SessionManager::sessionStateChanged, this, updateConsentText);
    // The signal reports only later changes, so the present state is applied here; without a
    // session manager this leaves both buttons disabled.
    updateConsentText();
}

void OnboardingConsent::confirm()
{
    if (!m_sessionManager || !m_agreeButton->isEnabled())
        return;
    auto* request = new ConsentConfirmationRequest(m_sessionManager);
    // Disabled before sending, so that a double click sends one request. Both outcomes enable the
    // button again, which lets the user retry after a failure.
    m_agreeButton->setEnabled(false);
    request->sendOnce(
        this,
        [this] {
            qCDebug(lcNetwork) << "Consent Confirmation Request successful";
            m_agreeButton->setEnabled(true);
            emit confirmed();
        },
        [this] {
            qCDebug(lcNetwork) << "Consent Confirmation Request failed";
            m_agreeButton->setEnabled(true);
            emit failed();
        });
}
