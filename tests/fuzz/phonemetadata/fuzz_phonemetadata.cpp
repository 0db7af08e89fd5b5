// The telephone-number metadata XML (shipped, or read from another file by tools), with
// the patterns each territory compiles from it.

#include "fuzzsupport.h"

#include "util/phonenumbermetadatareader.h"

#include <QBuffer>

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray input = NuvvFuzz::bytes(data, size);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    PhoneNumberMetadataReader(&buffer).readTerritories();
    return 0;
}
