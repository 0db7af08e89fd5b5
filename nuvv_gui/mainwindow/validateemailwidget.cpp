/*
 * Builds a single row of labels and underlined buttons, fills in the address and handles the two
 * clicks. A resend click first compares the clock with a time stamp that outlives the widget, then
 * sends a request whose callbacks report the outcome in a message box; a failure clears the stamp
 * again. The controllers, session and settings are looked up through Factory at each use and
 * checked for null, so without them the address keeps its text and no request or web page goes
 * out.
 */
#include "mainwindow/validateemailwidget.h"

#include "accountscontroller.h"
#include "backend/ownaccount.h"
#include "factory.h"
#include "requests/resendvalidateemailrequest.h"
#include "sessionmanager.h"
#include "settings/settings.h"
#include "util/clock.h"
#include "util/logging.h"

#include "util/fonts.h"
#include "widgets/button.h"
#include "widgets/elidedlabel.h"
#include "widgets/messagebox.h"
#include "widgets/widgetutils.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Measured from the moment a request is sent, not from its reply.
constexpr qint64 resendIntervalMs = 60 * 1000;

// Shared by every bar of the run: signing out and in again keeps the limit.
QDateTime& lastResendTime()
{
    // Created at the first call. A default QDateTime is invalid, which resend() reads as "no limit
    // in force", so the first click of a run goes through and a failed request can lift the limit
    // by assigning a fresh one.
    static QDateTime time;
    return time;
}

void makeWhite(QWidget* widget)
{
    WidgetUtils::setForegroundColor(widget, Qt::white);
}

} // namespace

ValidateEmailWidget::ValidateEmailWidget(QWidget* parent)
    : QWidget(parent)
    , m_address(new ElidedLabel(this))
{
    setObjectName(QStringLiteral("ValidateEmailWidget"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, QColor("#e6394e"));
    setFixedHeight(40);

    auto* label = new QLabel(tr("Validate your email address:"), this);
    // The cast gives both list entries the same type, which the braced list needs; it also relies
    // on ElidedLabel being a QLabel.
    for (QLabel* text : {label, static_cast<QLabel*>(m_address)}) {
        text->setFont(Fonts::normal10());
        makeWhite(text);
    }
    m_address->setObjectName(QStringLiteral("addressLabel"));

    Button* resendButton = addLinkButton(QStringLiteral("resendEmailButton"), tr("Resend email"));
    connect(resendButton, &QAbstractButton::clicked, this, &ValidateEmailWidget::resend);
    Button* changeButton = addLinkButton(QStringLiteral("changeEmailButton"), tr("Change email"));
    connect(changeButton, &QAbstractButton::clicked, this, &ValidateEmailWidget::changeEmail);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(10);
    layout->addWidget(label);
    layout->addWidget(m_address);
    layout->addSpacing(10);
    layout->addWidget(resendButton);
    layout->addSpacing(10);
    layout->addWidget(changeButton);
    layout->addStretch(1);
    updateState();
}

Button* ValidateEmailWidget::addLinkButton(const QString& objectName, const QString& text)
{
    auto* button = new Button(text, this);
    button->setObjectName(objectName);
    button->setFlat(true);
    // The widget's font can only be read in place, so a copy is changed and set back. The other
    // font properties stay as the button had them.
    QFont font = button->font();
    font.setUnderline(true);
    button->setFont(font);
    button->setHandCursorEnabled(true);
    makeWhite(button);
    return button;
}

// Without a factory or controller the label keeps its text. An account with neither a pending
// address nor any other gives an empty label, since value(0) on an empty list returns an empty
// string instead of failing.
void ValidateEmailWidget::updateState()
{
    Factory* factory = Factory::instance();
    if (!factory || !factory->accountsController())
        return;
    const Backend::OwnAccount own = factory->accountsController()->ownAccount();
    const QString newEmail = own.accountFlag(QStringLiteral("backend.account.new.email"));
    const QStringList emails = own.account().emails();
    m_address->setText(!newEmail.isEmpty() ? newEmail : emails.value(0));
}

void ValidateEmailWidget::resend()
{
    QDateTime& last = lastResendTime();
    const QDateTime now = Clock::nowUtc();
    // A click at 12:00:59 after one at 12:00:00 is 59000 ms later and is refused; at 12:01:00 the
    // difference is 60000 and the request goes out.
    if (last.isValid() && last.msecsTo(now) < resendIntervalMs) {
        report(true, QCoreApplication::applicationName(),
               tr("Your validation email has already been sent.\nThere may be a slight delay so please wait a few "
                  "minutes to check your email inbox again."));
        return;
    }
    Factory* factory = Factory::instance();
    if (!factory || !factory->accountsController() || !factory->sessionManager())
        return;
    // Stamped before sending, so a second click is limited even while the reply is outstanding. It
    // stands after the null checks so that a click which sends nothing does not use up the minute.
    last = now;
    auto* request = new ResendValidateEmailRequest(factory->accountsController()->ownAccount().account().id(),
                                                   factory->sessionManager());
    // The bar may be destroyed before the reply comes. The callbacks therefore hold a guarded
    // pointer and skip the box when it is null, while the failure callback still clears the shared
    // stamp.
    QPointer<ValidateEmailWidget> bar(this);
    request->sendOnce(
        nullptr,
        [bar] {
            qCDebug(lcNetwork) << "Resend validate email request successful";
            if (bar)
                bar->report(false, tr("We have just sent you another email to: %0").arg(bar->m_address->text()),
                            tr("Please click on the link in that email to confirm your email address.\nBe sure to "
                               "check your spam folder."));
        },
        [bar] {
            qCDebug(lcNetwork) << "Resend validate email request failed";
            // The user may try again at once.
            lastResendTime() = QDateTime();
            if (bar)
                bar->report(true, QCoreApplication::applicationName(), tr("Validate email resent failed"));
        });
}

void ValidateEmailWidget::report(bool warning, const QString& text, const QString& informativeText)
{
    // A message that comes while a box is open is dropped, not queued. The guarded pointer turns
    // null when the box is destroyed, and only then can the next one show.
    if (m_messageBox)
        return;
    m_messageBox = warning ? MessageBox::warning(nullptr, text, informativeText, QMessageBox::Ok)
                           : MessageBox::information(nullptr, text, informativeText, QMessageBox::Ok);
}

void ValidateEmailWidget::changeEmail()
{
    Factory* factory = Factory::instance();
    if (factory && factory->sessionManager() && factory->settings())
        factory->sessionManager()->openWebPage(SessionManager::ChangeEmail, factory->settings()->language());
}
