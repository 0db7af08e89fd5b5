#include "settings/settingsdialog.h"

#include "settings/audiosettingswidget.h"
#include "settings/settings.h"
#include "settings/videosettingswidget.h"
#include "talk/talk.h"

#include <QHBoxLayout>
#include <QStackedLayout>

SettingsDialog::SettingsDialog(Settings* settings, talk::Talk* talk, AudioPlayer* audioPlayer, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_pages(new QStackedLayout)
{
    setWindowTitle(tr("Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    talk::MediaEngine* engine = talk ? talk->mediaEngine() : nullptr;
    m_audioPage = new AudioSettingsWidget(settings, engine, audioPlayer, this);
    m_videoPage = new VideoSettingsWidget(engine, this);
    for (int page = General; page <= BlockedContacts; ++page) {
        if (page == Audio)
            m_pages->addWidget(m_audioPage);
        else if (page == Video)
            m_pages->addWidget(m_videoPage);
        else
            m_pages->addWidget(new QWidget(this));
    }
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(m_pages);
}

SettingsDialog::~SettingsDialog() = default;

SettingsDialog::SettingsPage SettingsDialog::currentPage() const
{
    return SettingsPage(m_pages->currentIndex());
}

void SettingsDialog::setCurrentPage(SettingsDialog::SettingsPage page)
{
    if (page < General || page > BlockedContacts)
        page = General;
    m_pages->setCurrentIndex(page);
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
