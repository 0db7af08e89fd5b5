/*
 * Relays the media engine's preview frames and camera changes as signals of its own, with
 * m_started recording whether a preview request is held, so that a repeated start() or stop() has
 * no effect.
 */
#include "talk/mediastreamer.h"

#include "talk/mediaengine.h"

#include <QImage>

namespace talk {

MediaStreamer::MediaStreamer(MediaEngine* engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
    if (m_engine) {
        connect(m_engine, &MediaEngine::videoDeviceListChanged, this,
                [this](const QList<Device>&, const Device& selected) { emit mediaAvailableChanged(selected.isValid()); });
    }
}

MediaStreamer::~MediaStreamer()
{
    stop();
}

bool MediaStreamer::isMediaAvailable() const
{
    return m_engine && m_engine->videoCaptureDevice().isValid();
}

void MediaStreamer::start()
{
    if (m_started || !m_engine)
        return;
    // After a refusal m_started stays false, so stop() gives nothing back and a later start() asks
    // again.
    m_started = m_engine->setPreviewRenderer(true);
    if (!m_started)
        return;
    m_forwarding = connect(m_engine, &MediaEngine::previewFrameReceived, this, &MediaStreamer::previewFrameReceived);
    emit started();
}

void MediaStreamer::stop()
{
    if (!m_started || !m_engine)
        return;
    m_started = false;
    // Ends only the frames; camera changes are still reported.
    disconnect(m_forwarding);
    m_engine->setPreviewRenderer(false);
    emit stopped();
}

} // namespace talk
