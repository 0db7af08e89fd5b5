// Settings of earlier versions: the compressed legacy file and the old table's row in
// both stream versions. Each input is tried as the file and, compressed, as its content.

#include "fuzzsupport.h"

#include "storage/legacysettingsstream.h"

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = NuvvFuzz::bytes(data, size);
    QVariantHash settings;
    LegacySettingsStream::readFile(input, &settings);
    LegacySettingsStream::readFile(qCompress(input, 1), &settings);
    LegacySettingsStream::readHash(input, QDataStream::Qt_4_6, &settings);
    LegacySettingsStream::readHash(input, QDataStream::Qt_5_15, &settings);
    return 0;
}
