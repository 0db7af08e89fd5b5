#include "audio/audioplayer.h"

AudioPlayer::AudioPlayer(nuvv::IAudioPlayer* player, QObject* parent)
    : QObject(parent)
    , m_player(player)
{
}

AudioPlayer::~AudioPlayer() = default;
