#include "chat_v2/voiceplayer.h"

#include "shell/mediamodule.h"

VoicePlayer* VoicePlayer::create(QObject* parent, QString* error)
{
    return MediaModule::create<VoicePlayer>("nuvvCreateVoicePlayer", parent, error);
}
