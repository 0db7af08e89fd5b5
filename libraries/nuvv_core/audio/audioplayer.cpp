#include "audio/audioplayer.h"

#include "util/apppath.h"
#include "util/logging.h"

#include "nuvv/iaudioplayer.h"

#include <QDir>

namespace {

bool alertLoops(AlertSound::Type type)
{
    switch (type) {
    case AlertSound::CallConnecting:
    case AlertSound::Calling:
    case AlertSound::IncomingCall:
    case AlertSound::IncomingSecondaryCall:
        return true;
    default:
        return false;
    }
}

} // namespace

AudioPlayer::AudioPlayer(nuvv::IAudioPlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::playAlert(AlertSound::Type type)
{
    // A type outside the table plays nothing.
    if (!m_player || type < 0 || type >= AlertSound::TypeCount)
        return;
    const AlertSound alert(type);
    if (!alert.isEnabled())
        return;
    const QString path = QDir(Util::appPath(Util::Sounds)).filePath(alert.fileName());
    if (!m_player->play(QDir::toNativeSeparators(path).toUtf8().constData(), alertLoops(type)))
        qCDebug(lcCore) << "Cannot play alert" << type << path;
}

void AudioPlayer::stop()
{
    if (m_player)
        m_player->stop();
}
