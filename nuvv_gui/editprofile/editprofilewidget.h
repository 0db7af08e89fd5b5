#pragma once

#include <QPointer>
#include <QWidget>

class AccountsController;
class EditProfileSettingsPage;
class EditProfileTabBar;
class MessageBox;
class ProfileWidget;
class QStackedLayout;

namespace talk {
class Talk;
}

// The main window's page on which the signed-in user edits the own profile: the form and
// two previews of the profile as friends and as the public see it. Saving uploads the
// privacy choices and the profile; a failed upload is reported once and can be retried.
class EditProfileWidget : public QWidget
{
    Q_OBJECT

public:
    // The form and the preview may come made beforehand and parentless (the main window makes
    // them in parts of their own); the page takes them. Otherwise it makes its own.
    EditProfileWidget(talk::Talk* talk, AccountsController* accounts, QWidget* parent = nullptr,
                      EditProfileSettingsPage* settingsPage = nullptr, ProfileWidget* preview = nullptr);

    EditProfileSettingsPage* settingsPage() const { return m_settingsPage; }
    EditProfileTabBar* tabBar() const { return m_tabBar; }
    ProfileWidget* preview() const { return m_preview; }

signals:
    void showAvatarDialog();
    void colorSchemeChanged(int id);

public slots:
    // Fills the form from the own account and shows it.
    void loadOwnAccountInfo();

private slots:
    void setCurrentPage(int page);
    void updateOwnAccount();

private:
    void uploadFailed();
    void uploadAccepted();
    void uploadAnswered();

    QPointer<talk::Talk> m_talk;
    QPointer<AccountsController> m_accounts;
    EditProfileTabBar* m_tabBar;
    EditProfileSettingsPage* m_settingsPage;
    QStackedLayout* m_pages;
    QPointer<MessageBox> m_failureBox;
    ProfileWidget* m_preview;
    // The uploads of the last Save still unanswered, and whether one of them failed.
    int m_pendingUploads = 0;
    bool m_saveFailed = false;
};
