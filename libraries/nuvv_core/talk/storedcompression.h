#pragma once

#include <QByteArray>

namespace talk {

// Qt's compressed form of `data`, byte for byte what qCompress(data) gives: the length
// in 4 big-endian bytes, then a zlib stream at the default level. Each thread keeps one
// deflate stream and resets it between inputs; setting up and freeing its state for
// every small input cost far more than the compression itself. Empty on failure.
QByteArray compressForStorage(const QByteArray& data);

} // namespace talk
