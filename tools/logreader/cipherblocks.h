#pragma once

#include <QByteArray>

// The client's cipher streams (AES-128-CBC, PKCS#7 padding) read block by block, so that a
// stream cut short, damaged or followed by other bytes still gives what it holds.
namespace CipherBlocks {

constexpr int blockSize = 16;

// Every whole block of a cipher stream decrypted, the last one with its padding: where the
// stream ends, and whether anything follows it, is for the caller to find.
QByteArray decrypted(const QByteArray& cipherText);

// The PKCS#7 padding of a stream's final block, or -1 when the block has none: the stream
// then ends before its final block.
int paddingOf(const QByteArray& block);

} // namespace CipherBlocks
