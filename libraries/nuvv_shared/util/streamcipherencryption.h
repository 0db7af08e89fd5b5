#pragma once

#include <QByteArray>
#include <QScopedPointer>

class StreamCipherEncryptionPrivate;

// Encrypts or decrypts a stream of byte arrays with one of the program's symmetric
// ciphers, programCipherKey() and a fixed initialisation vector, with PKCS#7 padding.
// A message is any number of updates and one final; the update after a final starts
// the next message from the fixed IV. One thread at a time.
class StreamCipherEncryption
{
public:
    enum Mode {
        Encrypt = 0,
        Decrypt = 1,
    };

    // A number outside this list selects BlowfishCbc.
    enum Type {
        BlowfishCbc = 0,
        BlowfishEcb = 1,
        Aes128Cbc = 2,
        Aes128Ecb = 3,
        Aes192Cbc = 4,
        Aes192Ecb = 5,
        Aes256Cbc = 6,
        Aes256Ecb = 7,
        DesCbc = 8,
        DesEcb = 9,
        DesEde = 10,
        Rc4 = 11,
    };

    StreamCipherEncryption(Mode mode, Type type);
    ~StreamCipherEncryption();

    // Updates put into *out the output bytes the input completes; block ciphers hold
    // back an incomplete block (and, when decrypting, the last complete one). Finals
    // put the padded last block, or the unpadded plaintext, into *out and end the
    // message. All four refuse in the other mode and without `out`, leaving it alone.
    bool encryptUpdate(const QByteArray& in, QByteArray* out);
    bool encryptFinal(QByteArray* out);
    bool decryptUpdate(const QByteArray& in, QByteArray* out);
    bool decryptFinal(QByteArray* out);
    // Ends a decrypted message as decryptFinal() does, but puts the last block into *out as
    // it deciphers, padding unchecked and kept: for a stream that may lack its final block,
    // such as a log still being written. False when what is held is no whole block.
    bool decryptFinalUnpadded(QByteArray* out);

    // One whole message; empty with *ok false on any failure.
    QByteArray encrypt(const QByteArray& in, bool* ok = nullptr);
    QByteArray decrypt(const QByteArray& in, bool* ok = nullptr);
    // As decrypt(), into *out, whose memory serves again when it is large enough: a
    // thread deciphering many short values keeps one buffer. False (and *out empty) on
    // any failure; false without touching *out in the other mode.
    bool decryptInto(const QByteArray& in, QByteArray* out);

    // Loads OpenSSL's providers and readies its cipher tables on a thread of its own, work
    // the first cipher made would otherwise do on its caller's thread. selfTest() waits for
    // it; a cipher made meanwhile waits for the providers only.
    static void prepareInBackground();

    // One Blowfish-CBC round trip. False, with a critical log line, when the program's
    // ciphers do not work (such as without OpenSSL's legacy provider): start-up must stop
    // before any store writes values it cannot encrypt.
    static bool selfTest();

private:
    Q_DISABLE_COPY(StreamCipherEncryption)
    Q_DECLARE_PRIVATE(StreamCipherEncryption)
    const QScopedPointer<StreamCipherEncryptionPrivate> d_ptr;
};
