#pragma once

#include <QDialog>
#include <QPointer>

class AudioPlayer;
class AudioSettingsWidget;
class ChatSettingsWidget;
class GeneralSettingsWidget;
class NotificationsSettingsWidget;
class PreferencesListWidget;
class PrivacySettingsWidget;
class Settings;
class SoundsSettingsWidget;
class VideoSettingsWidget;
class QStackedLayout;

namespace talk {
class Talk;
}

// The settings window: the page list, one page per topic and Save and Cancel. It loads
// the pages from the settings when shown and writes them back on Save; the colour
// scheme, the devices and volumes, low-data calls, test sounds and unblocking act at
// once. It deletes itself when closed.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    enum SettingsPage { General = 0, Chat = 1, Notifications = 2, Audio = 3, Video = 4, Sounds = 5, BlockedContacts = 6 };
    Q_ENUM(SettingsPage)

    SettingsDialog(Settings* settings, talk::Talk* talk, AudioPlayer* audioPlayer, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    SettingsPage currentPage() const;

public slots:
    void loadSettings();
    void setCurrentPage(SettingsDialog::SettingsPage page = General);
    void accept() override;
    void reject() override;

private:
    void stopLivePages();
    void setTestSoundsEnabled(bool enabled);

    QPointer<Settings> m_settings;
    QStackedLayout* m_pages;
    PreferencesListWidget* m_pageList;
    GeneralSettingsWidget* m_generalPage;
    ChatSettingsWidget* m_chatPage;
    NotificationsSettingsWidget* m_notificationsPage;
    AudioSettingsWidget* m_audioPage;
    VideoSettingsWidget* m_videoPage;
    SoundsSettingsWidget* m_soundsPage;
    PrivacySettingsWidget* m_privacyPage;
};
