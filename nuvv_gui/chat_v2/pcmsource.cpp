#include "chat_v2/pcmsource.h"

#include "shell/mediamodule.h"

PcmSource* PcmSource::microphone(QObject* parent, QString* error)
{
    return MediaModule::create<PcmSource>("nuvvCreateMicrophone", parent, error);
}
