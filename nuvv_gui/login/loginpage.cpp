#include "login/loginpage.h"
#include "login/picturelabel.h"

#include "login/logininformationlinks.h"

#include "phoneentry/countrycombobox.h"
#include "phoneentry/numberlineedit.h"
#include "phoneentry/phonelineedit.h"
#include "shell/application.h"
#include "util/fonts.h"
#include "util/phonenumber.h"
#include "util/servicehosts.h"
#include "util/serviceorigin.h"
#include "widgets/button.h"
#include "widgets/rotatingpixmapanimation.h"
#include "widgets/tooltip.h"
#include "widgets/widgetutils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString linkStyle = QStringLiteral(
    "<html><head><style type=\"text/css\">a:link {color:#1a388d; text-decoration:underline;}</style></head>");

QString forgotPasswordUrl(const QString& language)
{
    QUrl url(ServiceOrigin::apply(QStringLiteral("https://%1/forgot-password").arg(QLatin1String(ServiceHosts::primaryDomain))));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"), language);
    url.setQuery(query);
    return url.toString();
}

bool isReturn(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

// Keys that fill in the form: text, Backspace, a paste, Tab and Backtab, which take what
// follows to the next field (the password typed after the name must not land in the name's
// field), and Return, which signs in with what was typed; not other shortcuts nor Escape.
bool isTyping(const QKeyEvent& event)
{
    if (event.matches(QKeySequence::Paste))
        return true;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (isReturn(event))
        return true;
    switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        break;
    }
    const QString text = event.text();
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
}

} // namespace

LoginPage::LoginPage(const QString& language, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, backgroundRole(), Qt::white);
    setPalette(palette);

    m_helpDialog = new LoginInformationLinks(language, this);

    auto* icon = LoginPictures::label(QStringLiteral(":/nuvv_gui/login/resources/appicon.svg"), QSize(60, 60), this);
    auto* wordmark = LoginPictures::label(QStringLiteral(":/nuvv_gui/login/resources/wordmark.svg"), QSize(232, 32), this);
    auto* strip = LoginPictures::label(QStringLiteral(":/nuvv_gui/login/resources/earn_share_dogood.svg"), QSize(120, 12), this);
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

    // Without call rates: the chosen country goes to the service beside the number and never
    // rewrites the number the user typed.
    m_phoneEntry = new PhoneLineEdit(nullptr, this);
    m_phoneEntry->setObjectName(QStringLiteral("phoneEntry"));
    m_phoneEntry->setAddToContactsEnabled(false);
    m_phoneEntry->setFixedSize(280, 36);
    m_phoneEntry->hide();
    connect(m_phoneEntry->numberLineEdit(), &QLineEdit::textChanged, this, &LoginPage::updateUI);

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
    m_forgotLabel->setText(linkStyle + QStringLiteral("<body><a href=\"%1\">%2</a></body></html>")
                                           .arg(forgotPasswordUrl(language).toHtmlEscaped(),
                                                tr("Forgot password?").toHtmlEscaped()));
    connect(m_forgotLabel, &QLabel::linkActivated, this, &LoginPage::forgotPasswordRedirect);

    m_helpLabel = new QLabel(this);
    m_helpLabel->setObjectName(QStringLiteral("helpLabel"));
    m_helpLabel->setFont(Fonts::normal9());
    m_helpLabel->setOpenExternalLinks(false);
    m_helpLabel->setText(linkStyle
                         + QStringLiteral("<body><p dir=\"%0\"><a href=\"Need help?\">%1</a></p></body></html>")
                               .arg(layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"),
                                    tr("Need help?")));
    connect(m_helpLabel, &QLabel::linkActivated, m_helpDialog, &QDialog::open);

    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);
    formLayout->addWidget(m_errorLabel);
    formLayout->addSpacing(6);
    formLayout->addWidget(m_phoneEntry);
    formLayout->addWidget(m_userNameEdit);
    formLayout->addSpacing(15);
    formLayout->addWidget(m_passwordEdit);
    formLayout->addSpacing(15);
    formLayout->addWidget(m_signInButton);
    formLayout->addSpacing(6);
    formLayout->addWidget(m_forgotLabel, 0, Qt::AlignHCenter);
    formLayout->addSpacing(50);
    formLayout->addWidget(m_helpLabel, 0, Qt::AlignHCenter);

    auto* busy = new QWidget(this);
    auto* busyLayout = new QVBoxLayout(busy);
    m_spinnerLabel = new QLabel(busy);
    m_spinnerLabel->setObjectName(QStringLiteral("spinnerLabel"));
    m_waitingLabel = new QLabel(busy);
    m_waitingLabel->setObjectName(QStringLiteral("waitingLabel"));
    m_waitingLabel->setWordWrap(true);
    m_waitingLabel->setAlignment(Qt::AlignCenter);
    m_waitingLabel->setPalette(errorPalette);
    m_cancelButton = new Button(tr("Cancel"), Button::Grey, busy);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedHeight(36);
    // The keys stay with the page, which keeps what is typed meanwhile.
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &LoginPage::cancelRequested);
    busyLayout->addStretch();
    busyLayout->addWidget(m_spinnerLabel, 0, Qt::AlignCenter);
    busyLayout->addSpacing(15);
    busyLayout->addWidget(m_waitingLabel);
    busyLayout->addSpacing(15);
    busyLayout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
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
    // The telephone number's own field keeps no mark: its country may be all that is wrong.
    WidgetUtils::setErrorState(m_passwordEdit, !m_userNameEdit->isHidden());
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
    m_phoneEntry->numberLineEdit()->setText(text);
    m_userNameEdit->setText(text);
    updateUI();
}

void LoginPage::setPhoneNumberEntryVisible(bool visible)
{
    // What was typed moves to the field that is shown; back in the user-name field the number
    // reads as it signs in, without the entry's formatting.
    if (visible && !m_userNameEdit->isHidden())
        m_phoneEntry->numberLineEdit()->setText(m_userNameEdit->text());
    else if (!visible && !m_phoneEntry->isHidden())
        m_userNameEdit->setText(userName());
    m_userNameEdit->setHidden(visible);
    m_phoneEntry->setVisible(visible);
    updateUI();
}

void LoginPage::showBusy()
{
    m_waitingLabel->hide();
    m_cancelButton->hide();
    m_pages->setCurrentIndex(1);
    m_spinner->startRotation();
    m_helpLabel->hide();
    // The form's field loses the focus as it hides; the page takes the keys instead, and
    // the characters composed with dead keys, which come through the input method.
    setAttribute(Qt::WA_InputMethodEnabled, m_keepsKeys);
    setFocus(Qt::OtherFocusReason);
    // A sign-in that starts by itself as the form shows (the remembered one) signs in with
    // what the fields held: the keys just given go, as keys typed during a sign-in do, rather
    // than stay in the fields as text nobody meant.
    if (!m_textsBeforeKeys.isEmpty()) {
        m_userNameEdit->setText(m_textsBeforeKeys.at(0));
        m_phoneEntry->numberLineEdit()->setText(m_textsBeforeKeys.at(1));
        m_passwordEdit->setText(m_textsBeforeKeys.at(2));
        m_textsBeforeKeys.clear();
    }
}

void LoginPage::showWaiting(const QString& text)
{
    showBusy();
    m_waitingLabel->setText(text);
    m_waitingLabel->show();
    m_cancelButton->show();
}

bool LoginPage::isWaiting() const
{
    return isBusy() && !m_cancelButton->isHidden();
}

QString LoginPage::waitingText() const
{
    return isWaiting() ? m_waitingLabel->text() : QString();
}

void LoginPage::showIdle()
{
    m_spinner->stopRotation();
    m_pages->setCurrentIndex(0);
    m_helpLabel->show();
    if (userName().isEmpty() || m_passwordEdit->text().isEmpty()) {
        m_userNameEdit->setFocus(Qt::OtherFocusReason);
        m_userNameEdit->selectAll();
    }
    giveKeptKeys();
    // Only the window's first wait is kept: keys typed while a sign-in (the remembered one
    // that starts by itself among them) is under way would turn up later as text nobody meant.
    if (isVisible())
        m_keepsKeys = false;
    updateUI();
}

void LoginPage::giveKeptKeys()
{
    if (m_keptKeys.empty())
        return;
    std::vector<QKeyEvent> keys;
    keys.swap(m_keptKeys);
    QLineEdit* const numberEdit = m_phoneEntry->numberLineEdit();
    m_textsBeforeKeys = QStringList{m_userNameEdit->text(), numberEdit->text(), m_passwordEdit->text()};
    QTimer::singleShot(0, this, [this] { m_textsBeforeKeys.clear(); });
    QWidget* field = focusWidget();
    if (field != m_userNameEdit && field != m_passwordEdit && field != numberEdit) {
        // No field took the focus, the form being filled in: what was typed replaces the
        // identity, as it would in a field that had the focus.
        QLineEdit* const identity = m_phoneEntry->isHidden() ? m_userNameEdit : numberEdit;
        identity->setFocus(Qt::OtherFocusReason);
        identity->selectAll();
        field = identity;
    }
    for (QKeyEvent& key : keys) {
        if (isReturn(key)) {
            // The sign-in typed ahead starts once the form has settled, with the fields as
            // typed; keys typed after it would have come during the sign-in, and go.
            QTimer::singleShot(0, this, [this] {
                if (isBusy() || !m_signInButton->isEnabled())
                    return;
                m_textsBeforeKeys.clear();
                m_signInButton->click();
            });
            break;
        }
        // A Tab given moves the focus, and the keys after it, to the next field.
        QWidget* const focused = window()->focusWidget();
        QCoreApplication::sendEvent(focused ? focused : field, &key);
    }
    // Counted after the keys: a select-all their Tabs queued spares them too.
    ++m_keysGiven;
}

bool LoginPage::isBusy() const
{
    return m_pages->currentIndex() == 1;
}

QString LoginPage::userName() const
{
    if (!m_phoneEntry->isHidden())
        return PhoneNumber::normalized(m_phoneEntry->numberLineEdit()->text());
    return m_userNameEdit->text();
}

QString LoginPage::password() const
{
    return m_passwordEdit->text();
}

QString LoginPage::countryIsoCode() const
{
    return m_phoneEntry->countryComboBox()->currentIsoCode();
}

bool LoginPage::isUserNamePresent() const
{
    // Hidden, not invisible: the fields count while the wizard window itself is hidden.
    if (!m_userNameEdit->isHidden() && !m_userNameEdit->text().trimmed().isEmpty())
        return true;
    return !m_phoneEntry->isHidden() && !m_phoneEntry->numberLineEdit()->text().trimmed().isEmpty();
}

void LoginPage::updateUI()
{
    m_signInButton->setEnabled(isUserNamePresent() && !m_passwordEdit->text().trimmed().isEmpty());
}

void LoginPage::hideError()
{
    if (!m_errorLabel->text().isEmpty())
        return;
    WidgetUtils::setErrorState(m_userNameEdit, false);
    WidgetUtils::setErrorState(m_passwordEdit, false);
}

void LoginPage::showCapsLockWarning(bool on)
{
    if (on)
        ToolTip::showText(tr("Warning: Caps Lock is On"), m_passwordEdit, 0, ToolTip::Balloon, 0, true);
    else
        ToolTip::hideText(0);
}

void LoginPage::updateCapsLockWarning()
{
    if (m_passwordEdit->hasFocus())
        showCapsLockWarning(Application::isCapsLockOn());
    else
        ToolTip::hideText(0);
}

bool LoginPage::event(QEvent* event)
{
    // Here rather than in keyPressEvent(), which a Tab never reaches.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_keepsKeys && isBusy() && isTyping(*key)) {
            updateCapsLockWarning();
            m_keptKeys.push_back(*key);
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::InputMethod && m_keepsKeys && isBusy()) {
        // Kept as the key that types the composed text.
        const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
        if (!text.isEmpty())
            m_keptKeys.emplace_back(QEvent::KeyPress, 0, Qt::NoModifier, text);
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LoginPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && isWaiting()) {
        emit cancelRequested();
        return;
    }
    updateCapsLockWarning();
    QWidget::keyPressEvent(event);
}

void LoginPage::keyReleaseEvent(QKeyEvent* event)
{
    updateCapsLockWarning();
    QWidget::keyReleaseEvent(event);
}

bool LoginPage::focusNextPrevChild(bool next)
{
    // Tab while busy would carry the focus, and the keys after it, away from the page.
    return isBusy() || QWidget::focusNextPrevChild(next);
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the user name selects all of it, unless kept keys were typed into it since.
    if (watched == m_userNameEdit && event->type() == QEvent::FocusIn) {
        const quint64 given = m_keysGiven;
        QTimer::singleShot(0, m_userNameEdit, [this, given] {
            if (m_keysGiven == given)
                m_userNameEdit->selectAll();
        });
    }
    if (watched == m_passwordEdit) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        // The field takes the keys while it has the focus; the page never sees them.
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            updateCapsLockWarning();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
