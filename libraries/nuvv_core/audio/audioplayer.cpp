/*
 * Decides whether an alert may sound and plays its file through the one player it was given.
 * playAlert() checks the type, then the mute setting, presence and calls, then the alert's own
 * flag, and ends in play(), as playTestSound() does after fewer checks. The position in m_alerts
 * is the alert's type, so the list's order matters. Since the player is shared, each new sound
 * cuts off the one before.
 */
#include "audio/audioplayer.h"

#include "clientservices.h"
#include "settings/settings.h"
#include "talk/mediaengine.h"
#include "talk/presencestore.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/logging.h"

#include "nuvv/iaudioplayer.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One bit per type, so IncomingCall (9) is 512. The type must lie between 0 and 31 for the shift;
// playAlert() checks its range before any mask is used.
constexpr quint32 alertBit(AlertSound::Type type)
{
    return 1u << type;
}

// The ring and ring-back sounds loop.
constexpr quint32 loopingAlerts = alertBit(AlertSound::CallConnecting) | alertBit(AlertSound::Calling)
                                  | alertBit(AlertSound::IncomingCall) | alertBit(AlertSound::IncomingSecondaryCall);
// What a busy user does not hear.
constexpr quint32 silentWhileBusy = alertBit(AlertSound::FriendOnline) | alertBit(AlertSound::MessageReceived)
                                    | alertBit(AlertSound::CallRejected) | alertBit(AlertSound::CallEnded)
                                    | alertBit(AlertSound::CallOnHold) | alertBit(AlertSound::Calling)
                                    | alertBit(AlertSound::IncomingCall) | alertBit(AlertSound::IncomingSecondaryCall)
                                    | alertBit(AlertSound::FileReceived)
                                    | alertBit(AlertSound::FriendRequestReceived);
// What may sound during a call.
constexpr quint32 allowedDuringCall = alertBit(AlertSound::CallConnecting) | alertBit(AlertSound::CallRejected)
                                      | alertBit(AlertSound::CallEnded) | alertBit(AlertSound::CallOnHold)
                                      | alertBit(AlertSound::Calling) | alertBit(AlertSound::IncomingCall)
                                      | alertBit(AlertSound::IncomingSecondaryCall);

} // namespace

AudioPlayer::AudioPlayer(nuvv::IAudioPlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::setAlerts(const QList<AlertSound>& alerts)
{
    m_alerts = alerts;
}

bool AudioPlayer::alertAllowed(AlertSound::Type type)
{
    // Each test is skipped when its service is missing, so without settings, presence or media
    // engine the alert is allowed.
    if (const Settings* settings = ClientServices::settings(); settings && settings->muteAllSounds())
        return false;
    const talk::Talk* talk = ClientServices::talk();
    if (const talk::PresenceStore* statuses = talk ? talk->presenceStore() : nullptr) {
        const bool busy = statuses->loggedUserStatus().status().presence() == nuvv::STATUS_BUSY;
        if (busy && (silentWhileBusy & alertBit(type)))
            return false;
    }
    const talk::MediaEngine* engine = ClientServices::mediaEngine();
    // The mask counts only while calls are active: MessageReceived is not in it and stays silent
    // then, while CallEnded still sounds.
    return !engine || !engine->hasActiveCalls() || (allowedDuringCall & alertBit(type));
}

void AudioPlayer::playAlert(AlertSound::Type type)
{
    // A type outside the list plays nothing.
    if (type < 0 || type >= m_alerts.size() || !alertAllowed(type))
        return;
    const AlertSound& alert = m_alerts.at(type);
    // The masked bit becomes the loop flag: Calling gives 256, hence true, and Login gives 0,
    // hence false.
    if (alert.isEnabled())
        play(alert.fileName(), loopingAlerts & alertBit(type));
}

void AudioPlayer::playTestSound(int index)
{
    if (index < 0 || index >= m_alerts.size())
        return;
    // The alert's enabled flag is not consulted, so a disabled alert can still be tried out.
    const talk::MediaEngine* engine = ClientServices::mediaEngine();
    if (engine && engine->hasCallInProgress())
        return;
    play(m_alerts.at(index).fileName(), false);
}

void AudioPlayer::stop()
{
    if (m_player && m_player->isPlaying())
        m_player->stop();
}

int AudioPlayer::outputLevel() const
{
    int level = -1;
    // The level is used only when the player reports success, whatever it may have written
    // otherwise.
    return m_player && m_player->level(&level) ? level : -1;
}

void AudioPlayer::play(const QString& fileName, bool loop)
{
    // Checked before the current sound is stopped, so a missing file leaves that sound playing.
    const QString path = QDir::toNativeSeparators(QDir(Util::appPath(Util::Sounds)).filePath(fileName));
    if (!m_player || !QFileInfo::exists(path))
        return;
    if (m_player->isPlaying())
        m_player->stop();
    // The UTF-8 bytes are a temporary that lasts only until this call returns.
    if (!m_player->play(path.toUtf8().constData(), loop))
        qCDebug(lcCore) << "Cannot play sound" << path;
}
