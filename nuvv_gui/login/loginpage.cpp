#include "login/loginpage.h"

#include "widgets/button.h"
#include "widgets/fonts.h"
#include "widgets/rotatingpixmapanimation.h"
#include "widgets/widgetutils.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* pictureLabel(const QString& path, const QSize& size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    WidgetUtils::setLabelPixmap(label, QIcon(path).pixmap(size));
    return label;
}

} // namespace

LoginPage::LoginPage(const QString& language, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, backgroundRole(), Qt::white);
    setPalette(palette);

    auto* icon = pictureLabel(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg"), QSize(60, 60), this);
    auto* wordmark = pictureLabel(QStringLiteral(":/nuvv_gui/login/resources/wordmark.svg"), QSize(232, 32), this);
    auto* strip = pictureLabel(QStringLiteral(":/nuvv_gui/login/resources/earn_share_dogood.svg"), QSize(120, 12), this);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(3);
    titleColumn->addWidget(wordmark, 0, Qt::AlignHCenter | Qt::AlignBottom);
    titleColumn->addWidget(strip, 0, Qt::AlignHCenter | Qt::AlignTop);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 24);
    header->setSpacing(0);
    header->addWidget(icon, 0, Qt::AlignCenter);
    header->addLayout(titleColumn);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    QPalette errorPalette = m_errorLabel->palette();
    errorPalette.setColor(QPalette::All, QPalette::WindowText, Qt::red);
    m_errorLabel->setPalette(errorPalette);

    m_userNameEdit = createField(tr("Phone, Email or Username"));
    m_userNameEdit->setObjectName(QStringLiteral("userNameEdit"));
    m_passwordEdit = createField(tr("Password"));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);

    m_signInButton = new Button(tr("Sign in"), Button::Yellow, this);
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_signInButton->setDefault(true);
    m_signInButton->setEnabled(false);
    m_signInButton->setFixedHeight(36);
    connect(m_signInButton, &QAbstractButton::clicked, this, &LoginPage::loginRequested);
    // Return in either field signs in, as the default button would in a dialog.
    const auto signIn = [this] {
        if (m_signInButton->isEnabled())
            m_signInButton->click();
    };
    connect(m_userNameEdit, &QLineEdit::returnPressed, this, signIn);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, signIn);

    m_forgotLabel = new QLabel(this);
    m_forgotLabel->setObjectName(QStringLiteral("forgotLabel"));
    m_forgotLabel->setFont(Fonts::normal9());
    m_forgotLabel->setText(
        QStringLiteral("<html><head><style type=\"text/css\">a:link {color:#1a388d; text-decoration:underline;}"
                       "</style></head><body><a href=\"/forgot-password?lang=%1\">%2</a></body></html>")
            .arg(language.toHtmlEscaped(), tr("Forgot password?").toHtmlEscaped()));
    connect(m_forgotLabel, &QLabel::linkActivated, this, &LoginPage::forgotPasswordRedirect);

    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    formLayout->addWidget(m_errorLabel);
    formLayout->addSpacing(6);
    formLayout->addWidget(m_userNameEdit);
    formLayout->addSpacing(15);
    formLayout->addWidget(m_passwordEdit);
    formLayout->addSpacing(15);
    formLayout->addWidget(m_signInButton);
    formLayout->addSpacing(6);
    formLayout->addWidget(m_forgotLabel, 0, Qt::AlignHCenter);

    auto* busy = new QWidget(this);
    auto* busyLayout = new QVBoxLayout(busy);
    m_spinnerLabel = new QLabel(busy);
    m_spinnerLabel->setObjectName(QStringLiteral("spinnerLabel"));
    busyLayout->addStretch();
    busyLayout->addWidget(m_spinnerLabel, 0, Qt::AlignCenter);
    busyLayout->addStretch();
    m_spinner = RotatingPixmapAnimation::createSpinner(QSize(56, 56), this);
    connect(m_spinner, &AbstractPixmapAnimation::pixmapRotated, m_spinnerLabel, &QLabel::setPixmap);

    m_pages = new QStackedLayout;
    m_pages->addWidget(form);
    m_pages->addWidget(busy);

    auto* column = new QVBoxLayout;
    column->addStretch();
    column->addLayout(header);
    column->addLayout(m_pages);
    column->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addLayout(column);
    layout->addStretch();

    showIdle();
    updateUI();
}

QLineEdit* LoginPage::createField(const QString& placeholder)
{
    auto* field = new QLineEdit(this);
    connect(field, &QLineEdit::textChanged, this, &LoginPage::updateUI);
    connect(field, &QLineEdit::textEdited, this, &LoginPage::hideError);
    field->setPlaceholderText(placeholder);
    field->setFont(Fonts::normal10());
    field->installEventFilter(this);
    field->setTextMargins(10, 0, 0, 0);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setAutoFillBackground(true);
    field->setFixedSize(280, 36);
    WidgetUtils::setErrorState(field, false);
    return field;
}

void LoginPage::setError(const QString& text)
{
    showIdle();
    WidgetUtils::setErrorState(m_userNameEdit, true);
    WidgetUtils::setErrorState(m_passwordEdit, true);
    m_errorLabel->setText(text.trimmed().isEmpty() ? tr("Unknown error") : text);
    m_passwordEdit->clear();
    updateUI();
}

void LoginPage::clearError()
{
    m_errorLabel->clear();
    hideError();
}

QString LoginPage::errorText() const
{
    return m_errorLabel->text();
}

void LoginPage::setPassword(const QString& text)
{
    m_passwordEdit->setText(text);
    updateUI();
}

void LoginPage::setUserName(const QString& text)
{
    m_userNameEdit->setText(text);
    updateUI();
}

void LoginPage::showBusy()
{
    m_pages->setCurrentIndex(1);
    m_spinner->startRotation();
}

void LoginPage::showIdle()
{
    m_spinner->stopRotation();
    m_pages->setCurrentIndex(0);
    if (userName().isEmpty() || m_passwordEdit->text().isEmpty()) {
        m_userNameEdit->setFocus(Qt::OtherFocusReason);
        m_userNameEdit->selectAll();
    }
    updateUI();
}

bool LoginPage::isBusy() const
{
    return m_pages->currentIndex() == 1;
}

QString LoginPage::userName() const
{
    return m_userNameEdit->text();
}

QString LoginPage::password() const
{
    return m_passwordEdit->text();
}

QString LoginPage::countryIsoCode() const
{
    // The telephone-number entry with its country box comes with the onboarding pages.
    return QString();
}

void LoginPage::updateUI()
{
    m_signInButton->setEnabled(!m_userNameEdit->text().trimmed().isEmpty()
                               && !m_passwordEdit->text().trimmed().isEmpty());
}

void LoginPage::hideError()
{
    if (!m_errorLabel->text().isEmpty())
        return;
    WidgetUtils::setErrorState(m_userNameEdit, false);
    WidgetUtils::setErrorState(m_passwordEdit, false);
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the user name selects all of it.
    if (watched == m_userNameEdit && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, m_userNameEdit, &QLineEdit::selectAll);
    return QWidget::eventFilter(watched, event);
}
