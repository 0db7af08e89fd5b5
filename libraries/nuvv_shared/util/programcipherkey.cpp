#include "util/programcipherkey.h"

#include "util/devconfig.h"

namespace {

// Existing installations wrote their files with this key; it stays the default.
const char kDefaultKeyHex[] = "ff9939aea5abb19660cc3d78934cc2d3";

QByteArray buildKey()
{
    const QByteArray configured = DevConfig::cipherKey();
    return configured.isEmpty() ? QByteArray::fromHex(kDefaultKeyHex) : configured;
}

} // namespace

const QByteArray& programCipherKey()
{
    static const QByteArray key = buildKey();
    return key;
}
