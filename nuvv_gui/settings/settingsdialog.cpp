/*
 * Builds the settings pages, shows one at a time and carries values between them and Settings. The
 * page list, the stack and the SettingsPage enum share one numbering, and setCurrentPage keeps the
 * list and the stack in step. The constructor fills in only the low-data choice; the other stored
 * values arrive with loadSettings, and accept writes them back. Audio levels and the camera
 * preview run only while their page is current, and both ways of closing stop them. Settings,
 * engine and session manager may each be absent, and the code tests for that before using them.
 */
#include "settings/settingsdialog.h"

#include "factory.h"
#include "sessionmanager.h"
#include "settings/audiosettingswidget.h"
#include "settings/chatsettingswidget.h"
#include "settings/generalsettingswidget.h"
#include "settings/notificationssettingswidget.h"
#include "settings/preferenceslistwidget.h"
#include "settings/privacysettingswidget.h"
#include "settings/settings.h"
#include "settings/soundssettingswidget.h"
#include "settings/videosettingswidget.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/autostartentry.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <climits>

namespace {

// Null when there is no factory; callers test the result.
SessionManager* runningSessionManager()
{
    Factory* factory = Factory::instance();
    return factory ? factory->sessionManager() : nullptr;
}

} // namespace

SettingsDialog::SettingsDialog(Settings* settings, talk::Talk* talk, AudioPlayer* audioPlayer, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_pages(new QStackedLayout)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    WidgetUtils::setBackgroundColor(this, QColor(0xF6, 0xF6, 0xF6));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Settings"));

    // Without a Talk object the audio and video pages receive a null engine.
    talk::MediaEngine* engine = talk ? talk->mediaEngine() : nullptr;
    m_pageList = new PreferencesListWidget(this);
    m_generalPage = new GeneralSettingsWidget(this);
    // A picked scheme goes straight to the settings, without waiting for Save.
    if (settings)
        connect(m_generalPage, &GeneralSettingsWidget::colorSchemeChanged, settings, &Settings::setColorScheme);
    m_chatPage = new ChatSettingsWidget(this);
    m_notificationsPage = new NotificationsSettingsWidget(this);
    m_audioPage = new AudioSettingsWidget(settings, engine, audioPlayer, this);
    m_videoPage = new VideoSettingsWidget(engine, this);
    m_soundsPage = new SoundsSettingsWidget(this);
    m_privacyPage = new PrivacySettingsWidget(talk, this);
    // The page is the receiver, so the connection ends with it.
    if (SessionManager* session = runningSessionManager())
        connect(session, &SessionManager::sessionStateChanged, m_privacyPage,
                &PrivacySettingsWidget::setConnectivityState);

    // The order fixes the page numbers, as addWidget numbers from 0: the audio page comes fourth
    // and gets 3, the value of Audio. A page added or moved here must also change in the enum and
    // in PreferencesListWidget.
    for (QWidget* page : {static_cast<QWidget*>(m_generalPage), static_cast<QWidget*>(m_chatPage),
                          static_cast<QWidget*>(m_notificationsPage), static_cast<QWidget*>(m_audioPage),
                          static_cast<QWidget*>(m_videoPage), static_cast<QWidget*>(m_soundsPage),
                          static_cast<QWidget*>(m_privacyPage)})
        m_pages->addWidget(page);
    // The list chose row 0 in its own constructor, before this connection, so setCurrentPage does
    // not run for that choice.
    connect(m_pageList, &PreferencesListWidget::currentRowChanged, this,
            [this](int row) { setCurrentPage(SettingsPage(row)); });

    auto* pageArea = new QWidget(this);
    pageArea->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(pageArea, Qt::white);
    // The layout was created without a parent; pageArea takes ownership of it here.
    pageArea->setLayout(m_pages);
    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    pageRow->addWidget(m_pageList, 0);
    pageRow->addWidget(pageArea, 10);

    auto* saveButton = new Button(tr("Save"), Button::Green, this);
    saveButton->setObjectName(QStringLiteral("SaveButton"));
    auto* cancelButton = new Button(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(saveButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancelButton, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(10, 10, 10, 10);
    buttonRow->setSpacing(0);
    buttonRow->addWidget(buttons, 10);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(pageRow, 10);
    layout->addLayout(buttonRow, 0);

    // Keeps the page in step when the filter is changed elsewhere while the dialog is open.
    if (settings)
        connect(settings, &Settings::notificationsChanged, m_notificationsPage,
                &NotificationsSettingsWidget::setNotificationFilter);
    if (engine) {
        connect(engine, &talk::MediaEngine::callInitiated, this, [this] { setTestSoundsEnabled(false); });
        // Another call may still be running: when one of two ends, the test sounds stay disabled
        // until the second ends too.
        connect(engine, &talk::MediaEngine::callDestroyed, this, [this, engine] {
            if (!engine->hasActiveCalls())
                setTestSoundsEnabled(true);
        });
        // With the engine as context object the connection ends when the engine does, so the
        // captured pointer is not used after that.
        connect(m_chatPage, &ChatSettingsWidget::toggleLowDataUsage, engine,
                [engine](bool lowData) { engine->setEnableHDQuality(!lowData); });
    }
    // The page shows the opposite of what is stored: HD quality on means low data usage off.
    // Without settings HD counts as on.
    const bool hdAvailable = engine && engine->isHDQualityAvailable();
    const bool hdStored = settings ? settings->enabledHDQuality(true) : true;
    m_chatPage->setLowDataUsage(!hdStored, hdAvailable);
}

SettingsDialog::~SettingsDialog() = default;

// Read from the stack, which setCurrentPage always updates.
SettingsDialog::SettingsPage SettingsDialog::currentPage() const
{
    return SettingsPage(m_pages->currentIndex());
}

void SettingsDialog::loadSettings()
{
    // The settings belong to the service locator; without them there is nothing to show.
    if (!m_settings)
        return;
    m_generalPage->setSignMeInWhenNuvvStarts(m_settings->autoLogin());
    m_generalPage->setLoginAutostart(m_settings->autostart());
    m_generalPage->setMinimizeToTaskbarOnClose(m_settings->minimizeToTaskbarOnClose());
    m_generalPage->setShowQuitConfirmationDialog(m_settings->showExitDialog());
    m_generalPage->setAutoAwayEnabled(m_settings->awayAuto());
    // The settings hold an unsigned number and the page takes an int. A stored 4294967295 is cut
    // to 2147483647, where a plain cast could turn negative.
    m_generalPage->setAutoAwayMinutes(int(qMin<uint>(m_settings->awayAutoMinutes(), INT_MAX)));
    m_generalPage->setColorScheme(m_settings->colorScheme());
    // Setting the scheme stores it again, which may end the settings.
    if (!m_settings)
        return;
    m_chatPage->setAutoDownloadFiles(m_settings->fileAutoDownload());
    m_chatPage->setAutoDownloadVoiceMessages(m_settings->voiceMessagesAutoDownload());
    m_chatPage->setDefaultFont(m_settings->defaultChatFont());
    m_notificationsPage->loadEventSetting();
    m_notificationsPage->setNotificationFilter(m_settings->notifications());
    m_audioPage->loadSettings();
    m_videoPage->loadSettings();
    // The pages have run their own loading code by now; the QPointer reads null if the settings
    // ended meanwhile.
    if (!m_settings)
        return;
    m_soundsPage->setAlerts(m_settings->alerts());
    m_soundsPage->setMuteAll(m_settings->muteAllSounds());
    m_privacyPage->updateBlockList();
    // The signal connected in the constructor reports only changes, so the present state has to be
    // fetched once.
    if (SessionManager* session = runningSessionManager())
        m_privacyPage->setConnectivityState(session->sessionState());
}

// The one place that switches pages, for callers and for clicks in the list. A number outside the
// enum, such as 7, shows General.
void SettingsDialog::setCurrentPage(SettingsDialog::SettingsPage page)
{
    if (page < General || page > BlockedContacts)
        page = General;
    {
        // The list's own signal would bring us back here.
        const QSignalBlocker blocker(m_pageList);
        // The blocker silences only the list's own signals. Its selection model is a separate
        // object, so the highlighted row still moves.
        m_pageList->setCurrentRow(page);
    }
    m_pages->setCurrentIndex(page);
    // Each switch stops the live parts of the pages not shown, whether they were running or not.
    // Going from Audio to Video ends the level readings and starts the preview.
    if (page == Audio)
        m_audioPage->startReceivingAudioLevels();
    else
        m_audioPage->stopReceivingAudioLevels();
    if (page == Video)
        m_videoPage->startCameraPreview();
    else
        m_videoPage->stopCameraPreview();
    if (QWidget* widget = m_pages->widget(page))
        widget->setFocus(Qt::OtherFocusReason);
}

// Copies every page into the settings, then closes. Without settings nothing is stored and the
// dialog still closes.
void SettingsDialog::accept()
{
    if (m_settings) {
        m_settings->setAutoLogin(m_generalPage->signMeInWhenNuvvStarts());
        m_settings->setShowExitDialog(m_generalPage->showQuitConfirmationDialog());
        m_settings->setMinimizeToTaskbarOnClose(m_generalPage->minimizeToTaskbarOnClose());
        m_settings->setAutostart(m_generalPage->loginAutostart());
        // Also unchanged: the entry may have been removed or left stale outside the program.
        Util::setAutostart(m_generalPage->loginAutostart());
        m_settings->setColorScheme(m_generalPage->colorScheme());
        m_settings->setAwayAuto(m_generalPage->autoAwayEnabled());
        m_settings->setAwayAutoMinutes(uint(m_generalPage->autoAwayMinutes()));
        m_settings->setFileAutoDownload(m_chatPage->autoDownloadFiles());
        m_settings->setVoiceMessagesAutoDownload(m_chatPage->autoDownloadVoiceMessages());
        m_settings->setDefaultChatFont(m_chatPage->defaultFont());
        // Turned round again, as in the constructor: low data usage ticked stores HD quality as
        // false.
        m_settings->setEnabledHDQuality(!m_chatPage->lowDataUsage());
        m_notificationsPage->applyEventSetting();
        m_settings->setNotifications(m_notificationsPage->notificationFilter(m_settings->notifications()));
        m_audioPage->applySettings();
        m_videoPage->applySettings();
        m_settings->setMuteAllSounds(m_soundsPage->muteAll());
        m_settings->setAlerts(m_soundsPage->alerts());
    }
    // Comes before QDialog::accept(), which closes the dialog and, with WA_DeleteOnClose, leads to
    // its deletion.
    stopLivePages();
    QDialog::accept();
}

// QDialog also comes here for Escape and for the window's close button, so the live pages stop in
// those cases too. Nothing is written, and choices that took effect at once are not rolled back.
void SettingsDialog::reject()
{
    stopLivePages();
    QDialog::reject();
}

void SettingsDialog::stopLivePages()
{
    m_audioPage->stopReceivingAudioLevels();
    m_videoPage->stopCameraPreview();
}

// Both the sounds page and the audio page can play a test sound, so they are switched together.
void SettingsDialog::setTestSoundsEnabled(bool enabled)
{
    m_soundsPage->setTestAlertSoundEnabled(enabled);
    m_audioPage->setPlayTestSoundEnabled(enabled);
}
