/*
 * Has the media module create the microphone source through its named entry point.
 */
#include "chat_v2/pcmsource.h"

#include "shell/mediamodule.h"
#include "util/moduleloader.h"

PcmSource* PcmSource::microphone(QObject* parent, QString* error)
{
    return mediaModule().create<PcmSource>("nuvvCreateMicrophone", parent, error);
}
