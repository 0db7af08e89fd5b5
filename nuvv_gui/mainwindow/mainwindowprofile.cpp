// The main window's profile half: the own-profile editor page, the contact-profile
// window, the own picture's editor and what follows the own account.
#include "mainwindow/mainwindow.h"

#include "mainwindow/earningsnetworkwidget.h"
#include "mainwindow/validateemailwidget.h"

#include "accountscontroller.h"
#include "backend/feather.h"
#include "factory.h"
#include "settings/settings.h"
#include "talk/jid.h"
#include "talk/phoneinfo.h"
#include "talk/talk.h"
#include "util/phonenumber.h"

#include "editprofile/avatardialog.h"
#include "editprofile/editprofilewidget.h"
#include "profile/profiledialog.h"

#include <QFileInfo>
#include <QGridLayout>

namespace {

// One profile window for the whole program, reused for every contact.
QPointer<ProfileDialog>& sharedProfileDialog()
{
    static QPointer<ProfileDialog> dialog;
    return dialog;
}

SessionManager::SessionState currentSessionState()
{
    Factory* factory = Factory::instance();
    return factory && factory->sessionManager() ? factory->sessionManager()->sessionState()
                                                : SessionManager::NotReachable;
}

} // namespace

EditProfileWidget* MainWindow::createEditProfilePage()
{
    Factory* factory = Factory::instance();
    auto* page =
        new EditProfileWidget(factory->talk(), factory->accountsController(), this, m_profileForm, m_profilePreview);
    page->setFocusPolicy(Qt::StrongFocus);
    connect(page, &EditProfileWidget::showAvatarDialog, this, &MainWindow::showAvatarDialog);
    if (Settings* settings = factory->settings())
        connect(page, &EditProfileWidget::colorSchemeChanged, settings, &Settings::setColorScheme);
    return page;
}

AvatarDialog* MainWindow::avatarDialog() const
{
    return m_avatarDialog;
}

ValidateEmailWidget* MainWindow::validateEmailWidget() const
{
    return m_validateEmailWidget;
}

ProfileDialog* MainWindow::profileDialog()
{
    return sharedProfileDialog();
}

void MainWindow::showProfile(const QString& jid)
{
    if (!talk::isServiceJid(jid) || talk::isConferenceJid(jid))
        return;
    QString contact = jid;
    if (talk::isPhoneNumberJid(jid)) {
        contact = Factory::instance()->phoneInfoForNumber(PhoneNumber::normalized(talk::jidNode(jid))).id();
        if (!talk::isUserJid(contact))
            return;
    }

    QPointer<ProfileDialog>& dialog = sharedProfileDialog();
    if (!dialog) {
        dialog = new ProfileDialog(this);
        if (SessionManager* session = Factory::instance()->sessionManager()) {
            ProfileDialog* made = dialog;
            connect(session, &SessionManager::sessionStateChanged, made, [made](SessionManager::SessionState state) {
                if (state == SessionManager::WrappingUp)
                    made->close();
                else
                    made->setEnabled(state == SessionManager::Connected);
            });
        }
        // Both requests leave the profile for the main window.
        ProfileDialog* made = dialog;
        connect(dialog, &ProfileDialog::showChat, this, [this, made](const QString& conversationJid) {
            made->close();
            showChat(conversationJid);
        });
        connect(dialog, &ProfileDialog::placeCall, this, [this, made](const QString& number) {
            made->close();
            audioCall(number);
        });
    }
    dialog->setJid(contact);
    dialog->setEnabled(currentSessionState() == SessionManager::Connected);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void MainWindow::showAvatarDialog()
{
    Factory* factory = Factory::instance();
    AccountsController* accounts = factory->accountsController();
    if (!m_avatarDialog) {
        m_avatarDialog = new AvatarDialog(accounts, factory->mediaEngine(), this);
        m_avatarDialog->setAttribute(Qt::WA_DeleteOnClose);
        if (SessionManager* session = factory->sessionManager())
            connect(session, &SessionManager::sessionStateChanged, m_avatarDialog.data(),
                    &AvatarDialog::setConnectivityState);
        m_avatarDialog->setConnectivityState(currentSessionState());
    }
    QPixmap picture;
    if (accounts && QFileInfo::exists(accounts->ownAvatar().path()))
        picture = accounts->ownAvatarPixmap(350);
    m_avatarDialog->setAvatarPixmap(picture);
    m_avatarDialog->show();
    m_avatarDialog->raise();
    m_avatarDialog->activateWindow();
}

void MainWindow::updateOwnAccount()
{
    updateFeather();
    AccountsController* accounts = Factory::instance()->accountsController();
    if (accounts && accounts->ownAccount().isEmailValidationRequired()) {
        if (!m_validateEmailWidget) {
            m_validateEmailWidget = new ValidateEmailWidget(this);
            m_centralGrid->addWidget(m_validateEmailWidget, 0, 0, 1, 2);
        }
        m_validateEmailWidget->updateState();
    } else if (m_validateEmailWidget) {
        m_centralGrid->removeWidget(m_validateEmailWidget);
        m_validateEmailWidget->hide();
        m_validateEmailWidget->deleteLater();
    }
}

void MainWindow::updateFeather()
{
    m_earningsNetwork->setFeather(
        Backend::Feather(Factory::instance()->accountsController()->ownAccount().account().badge()));
}
