// The per-machine unique key as it is read back from the settings, the registry store or
// its file: hexadecimal text of an encrypted key, or anything a damaged copy holds.

#include "fuzzsupport.h"

#include "util/uniquekeystorage.h"

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = NuvvFuzz::bytes(data, size);
    UniqueKeyStorage::decryptKey(input);
    UniqueKeyStorage::decryptKey(input.toHex());
    return 0;
}
