#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSize>

#include <array>

namespace nuvv {
class IVideoFrame;
} // namespace nuvv

namespace talk {

// One I420 picture of a call, the engine frame's pixels copied whole, so that it outlives
// the engine's frame. The planes keep the engine's strides and distances inside the copy.
// Copies share the pixels.
class VideoFrame
{
public:
    VideoFrame() = default;
    // Invalid when there is no frame or its planes do not lie inside its byte count.
    explicit VideoFrame(const nuvv::IVideoFrame* frame);

    bool isValid() const { return !m_data.isEmpty(); }
    QSize size() const { return m_size; }
    // The Y plane first; the U and V planes lie inside.
    const QByteArray& data() const { return m_data; }
    // Of the planes Y (0), U (1) and V (2).
    int planeOffset(int plane) const { return m_offsets.at(plane); }
    int bytesPerLine(int plane) const { return m_bytesPerLine.at(plane); }

private:
    QSize m_size;
    QByteArray m_data;
    std::array<int, 3> m_offsets{};
    std::array<int, 3> m_bytesPerLine{};
};

} // namespace talk

Q_DECLARE_METATYPE(talk::VideoFrame)
