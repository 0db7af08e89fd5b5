#pragma once

#include "util/streamcipherencryption.h"

#include <QFile>

#include <memory>

// A file that holds one cipher stream: what writeEncrypted() passes between open() and
// close() is encrypted as one message (no header, no length, no tag), and
// readAllDecrypted() returns the plaintext. Ordinary read() and write() pass bytes
// through unchanged. Writers must call close() to complete the file.
class EncryptedFile : public QFile
{
    Q_OBJECT

public:
    explicit EncryptedFile(const QString& name, QObject* parent = nullptr);
    ~EncryptedFile() override;

    // Direction and cipher for the next open(); an open file keeps its cipher.
    // The default is Encrypt with Aes128Cbc.
    void setEncryption(StreamCipherEncryption::Mode mode, StreamCipherEncryption::Type type);

    // On success the file gets a fresh cipher; on failure it keeps the previous one.
    bool open(OpenMode flags) override;

    // The number of ciphertext bytes written (whole blocks only), 0 when nothing was
    // written yet, -1 when the cipher or the device's write failed or took only part of it:
    // the stream is then broken.
    qint64 writeEncrypted(const QByteArray& data);
    // Whether the cipher failed since open(), the final block at close() included: what
    // the file holds is then no whole stream. Kept after close() until the next open().
    bool cipherFailed() const { return m_cipherFailed; }

    // The plaintext of the rest of the file. When the end is damaged or missing, what
    // could be decrypted before it.
    QByteArray readAllDecrypted();
    // The plaintext of the next up to `maxSize` bytes of the file, for reading a large file
    // piece by piece; at the end of the file it also holds the final block, and every
    // later call gives nothing.
    QByteArray readDecrypted(qint64 maxSize);

    // Writes the final block when anything was written since open().
    void close() override;

private:
    Q_DISABLE_COPY(EncryptedFile)

    // Decrypts the next ciphertext, and with `last` the final block; false when the
    // cipher failed (nothing is given then).
    bool decrypt(const QByteArray& ciphertext, bool last, QByteArray* plaintext);

    std::unique_ptr<StreamCipherEncryption> m_cipher;
    StreamCipherEncryption::Mode m_mode = StreamCipherEncryption::Encrypt;
    StreamCipherEncryption::Type m_type = StreamCipherEncryption::Aes128Cbc;
    // The direction of the open file's cipher; setEncryption() does not change it.
    StreamCipherEncryption::Mode m_cipherMode = StreamCipherEncryption::Encrypt;
    bool m_plaintextWritten = false;
    bool m_cipherFailed = false;
};
