#include "util/encryptedfile.h"

#include "util/logging.h"

EncryptedFile::EncryptedFile(const QString& name, QObject* parent)
    : QFile(name, parent)
{
}

// Without close() only the base class closes the file: no final block is written.
EncryptedFile::~EncryptedFile() = default;

void EncryptedFile::setEncryption(StreamCipherEncryption::Mode mode, StreamCipherEncryption::Type type)
{
    m_mode = mode;
    m_type = type;
}

bool EncryptedFile::open(OpenMode flags)
{
    if (!QFile::open(flags))
        return false;
    m_cipher = std::make_unique<StreamCipherEncryption>(m_mode, m_type);
    m_cipherMode = m_mode;
    m_plaintextWritten = false;
    m_cipherFailed = false;
    return true;
}

qint64 EncryptedFile::writeEncrypted(const QByteArray& data)
{
    if (!m_cipher || m_cipherMode != StreamCipherEncryption::Encrypt || !isWritable() || data.isEmpty())
        return 0;
    QByteArray out;
    if (!m_cipher->encryptUpdate(data, &out)) {
        qCWarning(lcShared, "Cannot encrypt file %s", qUtf8Printable(fileName()));
        m_cipherFailed = true;
        return -1;
    }
    m_plaintextWritten = true;
    if (out.isEmpty())
        return 0;
    // A short write (a full device) has lost the rest of the stream.
    return write(out) == out.size() ? out.size() : -1;
}

QByteArray EncryptedFile::readAllDecrypted()
{
    if (!m_cipher || m_cipherMode != StreamCipherEncryption::Decrypt || size() == 0)
        return QByteArray();
    QByteArray plaintext;
    decrypt(readAll(), true, &plaintext);
    return plaintext;
}

QByteArray EncryptedFile::readDecrypted(qint64 maxSize)
{
    // An empty file is a log that got no record, not one cut short.
    if (!m_cipher || m_cipherMode != StreamCipherEncryption::Decrypt || size() == 0)
        return QByteArray();
    const QByteArray ciphertext = read(maxSize);
    const bool last = atEnd();
    QByteArray plaintext;
    // After the end, or a failure, the message is over.
    if (!decrypt(ciphertext, last, &plaintext) || last)
        m_cipher.reset();
    return plaintext;
}

bool EncryptedFile::decrypt(const QByteArray& ciphertext, bool last, QByteArray* plaintext)
{
    if (!m_cipher->decryptUpdate(ciphertext, plaintext)) {
        qCWarning(lcShared, "Cannot decrypt file %s", qUtf8Printable(fileName()));
        plaintext->clear();
        return false;
    }
    if (!last)
        return true;
    QByteArray tail;
    if (m_cipher->decryptFinal(&tail))
        plaintext->append(tail);
    else
        qCWarning(lcShared, "Cannot decrypt final block for %s", qUtf8Printable(fileName()));
    return true;
}

void EncryptedFile::close()
{
    // Tracked directly rather than read from the file size, so that a stream shorter
    // than one block still gets its final block.
    if (m_cipher && m_cipherMode == StreamCipherEncryption::Encrypt && isWritable() && m_plaintextWritten) {
        QByteArray out;
        if (m_cipher->encryptFinal(&out)) {
            write(out);
        } else {
            qCWarning(lcShared, "Cannot encrypt final block for %s", qUtf8Printable(fileName()));
            m_cipherFailed = true;
        }
    }
    m_cipher.reset();
    m_plaintextWritten = false;
    QFile::close();
}
