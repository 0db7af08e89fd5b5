#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

// Stream cipher of one private session in one direction, set up by
// ITalk::initStreamEncryption. Output buffers belong to the object and stay valid
// until its next call.
class IStreamEncryption : public IObject
{
public:
    virtual bool update(const unsigned char* input, int length, const unsigned char** output, int* outputLength) = 0;
    virtual bool finish(const unsigned char** output, int* outputLength) = 0;
    virtual void release() = 0;
};

} // namespace nuvv
