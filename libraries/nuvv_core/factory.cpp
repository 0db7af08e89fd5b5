#include "factory.h"

#include "audio/audioplayer.h"

#include "settings/settings.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"

#include <QFileInfo>
#include <QPointer>

namespace {

QPointer<QObject>& globalInstance()
{
    static QPointer<QObject> instance;
    return instance;
}

} // namespace

Factory::Factory(QObject* parent)
    : QObject(parent)
{
    globalInstance() = this;
}

Factory::~Factory()
{
    globalInstance() = nullptr;
}

Factory* Factory::instance()
{
    return qobject_cast<Factory*>(globalInstance().data());
}

QLocale Factory::locale() const
{
    return m_locale;
}

void Factory::setLocale(const QLocale& locale)
{
    m_locale = locale;
    QLocale::setDefault(locale);
}

Settings* Factory::settings() const
{
    return m_settings;
}

Settings* Factory::createSettings()
{
    if (!m_settings) {
        m_settings = new Settings(false, this);
        const QFileInfo database(Util::settingsDatabasePath());
        m_settings->initStorage(database.fileName(), database.absolutePath());
    }
    return m_settings;
}

talk::MediaEngine* Factory::mediaEngine() const
{
    return m_talk ? m_talk->mediaEngine() : nullptr;
}

talk::Talk* Factory::talk() const
{
    return m_talk;
}

talk::Talk* Factory::createTalk()
{
    if (!m_talk) {
        m_talk = new talk::Talk(this);
        m_talk->initialize(Util::appPath(Util::ApiLogs));
        if (!m_audioPlayer)
            setAudioPlayer(new AudioPlayer(mediaEngine() ? mediaEngine()->audioPlayer() : nullptr));
    }
    return m_talk;
}

void Factory::setAudioPlayer(AudioPlayer* player)
{
    if (player == m_audioPlayer)
        return;
    delete m_audioPlayer;
    m_audioPlayer = player;
    if (m_audioPlayer)
        m_audioPlayer->setParent(this);
}

// Until the address book, the accounts and the conversations are cached, a contact
// is named by the user part of its JID and a group is an empty chat.
QString Factory::conversationDisplayName(const QString& jid)
{
    if (talk::isConferenceJid(jid))
        return tr("Empty chat");
    return talk::jidNode(jid);
}
