/*
 * Keeps a picture as planar YUV with chroma at half size in both directions, converts it to ARGB,
 * and can fill it with a colour or a moving test pattern. The plane pointers, the conversion and
 * the painters all derive their offsets from width, height and the rounded-up chroma size, so a
 * change of layout must be made in all of them.
 */
#include "sim/videoframe.h"

#include <algorithm>
#include <cstring>

namespace nuvv::sim {

// Negative sizes become 0. Chroma sizes round up, so a 3x3 frame has 9 Y bytes and two 2x2 planes,
// 17 bytes in all. The buffer's size is computed from m_width and m_height, which must therefore
// stay declared before m_data.
VideoFrame::VideoFrame(int width, int height)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_data(std::size_t(m_width * m_height + 2 * chromaWidth() * chromaHeight()))
{
}

const uint8_t* VideoFrame::dataY() const
{
    return m_data.data();
}

const uint8_t* VideoFrame::dataU() const
{
    return m_data.data() + m_width * m_height;
}

const uint8_t* VideoFrame::dataV() const
{
    return dataU() + chromaWidth() * chromaHeight();
}

int VideoFrame::strideY() const
{
    return m_width;
}

int VideoFrame::strideU() const
{
    return chromaWidth();
}

int VideoFrame::strideV() const
{
    return chromaWidth();
}

int VideoFrame::width() const
{
    return m_width;
}

int VideoFrame::height() const
{
    return m_height;
}

int VideoFrame::byteCount() const
{
    return int(m_data.size());
}

bool VideoFrame::convertToARGB(uint8_t* buffer, int byteCount, int stride) const
{
    // The stride is in bytes and may exceed the row's 4 bytes per pixel; the buffer must hold full
    // strides for all rows, the last included. The product is taken in 64 bits so that a large
    // stride cannot overflow it.
    if (!buffer || stride < m_width * 4 || qint64(byteCount) < qint64(stride) * m_height)
        return false;
    for (int row = 0; row < m_height; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(buffer + qint64(row) * stride);
        for (int column = 0; column < m_width; ++column) {
            // Integer form of the BT.601 limited-range conversion, with factors scaled by 256 and
            // 128 added for rounding. With neutral chroma, Y 16 gives (0 + 128) >> 8 = 0, and Y
            // 235 gives (298 * 219 + 128) >> 8 = 255. Halving row and column lets each 2x2 block
            // of pixels share one chroma sample.
            const int y = dataY()[row * strideY() + column] - 16;
            const int u = dataU()[(row / 2) * strideU() + column / 2] - 128;
            const int v = dataV()[(row / 2) * strideV() + column / 2] - 128;
            const int r = std::clamp((298 * y + 409 * v + 128) >> 8, 0, 255);
            const int g = std::clamp((298 * y - 100 * u - 208 * v + 128) >> 8, 0, 255);
            const int b = std::clamp((298 * y + 516 * u + 128) >> 8, 0, 255);
            out[column] = 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
    }
    return true;
}

void VideoFrame::fill(uint8_t y, uint8_t u, uint8_t v)
{
    const std::size_t lumaSize = std::size_t(m_width * m_height);
    const std::size_t chromaSize = std::size_t(chromaWidth() * chromaHeight());
    std::memset(m_data.data(), y, lumaSize);
    std::memset(m_data.data() + lumaSize, u, chromaSize);
    std::memset(m_data.data() + lumaSize + chromaSize, v, chromaSize);
}

void VideoFrame::paintPattern(int phase)
{
    // Brings negative phases into 0 to 219 as well: -1 becomes 219, and 219 * 8 moves the ramp by
    // -8 modulo 220. Y stays within 16 to 235.
    const int shift = (phase % 220 + 220) % 220 * 8;
    for (int row = 0; row < m_height; ++row) {
        uint8_t* line = m_data.data() + std::size_t(row) * std::size_t(m_width);
        for (int column = 0; column < m_width; ++column)
            line[column] = uint8_t(16 + (column + row + shift) % 220);
    }
    uint8_t* u = m_data.data() + std::size_t(m_width) * std::size_t(m_height);
    uint8_t* v = u + std::size_t(chromaWidth()) * std::size_t(chromaHeight());
    for (int row = 0; row < chromaHeight(); ++row) {
        for (int column = 0; column < chromaWidth(); ++column) {
            const std::size_t at = std::size_t(row) * std::size_t(chromaWidth()) + std::size_t(column);
            // U rises from left to right and V from top to bottom, both from 64 to at most 191.
            // Only V moves: with four chroma rows it is 64, 96, 128, 160 at phase 0 and 96, 128,
            // 160, 64 at phase 1.
            u[at] = uint8_t(64 + (column * 128) / std::max(1, chromaWidth()));
            v[at] = uint8_t(64 + ((row + phase) * 128 / std::max(1, chromaHeight())) % 128);
        }
    }
}

QVariantMap VideoFrame::describe() const
{
    return {{QStringLiteral("width"), m_width}, {QStringLiteral("height"), m_height}};
}

} // namespace nuvv::sim
