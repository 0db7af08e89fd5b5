/*
 * Gets the player from the media module through a factory function's name.
 */
#include "chat_v2/voiceplayer.h"

#include "shell/mediamodule.h"
#include "util/moduleloader.h"

VoicePlayer* VoicePlayer::create(QObject* parent, QString* error)
{
    return mediaModule().create<VoicePlayer>("nuvvCreateVoicePlayer", parent, error);
}
