#include "talk/mediaengine.h"

namespace talk {

MediaEngine::MediaEngine(nuvv::IMediaEngine* engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
}

} // namespace talk
