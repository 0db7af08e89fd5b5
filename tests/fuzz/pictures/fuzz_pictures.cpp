// Pictures from peers and the service (avatars, user-log pictures, cloud previews, GIFs):
// checked against what they declare, read within the bound, scaled to a drawing size, and
// PNGs scaled while they are read; none may take longer than a person waits for a picture
// (a JPEG of many empty scans took half a minute).

#include "fuzzsupport.h"

#include "util/boundedimage.h"
#include "util/picturecheck.h"
#include "util/scaledpngreader.h"

#include <QBuffer>

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NUVV_FUZZ_TIME_BUDGET();
    const QByteArray input = NuvvFuzz::bytes(data, size);
    PictureCheck::isPlausible(input);
    BoundedImage::fromData(input);
    BoundedImage::fromData(input, QSize(32, 32));
    QBuffer buffer;
    buffer.setData(input);
    if (buffer.open(QIODevice::ReadOnly))
        ScaledPngReader::read(&buffer, QSize(3, 2));
    return 0;
}
