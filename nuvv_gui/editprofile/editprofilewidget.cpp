/*
 * Puts the tab bar over a stack of pages, moves the own account's data into the form and hands the
 * form's values back to the accounts controller. loadOwnAccountInfo fills the form and opens it
 * through the tab bar, whose signal drives setCurrentPage. On Save the form's updateOwnAccount
 * signal starts two uploads, and the form stays disabled until both are answered through
 * uploadAccepted or uploadFailed. m_pendingUploads and m_saveFailed carry the state of the Save
 * between those calls.
 */
#include "editprofile/editprofilewidget.h"

#include "accountscontroller.h"
#include "backend/feather.h"
#include "editprofile/editprofilesettingspage.h"
#include "editprofile/editprofiletabbar.h"
#include "factory.h"
#include "profile/profilewidget.h"
#include "statuscontroller.h"
#include "talk/jid.h"
#include "talk/talk.h"
#include "widgets/messagebox.h"
#include "widgets/widgetutils.h"

#include <QStackedLayout>
#include <QVBoxLayout>

EditProfileWidget::EditProfileWidget(talk::Talk* talk, AccountsController* accounts, QWidget* parent,
                                     EditProfileSettingsPage* settingsPage, ProfileWidget* preview)
    : QWidget(parent)
    , m_talk(talk)
    , m_accounts(accounts)
    , m_tabBar(new EditProfileTabBar(this))
    , m_settingsPage(settingsPage)
    , m_pages(new QStackedLayout)
    , m_preview(preview)
{
    setObjectName(QStringLiteral("EditProfileWidget"));
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, Qt::white);
    // Taken where they would have been made, so that the keyboard's focus order stays.
    if (m_settingsPage)
        m_settingsPage->setParent(this);
    else
        m_settingsPage = new EditProfileSettingsPage(accounts, this);

    // Save is handled in this class; the other two signals are only passed on.
    connect(m_settingsPage, &EditProfileSettingsPage::showAvatarDialog, this, &EditProfileWidget::showAvatarDialog);
    connect(m_settingsPage, &EditProfileSettingsPage::updateOwnAccount, this, &EditProfileWidget::updateOwnAccount);
    connect(m_settingsPage, &EditProfileSettingsPage::colorSchemeChanged, this, &EditProfileWidget::colorSchemeChanged);

    if (m_preview) {
        m_preview->setParent(this);
    } else {
        Factory* factory = Factory::instance();
        m_preview = new ProfileWidget(talk, accounts, factory ? factory->statusController() : nullptr, this);
    }

    // Without a controller no answers can arrive, and loading and saving return at once.
    if (m_accounts) {
        connect(m_accounts, &AccountsController::uploadingOwnAccountFailed, this, &EditProfileWidget::uploadFailed);
        connect(m_accounts, &AccountsController::ownAccountUploaded, this, &EditProfileWidget::uploadAccepted);
    }

    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->setSpacing(0);
    // Both previews are the one profile widget, filtered anew on every switch.
    m_pages->addWidget(m_preview);
    // Slots 0 and 1 hold the preview and slot 2 the form. This must match the ViewType values,
    // since setCurrentPage uses the tab's index unchanged as the page index.
    m_pages->addWidget(m_preview);
    m_pages->addWidget(m_settingsPage);
    connect(m_tabBar, &EditProfileTabBar::currentIndexChanged, this, &EditProfileWidget::setCurrentPage);

    auto* content = new QWidget(this);
    content->setFixedWidth(728);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_tabBar);
    contentLayout->addWidget(WidgetUtils::createHorizontalLine(QColor(QStringLiteral("#E9E9E9")), content, 2));
    contentLayout->addLayout(m_pages, 10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content, 0, Qt::AlignHCenter);
}

void EditProfileWidget::loadOwnAccountInfo()
{
    if (!m_accounts)
        return;
    const Backend::OwnAccount own = m_accounts->ownAccount();
    const Backend::Account account = own.account();
    const Backend::Account::Birthday born = account.birthday();
    const QStringList emails = account.emails();

    m_settingsPage->setPrivacySettings(own.privacySettings());
    m_settingsPage->setUserName(talk::jidNode(account.username()));
    m_settingsPage->setFirstName(account.firstName());
    m_settingsPage->setLastName(account.lastName());
    // QDate has no year 0: a date built with it would be invalid and lose the day and month as
    // well. An unset year therefore goes over as -1, so year 0, month 5, day 17 becomes QDate(-1,
    // 5, 17). Year -1 counts as a leap year, so 29 February survives too.
    m_settingsPage->setBirthday(QDate(born.year < 1 ? -1 : born.year, born.month, born.day));
    m_settingsPage->setGender(account.gender());
    m_settingsPage->setNetworkSize(own.networkSize());
    m_settingsPage->setCountryIsoCode(account.countryCode());
    m_settingsPage->setCity(account.city());
    m_settingsPage->setAboutMe(account.aboutMe());
    m_settingsPage->setTimezone(account.timezone());
    m_settingsPage->setPrimaryEmail(emails.isEmpty() ? QString() : emails.first());
    m_settingsPage->setWebsite(account.website());
    m_settingsPage->setPhones(account.phones());
    m_settingsPage->setLanguagesIsoCodes(account.languages());
    m_settingsPage->setOwnAvatarPixmap(m_accounts->ownAvatarPixmap(64));
    m_settingsPage->setFeather(Backend::Feather(account.badge()));
    m_settingsPage->initialize();
    // Going through the tab bar keeps the checked button and the page in step; its signal reaches
    // setCurrentPage even when this tab was already current.
    m_tabBar->setCurrentIndex(EditProfileTabBar::Settings);
}

void EditProfileWidget::setCurrentPage(int page)
{
    if (page == EditProfileTabBar::Friend || page == EditProfileTabBar::Public) {
        m_preview->setViewType(page == EditProfileTabBar::Public ? Backend::OwnAccount::PUBLIC
                                                                 : Backend::OwnAccount::FRIENDS);
        // Without a session there is no own profile to show; the preview keeps its last.
        if (m_talk)
            m_preview->setJid(m_talk->ownJid());
    }
    m_pages->setCurrentIndex(page);
}

void EditProfileWidget::updateOwnAccount()
{
    if (!m_accounts)
        return;
    m_settingsPage->setEnabled(false);
    // Count and flag are set before the first upload call, so that an answer arriving during that
    // call is already counted.
    m_pendingUploads = 2;
    m_saveFailed = false;
    m_accounts->uploadPrivacySettings(m_settingsPage->privacySettings());

    // Starts from the account the controller holds, so that what the form does not edit, such as
    // the e-mail addresses and the badge, is kept.
    Backend::Account account = m_accounts->ownAccount().account();
    account.setFirstName(m_settingsPage->firstName());
    account.setLastName(m_settingsPage->lastName());
    account.setBirthday(m_settingsPage->birthday());
    account.setGender(m_settingsPage->gender());
    account.setCountry(m_settingsPage->countryIsoCode());
    account.setCity(m_settingsPage->city());
    account.setAboutMe(m_settingsPage->aboutMe());
    account.setTimezone(m_settingsPage->timezone());
    account.setWebsite(m_settingsPage->website());
    account.setLanguages(m_settingsPage->languagesIsoCodes());
    account.setPhones(m_settingsPage->phones());
    m_accounts->uploadOwnAccount(account);
}

void EditProfileWidget::uploadAccepted()
{
    // An accepted upload that no Save of this page waits for leaves the form alone.
    if (m_pendingUploads > 0)
        uploadAnswered();
}

void EditProfileWidget::uploadFailed()
{
    // The pointer clears itself when the box is destroyed. While a box exists, a further failure,
    // such as that of the same Save's other upload, opens no second one.
    if (!m_failureBox) {
        m_failureBox = MessageBox::warning(nullptr, tr("Failed to update profile"),
                                           tr("Please check if you have a valid internet connection."),
                                           QMessageBox::Ok, QMessageBox::NoButton);
    }
    m_saveFailed = true;
    if (m_pendingUploads > 0) {
        uploadAnswered();
        return;
    }
    // With no Save waiting, a failure still marks the form as modified and enables it.
    m_settingsPage->setModified(true);
    m_settingsPage->setEnabled(true);
}

// The form comes back once both uploads are answered: unchanged after success, still to
// be saved after any failure, whichever answer comes last.
void EditProfileWidget::uploadAnswered()
{
    // A failure followed by a success goes from 2 to 1, with the form marked modified but still
    // disabled, then from 1 to 0, where m_saveFailed keeps it modified and the form is enabled.
    // Two successes end with modified set to false.
    --m_pendingUploads;
    if (m_saveFailed)
        m_settingsPage->setModified(true);
    if (m_pendingUploads > 0)
        return;
    m_settingsPage->setModified(m_saveFailed);
    m_settingsPage->setEnabled(true);
}
