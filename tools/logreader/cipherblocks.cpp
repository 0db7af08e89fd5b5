/*
 * Decrypts whole blocks with their padding left in place, and separately judges whether a block
 * ends in valid padding, so that a caller can test block after block.
 */
#include "cipherblocks.h"

#include "util/streamcipherencryption.h"

namespace CipherBlocks {

QByteArray decrypted(const QByteArray& cipherText)
{
    QByteArray plain;
    QByteArray last;
    StreamCipherEncryption cipher(StreamCipherEncryption::Decrypt, StreamCipherEncryption::Aes128Cbc);
    // Of 37 bytes, 37 % 16 = 5 are dropped and 32 decrypted.
    if (!cipher.decryptUpdate(cipherText.left(cipherText.size() - cipherText.size() % blockSize), &plain)
        || !cipher.decryptFinalUnpadded(&last))
        return QByteArray();
    return plain + last;
}

int paddingOf(const QByteArray& block)
{
    if (block.isEmpty())
        return -1;
    const int padding = static_cast<unsigned char>(block.back());
    if (padding < 1 || padding > block.size())
        return -1;
    // The last bytes must all hold the count: 03 03 03 gives 3, 02 03 gives -1.
    for (int i = block.size() - padding; i < block.size(); ++i) {
        if (static_cast<unsigned char>(block.at(i)) != padding)
            return -1;
    }
    return padding;
}

} // namespace CipherBlocks
