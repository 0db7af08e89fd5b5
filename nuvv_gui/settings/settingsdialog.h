#pragma once

#include <QDialog>
#include <QPointer>

class AudioPlayer;
class AudioSettingsWidget;
class Settings;
class VideoSettingsWidget;
class QStackedLayout;

namespace talk {
class Talk;
}

// The settings window: one page per topic in a stack. The audio and video pages are
// live; the others are filled in as their forms are built.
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
    void setCurrentPage(SettingsDialog::SettingsPage page = General);

private:
    QPointer<Settings> m_settings;
    QStackedLayout* m_pages;
    AudioSettingsWidget* m_audioPage = nullptr;
    VideoSettingsWidget* m_videoPage = nullptr;
};
