#pragma once

#include "nuvv/ivideoframe.h"
#include "sim/object.h"

#include <vector>

namespace nuvv::sim {

// An I420 frame in one contiguous buffer: the Y plane, then U, then V.
class VideoFrame : public IVideoFrame, public Object
{
public:
    VideoFrame(int width, int height);

    const uint8_t* dataY() const override;
    const uint8_t* dataU() const override;
    const uint8_t* dataV() const override;
    int strideY() const override;
    int strideU() const override;
    int strideV() const override;
    int width() const override;
    int height() const override;
    int byteCount() const override;
    bool convertToARGB(uint8_t* buffer, int byteCount, int stride) const override;

    // Paints the whole frame in one colour.
    void fill(uint8_t y, uint8_t u, uint8_t v);
    // Paints a diagonal brightness ramp that moves with the phase, over a colour
    // gradient, so that every frame differs from the one before (in every pixel of the
    // Y plane) and every plane holds varied bytes.
    void paintPattern(int phase);
    QVariantMap describe() const override;

private:
    int chromaWidth() const { return (m_width + 1) / 2; }
    int chromaHeight() const { return (m_height + 1) / 2; }

    int m_width;
    int m_height;
    std::vector<uint8_t> m_data;
};

} // namespace nuvv::sim
