#pragma once

#include "nuvv/iobject.h"

#include <cstdint>

namespace nuvv {

// One I420 video frame held in a single buffer of byteCount() bytes that starts at
// the Y plane; the U and V planes lie inside it.
class IVideoFrame : public IObject
{
public:
    virtual const uint8_t* dataY() const = 0;
    virtual const uint8_t* dataU() const = 0;
    virtual const uint8_t* dataV() const = 0;
    virtual int strideY() const = 0;
    virtual int strideU() const = 0;
    virtual int strideV() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int byteCount() const = 0;
    // Writes the frame as 32-bit ARGB; false when the buffer is too small.
    virtual bool convertToARGB(uint8_t* buffer, int byteCount, int stride) const = 0;
};

} // namespace nuvv
